#include "ui/pages/gps/current_position_map_install.h"

#include <memory>

#include "forestry_map/tiles/tile_services.h"
#include "foundation/preferences.h"
#include "services/gps/device_position.h"
#include "ui/pages/gps/current_position_map.h"
#include "ui/pages/gps/gps_page_install.h"
#include "ui/pages/gps/gps_provide_scope.h"

namespace ui {

namespace {

// Owned by the program; map views hold the services too, so that a view
// the window keeps past the program's parts never outlives them.
struct SharedTileServices {
  std::shared_ptr<forestry_map::TileServices> services;
};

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

ProgramTileServices programTileServices(program::Program& program) {
  if (auto* shared = program.find<SharedTileServices>()) return {shared->services.get(), shared->services};
  if (auto* tiles = program.find<forestry_map::TileServices>()) return {tiles, nullptr};
  auto& made = program.make<SharedTileServices>(
      SharedTileServices{std::make_shared<forestry_map::TileServices>(tileOptions(program))});
  program.provide(made);
  program.provide(*made.services);
  // Tiles still loading when the program ends (from a server that takes
  // the request and never answers) end at once, while the views awaiting
  // them are whole; left waiting, a load would never resume and its
  // coroutines would stay allocated.
  program.addFinalStop("map tiles", [tiles = made.services.get()] { tiles->close(); });
  return {made.services.get(), made.services};
}

void installCurrentPositionMap(program::Program& program) {
  program::Program* p = &program;
  auto& factory = program.make<CurrentPositionMapFactory>();
  factory.make = [p](GpsProvideScope& scope, QWidget* parent) -> QWidget* {
    // The device position, as every map of the program shows it.
    auto* position = p->find<services::DevicePosition>();
    if (!position) return nullptr;
    auto [tiles, keepAlive] = programTileServices(*p);
    return new CurrentPositionMap({.tiles = *tiles,
                                   .keepAlive = std::move(keepAlive),
                                   .position = *position,
                                   .track = scope.trackLog(),
                                   .timers = scope.services().timers},
                                  parent);
  };
  program.provide(factory);
}

}  // namespace ui
