#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/serial_data_provider.h"
#include "shared_kernel/arm_valve.h"

namespace communication {

using foundation::Bytes;
using shared_kernel::ArmValveConfig;
using shared_kernel::MachineArmValve;

// The module's arm-valve report (the answer to GET_ARM_VALVE_CONFIG).
struct ModuleArmValve {
  MachineArmValve valve;
  int ch13 = 0;
  std::optional<int> ch12;
  int supplyMv = 0;
  int coil = 0;
  int commandedMa = 0;
  bool stored = false;

  friend bool operator==(const ModuleArmValve&, const ModuleArmValve&) = default;

  // Throws FormatException "arm valve layout <first byte or ?>, <n> bytes"
  // for fewer than 20 bytes or a layout other than 1.
  static ModuleArmValve fromBytes(const Bytes& bytes);
  // The 12-byte setting sent with SET_ARM_VALVE_CONFIG.
  static Bytes encode(const MachineArmValve& valve);

  // True when the module runs exactly this setting.
  bool runs(const MachineArmValve& other) const { return valve == other; }
  nlohmann::ordered_json toReadings() const;
  std::string toString() const;
};

}  // namespace communication
