#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shared_kernel/text_form.h"

namespace shared_kernel {

// The five tuning values of a proportional arm valve.
struct ArmValveConfig {
  std::int64_t startMa = 290;
  std::int64_t maxAMa = 420;
  std::int64_t maxBMa = 420;
  std::int64_t rampMs = 130;
  std::int64_t holdMs = 3000;

  friend bool operator==(const ArmValveConfig&, const ArmValveConfig&) = default;
  std::size_t hash() const { return hashRecord("ArmValveConfig", startMa, maxAMa, maxBMa, rampMs, holdMs); }

  // The configuration of a JSON object holding all five keys with integer
  // values; none for anything else (the caller then takes the whole default,
  // never a mix of given and default values).
  template <typename JsonValue>
  static std::optional<ArmValveConfig> fromJson(const JsonValue& json) {
    if (!json.is_object()) return std::nullopt;
    ArmValveConfig config;
    for (auto [key, field] : {std::pair{"start_ma", &ArmValveConfig::startMa}, std::pair{"max_a_ma", &ArmValveConfig::maxAMa},
                              std::pair{"max_b_ma", &ArmValveConfig::maxBMa}, std::pair{"ramp_ms", &ArmValveConfig::rampMs},
                              std::pair{"hold_ms", &ArmValveConfig::holdMs}}) {
      auto it = json.find(key);
      if (it == json.end() || !it->is_number_integer()) return std::nullopt;
      config.*field = it->template get<std::int64_t>();
    }
    return config;
  }

  nlohmann::ordered_json toJson() const {
    nlohmann::ordered_json json;
    json["start_ma"] = startMa;
    json["max_a_ma"] = maxAMa;
    json["max_b_ma"] = maxBMa;
    json["ramp_ms"] = rampMs;
    json["hold_ms"] = holdMs;
    return json;
  }

  std::string toString() const {
    return "ArmValveConfig(start " + std::to_string(startMa) + " mA, max A " + std::to_string(maxAMa) +
           " mA, max B " + std::to_string(maxBMa) + " mA, ramp " + std::to_string(rampMs) + " ms, hold " +
           std::to_string(holdMs) + " ms)";
  }
};

// One machine's arm-valve setting: proportional (with its tuning) or on/off.
struct MachineArmValve {
  bool proportional = false;
  ArmValveConfig config;

  friend bool operator==(const MachineArmValve&, const MachineArmValve&) = default;
  std::size_t hash() const { return hashRecord("MachineArmValve", proportional, config.hash()); }

  std::string toString() const {
    return std::string("MachineArmValve(") + (proportional ? "proportional" : "on/off") + ", " + config.toString() +
           ")";
  }
};

}  // namespace shared_kernel

SHARED_KERNEL_STD_HASH(shared_kernel::ArmValveConfig);
SHARED_KERNEL_STD_HASH(shared_kernel::MachineArmValve);
