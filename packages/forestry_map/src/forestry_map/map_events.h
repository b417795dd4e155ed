#pragma once

#include <optional>
#include <string>

#include "forestry_map/camera.h"

namespace forestry_map {

// What happened on a map.
enum class MapEventKind {
  ready,          // the view has its first size; the camera can be moved
  moveStart,      // a move of the camera begins (gesture or animation)
  move,           // the camera changed
  moveEnd,        // the move is over
  flingStart,     // a released drag goes on by itself
  flingEnd,
  doubleTapZoom,  // a double tap started a zoom
  rotate,         // the camera turned
  tap,            // primary tap on the map (not taken by a layer)
  secondaryTap,   // right click
  longPress,
  viewResized,
};

// What caused it.
enum class MapEventSource {
  controller,     // a call on the camera controller
  animation,      // a step of a controller animation
  drag,
  fling,
  pinch,
  doubleTap,
  doubleTapDrag,
  wheel,
  trackpad,
  tap,
  secondaryTap,
  longPress,
  resize,
};

std::string toString(MapEventKind kind);
std::string toString(MapEventSource source);

// One map event: its kind and cause, the camera after it and, for taps, the
// map point tapped.
struct MapEvent {
  MapEventKind kind = MapEventKind::move;
  MapEventSource source = MapEventSource::controller;
  Camera camera;
  std::optional<LatLng> point;

  friend bool operator==(const MapEvent&, const MapEvent&) = default;
  // "MapEvent(kind: move, source: drag, camera: Camera(...), point: null)"
  std::string toString() const;
};

}  // namespace forestry_map
