/*
 * Holds the current camera and changes it in response to calls, resizes and animation frames,
 * announcing the changes by signals. Immediate moves compute a new camera and pass through
 * setCamera, which ends a running animation, and then apply. Animated moves store a function from
 * progress to camera; a single-shot timer drives tick, which evaluates it, applies the result and
 * arms the next frame. Frames are computed from the camera at the start and the elapsed time, so
 * late frames change the smoothness but not the path or the end.
 */
#include "forestry_map/camera_controller.h"

#include <algorithm>
#include <cmath>

namespace forestry_map {

namespace {

// Fast at first, settling gently on the target.
double easeOut(double t) { return 1 - std::pow(1 - t, 3); }

// A fling's speed falls by e every kFlingTau; it ends below kFlingStopSpeed.
constexpr double kFlingTau = 0.325;
constexpr double kFlingStopSpeed = 20.0;

}  // namespace

CameraController::CameraController(foundation::Clock& clock, foundation::TimerFactory& timers,
                                   const Camera& initial, QObject* parent)
    : QObject(parent), _clock(clock), _frameTimer(timers.createTimer(this)), _camera(initial) {
  // An initial camera that already has a size makes the controller ready at once, without a
  // `ready` event.
  _ready = _camera.hasSize();
  // Each frame arms the next one after its work is done, so slow receivers do not make timeouts
  // pile up.
  _frameTimer->setSingleShot(true);
  connect(_frameTimer.get(), &foundation::Timer::timeout, this, &CameraController::tick);
}

CameraController::~CameraController() = default;

void CameraController::apply(const Camera& camera, MapEventSource source) {
  // Equal cameras send nothing, so an animation frame that changes no field is silent.
  if (camera == _camera) return;
  const bool turned = camera.rotation() != _camera.rotation();
  // Stored before the signals go out, so that a receiver calling camera() sees the new value.
  _camera = camera;
  emit cameraChanged(_camera);
  notify(MapEventKind::move, source);
  if (turned) notify(MapEventKind::rotate, source);
}

void CameraController::setCamera(const Camera& camera, MapEventSource source) {
  // Comes before the move, so the end event of a running animation still carries the camera where
  // it stopped.
  stopAnimation();
  // The view decides the size; a camera from outside keeps it.
  apply(camera.withViewSize(_camera.viewSize()), source);
}

void CameraController::moveTo(const LatLng& centre, std::optional<double> zoom, MapEventSource source) {
  Camera c = _camera.withCentre(centre);
  if (zoom) c = c.withZoom(*zoom);
  setCamera(c, source);
}

void CameraController::zoomTo(double zoom, std::optional<QPointF> focal, MapEventSource source) {
  const QPointF point = focal.value_or(QPointF(_camera.viewSize().width() / 2, _camera.viewSize().height() / 2));
  setCamera(_camera.zoomedAbout(zoom, point), source);
}

void CameraController::rotateTo(double degrees, std::optional<QPointF> focal, MapEventSource source) {
  const QPointF point = focal.value_or(QPointF(_camera.viewSize().width() / 2, _camera.viewSize().height() / 2));
  setCamera(_camera.rotatedAbout(degrees, point), source);
}

void CameraController::fitBounds(const LatLngBounds& bounds, const QMarginsF& padding, MapEventSource source) {
  setCamera(_camera.fitted(bounds, padding), source);
}

void CameraController::fitPoints(const std::vector<LatLng>& points, const QMarginsF& padding,
                                 MapEventSource source) {
  setCamera(_camera.fittedTo(points, padding), source);
}

void CameraController::fitBoundsWhenReady(const LatLngBounds& bounds, const QMarginsF& padding) {
  if (_ready) {
    fitBounds(bounds, padding);
  } else {
    // Only the latest request is kept; a second call before the first size replaces the first.
    _pendingFit = {bounds, padding};
  }
}

void CameraController::setZoomRange(const ZoomRange& range) {
  apply(_camera.withZoomRange(range), MapEventSource::controller);
}

void CameraController::setViewSize(const QSizeF& size) {
  const bool wasReady = _ready;
  Camera resized = _camera.withViewSize(size);
  if (_pendingFit && resized.hasSize()) {
    // Fits the resized camera, because the zoom depends on the new size. The request is then
    // dropped, so later resizes do not fit again.
    resized = resized.fitted(_pendingFit->first, _pendingFit->second);
    _pendingFit.reset();
  }
  // A resize and the fit it triggers are announced together as one viewResized event, with no
  // `move` event.
  if (!(resized == _camera)) {
    _camera = resized;
    emit cameraChanged(_camera);
    notify(MapEventKind::viewResized, MapEventSource::resize);
  }
  // Updated after the resize events, so their receivers still see the old isReady(). An empty size
  // clears the flag, and the next non-empty size then sends `ready` again.
  _ready = _camera.hasSize();
  if (_ready && !wasReady) notify(MapEventKind::ready, MapEventSource::resize);
}

void CameraController::animateTo(const Camera& target, std::chrono::milliseconds duration,
                                 MapEventSource source) {
  const Camera to = target.withViewSize(_camera.viewSize());
  // Besides being a jump, this keeps a zero duration away from the division in tick.
  if (duration.count() <= 0) {
    setCamera(to, source);
    return;
  }
  const Camera from = _camera;
  // Centre moves through world pixels at zoom 0 so the path is straight on
  // the screen; zoom and rotation move linearly.
  const QPointF a = latLngToWorld(from.centre(), 0);
  const QPointF b = latLngToWorld(to.centre(), 0);
  startAnimation({{}, duration, source, MapEventKind::moveEnd, [from, to, a, b](double t) {
                    // Returns the target itself, so rounding in the interpolation cannot leave the
                    // camera slightly off.
                    if (t >= 1) return to;
                    // Halfway in time the eased progress is already 0.875: a zoom from 10 to 14
                    // stands at 13.5.
                    const double e = easeOut(t);
                    return from.withZoom(from.zoom() + (to.zoom() - from.zoom()) * e)
                        .withRotation(from.rotation() + (to.rotation() - from.rotation()) * e)
                        .withCentre(worldToLatLng(a + (b - a) * e, 0));
                  }});
}

void CameraController::animateZoomAbout(double zoom, const QPointF& focal, std::chrono::milliseconds duration,
                                        MapEventSource source) {
  if (duration.count() <= 0) {
    zoomTo(zoom, focal, source);
    return;
  }
  const Camera from = _camera;
  // Clamped before easing. From zoom 18 towards 25 with a maximum of 20, the unclamped steps would
  // reach the limit early and stand still for the rest of the time.
  const double target = from.zoomRange().clamp(zoom);
  startAnimation({{}, duration, source, MapEventKind::moveEnd, [from, target, focal](double t) {
                    const double e = t >= 1 ? 1.0 : easeOut(t);
                    return from.zoomedAbout(from.zoom() + (target - from.zoom()) * e, focal);
                  }});
}

void CameraController::fling(const QPointF& velocity) {
  const double speed = std::hypot(velocity.x(), velocity.y());
  // Written as a negation so that a NaN speed is refused too. A refused fling sends no events and
  // leaves a running animation alone.
  if (!(speed > kFlingStopSpeed)) return;
  // Distance covered: v * tau * (1 - e^(-s/tau)); it stops when the speed
  // v * e^(-s/tau) falls below the stop speed.
  const double seconds = kFlingTau * std::log(speed / kFlingStopSpeed);
  // Rounding up gives at least 1 ms, so the duration is not zero when tick divides by it.
  const auto duration = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
  const Camera from = _camera;
  // Sent before startAnimation, so flingStart also precedes the end event of an animation that the
  // fling replaces.
  notify(MapEventKind::flingStart, MapEventSource::fling);
  startAnimation({{}, duration, MapEventSource::fling, MapEventKind::flingEnd,
                  [from, velocity, seconds](double t) {
                    const double s = std::min(1.0, t) * seconds;
                    // This is the whole distance since the start, applied to the starting camera,
                    // so rounding does not add up over the frames.
                    return from.pannedBy(velocity * (kFlingTau * (1 - std::exp(-s / kFlingTau))));
                  }});
}

void CameraController::startAnimation(Animation animation) {
  // Ends the old animation first, so its end event goes out before the new moveStart.
  stopAnimation();
  animation.start = _clock.monotonic();
  _animation = std::move(animation);
  notify(MapEventKind::moveStart, _animation->source);
  scheduleFrame();
}

void CameraController::scheduleFrame() {
  // The last frame falls exactly at the end of the animation.
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
      _animation->start + _animation->duration - _clock.monotonic());
  // With 5 ms left the timer waits 5 ms instead of 16; once the end has passed it waits the
  // minimum of 1 ms. Needs a running animation.
  _frameTimer->start(std::clamp(remaining, std::chrono::milliseconds(1), kFrameInterval));
}

