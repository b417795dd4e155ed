#pragma once

// The value types of a port listing, apart from the provider that lists the
// ports, so that holders of a listing need not include the provider.

#include <string>
#include <utility>
#include <vector>

namespace serialport {

// The USB descriptors of one serial port; unavailable texts are empty.
struct UsbPortInfo {
  std::string description;
  std::string manufacturer;
  std::string productName;
  std::string serialNumber;

  friend bool operator==(const UsbPortInfo&, const UsbPortInfo&) = default;
  std::string toString() const;
};

// Port names with their descriptors, in listing order.
using PortInfoList = std::vector<std::pair<std::string, UsbPortInfo>>;

}  // namespace serialport
