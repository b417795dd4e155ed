#include "ui/pages/map/hpr_page_install.h"

#include <memory>

#include "forestry_map/tiles/tile_services.h"
#include "foundation/preferences.h"
#include "quorvane_api/quorvane_client.h"
#include "services/device_position.h"
#include "ui/pages/gps/current_position_map_install.h"
#include "ui/pages/map/hpr_page.h"
#include "ui/pages/map/hpr_terrain_tiles.h"
#include "ui/pages/workspace/workspace_services.h"

namespace ui {

namespace {

// The tile services of the program's map views, made here when no feature
// has made them yet. Map views hold them too, so that a view the window
// keeps past the program's parts never outlives them.
struct HprTileServices {
  std::shared_ptr<forestry_map::TileServices> services;
};

// The street map's host from the preference the GPS page's map reads, so
// that whichever page makes the services first makes them alike.
forestry_map::TileServices::Options tileOptions(const program::Program& program) {
  forestry_map::TileServices::Options options;
  if (auto* preferences = program.find<foundation::Preferences>()) {
    if (auto host = preferences->getString(kStreetMapHostPreference); host && !host->empty()) {
      while (!host->empty() && host->back() == '/') host->pop_back();
      options.hosts.streetMap = *host;
    }
  }
  return options;
}

}  // namespace

void installHprPage(program::Program& program) {
  program::Program* p = &program;
  auto& places = program.once<workspace::WorkspaceSlots>([] { return std::make_unique<workspace::WorkspaceSlots>(); });
  program.addRoute(QStringLiteral("/hpr"), [p, &places](QWidget* parent) -> QWidget* {
    auto& client = p->get<quorvane_api::QuorvaneClient>();
    std::shared_ptr<void> keepAlive;
    auto* tiles = p->find<forestry_map::TileServices>();
    if (auto* made = p->find<HprTileServices>()) {
      keepAlive = made->services;
    } else if (!tiles) {
      auto& made = p->make<HprTileServices>(HprTileServices{std::make_shared<forestry_map::TileServices>(tileOptions(*p))});
      p->provide(made);
      p->provide(*made.services);
      tiles = made.services.get();
      keepAlive = made.services;
    }
    auto* position = p->find<services::DevicePosition>();
    const auto& settings = client.settings();
    foundation::Clock* clock = settings.clock;
    HprPage::Parts parts{
        .organization = client.organization,
        .tiles = tiles,
        .keepTilesAlive = std::move(keepAlive),
        .terrainTilesUrl = terrainTilesUrl(client.remoteDatabase.client.config().url()),
        .mapCard = places.mapCard,
        .onSetCurrentLocation =
            [position = QPointer<services::DevicePosition>(position), clock](const forestry_map::LatLng& point) {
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
  });
}

}  // namespace ui
