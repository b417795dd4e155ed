#pragma once

#include <string>

namespace services {

// The machine account signed in on this computer.
struct MachineAccount {
  std::string email;
  // The account kind ("harvester", "forwarder", ...).
  std::string type;

  friend bool operator==(const MachineAccount&, const MachineAccount&) = default;
};

}  // namespace services
