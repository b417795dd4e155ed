#pragma once

// What the map card's forwarding rows (MapForwarding) work with.

namespace foundation {
class Logger;
}
namespace quorvane_api {
class ForwardingFeature;
}
namespace services {
class DevicePosition;
class ForwardingService;
}  // namespace services

namespace ui::workspace::forwarding {

class MapForwardingState;

struct MapForwardingParts {
  services::ForwardingService& service;
  quorvane_api::ForwardingFeature& feature;
  services::DevicePosition& position;
  // The process logger when none.
  foundation::Logger* log = nullptr;
  // Where the draft and the review live; none: the rows keep their own and
  // release it when they go.
  MapForwardingState* state = nullptr;
};

}  // namespace ui::workspace::forwarding
