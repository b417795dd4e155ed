/*
 * Registers a factory in the program's WorkspaceSlots, which the call makes on first need, so that
 * a map card can later be built for an object and, optionally, one of its parts. Nothing is looked
 * up at install time: the client, the services and the preferences are fetched from the program
 * when the factory runs, put together into MapCard::Parts and moved into the new card.
 */
#include "ui/workspace/card/object_map_install.h"

#include <memory>

#include "forestry_map/tiles/tile_services.h"
#include "foundation/logger.h"
#include "foundation/preferences.h"
#include "quorvane_api/quorvane_client.h"
#include "services/gps/device_position.h"
#include "services/forwarding/forwarding_service.h"
#include "ui/pages/gps/current_position_map_install.h"
#include "ui/map/hpr_terrain_tiles.h"
#include "ui/workspace/assortment_grouping_dialog.h"
#include "ui/workspace/card/layer_filter/orthophoto_source.h"
#include "ui/workspace/card/map_card.h"
#include "ui/workspace/workspace_services.h"

namespace ui::workspace {

void installObjectMapCard(program::Program& program) {
  program::Program* p = &program;
  auto& places = program.once<WorkspaceSlots>([] { return std::make_unique<WorkspaceSlots>(); });
  // The factory outlives this call, so it captures a plain pointer to the program; the program
  // must still exist whenever a card is made.
  places.mapCard = [p](shared_kernel::HarvestObjectId object, std::optional<shared_kernel::HarvestSubObjectId> sub,
                       QWidget* parent) -> QWidget* {
    auto& client = p->get<quorvane_api::QuorvaneClient>();
    // Both are handed on as pointers, unchecked here.
    auto* forwarding = p->find<services::ForwardingService>();
    auto* position = p->find<services::DevicePosition>();
    const auto& settings = client.settings();
    auto [tiles, keepTilesAlive] = programTileServices(*p);
    MapCard::Parts parts{
        .sources = std::make_unique<ClientMapCardSources>(
            services::ObjectMapData(client), forwarding, position, p->get<foundation::Preferences>(),
            ClientMapCardSources::orthophotoOf(orthophotoSource(*p))),
        .tiles = tiles,
        .keepTilesAlive = std::move(keepTilesAlive),
        .terrainTilesUrl = terrainTilesUrl(client.remoteDatabase.client.config().url()),
        .clock = *settings.clock,
        .timers = *settings.timers,
        .log = foundation::logger(),
        .groupingDialog =
            [](QWidget* over, std::vector<services::AssortmentGroup> groups,
               std::vector<services::ObjectProduct> products)
            -> QCoro::Task<std::optional<std::vector<services::AssortmentGroup>>> {
              // The task gets a name before it is awaited, and both lists are moved into it, so it
              // does not depend on this lambda's arguments.
              auto editing = AssortmentGroupingDialog::edit(std::move(groups), std::move(products), over);
              co_return co_await std::move(editing);
            },
    };
    std::optional<std::int64_t> subId;
    if (sub) subId = sub->id;
    return new MapCard(object.id, subId, std::move(parts), parent);
  };
}

}  // namespace ui::workspace
