#pragma once

#include <set>
#include <string>

#include <QObject>
#include <QString>

#include "services/preferences/layer_filter_preference.h"

namespace ui::workspace {

using services::LayerSwitches;
using services::LayerType;

// The layer's label in the current language ("Machine to Stem", …).
QString layerTypeLabel(LayerType type);
// "LayerType." followed by the value's name.
std::string layerTypeText(LayerType type);
// The card's default switch of a layer: on for all but the estimated piles
// and the forwarder track.
bool layerTypeDefault(LayerType type);

// The map card's layer switches.
struct LayerFilterState {
  LayerSwitches switches;

  // All eight switches at their defaults, in the order a saved map lists
  // them (machine to stem, machine track, markings, stems, unique logs,
  // distribution, estimated piles, forwarder track).
  static LayerFilterState initial();
  LayerFilterState copyWith(LayerSwitches switches) const { return LayerFilterState{std::move(switches)}; }
  // A layer missing from the switches counts as off.
  bool isOn(LayerType type) const;

  friend bool operator==(const LayerFilterState&, const LayerFilterState&) = default;
};

// One switch: the layer, its wanted value, and whether it comes from the
// stored preference (true) or from the user (false).
struct LayerFilterEvent {
  LayerType layer = LayerType::stems;
  bool value = false;
  bool fromPreference = false;

  friend bool operator==(const LayerFilterEvent&, const LayerFilterEvent&) = default;
};

// The holder of the layer switches. A stored switch never overrides one
// the user made: events from the preference for a layer the user has
// switched since the holder was made are ignored. Events are handled in the
// order they arrive; `changed` fires only when the switches differ.
class LayerFilterBloc : public QObject {
  Q_OBJECT
 public:
  explicit LayerFilterBloc(QObject* parent = nullptr);

  const LayerFilterState& current() const { return _state; }
  // Whether the current switches turn `type` on (missing: off).
  bool isOn(LayerType type) const { return _state.isOn(type); }
  void add(const LayerFilterEvent& event);
  // The layers the user has switched; never cleared.
  const std::set<LayerType>& userSwitched() const { return _userSwitched; }
  // After closing, events are ignored.
  void close() { _closed = true; }
  bool isClosed() const { return _closed; }

 signals:
  void changed(const ui::workspace::LayerFilterState& state);

 private:
  LayerFilterState _state;
  std::set<LayerType> _userSwitched;
  bool _closed = false;
};

}  // namespace ui::workspace
