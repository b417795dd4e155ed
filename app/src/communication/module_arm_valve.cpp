/*
 * Translates between the module's arm-valve bytes and the program's types. fromBytes() reads a
 * report, encode() builds the setting to send, and the two must keep the same order of the five
 * configuration values. The other methods present a report as telemetry readings and as text.
 */
#include "communication/module_arm_valve.h"

#include "communication/types/format_exception.h"

namespace communication {
namespace {

// High byte first: 0x01 0x2C is 300. The caller makes sure that both bytes exist.
int read16(const Bytes& bytes, std::size_t at) { return (bytes[at] << 8) | bytes[at + 1]; }

// Keeps the low 16 bits only, so a value must lie in 0..65535 to arrive unchanged.
void put16(Bytes& bytes, std::int64_t value) {
  bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

ModuleArmValve ModuleArmValve::fromBytes(const Bytes& bytes) {
  if (bytes.size() < 20 || bytes[0] != 1) {
    throw FormatException("arm valve layout " + (bytes.empty() ? std::string("?") : std::to_string(bytes[0])) +
                          ", " + std::to_string(bytes.size()) + " bytes");
  }
  ModuleArmValve r;
  r.valve.proportional = bytes[1] == 1;
  r.valve.config = ArmValveConfig{read16(bytes, 2), read16(bytes, 4), read16(bytes, 6), read16(bytes, 8),
                                  read16(bytes, 10)};
  r.ch13 = read16(bytes, 12);
  r.supplyMv = read16(bytes, 14);
  r.coil = bytes[16];
  // Starts at an odd offset because the coil before it takes a single byte.
  r.commandedMa = read16(bytes, 17);
  r.stored = bytes[19] == 1;
  // An optional tail: a report of 20 or 21 bytes is still valid and leaves ch12 empty.
  if (bytes.size() >= 22) r.ch12 = read16(bytes, 20);
  return r;
}

Bytes ModuleArmValve::encode(const MachineArmValve& valve) {
  // The leading 1 is the same layout number that fromBytes() demands.
  Bytes bytes{1, static_cast<std::uint8_t>(valve.proportional ? 1 : 0)};
  put16(bytes, valve.config.startMa);
  put16(bytes, valve.config.maxAMa);
  put16(bytes, valve.config.maxBMa);
  put16(bytes, valve.config.rampMs);
  put16(bytes, valve.config.holdMs);
  return bytes;
}

nlohmann::ordered_json ModuleArmValve::toReadings() const {
  nlohmann::ordered_json r;
  r["module_arm_valve"] = valve.proportional ? "proportional" : "on_off";
  r["module_arm_valve_ch13"] = ch13;
  // Left out when the module did not report it, so a missing value is not mistaken for 0.
  if (ch12) r["module_arm_valve_ch12"] = *ch12;
  r["module_arm_valve_commanded_ma"] = commandedMa;
  r["module_supply_mv"] = supplyMv;
  return r;
}

std::string ModuleArmValve::toString() const {
  return "ModuleArmValve(" + valve.toString() + ", ch13 " + std::to_string(ch13) + ", ch12 " +
         (ch12 ? std::to_string(*ch12) : std::string("-")) + ", supply " + std::to_string(supplyMv) + " mV, coil " +
         std::to_string(coil) + " at " + std::to_string(commandedMa) + " mA, " + (stored ? "stored" : "default") +
         ")";
}

}  // namespace communication