void CameraController::stopAnimation() {
  if (!_animation) return;
  // The animation is moved out and cleared before the event goes out, so a receiver finds
  // isAnimating() false and can start another one without it being cleared here.
  const Animation ended = std::move(*_animation);
  _animation.reset();
  _frameTimer->stop();
  notify(ended.endKind, ended.source);
}

void CameraController::tick() {
  if (!_animation) {
    _frameTimer->stop();
    return;
  }
  const auto elapsed = _clock.monotonic() - _animation->start;
  const double t = std::chrono::duration<double>(elapsed) / _animation->duration;
  // The stored function works from the camera at the start; putting the current size back keeps a
  // resize made during the animation.
  const Camera next = _animation->at(std::min(1.0, t)).withViewSize(_camera.viewSize());
  // Copied first, because a receiver called from apply may end the animation.
  const MapEventSource source = _animation->source;
  apply(next, source);
  if (!_animation) return;  // a receiver moved the camera
  if (t >= 1) {
    // The end event follows the last move, with the camera already at its final place.
    stopAnimation();
  } else {
    scheduleFrame();
  }
}

void CameraController::notify(MapEventKind kind, MapEventSource source, std::optional<LatLng> point) {
  emit mapEvent(MapEvent{kind, source, _camera, point});
}

}  // namespace forestry_map
