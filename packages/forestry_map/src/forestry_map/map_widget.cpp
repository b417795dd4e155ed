/*
 * Paints a stack of layers and passes pointer input to them and to the gesture handler. A layer's
 * repaint request or a camera change marks the kept frame as out of date and schedules a paint;
 * paintEvent then renews the frame through paintFrame and copies it to the screen. Layers that
 * keep changing are "live" and painted each time the frame is renewed, while the stretches of
 * layers between them are kept as pictures, the runs. Flags and runs refer to layers by index, so
 * any change of the layer list must go through layersChanged.
 */
#include "forestry_map/map_widget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QBackingStore>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>
#include <QTouchEvent>
#include <QWheelEvent>

#include "forestry_map/forest/svg_icon.h"
#include "forestry_map/gestures/map_gesture_handler.h"
#include "forestry_map/trackpad_zoom.h"

namespace forestry_map {

// With false, a release does not fling and the double-tap zoom takes no time; the other gestures
// keep their defaults.
MapGestures MapGestures::animated(bool animate) {
  MapGestures g;
  g.fling = animate;
  g.doubleTapZoomDuration = animate ? std::chrono::milliseconds(200) : std::chrono::milliseconds(0);
  return g;
}

// The camera starts with an empty view size, whatever `initial` carries; resizeEvent supplies the
// real one. The handler is made in the body because its constructor already asks the widget for
// its timers.
MapWidget::MapWidget(foundation::Clock& clock, foundation::TimerFactory& timers, const Camera& initial,
                     QWidget* parent)
    : QWidget(parent),
      _clock(clock),
      _timers(timers),
      _controller(std::make_unique<CameraController>(clock, timers, initial.withViewSize(QSizeF(0, 0)))),
      _trackpad(std::make_unique<TrackpadZoom>()) {
  _handler = std::make_unique<MapGestureHandler>(*this);
  setMouseTracking(true);
  setAttribute(Qt::WA_AcceptTouchEvents);
  // Promises Qt that each paint covers the whole widget, so Qt does not erase it first. The
  // background fill in paintLayers keeps that promise.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::WheelFocus);
  connect(_controller.get(), &CameraController::cameraChanged, this, &MapWidget::onCameraChanged);
}

MapWidget::~MapWidget() {
  // Layers may reach the widget while they are detached.
  clearLayers();
}

void MapWidget::setGestures(const MapGestures& gestures) { _gestures = gestures; }

void MapWidget::setBackground(const QColor& colour) {
  _background = colour;
  frameChanged();
}

// Makes the next paint renew everything, kept runs included. The collected area is dropped because
// the whole view covers it.
void MapWidget::frameChanged() {
  _frameCurrent = false;
  _allChanged = true;
  _wholeView = true;
  _changedArea = QRegion();
  update();
}

void MapWidget::layersChanged() {
  // After an insertion or removal the old indices point at other layers, so all flags and runs are
  // dropped. Which layers are live is learned anew from their next changes.
  _changed.assign(_layers.size(), 0);
  _live.assign(_layers.size(), 0);
  _runs.clear();
  _runsKept = false;
  frameChanged();
}

// Marks one layer as changed and schedules as small a repaint as is sure to be right. Without an
// area, with a whole repaint already pending, without kept runs or for a layer that is not live
// yet, the whole view is repainted.
void MapWidget::layerChanged(Layer* layer) {
  const auto it = std::find_if(_layers.begin(), _layers.end(), [layer](const auto& l) { return l.get() == layer; });
  if (it == _layers.end()) return;
  const auto index = static_cast<std::size_t>(it - _layers.begin());
  _changed.resize(_layers.size(), 0);
  _live.resize(_layers.size(), 0);
  _changed[index] = 1;
  _frameCurrent = false;
  // An area counts only where the rest of the frame is sure to stay as it
  // is: the layer is painted at every frame over kept pictures.
  const QRegion& area = layer->repaintArea();
  if (_wholeView || area.isEmpty() || !_runsKept || !_live[index]) {
    _wholeView = true;
    _changedArea = QRegion();
    update();
    return;
  }
  // A pixel around for anti-aliasing and rounding.
  QRegion boxes;
  // An area of 10 by 10 pixels at (5, 5) grows to 12 by 12 at (4, 4), then is cut to the widget.
  for (const QRect& part : area) boxes += part.adjusted(-1, -1, 1, 1) & rect();
  // The change lies off the screen, so no paint is scheduled; the frame stays marked and is laid
  // again at the next paint.
  if (boxes.isEmpty()) return;
  _changedArea += boxes;
  update(boxes);
}

Layer* MapWidget::addLayer(std::unique_ptr<Layer> layer) {
  return insertLayer(static_cast<int>(_layers.size()), std::move(layer));
}

// Takes ownership and returns a plain pointer for later calls, or null for a null layer. An index
// outside the list is clamped to its ends.
Layer* MapWidget::insertLayer(int index, std::unique_ptr<Layer> layer) {
  if (!layer) return nullptr;
  Layer* raw = layer.get();
  index = std::clamp(index, 0, static_cast<int>(_layers.size()));
  _layers.insert(_layers.begin() + index, std::move(layer));
  // Connected before attached(), so that a repaint request made from there is already heard.
  connect(raw, &Layer::repaintRequested, this, [this, raw] { layerChanged(raw); });
  raw->attached(*this);
  // Gives the layer the present camera before its first paint, as it may have missed the earlier
  // changes.
  raw->cameraChanged(camera());
  layersChanged();
  return raw;
}

// Hands ownership back to the caller, or returns null when the layer is not in this widget. The
// layer is off the list and disconnected before detached() runs, so its requests no longer reach
// the widget.
std::unique_ptr<Layer> MapWidget::takeLayer(Layer* layer) {
  auto it = std::find_if(_layers.begin(), _layers.end(), [layer](const auto& l) { return l.get() == layer; });
  if (it == _layers.end()) return nullptr;
  std::unique_ptr<Layer> taken = std::move(*it);
  _layers.erase(it);
  disconnect(taken.get(), nullptr, this, nullptr);
  taken->detached(*this);
  layersChanged();
  return taken;
}

void MapWidget::removeLayer(Layer* layer) { takeLayer(layer); }

void MapWidget::clearLayers() {
  while (!_layers.empty()) takeLayer(_layers.back().get());
}

// Bottom to top, as a list of its own: a caller can walk it while a layer's callback adds another.
// The widget still owns the layers.
std::vector<Layer*> MapWidget::layers() const {
  std::vector<Layer*> out;
  out.reserve(_layers.size());
  for (const auto& l : _layers) out.push_back(l.get());
  return out;
}

void MapWidget::addControl(QWidget* control, Qt::Alignment corner, const QMargins& margins) {
  if (!control) return;
  // Adding a control a second time replaces its corner and margins.
  removeControl(control);
  control->setParent(this);
  _controls.push_back({control, corner, margins});
  // Needed because setParent hides a widget, even one that was visible before.
  control->show();
  // A new control goes on top; placing the controls again keeps the order
  // they were given (a host may stack a child of its own between them).
  control->raise();
  placeControls();
}

// Only forgets the control's placement: the widget is neither hidden nor deleted. Entries whose
// widget is already gone are dropped on the way.
void MapWidget::removeControl(QWidget* control) {
  std::erase_if(_controls, [control](const Control& c) { return !c.widget || c.widget == control; });
}

// Gives each control its size hint, kept within its minimum and maximum, and places it by its
// corner. In a map 800 wide, a control 40 wide with a right margin of 10 lands at x = 750;
// centred, it lands at 380 and its margins do not count.
void MapWidget::placeControls() {
  std::erase_if(_controls, [](const Control& c) { return !c.widget; });
  for (const Control& c : _controls) {
    QWidget* w = c.widget;
    const QSize size = w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
    w->resize(size);
    int x = c.margins.left();
    if (c.corner & Qt::AlignRight) x = width() - size.width() - c.margins.right();
    else if (c.corner & Qt::AlignHCenter) x = (width() - size.width()) / 2;
    int y = c.margins.top();
    if (c.corner & Qt::AlignBottom) y = height() - size.height() - c.margins.bottom();
    else if (c.corner & Qt::AlignVCenter) y = (height() - size.height()) / 2;
    w->move(x, y);
  }
}

Layer* MapWidget::layerAt(const QPointF& position) const {
  const Camera& c = camera();
  for (auto it = _layers.rbegin(); it != _layers.rend(); ++it) {
    if ((*it)->isVisible() && (*it)->hitTest(position, c)) return it->get();
  }
  return nullptr;
}

void MapWidget::onCameraChanged(const Camera& camera) {
  // Layers hear of the camera before the repaint is asked for. All kept pictures were drawn for
  // the old camera, so the whole frame is renewed.
  for (const auto& l : _layers) l->cameraChanged(camera);
  frameChanged();
}

void MapWidget::paintLayers(QPainter& painter) {
  paintLayers(painter, 0, _layers.size());
  paintOnTop(painter);
}

void MapWidget::paintOnTop(QPainter& painter, const QRegion& area) {
  const Camera& c = camera();
  if (!c.hasSize()) return;
  painter.save();
  // An empty area means the whole view, hence no clip.
  if (!area.isEmpty()) painter.setClipRegion(area);
  for (const auto& layer : _layers) {
    if (!layer->isVisible()) continue;
    painter.save();
    layer->paintOnTop(painter, c);
    painter.restore();
  }
  painter.restore();
}

// Paints the layers from `from` up to but not including `to`. A range that starts at 0 brings the
// background with it, even while the camera has no size and no layer is painted.
void MapWidget::paintLayers(QPainter& painter, std::size_t from, std::size_t to) {
  if (from == 0) painter.fillRect(rect(), _background);
  const Camera& c = camera();
  if (!c.hasSize()) return;
  for (std::size_t i = from; i < to && i < _layers.size(); ++i) {
    Layer* layer = _layers[i].get();
    if (!layer->isVisible()) continue;
    painter.save();
    layer->paint(painter, c);
    painter.restore();
  }
}

// Brings `_frame` up to date in one of three ways: laying the kept runs again, making new runs, or
// painting all layers straight while none is live. The marks of what changed are cleared only at
// the end, since each step reads them.
void MapWidget::paintFrame(const QSize& pixels, qreal ratio) {
  const std::size_t count = _layers.size();
  _changed.resize(count, 0);
  _live.resize(count, 0);
  // A layer that changed inside a kept run: the layers changing now are the
  // live ones from here on.
  bool outsideLive = false;
  for (std::size_t i = 0; i < count; ++i) outsideLive = outsideLive || (_changed[i] && !_live[i]);
  // The live set is replaced, not extended: if layer 1 was live and now only layer 2 changed,
  // layer 1 goes into a run and layer 2 becomes live.
  if (outsideLive) _live = _changed;
  const bool runsHold =
      _runsKept && !_allChanged && !outsideLive && _runsPixels == pixels && _runsRatio == ratio;
  // Where the frame changes (empty: all of it).
  QRegion area;
  if (runsHold) {
    // With no area collected the region stays empty, and the whole frame is laid.
    if (!_wholeView) area = _changedArea;
    layRuns(area);
  } else if (std::find(_live.begin(), _live.end(), 1) != _live.end()) {
    keepRuns(pixels, ratio);
  } else {
    QPainter frame(&_frame);
    paintLayers(frame, 0, count);
    _runs.clear();
    _runsKept = false;
  }
  // Over the layers laid anew (no kept picture holds it).
  {
    QPainter frame(&_frame);
    paintOnTop(frame, area);
  }
  std::fill(_changed.begin(), _changed.end(), 0);
  _allChanged = false;
  _wholeView = false;
  _changedArea = QRegion();
}

namespace {

// Whether any pixel of a premultiplied picture is not fully transparent.
bool drawsAnything(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y) {
    // The pictures must hold 32 bits a pixel for this. In premultiplied form a fully transparent
    // pixel is 0 as a whole, so one comparison is enough.
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    if (std::any_of(line, line + picture.width(), [](QRgb p) { return p != 0; })) return true;
  }
  return false;
}

}  // namespace

