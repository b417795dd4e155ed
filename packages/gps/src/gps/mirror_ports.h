#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gps {

// The serial ports of the GPS mirror, as its configuration names them: the
// receiver's port it reads (`sourcePort`) and the hub side of each of its
// outputs. Port listing skips the source's USB descriptors; detection never
// probes any of them.
struct GpsMirrorPorts {
  std::string sourcePort;
  std::vector<std::string> hubPorts;
};

// Reads the mirror's configuration; none when there is none. May throw.
using MirrorPortsSource = std::function<std::optional<GpsMirrorPorts>()>;

}  // namespace gps
