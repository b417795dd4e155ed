/*
 * Keeps two map settings in the preference store as text: the layer switches as a JSON object and
 * the log-card layout as a bare name. Writing and reading share the same name functions, so a
 * value is found again under the text it was saved with. Stored text that does not fit is passed
 * over instead of being reported.
 */
#include "services/preferences/layer_filter_preference.h"

#include <string>

#include <nlohmann/json.hpp>

namespace services {
namespace {

// A stored text larger than this is not read.
constexpr std::size_t kMaxStoredBytes = 64 * 1024;

}  // namespace

// These names are the stored JSON keys. After a rename, `current` no longer finds switches saved
// under the old name.
std::string_view layerTypeName(LayerType type) {
  switch (type) {
    case LayerType::machineToStem: return "machineToStem";
    case LayerType::machineTrack: return "machineTrack";
    case LayerType::stems: return "stems";
    case LayerType::machineMarkings: return "machineMarkings";
    case LayerType::uniqueLogs: return "uniqueLogs";
    case LayerType::uniqueLogsDistribution: return "uniqueLogsDistribution";
    case LayerType::estimatedPiles: return "estimatedPiles";
    case LayerType::forwarderTrack: return "forwarderTrack";
  }
  return "";
}

LayerSwitches LayerFilterPreference::current(foundation::Preferences& prefs) {
  const auto text = prefs.getString(kKey);
  if (!text || text->size() > kMaxStoredBytes) return {};
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so
  // the next check covers both cases.
  const auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return {};
  LayerSwitches out;
  for (LayerType type : kLayerTypes) {
    auto it = json.find(std::string(layerTypeName(type)));
    if (it != json.end() && it->is_boolean()) out.emplace_back(type, it->get<bool>());
  }
  return out;
}

void LayerFilterPreference::set(const LayerSwitches& switches, foundation::Preferences& prefs) {
  // The ordered type writes members in the order given, where plain json would sort them by name.
  // A type given twice keeps its last value.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [type, on] : switches) json[std::string(layerTypeName(type))] = on;
  prefs.setString(kKey, json.dump());
}

std::string_view logCardsName(LogCards cards) {
  switch (cards) {
    case LogCards::off: return "off";
    case LogCards::twoAtPiles: return "twoAtPiles";
    case LogCards::fourAtPiles: return "fourAtPiles";
    case LogCards::fourAtBottom: return "fourAtBottom";
  }
  return "";
}

std::optional<LogCards> LogCardsPreference::current(foundation::Preferences& prefs) {
  const auto text = prefs.getString(kKey);
  if (!text) return std::nullopt;
  for (LogCards cards : {LogCards::off, LogCards::twoAtPiles, LogCards::fourAtPiles, LogCards::fourAtBottom}) {
    if (*text == logCardsName(cards)) return cards;
  }
  return std::nullopt;
}

void LogCardsPreference::set(LogCards cards, foundation::Preferences& prefs) {
  prefs.setString(kKey, std::string(logCardsName(cards)));
}

}  // namespace services
