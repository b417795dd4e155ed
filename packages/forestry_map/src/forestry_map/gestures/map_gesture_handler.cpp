/*
 * Runs one state machine, `_mode`, for mouse and touch alike: press picks a mode, move may turn it
 * into a drag, and release or cancel brings it back to idle. The topmost layer under a press may
 * take it at once; otherwise the press stays a possible tap until it leaves the slop, when the
 * layers are offered a drag before the map pans. Camera moves and events go out through the map's
 * controller, taps through the widget's deliverTap. A pan adds up steps from the previous
 * position, while a pinch and a double-tap drag work from the camera saved at their start.
 */
#include "forestry_map/gestures/map_gesture_handler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QTouchEvent>
#include <QWheelEvent>

#include "forestry_map/map_widget.h"

namespace forestry_map {

namespace {

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

MapGestureHandler::MapGestureHandler(MapWidget& map)
    : _map(map), _longPressTimer(map.timers().createTimer(&map)) {
  _longPressTimer->setSingleShot(true);
  QObject::connect(_longPressTimer.get(), &foundation::Timer::timeout, &map, [this] {
    // The mode stays pressed after a long press, so a later move can still become a drag;
    // `_longPressed` only keeps release from delivering a tap as well.
    if (_mode != Mode::pressed) return;
    _longPressed = true;
    const LatLng point = _map.camera().unproject(_pressPosition);
    _map.controller().notify(MapEventKind::longPress, MapEventSource::longPress, point);
    emit _map.longPressed(point);
  });
}

MapGestureHandler::~MapGestureHandler() = default;

std::chrono::steady_clock::duration MapGestureHandler::now() const { return _map.clock().monotonic(); }

void MapGestureHandler::press(const QPointF& position, const QPoint& /*globalPosition*/, Qt::MouseButton button,
                              Qt::KeyboardModifiers modifiers) {
  // A touch stops a fling or animation where it is.
  _map.controller().stopAnimation();
  // The press position stays fixed for the slop checks and as the centre of double-tap zooms,
  // while `_lastPosition` follows each move.
  _pressPosition = position;
  _lastPosition = position;
  _modifiers = modifiers;
  _longPressed = false;
  if (button == Qt::RightButton) {
    _mode = Mode::secondary;
    return;
  }
  if (button != Qt::LeftButton) {
    _mode = Mode::idle;
    return;
  }
  // The topmost layer under the press may take it at once: its drag starts
  // here and the map never moves under it.
  {
    const Camera& camera = _map.camera();
    const auto layers = _map.layers();
    // Only the first visible layer hit from the top is asked, because of the break below. If it
    // declines, it is offered the drag again in move, once the pointer has left the slop.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      Layer* layer = *it;
      if (!layer->isVisible() || !layer->hitTest(position, camera)) continue;
      if (layer->takesPressAtOnce(position, camera) &&
          layer->dragStart(_map.pointerEvent(position, Qt::LeftButton, modifiers), camera)) {
        _lastTapTime.reset();
        _dragLayer = layer;
        _mode = Mode::layerDrag;
        return;
      }
      break;
    }
  }
  const MapGestures& gestures = _map.gestures();
  // The time runs from the first tap's release to this press: a release at 1000 ms pairs with a
  // press up to 1300 ms, if it lands within 40 pixels.
  const bool doubleTap = _lastTapTime && now() - *_lastTapTime <= kDoubleTapTimeout &&
                         distance(position, _lastTapPosition) <= kDoubleTapSlop;
  // A remembered tap serves one press only, so after a double tap a third quick tap starts a new
  // pair.
  _lastTapTime.reset();
  if (doubleTap && (gestures.doubleTapZoom || gestures.doubleTapDragZoom)) {
    _mode = Mode::doubleTapPressed;
    _gestureStartCamera = _map.camera();
    return;
  }
  _mode = Mode::pressed;
  // Samples of an earlier gesture must not count towards this one's fling.
  _velocity.reset();
  _velocity.add(now(), position);
  _longPressTimer->start(kLongPress);
}

void MapGestureHandler::move(const QPointF& position) {
  const QPointF last = _lastPosition;
  _lastPosition = position;
  switch (_mode) {
    case Mode::pressed: {
      _velocity.add(now(), position);
      if (distance(position, _pressPosition) <= kTapSlop) return;
      _longPressTimer->stop();
      const Camera& camera = _map.camera();
      // Layers are offered the press position, not the current one, so that a drag takes hold of
      // what was under the pointer at first. The update that follows brings the layer up to the
      // present position.
      const MapPointerEvent start = _map.pointerEvent(_pressPosition, Qt::LeftButton, _modifiers);
      const auto layers = _map.layers();
      for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if ((*it)->isVisible() && (*it)->dragStart(start, camera)) {
          _dragLayer = *it;
          _mode = Mode::layerDrag;
          _dragLayer->dragUpdate(_map.pointerEvent(position, Qt::LeftButton, _modifiers), camera);
          return;
        }
      }
      if (!_map.gestures().drag) {
        // In idle, further moves do nothing and the release delivers no tap.
        _mode = Mode::idle;
        return;
      }
      _mode = Mode::drag;
      _map.setCursor(Qt::ClosedHandCursor);
      _map.controller().notify(MapEventKind::moveStart, MapEventSource::drag);
      // The whole way from the press, so the slop is not lost.
      _map.controller().setCamera(camera.pannedBy(position - _pressPosition), MapEventSource::drag);
      return;
    }
    case Mode::drag:
      _velocity.add(now(), position);
      _map.controller().setCamera(_map.camera().pannedBy(position - last), MapEventSource::drag);
      return;
    case Mode::layerDrag:
      // `_dragLayer` is a QPointer: it turns null when the layer is destroyed in mid-drag, and the
      // remaining moves are then dropped.
      if (_dragLayer) _dragLayer->dragUpdate(_map.pointerEvent(position, Qt::LeftButton, _modifiers), _map.camera());
      return;
    case Mode::doubleTapPressed:
      if (distance(position, _pressPosition) <= kTapSlop) return;
      if (!_map.gestures().doubleTapDragZoom) {
        _mode = Mode::idle;
        return;
      }
      _mode = Mode::doubleTapDrag;
      _map.controller().notify(MapEventKind::moveStart, MapEventSource::doubleTapDrag);
      [[fallthrough]];
    case Mode::doubleTapDrag: {
      // Reckoned from the start camera, not step by step: starting at zoom 15, 50 pixels down give
      // 15.5, and going back to the press position gives 15 again.
      const double zoom =
          _gestureStartCamera.zoom() + (position.y() - _pressPosition.y()) / kDoubleTapDragPixelsPerZoom;
      _map.controller().setCamera(_gestureStartCamera.zoomedAbout(zoom, _pressPosition),
                                  MapEventSource::doubleTapDrag);
      return;
    }
    case Mode::idle:
    case Mode::pinch:
    case Mode::secondary:
      return;
  }
}

