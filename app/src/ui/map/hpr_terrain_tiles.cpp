/*
 * Joins the backend URL and the terrain path by plain concatenation, with no slash handling.
 */
#include "ui/map/hpr_terrain_tiles.h"

namespace ui {

std::string terrainTilesUrl(const std::string& backendUrl) { return backendUrl + "/storage/v1/object/public/terrain"; }

}  // namespace ui