// Paints the whole frame and keeps a picture of each stretch of layers between the live ones. At
// least one layer must be live, which paintFrame checks. With five layers and layer 2 live, the
// runs are 0 to 2 and 3 to 5, ends not included.
void MapWidget::keepRuns(const QSize& pixels, qreal ratio) {
  // The memory of the runs kept before is drawn into again.
  _runs.clear();
  auto picture = [&] { return _pictures.take(pixels, ratio); };
  const std::size_t count = _layers.size();
  const std::size_t firstLive = static_cast<std::size_t>(std::find(_live.begin(), _live.end(), 1) - _live.begin());
  QPainter frame(&_frame);
  if (firstLive > 0) {
    // The layers under every live one, with the background: a copy of the
    // frame painted so far.
    paintLayers(frame, 0, firstLive);
    // The painter is closed before the frame's pixels are read and opened again for the layers
    // above.
    frame.end();
    QImage under = picture();
    if (!under.isNull()) {
      // A plain copy of the bytes, which relies on both images having the same size and pixel
      // layout.
      std::memcpy(under.bits(), _frame.constBits(), static_cast<std::size_t>(_frame.sizeInBytes()));
      _runs.push_back({0, firstLive, std::move(under)});
    }
    frame.begin(&_frame);
  }
  for (std::size_t i = firstLive; i < count;) {
    if (_live[i]) {
      paintLayers(frame, i, i + 1);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < count && !_live[end]) ++end;
    QImage run = picture();
    if (run.isNull()) {  // could not be made: painted straight
      paintLayers(frame, i, end);
      _runs.clear();
      _runsKept = false;
      return;
    }
    // Reused memory still holds old pixels, and the layers below must show through where this run
    // draws nothing.
    run.fill(Qt::transparent);
    {
      QPainter painter(&run);
      paintLayers(painter, i, end);
    }
    if (drawsAnything(run)) {
      frame.drawImage(QPointF(0, 0), run);
      _runs.push_back({i, end, std::move(run)});
    } else {
      // The run is recorded without a picture, so that layRuns can step over its layers without
      // blending an empty image.
      _runs.push_back({i, end, QImage()});
    }
    i = end;
  }
  // A layer no run holds (its picture could not be made) is painted live.
  _runsKept = true;
  _runsPixels = pixels;
  _runsRatio = ratio;
}

