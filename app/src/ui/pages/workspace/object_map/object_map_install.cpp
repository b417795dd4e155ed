/*
 * Puts a factory into the workspace's map card slot. Installing only stores the lambda; the
 * client, the optional services and the tile services are looked up each time a card is asked for,
 * so features installed later are still found. The first card makes the tile services if nobody
 * has provided them, and later cards share those. Everything is then gathered into the card's
 * parts and moved into it.
 */
#include "ui/pages/workspace/object_map/object_map_install.h"

#include <memory>

#include "forestry_map/tiles/tile_services.h"
#include "foundation/logger.h"
#include "foundation/preferences.h"
#include "quorvane_api/quorvane_client.h"
#include "services/device_position.h"
#include "services/forwarding/forwarding_service.h"
#include "ui/pages/gps/current_position_map_install.h"
#include "ui/pages/map/hpr_terrain_tiles.h"
#include "ui/pages/workspace/assortment_grouping_dialog.h"
#include "ui/pages/workspace/object_map/map_card.h"
#include "ui/pages/workspace/workspace_services.h"

namespace ui::workspace {

namespace {

// The tile services of the program's map views, made here when no feature
// has made them yet. Cards hold them too, so that a card the window keeps
// past the program's parts never outlives them.
struct ObjectMapTileServices {
  // Shared ownership lets a card hold the same services that the program holds.
  std::shared_ptr<forestry_map::TileServices> services;
};

// The street map's host from the preference the GPS page's map reads, so
// that whichever page makes the services first makes them alike.
forestry_map::TileServices::Options tileOptions(const program::Program& program) {
  forestry_map::TileServices::Options options;
  if (auto* preferences = program.find<foundation::Preferences>()) {
    if (auto host = preferences->getString(kStreetMapHostPreference); host && !host->empty()) {
      while (!host->empty() && host->back() == '/') host->pop_back();
      // Reached only for a non-empty preference; otherwise the default host stays. Trailing
      // slashes are gone by now, so "tiles//" is stored as "tiles".
      options.hosts.streetMap = *host;
    }
  }
  return options;
}

}  // namespace

void installObjectMapCard(program::Program& program) {
  // The stored lambda keeps this pointer, so the program has to outlive every use of the slot.
  program::Program* p = &program;
  // installWorkspace() asks for the same slots in the same way, so the two installers can run in
  // either order.
  auto& places = program.once<WorkspaceSlots>([] { return std::make_unique<WorkspaceSlots>(); });
  places.mapCard = [p](shared_kernel::HarvestObjectId object, std::optional<shared_kernel::HarvestSubObjectId> sub,
                       QWidget* parent) -> QWidget* {
    auto& client = p->get<quorvane_api::QuorvaneClient>();
    auto* forwarding = p->find<services::ForwardingService>();
    // The result may be passed on as null, which the sources accept.
    if (!forwarding) forwarding = services::ForwardingService::instance();
    auto* position = p->find<services::DevicePosition>();
    const auto& settings = client.settings();
    std::shared_ptr<void> keepTilesAlive;
    auto* tiles = p->find<forestry_map::TileServices>();
    if (auto* made = p->find<ObjectMapTileServices>()) {
      // Tiles made by an earlier card: the pointer found above is the same object, and this card
      // now shares its ownership. Tiles provided by another feature leave keepTilesAlive empty.
      keepTilesAlive = made->services;
    } else if (!tiles) {
      auto& made = p->make<ObjectMapTileServices>(
          ObjectMapTileServices{std::make_shared<forestry_map::TileServices>(tileOptions(*p))});
      // The holder is provided so that the next card can share ownership, and the services
      // themselves so that other lookups find this one object and do not make a second.
      p->provide(made);
      p->provide(*made.services);
      tiles = made.services.get();
      keepTilesAlive = made.services;
    }
    MapCard::Parts parts{
        .sources = std::make_unique<ClientMapCardSources>(client, forwarding, position,
                                                          p->get<foundation::Preferences>()),
        .tiles = tiles,
        .keepTilesAlive = std::move(keepTilesAlive),
        .terrainTilesUrl = terrainTilesUrl(client.remoteDatabase.client.config().url()),
        .clock = *settings.clock,
        .timers = *settings.timers,
        .log = foundation::logger(),
        .groupingDialog =
            [](QWidget* over, std::vector<quorvane_api::AssortmentGroup> groups,
               std::vector<local_db::ObjectProduct> products) {
              return AssortmentGroupingDialog::edit(std::move(groups), std::move(products), over);
            },
    };
    std::optional<std::int64_t> subId;
    if (sub) subId = sub->id;
    // The parent widget, when given, owns the card in the usual Qt way.
    return new MapCard(object.id, subId, std::move(parts), parent);
  };
}

}  // namespace ui::workspace
