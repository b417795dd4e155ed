/*
 * Classifies a two-finger gesture as zoom or pan from its running totals, then turns each further
 * update into a new camera. Both handle() overloads translate Qt events into the same totals and
 * pass them through update() and apply() to the controller. They share one gesture state, so a
 * scroll event arriving during a pinch continues that pinch in its mode. The mode holds until the
 * next start().
 */
#include "forestry_map/trackpad_zoom.h"

#include <cmath>

#include <QNativeGestureEvent>
#include <QWheelEvent>

#include "forestry_map/camera_controller.h"

namespace forestry_map {

void TrackpadZoom::start(const QPointF& position) {
  // The focal point is fixed for the whole gesture; the last hover position wins over the event's
  // own.
  _focal = _hover.value_or(position);
  _lastScale = 1;
  _mode = Mode::undecided;
  _active = true;
}

std::optional<Camera> TrackpadZoom::update(double scale, const QPointF& panOffset, const QPointF& panDelta,
                                           const std::optional<Camera>& camera) {
  // Scale is tested first, so an update that passes both thresholds becomes a zoom. Movement seen
  // while undecided is treated differently: the pan part is dropped, but the zoom part is kept
  // because _lastScale is still 1. Scales of 1.01 and then 1.03 zoom by the full 1.03.
  if (_mode == Mode::undecided) {
    // A scale of exactly 0.98 or 1.02 is still within the band (1.02 - 1 is
    // a hair above 0.02 in binary).
    if (std::abs(scale - 1) > kScaleThreshold + 1e-12) {
      _mode = Mode::zoom;
    } else if (std::hypot(panOffset.x(), panOffset.y()) > kPanThreshold) {
      _mode = Mode::pan;
    } else {
      return std::nullopt;
    }
  }
  // The mode is already settled at this point, even without a camera, while _lastScale is left as
  // it was.
  if (!camera) return std::nullopt;
  if (_mode == Mode::pan) {
    // The map follows the fingers: a delta of 10 pixels to the right makes the point 10 pixels
    // left of the middle the new centre.
    const QPointF centre(camera->viewSize().width() / 2, camera->viewSize().height() / 2);
    return camera->withCentre(camera->unproject(centre - panDelta));
  }
  const double ratio = scale / _lastScale;
  _lastScale = scale;
  // Written as a negation so that NaN is rejected along with zero and negative ratios.
  if (!(ratio > 0) || !std::isfinite(ratio)) return std::nullopt;
  // One zoom level doubles the scale, so a ratio of 2 adds 1 and a ratio of 0.5 takes 1 away, down
  // to zoom 0.
  const double zoom = std::max(0.0, camera->zoom() + std::log2(ratio));
  return camera->zoomedAbout(zoom, _focal);
}

void TrackpadZoom::apply(const std::optional<Camera>& camera, CameraController& controller) {
  if (camera) controller.setCamera(*camera, MapEventSource::trackpad);
}

bool TrackpadZoom::handle(const QNativeGestureEvent& event, CameraController& controller) {
  const std::optional<Camera> camera =
      controller.isReady() ? std::optional<Camera>(controller.camera()) : std::nullopt;
  switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
      start(event.position());
      _scale = 1;
      _pan = {};
      return true;
    case Qt::ZoomNativeGesture:
      // An update without a begin event starts its own gesture.
      if (!_active) {
        start(event.position());
        _scale = 1;
        _pan = {};
      }
      // The event carries the change of scale since the previous one.
      _scale *= 1 + event.value();
      // Changes multiply: two events of 0.1 give 1.1 * 1.1 = 1.21.
      apply(update(_scale, _pan, {}, camera), controller);
      return true;
    case Qt::PanNativeGesture: {
      if (!_active) {
        start(event.position());
        _scale = 1;
        _pan = {};
      }
      const QPointF delta = event.delta();
      _pan += delta;
      apply(update(_scale, _pan, delta, camera), controller);
      return true;
    }
    case Qt::EndNativeGesture:
      end();
      return true;
    default:
      return false;
  }
}

bool TrackpadZoom::handle(const QWheelEvent& event, CameraController& controller) {
  if (event.phase() == Qt::NoScrollPhase) return false;
  const std::optional<Camera> camera =
      controller.isReady() ? std::optional<Camera>(controller.camera()) : std::nullopt;
  switch (event.phase()) {
    case Qt::ScrollBegin:
      start(event.position());
      _scale = 1;
      _pan = {};
      return true;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum: {
      if (!_active) {
        start(event.position());
        _scale = 1;
        _pan = {};
      }
      // Without a pixel delta the angle is used, which Qt gives in eighths of a degree: 120
      // becomes 15 pixels.
      const QPointF delta = event.pixelDelta().isNull() ? QPointF(event.angleDelta()) / 8.0
                                                        : QPointF(event.pixelDelta());
      _pan += delta;
      apply(update(_scale, _pan, delta, camera), controller);
      return true;
    }
    case Qt::ScrollEnd:
      end();
      return true;
    default:
      return false;
  }
}

}  // namespace forestry_map
