#pragma once

// The persistence slice: saved settings, the ink counter and the ID and
// contract collections.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/record_support.h"

namespace app_state {

struct PersistenceState;

using PersistenceStatePtr = std::shared_ptr<const PersistenceState>;

// Ink level in percent: counter / capacity * 100, rounded half away from
// zero; 0 when the capacity is 0 or less.
Int inkLevelPercent(Int printCounter, Int capacity);

struct PersistenceState {
  bool autoIncrementId = false;
  Int printCounter = 400;                  // prints left in the cartridge
  Int inkCartridgeCapacityInPrints = 400;  // no action changes it
  Int inkCartridgeLevelInPercent = 100;
  std::vector<std::string> items{};          // the ID collection
  std::vector<std::string> subItems{};       // the subtitle of each ID
  bool showMoreSettings = false;
  std::vector<std::string> contractItems{};  // the contract collection
  std::optional<std::string> lastConnectedPort{};
  bool pressureSensorActive = false;
  bool passwordSuccess = false;
  Int moveHeadStepMs = 1000;  // 500..4000
  Int moveHeadCount = 3;      // 1..10

  // The two move-head values brought into their ranges.
  static Int clampMoveHeadStepMs(Int stepMs) { return std::clamp<Int>(stepMs, 500, 4000); }
  static Int clampMoveHeadCount(Int count) { return std::clamp<Int>(count, 1, 10); }

  // Every field but the capacity; none keeps a value.
  struct Changes {
    std::optional<bool> autoIncrementId{};
    std::optional<Int> printCounter{}, inkCartridgeLevelInPercent{};
    std::optional<std::vector<std::string>> items{}, subItems{};
    std::optional<bool> showMoreSettings{};
    std::optional<std::vector<std::string>> contractItems{};
    std::optional<std::string> lastConnectedPort{};
    std::optional<bool> pressureSensorActive{}, passwordSuccess{};
    std::optional<Int> moveHeadStepMs{}, moveHeadCount{};
  };
  PersistenceStatePtr copyWith(Changes changes) const;

  Json toMap() const;
  std::string toJson() const;
  static PersistenceStatePtr fromMap(const Json& map);
  std::string toString() const { return defaultTextForm("PersistenceState"); }
};

}  // namespace app_state