void MapGestureHandler::release(const QPointF& position, const QPoint& globalPosition,
                                Qt::KeyboardModifiers modifiers) {
  _longPressTimer->stop();
  const Mode mode = _mode;
  // Set before anything is called, so that code reached from the events below already finds
  // isDragging() false.
  _mode = Mode::idle;
  switch (mode) {
    case Mode::pressed:
      if (_longPressed) return;
      _lastTapTime = now();
      _lastTapPosition = position;
      _map.deliverTap(position, Qt::LeftButton, modifiers, globalPosition);
      return;
    case Mode::drag: {
      _map.unsetCursor();
      _velocity.add(now(), position);
      _map.controller().notify(MapEventKind::moveEnd, MapEventSource::drag);
      // Zero when the pointer rested before the release, so no fling follows. A speed of 10000 is
      // scaled by 0.8 to the 8000 limit, which keeps its direction.
      QPointF v = _velocity.velocity(now());
      const double speed = std::hypot(v.x(), v.y());
      if (_map.gestures().fling && speed >= kMinFlingSpeed) {
        if (speed > kMaxFlingSpeed) v *= kMaxFlingSpeed / speed;
        _map.controller().fling(v);
      }
      return;
    }
    case Mode::layerDrag:
      if (_dragLayer) _dragLayer->dragEnd(_map.pointerEvent(position, Qt::LeftButton, modifiers), _map.camera());
      _dragLayer = nullptr;
      return;
    case Mode::doubleTapPressed:
      if (_map.gestures().doubleTapZoom) {
        _map.controller().notify(MapEventKind::doubleTapZoom, MapEventSource::doubleTap,
                                 _map.camera().unproject(position));
        // The target is one level above the zoom at the second press, about the press position, so
        // a small slip within the slop does not shift the centre.
        _map.controller().animateZoomAbout(_gestureStartCamera.zoom() + 1, _pressPosition,
                                           _map.gestures().doubleTapZoomDuration, MapEventSource::doubleTap);
      } else {
        // Only the double-tap drag zooms here: a quick second tap is a tap.
        _map.deliverTap(position, Qt::LeftButton, modifiers, globalPosition);
      }
      return;
    case Mode::doubleTapDrag:
      _map.controller().notify(MapEventKind::moveEnd, MapEventSource::doubleTapDrag);
      return;
    case Mode::secondary:
      if (distance(position, _pressPosition) <= kTapSlop) {
        _map.deliverTap(position, Qt::RightButton, modifiers, globalPosition);
      }
      return;
    case Mode::idle:
    case Mode::pinch:
      return;
  }
}

