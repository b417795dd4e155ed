#pragma once

// What the map card's forwarding rows (MapForwarding) work with.

namespace foundation {
class Logger;
}
namespace services {
class DevicePosition;
class ForwardingService;
class ObjectMapData;
}  // namespace services

namespace ui::workspace::forwarding {

class MapForwardingState;

struct MapForwardingParts {
  services::ForwardingService& service;
  // The loads and landings of the object in the backend client.
  services::ObjectMapData& feature;
  services::DevicePosition& position;
  // The process logger when none.
  foundation::Logger* log = nullptr;
  // Where the draft and the review live; none: the rows keep their own and
  // release it when they go.
  MapForwardingState* state = nullptr;
};

}  // namespace ui::workspace::forwarding
