/*
 * Turns tile addresses of the map pyramid into degrees and EPSG:3857 metres, and finds the
 * lower-zoom tile that holds a given one.
 */
#include "forestry_map/tiles/tile_id.h"

#include <cmath>
#include <numbers>

namespace forestry_map {

std::string TileId::toString() const {
  return std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y);
}

TileId TileId::ancestor(int atZoom) const {
  // A zoom at or above this one returns the tile itself, so the shift is at least 1: 5/19/11 at
  // zoom 3 shifts by 2 and gives 3/4/2.
  if (atZoom >= z) return *this;
  const int shift = z - atZoom;
  return {atZoom, x >> shift, y >> shift};
}

namespace tile_math {

double tileLongitude(int z, double x) { return x / std::ldexp(1.0, z) * 360.0 - 180.0; }

double tileLatitude(int z, double y) {
  const double n = std::ldexp(1.0, z);
  return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / n))) * 180.0 / std::numbers::pi;
}

bool overlapsInside(const LatLngBounds& a, const LatLngBounds& b) {
  return a.west < b.east && a.east > b.west && a.south < b.north && a.north > b.south;
}

LatLngBounds geoBox(const TileId& tile) {
  // Rows grow southwards, so y + 1 gives the southern edge.
  return {tileLatitude(tile.z, tile.y + 1.0), tileLongitude(tile.z, tile.x), tileLatitude(tile.z, tile.y),
          tileLongitude(tile.z, tile.x + 1.0)};
}

MercatorBox mercatorBox(const TileId& tile) {
  const double size = 2.0 * kOriginShift / std::ldexp(1.0, tile.z);
  const double minX = -kOriginShift + tile.x * size;
  const double maxY = kOriginShift - tile.y * size;
  return {minX, maxY - size, minX + size, maxY};
}

}  // namespace tile_math

}  // namespace forestry_map
