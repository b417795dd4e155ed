#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "foundation/serial_data_provider.h"
#include "shared_kernel/date_time.h"

namespace communication {

using foundation::Bytes;

// Why the module last started.
enum class ModuleResetReason { external, watchdog, fault, stackOverflow };

std::string_view name(ModuleResetReason reason);
// "ModuleResetReason.watchdog"
std::string toString(ModuleResetReason reason);

// The processor's fault registers after a fault reset.
struct ModuleFault {
  std::int64_t exception = 0;
  std::int64_t pc = 0;
  std::int64_t lr = 0;
  std::int64_t cfsr = 0;

  friend bool operator==(const ModuleFault&, const ModuleFault&) = default;

  // "0x" and at least 8 lower-case hexadecimal digits.
  static std::string hex(std::int64_t number);
  // "exception 3, pc 0x00008123, lr 0x..., cfsr 0x..."
  std::string describe() const;
  nlohmann::ordered_json toJson() const;
};

// The module's diagnostics block (the answer to GET_DIAGNOSTICS).
struct ModuleDiagnostics {
  ModuleResetReason resetReason = ModuleResetReason::external;
  std::chrono::seconds uptime{0};
  int checksumErrors = 0;
  int frameErrors = 0;
  int uartOverruns = 0;
  int uartLineErrors = 0;
  int accelerometerRestarts = 0;
  int eventLogOverflows = 0;
  int stackNeverUsedBytes = 0;
  int stackSizeBytes = 0;
  std::optional<ModuleFault> fault;

  // Throws FormatException "diagnostics layout <first byte or ?>, <n> bytes"
  // for fewer than 36 bytes or a layout other than 1.
  static ModuleDiagnostics fromBytes(const Bytes& bytes);

  // Telemetry readings, in order; "module_fault" only with a fault.
  nlohmann::ordered_json toReadings() const;
  // When the module started: `now` minus the uptime.
  shared_kernel::DateTime startedAt(shared_kernel::DateTime now) const;

  // Equal by reset reason, uptime and the counters except the stack size;
  // the fault does not take part.
  bool operator==(const ModuleDiagnostics& other) const;
  std::size_t hash() const;
};

}  // namespace communication

template <>
struct std::hash<communication::ModuleDiagnostics> {
  std::size_t operator()(const communication::ModuleDiagnostics& d) const noexcept { return d.hash(); }
};
