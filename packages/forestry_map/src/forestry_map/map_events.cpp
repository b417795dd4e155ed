/*
 * Turns map events and their enum values into text. MapEvent::toString builds its form from the
 * two enum functions together with the camera and the point.
 */
#include "forestry_map/map_events.h"

#include "shared_kernel/text_form.h"

namespace forestry_map {

std::string toString(MapEventKind kind) {
  switch (kind) {
    case MapEventKind::ready: return "ready";
    case MapEventKind::moveStart: return "moveStart";
    case MapEventKind::move: return "move";
    case MapEventKind::moveEnd: return "moveEnd";
    case MapEventKind::flingStart: return "flingStart";
    case MapEventKind::flingEnd: return "flingEnd";
    case MapEventKind::doubleTapZoom: return "doubleTapZoom";
    case MapEventKind::rotate: return "rotate";
    case MapEventKind::tap: return "tap";
    case MapEventKind::secondaryTap: return "secondaryTap";
    case MapEventKind::longPress: return "longPress";
    case MapEventKind::viewResized: return "viewResized";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default label, so a
  // compiler can warn when a new enumerator lacks its case.
  return "unknown";
}

std::string toString(MapEventSource source) {
  switch (source) {
    case MapEventSource::controller: return "controller";
    case MapEventSource::animation: return "animation";
    case MapEventSource::drag: return "drag";
    case MapEventSource::fling: return "fling";
    case MapEventSource::pinch: return "pinch";
    case MapEventSource::doubleTap: return "doubleTap";
    case MapEventSource::doubleTapDrag: return "doubleTapDrag";
    case MapEventSource::wheel: return "wheel";
    case MapEventSource::trackpad: return "trackpad";
    case MapEventSource::tap: return "tap";
    case MapEventSource::secondaryTap: return "secondaryTap";
    case MapEventSource::longPress: return "longPress";
    case MapEventSource::resize: return "resize";
  }
  return "unknown";
}

// The namespace is spelled out in the calls because, inside this member, the plain name toString
// finds the member itself and hides the free functions.
std::string MapEvent::toString() const {
  return shared_kernel::TextForm("MapEvent")
      .field("kind", forestry_map::toString(kind))
      .field("source", forestry_map::toString(source))
      .field("camera", camera)
      .field("point", point)
      .str();
}

}  // namespace forestry_map