// Rebuilds the frame from the kept runs and paints just the layers outside them, over the whole
// view when `area` is empty. `i` and `run` advance together and rely on the runs being in layer
// order: with runs 0 to 2 and 3 to 5, layer 2 is painted between the two pictures.
void MapWidget::layRuns(const QRegion& area) {
  const std::size_t count = _layers.size();
  auto run = _runs.begin();
  std::size_t i = 0;
  const bool lowest = run != _runs.end() && run->from == 0;
  if (lowest && area.isEmpty()) {
    // The lowest run is opaque: it is the frame's start.
    std::memcpy(_frame.bits(), run->picture.constBits(), static_cast<std::size_t>(_frame.sizeInBytes()));
  }
  QPainter frame(&_frame);
  if (!area.isEmpty()) frame.setClipRegion(area);
  // A kept picture over the area: its rectangles copied as they are (the
  // clip is for the layers painted live).
  const auto lay = [&](const QImage& picture) {
    if (area.isEmpty()) {
      frame.drawImage(QPointF(0, 0), picture);
      return;
    }
    // The copied rectangles are the clip area itself, so clipping would only add work. It must be
    // on again before the next live layer is painted.
    frame.setClipping(false);
    for (const QRect& part : area) copyInBands(frame, part, picture);
    frame.setClipping(true);
  };
  if (lowest) {
    if (!area.isEmpty()) {
      // The old frame is still there in this area and has to be replaced, not blended with. The
      // pictures above need normal blending again.
      frame.setCompositionMode(QPainter::CompositionMode_Source);
      lay(run->picture);
      frame.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    i = run->to;
    ++run;
  }
  while (i < count) {
    if (run != _runs.end() && run->from == i) {
      if (!run->picture.isNull()) lay(run->picture);
      i = run->to;
      ++run;
      continue;
    }
    paintLayers(frame, i, i + 1);  // with the background when it is the lowest
    ++i;
  }
}

// Shows the kept frame, renewing it first when it is out of date or no longer fits the size or
// pixel ratio. Painting into anything but the window's backing store goes round the frame and
// leaves it as it is.
void MapWidget::paintEvent(QPaintEvent* event) {
  // A grab or render into another device always paints the layers afresh.
  QBackingStore* store = backingStore();
  if (!store || redirected(nullptr) != store->paintDevice()) {
    QPainter painter(this);
    ++_framesPainted;
    paintLayers(painter);
    return;
  }
  // On the screen the layers paint into a frame kept for the next paint:
  // a widget that is only moved (a scrolled grid), uncovered or repainted
  // with its parent shows that frame again instead of painting its layers.
  const qreal ratio = devicePixelRatioF();
  // Rounded up so that the frame covers the last partial pixel: a width of 101 at ratio 1.25 needs
  // 127 pixels, not 126.
  const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
  if (_frameCurrent && _frame.size() == pixels && _frame.devicePixelRatioF() == ratio) {
    ++_framesReused;
  } else {
    if (_frame.size() != pixels) _pictures.retake(_frame, pixels, ratio);
    _frame.setDevicePixelRatio(ratio);
    if (_frame.isNull()) {  // could not be made: painted straight
      QPainter painter(this);
      ++_framesPainted;
      paintLayers(painter);
      return;
    }
    ++_framesPainted;
    paintFrame(pixels, ratio);
    _frameCurrent = true;
  }
  QPainter painter(this);
  // The frame replaces what is on the screen, so no blending is needed.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (ratio != 1) {
    painter.drawImage(QPointF(0, 0), _frame);
    return;
  }
  // At ratio 1 logical and device pixels are the same, so just the exposed rectangles are copied.
  for (const QRect& r : event->region()) copyInBands(painter, r, _frame);
}

void MapWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Marked here so that the repaint does not hang on the controller reporting a camera change.
  frameChanged();
  _controller->setViewSize(QSizeF(event->size()));
  placeControls();
}

MapPointerEvent MapWidget::pointerEvent(const QPointF& position, Qt::MouseButton button,
                                        Qt::KeyboardModifiers modifiers) const {
  return {position, camera().unproject(position), button, modifiers};
}

// Offers the tap to the visible layers from the top, without a hit test: a layer's own answer
// decides. A tap that no layer takes becomes a map event and then a signal, for the right button
// the secondary ones.
void MapWidget::deliverTap(const QPointF& position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                           const QPoint& globalPosition) {
  const Camera& c = camera();
  const MapPointerEvent event = pointerEvent(position, button, modifiers);
  for (auto it = _layers.rbegin(); it != _layers.rend(); ++it) {
    if ((*it)->isVisible() && (*it)->tap(event, c)) return;
  }
  if (button == Qt::RightButton) {
    _controller->notify(MapEventKind::secondaryTap, MapEventSource::secondaryTap, event.point);
    emit secondaryTapped(event.point, globalPosition);
  } else {
    _controller->notify(MapEventKind::tap, MapEventSource::tap, event.point);
    emit tapped(event.point);
  }
}

void MapWidget::updateHover(const std::optional<QPointF>& position) {
  _trackpad->hover(position);
  const Camera& c = camera();
  // Hidden layers are told as well, and an empty position tells them that the pointer has left.
  for (const auto& l : _layers) l->hover(position, c);
  // During a drag the cursor stays as it is, so the closed hand is not replaced.
  if (!position || _handler->isDragging()) return;
  std::optional<Qt::CursorShape> shape;
  for (auto it = _layers.rbegin(); it != _layers.rend() && !shape; ++it) {
    if ((*it)->isVisible()) shape = (*it)->cursor(*position, c);
  }
  if (shape) setCursor(*shape);
  else unsetCursor();
}

