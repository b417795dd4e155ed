#pragma once

#include <memory>

#include "program/program.h"

namespace forestry_map {
class TileServices;
}

namespace ui {

// The preference naming the street map's tile host (scheme, host and port,
// as "https://tile.example.org"); absent or empty: the public host.
inline constexpr const char* kStreetMapHostPreference = "map.streetMapHost";

// Provides the GPS page's current-position map (CurrentPositionMapFactory).
// The map views share the program's one forestry_map::TileServices; the
// first map made builds and provides it when no feature has.
void installCurrentPositionMap(program::Program& program);

// The program's one set of map tile services, made and provided on first
// use (the street map's host from kStreetMapHostPreference) when no feature
// has provided them. `keepAlive` holds services made here, so that a view
// the window keeps past the program's parts never outlives them.
struct ProgramTileServices {
  forestry_map::TileServices* tiles = nullptr;
  std::shared_ptr<void> keepAlive;
};
ProgramTileServices programTileServices(program::Program& program);

}  // namespace ui
