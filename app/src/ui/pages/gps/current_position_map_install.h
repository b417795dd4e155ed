#pragma once

#include "program/program.h"

namespace ui {

// The preference naming the street map's tile host (scheme, host and port,
// as "https://tile.example.org"); absent or empty: the public host.
inline constexpr const char* kStreetMapHostPreference = "map.streetMapHost";

// Provides the GPS page's current-position map (CurrentPositionMapFactory).
// The map views share the program's one forestry_map::TileServices; the
// first map made builds and provides it when no feature has.
void installCurrentPositionMap(program::Program& program);

}  // namespace ui
