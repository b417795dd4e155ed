/*
 * Registers the "/hpr" page and its drawer entry with the program. The page's services are looked
 * up in the factory, when a page is built, not at installation.
 */
#include "ui/hpr/hpr_page_install.h"

#include <memory>

#include "forestry_map/tiles/tile_services.h"
#include "foundation/preferences.h"
#include "quorvane_api/quorvane_client.h"
#include "services/gps/device_position.h"
#include "services/harvest_object/harvest_mirror.h"
#include "ui/pages/gps/current_position_map_install.h"
#include "ui/hpr/hpr_page.h"
#include "ui/map/hpr_terrain_tiles.h"
#include "ui/shell/shell_style.h"
#include "ui/workspace/workspace_services.h"

namespace ui {

void installHprPage(program::Program& program) {
  // The factory outlives this call, so it holds the program by pointer.
  program::Program* p = &program;
  auto& places = program.once<workspace::WorkspaceSlots>([] { return std::make_unique<workspace::WorkspaceSlots>(); });
  const program::DrawerEntry entry{
      .textId = "nav.hpr", .icon = shell::shellIconOf(shell::IconKind::file), .after = "/quorvane"};
  // The card factory is read from places inside the lambda, so one set after installation but
  // before the page is built still counts.
  program.addPage(QStringLiteral("/hpr"), [p, &places](QWidget* parent) -> QWidget* {
    auto& client = p->get<quorvane_api::QuorvaneClient>();
    auto [tiles, keepAlive] = programTileServices(*p);
    auto* position = p->find<services::DevicePosition>();
    const auto& settings = client.settings();
    // Held as a pointer for the callback below, which stamps each position with the time of the
    // choice. It must not be null, as it is also dereferenced for the page.
    foundation::Clock* clock = settings.clock;
    HprPage::Parts parts{
        .organization = p->get<services::HarvestMirror>(),
        .tiles = tiles,
        .keepTilesAlive = std::move(keepAlive),
        .terrainTilesUrl = terrainTilesUrl(client.remoteDatabase.client.config().url()),
        .mapCard = places.mapCard,
        .onSetCurrentLocation =
            [position = QPointer<services::DevicePosition>(position), clock](const forestry_map::LatLng& point) {
              // Null when the program has no device position or it has since been destroyed; the
              // choice then does nothing.
              if (!position) return;
              shared_kernel::Position at;
              at.latitude = point.latitude;
              at.longitude = point.longitude;
              at.timeStampInUtc = clock->nowUtc();
              position->set(at);
            },
        .clock = *settings.clock,
        .timers = *settings.timers,
        .log = foundation::logger(),
    };
    return new HprPage(std::move(parts), parent);
  }, entry);
}

}  // namespace ui
