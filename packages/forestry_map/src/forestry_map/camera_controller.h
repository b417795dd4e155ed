#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QMarginsF>
#include <QObject>
#include <QPointF>

#include "forestry_map/camera.h"
#include "forestry_map/map_events.h"
#include "foundation/clock.h"
#include "foundation/timer.h"

namespace forestry_map {

// Holds a map view's camera, moves it at once or animated on the injected
// clock and timers, and sends a map event for each change. Animations advance
// on a frame timer; the last step lands exactly on the target. Any immediate
// move stops a running animation.
class CameraController : public QObject {
  Q_OBJECT
 public:
  // One step of the frame timer while an animation runs.
  static constexpr std::chrono::milliseconds kFrameInterval{16};

  CameraController(foundation::Clock& clock, foundation::TimerFactory& timers,
                   const Camera& initial = Camera(), QObject* parent = nullptr);
  ~CameraController() override;

  const Camera& camera() const { return _camera; }
  // True once the view has been laid out (it has a size): the camera can be
  // moved and fitted.
  bool isReady() const { return _ready; }

  // Immediate moves. Each sends a `move` event when the camera changed.
  void setCamera(const Camera& camera, MapEventSource source = MapEventSource::controller);
  void moveTo(const LatLng& centre, std::optional<double> zoom = std::nullopt,
              MapEventSource source = MapEventSource::controller);
  // Zoom about a screen point (the centre when none).
  void zoomTo(double zoom, std::optional<QPointF> focal = std::nullopt,
              MapEventSource source = MapEventSource::controller);
  void rotateTo(double degrees, std::optional<QPointF> focal = std::nullopt,
                MapEventSource source = MapEventSource::controller);
  void fitBounds(const LatLngBounds& bounds, const QMarginsF& padding,
                 MapEventSource source = MapEventSource::controller);
  void fitPoints(const std::vector<LatLng>& points, const QMarginsF& padding,
                 MapEventSource source = MapEventSource::controller);
  void setZoomRange(const ZoomRange& range);

  // Called by the view when it is laid out or resized; the first non-empty
  // size makes the controller ready (a `ready` event). The centre stays.
  void setViewSize(const QSizeF& size);
  // Fits `bounds` as soon as the view has a size: at once when ready, else
  // with the first size, before the `ready` event (a start-up fit of a view
  // that is not laid out yet). The fit wins over moves made before then.
  void fitBoundsWhenReady(const LatLngBounds& bounds, const QMarginsF& padding);

  // Animated moves; a zero duration jumps. Each sends moveStart, a move per
  // frame and moveEnd.
  void animateTo(const Camera& target, std::chrono::milliseconds duration,
                 MapEventSource source = MapEventSource::animation);
  void animateZoomAbout(double zoom, const QPointF& focal, std::chrono::milliseconds duration,
                        MapEventSource source = MapEventSource::animation);
  // Goes on moving the map with `velocity` (screen pixels per second),
  // slowing down until it stops (flingStart ... flingEnd).
  void fling(const QPointF& velocity);
  void stopAnimation();
  bool isAnimating() const { return static_cast<bool>(_animation); }

  // Sends an event with the current camera (used by the view for gestures
  // and taps).
  void notify(MapEventKind kind, MapEventSource source, std::optional<LatLng> point = std::nullopt);

 signals:
  void cameraChanged(const forestry_map::Camera& camera);
  void mapEvent(const forestry_map::MapEvent& event);

 private:
  struct Animation {
    std::chrono::steady_clock::duration start{};
    std::chrono::milliseconds duration{};
    MapEventSource source = MapEventSource::animation;
    MapEventKind endKind = MapEventKind::moveEnd;
    // Camera at progress t in [0, 1] (elapsed / duration).
    std::function<Camera(double t)> at;
  };

  void apply(const Camera& camera, MapEventSource source);
  void startAnimation(Animation animation);
  void scheduleFrame();
  void tick();

  foundation::Clock& _clock;
  std::unique_ptr<foundation::Timer> _frameTimer;
  Camera _camera;
  bool _ready = false;
  std::optional<std::pair<LatLngBounds, QMarginsF>> _pendingFit;
  std::optional<Animation> _animation;
};

}  // namespace forestry_map
