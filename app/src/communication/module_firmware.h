#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared_kernel/text_form.h"

namespace communication {

// The firmware version the module reported, or none when it gave none.
struct ModuleFirmware {
  std::optional<std::int64_t> version;

  friend bool operator==(const ModuleFirmware&, const ModuleFirmware&) = default;
  std::size_t hash() const { return std::hash<std::optional<std::int64_t>>()(version); }
  // "ModuleFirmware(2801)", "ModuleFirmware(null)"
  std::string toString() const { return "ModuleFirmware(" + shared_kernel::toText(version) + ")"; }
};

}  // namespace communication

SHARED_KERNEL_STD_HASH(communication::ModuleFirmware);
