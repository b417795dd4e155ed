#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "forestry_map/camera_controller.h"
#include "forestry_map/projection.h"
#include "foundation/logger.h"
#include "shared_kernel/harvest_object.h"

namespace forestry_map {

// The map has been laid out and its camera can be moved.
struct MapReadyEvent {
  friend bool operator==(const MapReadyEvent&, const MapReadyEvent&) = default;
};
// The pin of a harvest object was tapped.
struct HarvestObjectSelectedEvent {
  std::int64_t id = 0;
  friend bool operator==(const HarvestObjectSelectedEvent&, const HarvestObjectSelectedEvent&) = default;
};
using ForestryMapEvent = std::variant<MapReadyEvent, HarvestObjectSelectedEvent>;

// Drives a MapView from its host: the host publishes harvest objects and a
// machine track through it (each a broadcast stream: a signal, with the
// latest list kept for a view that starts later) and receives the map's
// events through its callback. The camera moves to what is published once
// the map is ready; moves asked for before then are skipped, the lists are
// still published, and fitCamera() fits the last bounds later.
class ForestryMapController : public QObject {
  Q_OBJECT

 public:
  using EventCallback = std::function<void(const ForestryMapEvent& event)>;
  using HarvestObjects = std::vector<shared_kernel::HarvestObjectInfo>;
  using Track = std::vector<LatLng>;

  // One point is shown at this zoom.
  static constexpr double kSinglePointZoom = 15;
  // Padding (pixels on every side) around several harvest objects, and
  // around a track or the last bounds.
  static constexpr double kObjectsPadding = 50;
  static constexpr double kTrackPadding = 20;

  // `console` receives the "event: " lines of the map events.
  explicit ForestryMapController(EventCallback onEvent, foundation::ConsoleWriter console = foundation::stdoutConsole(),
                                 QObject* parent = nullptr);
  ~ForestryMapController() override;

  // Publishes the objects; one object centres the map on it at zoom 15 (the
  // last bounds stay), several fit them with 50 pixels of padding and
  // become the last bounds. An empty list is published and moves nothing.
  void setHarvestObjects(HarvestObjects objects);
  // Publishes the track; one point centres at zoom 15, several become the
  // last bounds and are fitted (fitCamera).
  void setMachineTrack(Track points);
  // Fits the last bounds with 20 pixels of padding when there are bounds
  // and the map is ready; else nothing.
  void fitCamera();

  // Called by the view when its map is ready: keeps the camera controller,
  // writes each of its map events to the console and sends MapReadyEvent.
  void onMapReady(CameraController& controller);
  // Called by the view when a pin is tapped: sends HarvestObjectSelectedEvent.
  void setSelectedHarvestObjectId(std::int64_t id);

  // Ends the event subscription and closes both streams (closed() once).
  // Safe to call more than once; later calls do nothing.
  void dispose();
  bool isDisposed() const { return _disposed; }

  // The latest published lists; none until the first one.
  const std::optional<HarvestObjects>& harvestObjects() const { return _objects; }
  const std::optional<Track>& machineTrack() const { return _track; }
  const std::optional<LatLngBounds>& lastBounds() const { return _lastBounds; }
  // The view's camera controller; none until the map is ready.
  CameraController* cameraController() const { return _camera.data(); }

 signals:
  void harvestObjectsChanged(const std::vector<shared_kernel::HarvestObjectInfo>& objects);
  void machineTrackChanged(const std::vector<forestry_map::LatLng>& points);
  // Both streams ended (dispose).
  void closed();

 private:
  void moveToPoint(const LatLng& point);

  EventCallback _onEvent;
  foundation::ConsoleWriter _console;
  QPointer<CameraController> _camera;
  QMetaObject::Connection _subscription;
  std::optional<HarvestObjects> _objects;
  std::optional<Track> _track;
  std::optional<LatLngBounds> _lastBounds;
  bool _disposed = false;
};

}  // namespace forestry_map