bool MapWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      // Accepting the touch keeps Qt from turning it into mouse events, which would run the same
      // gesture twice.
      if (_handler->touch(*static_cast<QTouchEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    case QEvent::NativeGesture: {
      auto* gesture = static_cast<QNativeGestureEvent*>(event);
      if (gesture->gestureType() == Qt::RotateNativeGesture) {
        // Two fingers turning on a trackpad: degrees since the last event.
        if (_gestures.rotate) {
          // Turns about the last hover position, or about the gesture's own position when there is
          // none. The gesture is accepted even with rotation off, so it goes no further.
          const QPointF focal = _trackpad->lastHover().value_or(gesture->position());
          _controller->rotateTo(camera().rotation() + gesture->value(), focal, MapEventSource::trackpad);
        }
        event->accept();
        return true;
      }
      if (_gestures.trackpadZoom && _trackpad->handle(*gesture, *_controller)) {
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      const Camera& c = camera();
      for (auto it = _layers.rbegin(); it != _layers.rend(); ++it) {
        if (!(*it)->isVisible()) continue;
        // The topmost visible layer with an answer wins; with none, a tooltip still showing is
        // hidden.
        if (auto text = (*it)->toolTip(help->pos(), c)) {
          QToolTip::showText(help->globalPos(), *text, this);
          return true;
        }
      }
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    default:
      break;
  }
  return QWidget::event(event);
}

void MapWidget::mousePressEvent(QMouseEvent* event) {
  _handler->press(event->position(), event->globalPosition().toPoint(), event->button(), event->modifiers());
  event->accept();
}

void MapWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // Double taps are told apart on the map's own clock; this is a press.
  mousePressEvent(event);
}

void MapWidget::mouseMoveEvent(QMouseEvent* event) {
  // With a button held, the movement belongs to the gesture, and the layers get no hover.
  if (event->buttons() == Qt::NoButton) {
    updateHover(event->position());
  } else {
    _handler->move(event->position());
  }
  event->accept();
}

void MapWidget::mouseReleaseEvent(QMouseEvent* event) {
  _handler->release(event->position(), event->globalPosition().toPoint(), event->modifiers());
  event->accept();
}

// Trackpad zoom has the first say, then a scroll with phases pans, and what remains is a mouse
// wheel, which zooms by notches.
void MapWidget::wheelEvent(QWheelEvent* event) {
  if (_gestures.trackpadZoom && _trackpad->handle(*event, *_controller)) {
    event->accept();
    return;
  }
  if (event->phase() != Qt::NoScrollPhase) {
    // A touchpad scroll with trackpad zoom switched off pans the map.
    if (_gestures.drag) _controller->setCamera(camera().pannedBy(event->pixelDelta()), MapEventSource::trackpad);
    // Accepted even when dragging is off, so that a touchpad scroll does not end up as a wheel
    // zoom.
    event->accept();
    return;
  }
  _handler->wheel(*event);
  event->accept();
}

void MapWidget::leaveEvent(QEvent* event) {
  updateHover(std::nullopt);
  QWidget::leaveEvent(event);
}

}  // namespace forestry_map
