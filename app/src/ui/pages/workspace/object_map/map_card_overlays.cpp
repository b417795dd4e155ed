// The object map card's menus and panels over the map: the layer menu, the
// assortment menu, and the reaction to lightweight mode.

#include <utility>

#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/map_widget.h"
#include "foundation/async.h"
#include "services/lightweight_mode.h"
#include "ui/pages/workspace/layer_filter/assortment_filter.h"
#include "ui/pages/workspace/layer_filter/layer_filter_selector.h"
#include "ui/pages/workspace/object_map/map_card.h"

namespace ui::workspace {

void MapCard::buildOverlays() {
  // Above the layer stack, below the controls: the layer menu at the right
  // edge, 40 from the top.
  _layerFilter = _map->add(std::make_unique<LayerFilterLayer>(_controller->layerSwitches()));
  _layerFilter->setObjectName(QStringLiteral("layerFilterLayer"));

  // The assortment menu at the right edge, 80 from the top: a choice sets
  // the chosen keys (and turns the piles on); its grouping item edits the
  // groups.
  _assortmentFilter = new AssortmentFilter(
      _controller->assortments(), _controller->chosenAssortmentKeys(),
      [this](AssortmentFilter::Keys keys) { _controller->chooseAssortments(std::move(keys)); },
      [this] { foundation::startDetached(editGroups(), "map card: assortment grouping", &_parts.log); });
  _assortmentFilter->setObjectName(QStringLiteral("assortmentFilter"));
  _map->addControl(_assortmentFilter, Qt::AlignRight | Qt::AlignTop, QMargins(0, 80, 8, 0));

  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
          [this](bool on) { applyLightweight(on); });
}

void MapCard::refreshOverlays() {
  if (!_assortmentFilter) return;
  // The menu is rebuilt only for a new list.
  _assortmentFilter->setAssortments(_controller->assortments());
  if (_assortmentFilter->chosen() != _controller->chosenAssortmentKeys()) {
    _assortmentFilter->setChosen(_controller->chosenAssortmentKeys());
  }
}

void MapCard::applyLightweight(bool on) {
  if (!_map) return;
  for (auto* layer : _trackLayers) {
    if (auto* track = qobject_cast<forestry_map::MachineTrackLayer*>(layer)) {
      track->setStyle(forestry_map::MachineTrackStyle::objectMapCard(on));
    }
  }
  _map->setGestures(forestry_map::MapGestures::animated(!on));
  _map->update();
}

}  // namespace ui::workspace
