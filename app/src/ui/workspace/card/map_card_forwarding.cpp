/*
 * Joins the card's controller to the forwarding rows on its map. Controller signals reach the rows
 * through follow(), while layers made by the rows come back through a callback and enter the map's
 * stack in place(). A load start travels the other way, into the controller's choice of
 * assortments.
 */
#include "ui/workspace/card/map_card_forwarding.h"

#include <algorithm>
#include <set>
#include <utility>

#include "forestry_map/map_widget.h"
#include "ui/workspace/forwarding/map_forwarding.h"
#include "ui/workspace/card/map_card_controller.h"

namespace ui::workspace {

using forwarding::MapForwarding;

MapCardForwarding::MapCardForwarding(MapCardController& controller, forwarding::MapForwardingParts parts,
                                     forestry_map::MapWidget& map, Anchors anchors, QObject* parent)
    : QObject(parent), _controller(controller), _map(&map), _anchors(std::move(anchors)) {
  // Set before the rows are built, since they receive the parts in their constructor.
  parts.state = &controller.forwardingState();
  // The initializer list has already set _map and _anchors, so place() can run even while the rows
  // are being built.
  _rows = std::make_unique<MapForwarding>(
      parts, map, controller.harvestObjectId(), controller.harvestSubObjectId(),
      [this](std::unique_ptr<forestry_map::Layer> layer, MapForwarding::Slot slot) {
        place(std::move(layer), slot == MapForwarding::Slot::loadReview);
      });
  // A load started from the panel: the card shows its assortments' piles.
  _rows->setLoadStarted([&controller](std::vector<std::string> keys) {
    controller.chooseAssortments(std::set<std::string>(keys.begin(), keys.end()));
  });
  connect(&controller, &MapCardController::changed, this, [this] { follow(); });
  connect(&controller, &MapCardController::landingsChanged, this, [this] { follow(); });
  // The signals tell only of later changes; this call passes on what the controller holds already.
  follow();
}

// Defined here, where MapForwarding is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
MapCardForwarding::~MapCardForwarding() = default;

void MapCardForwarding::place(std::unique_ptr<forestry_map::Layer> layer, bool reviewRow) {
  // The map can be destroyed first; the layer is then freed with its unique_ptr.
  if (!_map) return;
  const auto layers = _map->layers();
  forestry_map::Layer* anchor = reviewRow ? _anchors.underRow12.data() : _anchors.underRow3.data();
  const auto at = std::find(layers.begin(), layers.end(), anchor);
  if (!anchor || at == layers.end()) {
    _map->addLayer(std::move(layer));
    return;
  }
  // Rows 3 and 4 go under the anchor (row 4 lands above row 3, placed
  // first); row 12 over it.
  const auto index = static_cast<int>(at - layers.begin()) + (reviewRow ? 1 : 0);
  // With the anchor at 5, row 3 goes in at 5 and pushes the anchor to 6; row 4 then goes in at 6,
  // between them. Row 12 with its anchor at 5 goes in at 6.
  _map->insertLayer(index, std::move(layer));
}

void MapCardForwarding::follow() {
  _rows->setOrganizationId(_controller.organizationId());
  _rows->setAssortments(_controller.assortments());
  // Only a new landings list reloads the landing contents.
  if (_controller.loadingDone() && _landings != _controller.landings()) {
    // _landings starts as nullopt, which differs even from an empty list, so the first finished
    // load is handed on too.
    _landings = _controller.landings();
    _rows->setLandings(*_landings);
  }
}

}  // namespace ui::workspace
