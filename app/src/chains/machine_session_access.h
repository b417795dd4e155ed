#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "communication/module_firmware_update.h"

namespace app_chains {

// The firmware update's view of the machine session: the paired machine's
// type, read through the given function (the machine session's account).
class MachineSessionTypeAccess final : public communication::MachineSessionAccess {
 public:
  explicit MachineSessionTypeAccess(std::function<std::optional<std::string>()> machineType)
      : _machineType(std::move(machineType)) {}

  std::optional<std::string> pairedMachineType() const override {
    return _machineType ? _machineType() : std::nullopt;
  }

 private:
  std::function<std::optional<std::string>()> _machineType;
};

}  // namespace app_chains