void MapGestureHandler::wheel(const QWheelEvent& event) {
  if (!_map.gestures().wheelZoom) return;
  const double notches = event.angleDelta().y() / 120.0;
  // A purely horizontal scroll has no vertical delta and leaves the zoom alone. Two notches (240
  // units) zoom by one level.
  if (notches == 0) return;
  _map.controller().zoomTo(_map.camera().zoom() + notches * kWheelZoomPerNotch, event.position(),
                           MapEventSource::wheel);
}

void MapGestureHandler::startPinch(const QPointF& a, const QPointF& b) {
  _pinchCentre = (a + b) / 2;
  _pinchDistance = distance(a, b);
  _pinchAngle = std::atan2(b.y() - a.y(), b.x() - a.x());
  _gestureStartCamera = _map.camera();
}

// Applies the whole change since startPinch to the saved camera, so rounding does not build up
// from event to event. Zoom and turn go about the starting centroid and the pan comes last,
// carrying that point to the present centroid.
void MapGestureHandler::updatePinch(const QPointF& a, const QPointF& b) {
  const MapGestures& gestures = _map.gestures();
  Camera c = _gestureStartCamera;
  const double d = distance(a, b);
  // Two touches on one spot have no distance, which would give a division by zero or the logarithm
  // of zero. Fingers spread from 100 to 200 pixels zoom in by log2(2) = 1 level.
  if (gestures.pinchZoom && _pinchDistance > 0 && d > 0) {
    c = c.zoomedAbout(c.zoom() + std::log2(d / _pinchDistance), _pinchCentre);
  }
  if (gestures.rotate) {
    const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
    c = c.rotatedAbout(c.rotation() + (angle - _pinchAngle) * 180.0 / std::numbers::pi, _pinchCentre);
  }
  if (gestures.pinchMove) c = c.pannedBy((a + b) / 2 - _pinchCentre);
  _map.controller().setCamera(c, MapEventSource::pinch);
}

bool MapGestureHandler::touch(QTouchEvent& event) {
  const auto& points = event.points();
  if (points.isEmpty()) return false;
  const MapGestures& gestures = _map.gestures();
  const bool pinchAllowed = gestures.pinchZoom || gestures.pinchMove || gestures.rotate;
  // Released points are still listed in the event that reports them, so the fingers on the glass
  // are counted apart. Two or more also mean that points[1] exists.
  int down = 0;
  for (const auto& p : points) {
    if (p.state() != QEventPoint::Released) ++down;
  }
  if (_mode == Mode::pinch) {
    if (down < 2 || event.type() == QEvent::TouchEnd || event.type() == QEvent::TouchCancel) {
      _map.controller().notify(MapEventKind::moveEnd, MapEventSource::pinch);
      // A finger left on the glass does nothing until it is lifted.
      _mode = Mode::idle;
      return true;
    }
    updatePinch(points[0].position(), points[1].position());
    return true;
  }
  if (points.size() >= 2 && down >= 2 && pinchAllowed) {
    // The pan that the first finger began is closed before the pinch announces its own start.
    if (_mode == Mode::drag) _map.controller().notify(MapEventKind::moveEnd, MapEventSource::drag);
    _longPressTimer->stop();
    _map.controller().stopAnimation();
    _mode = Mode::pinch;
    _lastTapTime.reset();
    startPinch(points[0].position(), points[1].position());
    _map.controller().notify(MapEventKind::moveStart, MapEventSource::pinch);
    return true;
  }
  const auto& p = points[0];
  switch (event.type()) {
    case QEvent::TouchBegin:
      press(p.position(), p.globalPosition().toPoint(), Qt::LeftButton, event.modifiers());
      return true;
    case QEvent::TouchUpdate:
      // One finger may lift while others stay down; the event is then still an update, not an end.
      if (p.state() == QEventPoint::Released) {
        release(p.position(), p.globalPosition().toPoint(), event.modifiers());
      } else {
        move(p.position());
      }
      return true;
    case QEvent::TouchEnd:
      release(p.position(), p.globalPosition().toPoint(), event.modifiers());
      return true;
    case QEvent::TouchCancel:
      cancel();
      return true;
    default:
      return false;
  }
}

// Ends a gesture without a tap or a fling. A map drag still sends its moveEnd, and a layer still
// gets its dragEnd, at the last known position since there is no new one.
void MapGestureHandler::cancel() {
  _longPressTimer->stop();
  if (_mode == Mode::drag) {
    _map.unsetCursor();
    _map.controller().notify(MapEventKind::moveEnd, MapEventSource::drag);
  }
  if (_mode == Mode::layerDrag && _dragLayer) {
    _dragLayer->dragEnd(_map.pointerEvent(_lastPosition, Qt::LeftButton, _modifiers), _map.camera());
  }
  _dragLayer = nullptr;
  _mode = Mode::idle;
}

}  // namespace forestry_map
