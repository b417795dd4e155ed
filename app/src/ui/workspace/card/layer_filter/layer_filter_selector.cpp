/*
 * Shows the layer switches as a menu over the map and passes the user's choices to the bloc. A
 * click does not alter the selector's own switches: it calls the callback with the opposite value,
 * the bloc emits its new state, and setSwitches() brings that back to the check marks. The layer
 * class makes the selector when attached to a map and deletes it on detaching or in its own
 * destructor.
 */
#include "ui/workspace/card/layer_filter/layer_filter_selector.h"

#include <algorithm>

#include <QAction>
#include <QHBoxLayout>

#include "forestry_map/map_widget.h"
#include "i18n/texts.h"
#include "ui/common/icon_button_name.h"

namespace ui::workspace {

LayerFilterSelector::LayerFilterSelector(LayerSwitches switches, OnChange onChange, QWidget* parent)
    : QWidget(parent), _switches(std::move(switches)), _onChange(std::move(onChange)) {
  _menu = new StayOpenMenu(this);
  _button = new MapMenuButton(MapButtonIcon::tune, _menu, this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_button);
  for (LayerType layer : services::kLayerTypes) {
    auto* action = _menu->addAction(QString());
    action->setCheckable(true);
    _items[layer] = action;
    connect(action, &QAction::triggered, this, [this, layer] {
      // The current switches decide, whatever the item toggled itself to.
      const bool wanted = !isOn(layer);
      // Qt has already flipped the check mark by now. This puts it back, so the mark moves only
      // when the bloc's answer arrives; with a closed bloc it stays as it was.
      syncChecks();
      if (_onChange) _onChange(layer, wanted);
    });
  }
  syncChecks();
  i18n::relabelOnLanguageChange(this, [this] { relabel(); });
  adjustSize();
}

void LayerFilterSelector::setSwitches(LayerSwitches switches) {
  _switches = std::move(switches);
  syncChecks();
}

bool LayerFilterSelector::isOn(LayerType layer) const {
  auto it = std::find_if(_switches.begin(), _switches.end(), [layer](const auto& e) { return e.first == layer; });
  return it != _switches.end() && it->second;
}

void LayerFilterSelector::syncChecks() {
  // setChecked() emits toggled but not triggered, so syncing cannot call the change callback
  // again.
  for (auto& [layer, action] : _items) action->setChecked(isOn(layer));
}

void LayerFilterSelector::relabel() {
  nameIconButton(*_button, i18n::t("printer.layerFilter"));
  for (auto& [layer, action] : _items) action->setText(layerTypeLabel(layer));
}

LayerFilterLayer::LayerFilterLayer(LayerFilterBloc& bloc, QObject* parent) : Layer(parent), _bloc(&bloc) {}

// If the selector was destroyed elsewhere first, the QPointer is null and the delete does nothing.
LayerFilterLayer::~LayerFilterLayer() { delete _selector.data(); }

void LayerFilterLayer::attached(forestry_map::MapWidget& map) {
  if (_selector || !_bloc) return;
  QPointer<LayerFilterBloc> bloc = _bloc;
  _selector = new LayerFilterSelector(_bloc->current().switches, [bloc](LayerType layer, bool value) {
    if (bloc) bloc->add(LayerFilterEvent{layer, value, false});
  });
  connect(_bloc, &LayerFilterBloc::changed, _selector, [selector = _selector](const LayerFilterState& state) {
    if (selector) selector->setSwitches(state.switches);
  });
  map.addControl(_selector, Qt::AlignRight | Qt::AlignTop, QMargins(0, kTop, kRight, 0));
}

void LayerFilterLayer::detached(forestry_map::MapWidget& map) {
  if (!_selector) return;
  // The map lets go of the control while it still exists. Deleting it then clears the QPointer, so
  // a later attached() makes a new selector from the bloc's current switches.
  map.removeControl(_selector);
  delete _selector.data();
}

}  // namespace ui::workspace
