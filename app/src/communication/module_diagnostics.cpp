/*
 * Decodes the module's diagnostics block and presents it as telemetry readings, a start time and
 * fault text. fromBytes() checks length and layout once, and then reads every field at a fixed
 * offset. The fault registers are filled in only when the reset reason is a fault, and the
 * readings follow that. Equality and hash cover chosen fields and have to be changed together.
 */
#include "communication/module_diagnostics.h"

#include <cstdio>

#include "communication/types/format_exception.h"
#include "shared_kernel/text_form.h"

namespace communication {
namespace {

// Most significant byte first: 00 00 0E 10 gives 3600. The caller checks the length; the widths
// used here, 2 and 4, cannot make the result negative.
std::int64_t readBig(const Bytes& bytes, std::size_t at, std::size_t width) {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

}  // namespace

std::string_view name(ModuleResetReason reason) {
  switch (reason) {
    case ModuleResetReason::external: return "external";
    case ModuleResetReason::watchdog: return "watchdog";
    case ModuleResetReason::fault: return "fault";
    case ModuleResetReason::stackOverflow: return "stackOverflow";
  }
  // Reached only by a value outside the enum.
  return "external";
}

std::string toString(ModuleResetReason reason) { return "ModuleResetReason." + std::string(name(reason)); }

std::string ModuleFault::hex(std::int64_t number) {
  char buf[32];
  // Eight digits is a minimum, not a cut: 0x8123 becomes "0x00008123", and a longer number keeps
  // all its digits.
  std::snprintf(buf, sizeof buf, "0x%08llx", static_cast<unsigned long long>(number));
  return buf;
}

std::string ModuleFault::describe() const {
  return "exception " + std::to_string(exception) + ", pc " + hex(pc) + ", lr " + hex(lr) + ", cfsr " + hex(cfsr);
}

nlohmann::ordered_json ModuleFault::toJson() const {
  nlohmann::ordered_json json;
  // Stays a number, while the registers below become hexadecimal strings.
  json["exception"] = exception;
  json["pc"] = hex(pc);
  json["lr"] = hex(lr);
  json["cfsr"] = hex(cfsr);
  return json;
}

ModuleDiagnostics ModuleDiagnostics::fromBytes(const Bytes& bytes) {
  // The last field ends at byte 35, hence 36. The size is tested first, so an empty block is never
  // indexed.
  if (bytes.size() < 36 || bytes[0] != 1) {
    throw FormatException("diagnostics layout " + (bytes.empty() ? std::string("?") : std::to_string(bytes[0])) +
                          ", " + std::to_string(bytes.size()) + " bytes");
  }
  ModuleDiagnostics d;
  // The byte is the position in the enum, so the order of ModuleResetReason must match what the
  // module sends: 1 is watchdog, 2 is fault. Values above 3 are taken as external.
  d.resetReason = bytes[1] <= 3 ? static_cast<ModuleResetReason>(bytes[1]) : ModuleResetReason::external;
  d.uptime = std::chrono::seconds(readBig(bytes, 2, 4));
  d.checksumErrors = static_cast<int>(readBig(bytes, 6, 2));
  d.frameErrors = static_cast<int>(readBig(bytes, 8, 2));
  d.uartOverruns = static_cast<int>(readBig(bytes, 10, 2));
  d.uartLineErrors = static_cast<int>(readBig(bytes, 12, 2));
  d.accelerometerRestarts = static_cast<int>(readBig(bytes, 14, 2));
  d.eventLogOverflows = static_cast<int>(readBig(bytes, 16, 2));
  d.stackNeverUsedBytes = static_cast<int>(readBig(bytes, 18, 2));
  d.stackSizeBytes = static_cast<int>(readBig(bytes, 20, 2));
  // For other reasons bytes 22 to 35 are ignored and `fault` stays empty.
  if (d.resetReason == ModuleResetReason::fault) {
    // The values fill ModuleFault in the order its fields are declared.
    d.fault = ModuleFault{readBig(bytes, 22, 2), readBig(bytes, 24, 4), readBig(bytes, 28, 4), readBig(bytes, 32, 4)};
  }
  return d;
}

nlohmann::ordered_json ModuleDiagnostics::toReadings() const {
  nlohmann::ordered_json r;
  r["module_reset_reason"] = std::string(name(resetReason));
  r["module_uptime_s"] = static_cast<std::int64_t>(uptime.count());
  r["module_checksum_errors"] = checksumErrors;
  r["module_frame_errors"] = frameErrors;
  r["module_uart_overruns"] = uartOverruns;
  r["module_uart_line_errors"] = uartLineErrors;
  r["module_accelerometer_restarts"] = accelerometerRestarts;
  r["module_event_log_overflows"] = eventLogOverflows;
  r["module_stack_never_used_bytes"] = stackNeverUsedBytes;
  r["module_stack_size_bytes"] = stackSizeBytes;
  if (fault) r["module_fault"] = fault->describe();
  return r;
}

shared_kernel::DateTime ModuleDiagnostics::startedAt(shared_kernel::DateTime now) const {
  // The uptime is in whole seconds, so start times worked out from two reports of the same run can
  // differ slightly.
  return now.addSeconds(-static_cast<std::int64_t>(uptime.count()));
}

// A field added to the struct takes part only once it is named here. Two reports that differ just
// in their fault registers are equal.
bool ModuleDiagnostics::operator==(const ModuleDiagnostics& o) const {
  return resetReason == o.resetReason && uptime == o.uptime && checksumErrors == o.checksumErrors &&
         frameErrors == o.frameErrors && uartOverruns == o.uartOverruns && uartLineErrors == o.uartLineErrors &&
         accelerometerRestarts == o.accelerometerRestarts && eventLogOverflows == o.eventLogOverflows &&
         stackNeverUsedBytes == o.stackNeverUsedBytes;
}

// May use only fields that operator== compares, or equal reports could hash differently. Using
// fewer is allowed: reports differing only in uartLineErrors are unequal but share a hash.
std::size_t ModuleDiagnostics::hash() const {
  return shared_kernel::hashRecord("ModuleDiagnostics", static_cast<int>(resetReason),
                                   static_cast<std::int64_t>(uptime.count()), checksumErrors, frameErrors,
                                   uartOverruns, stackNeverUsedBytes);
}

}  // namespace communication
