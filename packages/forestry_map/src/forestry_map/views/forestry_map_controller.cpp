/*
 * Relays lists from the host to the view by signal, and map events from the view to the host by
 * callback. Each setter works out the camera move first, then stores the list and emits it. The
 * camera is known only after onMapReady(); bounds set earlier are remembered, so a later
 * fitCamera() can still use them. After dispose() the setters and the view's calls return without
 * effect.
 */
#include "forestry_map/views/forestry_map_controller.h"

namespace forestry_map {

ForestryMapController::ForestryMapController(EventCallback onEvent, foundation::ConsoleWriter console, QObject* parent)
    : QObject(parent), _onEvent(std::move(onEvent)), _console(std::move(console)) {}

ForestryMapController::~ForestryMapController() { dispose(); }

void ForestryMapController::moveToPoint(const LatLng& point) {
  if (_camera) _camera->moveTo(point, kSinglePointZoom);
}

void ForestryMapController::setHarvestObjects(HarvestObjects objects) {
  if (_disposed) return;
  if (!objects.empty()) {
    std::vector<LatLng> positions;
    positions.reserve(objects.size());
    for (const auto& object : objects) positions.push_back(object.location);
    if (positions.size() == 1) {
      moveToPoint(positions.front());
    } else if (auto bounds = LatLngBounds::around(positions)) {
      // Stored before the camera check, so the bounds are kept even when the map is not ready.
      _lastBounds = bounds;
      if (_camera) {
        _camera->fitBounds(*bounds, QMarginsF(kObjectsPadding, kObjectsPadding, kObjectsPadding, kObjectsPadding));
      }
    }
  }
  // Stored before the signal, so a slot that reads harvestObjects() already sees the new list.
  _objects = std::move(objects);
  emit harvestObjectsChanged(*_objects);
}

void ForestryMapController::setMachineTrack(Track points) {
  if (_disposed) return;
  if (points.size() == 1) {
    moveToPoint(points.front());
  } else if (points.size() > 1) {
    // Bounds may be missing even for several points; the previous ones then stay and the camera
    // does not move.
    if (auto bounds = LatLngBounds::around(points)) {
      _lastBounds = bounds;
      fitCamera();
    }
  }
  _track = std::move(points);
  emit machineTrackChanged(*_track);
}

void ForestryMapController::fitCamera() {
  if (!_lastBounds || !_camera) return;
  _camera->fitBounds(*_lastBounds, QMarginsF(kTrackPadding, kTrackPadding, kTrackPadding, kTrackPadding));
}

void ForestryMapController::onMapReady(CameraController& controller) {
  if (_disposed) return;
  _camera = &controller;
  // A second ready call replaces the subscription; without this each map event would be written
  // twice.
  QObject::disconnect(_subscription);
  _subscription = connect(&controller, &CameraController::mapEvent, this, [this](const MapEvent& event) {
    if (_console) _console("event: " + event.toString());
  });
  // Sent last, so the host can already move the camera from inside its callback.
  if (_onEvent) _onEvent(MapReadyEvent{});
}

void ForestryMapController::setSelectedHarvestObjectId(std::int64_t id) {
  if (_disposed) return;
  if (_onEvent) _onEvent(HarvestObjectSelectedEvent{id});
}

void ForestryMapController::dispose() {
  if (_disposed) return;
  // Set before the signal, so a slot of closed() that calls dispose() again returns at once.
  _disposed = true;
  QObject::disconnect(_subscription);
  _subscription = {};
  _camera = nullptr;
  emit closed();
}

}  // namespace forestry_map
