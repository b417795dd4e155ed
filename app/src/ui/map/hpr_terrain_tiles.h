#pragma once

#include <string>

namespace ui {

// The base URL of the terrain tiles every forestry map view takes: the
// backend's base URL followed by "/storage/v1/object/public/terrain".
std::string terrainTilesUrl(const std::string& backendUrl);

}  // namespace ui
