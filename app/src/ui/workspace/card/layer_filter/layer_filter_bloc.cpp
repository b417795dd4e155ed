/*
 * Keeps an on/off switch for map layers and merges two sources of change into it: the stored
 * preference and the user's own choices. An event enters through add(), which may turn it away,
 * edits a copy of the switch list and emits the new state only if it differs from the old. The
 * free functions give a layer's label, its text form and the default that initial() starts from.
 */
#include "ui/workspace/card/layer_filter/layer_filter_bloc.h"

#include <algorithm>

#include "i18n/texts.h"

namespace ui::workspace {

QString layerTypeLabel(LayerType type) {
  switch (type) {
    case LayerType::machineToStem: return i18n::t("map.layerMachineToStem");
    case LayerType::machineTrack: return i18n::t("map.layerMachineTrack");
    case LayerType::stems: return i18n::t("map.layerStems");
    case LayerType::machineMarkings: return i18n::t("map.layerMachineMarkings");
    case LayerType::uniqueLogs: return i18n::t("map.layerUniqueLogs");
    case LayerType::uniqueLogsDistribution: return i18n::t("map.layerLogsDistribution");
    case LayerType::estimatedPiles: return i18n::t("map.layerEstimatedPiles");
    case LayerType::forwarderTrack: return i18n::t("map.layerForwarderTrack");
  }
  // A value that matches no case gets a null QString.
  return {};
}

std::string layerTypeText(LayerType type) { return "LayerType." + std::string(services::layerTypeName(type)); }

bool layerTypeDefault(LayerType type) {
  return type != LayerType::estimatedPiles && type != LayerType::forwarderTrack;
}

LayerFilterState LayerFilterState::initial() {
  LayerFilterState state;
  for (LayerType type : {LayerType::machineToStem, LayerType::machineTrack, LayerType::machineMarkings,
                         LayerType::stems, LayerType::uniqueLogs, LayerType::uniqueLogsDistribution,
                         LayerType::estimatedPiles, LayerType::forwarderTrack}) {
    state.switches.emplace_back(type, layerTypeDefault(type));
  }
  return state;
}

bool LayerFilterState::isOn(LayerType type) const {
  auto it = std::find_if(switches.begin(), switches.end(), [type](const auto& entry) { return entry.first == type; });
  return it != switches.end() && it->second;
}

LayerFilterBloc::LayerFilterBloc(QObject* parent) : QObject(parent), _state(LayerFilterState::initial()) {}

void LayerFilterBloc::add(const LayerFilterEvent& event) {
  if (_closed) return;
  if (event.fromPreference && _userSwitched.contains(event.layer)) return;
  // Recorded before the comparison below, so a choice that changes nothing still counts: switching
  // stems on while they are on emits nothing, yet a stored "off" for stems is ignored from then
  // on.
  if (!event.fromPreference) _userSwitched.insert(event.layer);
  LayerSwitches switches = _state.switches;
  auto it = std::find_if(switches.begin(), switches.end(),
                         [&](const auto& entry) { return entry.first == event.layer; });
  if (it != switches.end()) {
    it->second = event.value;
  } else {
    // Appending alters the list, so even an "off" for a missing layer emits, although isOn() is
    // false before and after.
    switches.emplace_back(event.layer, event.value);
  }
  LayerFilterState next = _state.copyWith(std::move(switches));
  if (next == _state) return;
  _state = std::move(next);
  emit changed(_state);
}

}  // namespace ui::workspace
