#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/preferences.h"
#include "services/preferences/preference_cache.h"

namespace services {

// The switchable layers of the object map card, in declared order.
enum class LayerType {
  machineToStem,
  machineTrack,
  stems,
  machineMarkings,
  uniqueLogs,
  uniqueLogsDistribution,
  estimatedPiles,
  forwarderTrack,
};

inline constexpr std::array<LayerType, 8> kLayerTypes = {
    LayerType::machineToStem,  LayerType::machineTrack,           LayerType::stems,
    LayerType::machineMarkings, LayerType::uniqueLogs,            LayerType::uniqueLogsDistribution,
    LayerType::estimatedPiles, LayerType::forwarderTrack,
};

std::string_view layerTypeName(LayerType type);

// Layer switches in the order they were given (or, when read, in declared order).
using LayerSwitches = std::vector<std::pair<LayerType, bool>>;

// The object map card's layer switches under the preference "mapLayers", a
// JSON object from layer names to booleans.
class LayerFilterPreference {
 public:
  static constexpr const char* kKey = "mapLayers";

  // For each layer type in declared order, the stored member of its name
  // when it is a boolean; anything else is ignored. Nothing stored, no JSON
  // or no object: empty.
  static LayerSwitches current(foundation::Preferences& prefs);
  static void set(const LayerSwitches& switches, foundation::Preferences& prefs);
};

// The log-card layout of the map pages.
enum class LogCards { off, twoAtPiles, fourAtPiles, fourAtBottom };

std::string_view logCardsName(LogCards cards);

// The log-card layout under the preference "logCards" (the value's name).
class LogCardsPreference {
 public:
  static constexpr const char* kKey = "logCards";

  // The value whose name equals the stored text exactly; none otherwise.
  static std::optional<LogCards> current(foundation::Preferences& prefs);
  static void set(LogCards cards, foundation::Preferences& prefs);
};

}  // namespace services
