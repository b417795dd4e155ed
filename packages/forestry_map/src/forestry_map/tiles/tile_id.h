#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "forestry_map/projection.h"

namespace forestry_map {

// One 256-px tile of the Web Mercator (EPSG:3857) pyramid: zoom z, column x
// (west to east), row y (north to south).
struct TileId {
  int z = 0;
  int x = 0;
  int y = 0;

  bool operator==(const TileId&) const = default;
  // "z/x/y"
  std::string toString() const;
  // The tile of zoom `z` below this one that holds this tile (z <= this z).
  TileId ancestor(int atZoom) const;
};

// A box in EPSG:3857 metres.
struct MercatorBox {
  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;
};

namespace tile_math {

// The tile's box in EPSG:3857 metres.
MercatorBox mercatorBox(const TileId& tile);
// The tile's box in degrees.
LatLngBounds geoBox(const TileId& tile);
// True when the boxes share more than an edge.
bool overlapsInside(const LatLngBounds& a, const LatLngBounds& b);
// Longitude of the western edge of column x at zoom z.
double tileLongitude(int z, double x);
// Latitude of the northern edge of row y at zoom z.
double tileLatitude(int z, double y);

}  // namespace tile_math

}  // namespace forestry_map

template <>
struct std::hash<forestry_map::TileId> {
  std::size_t operator()(const forestry_map::TileId& t) const noexcept {
    return (static_cast<std::size_t>(t.z) * 0x9E3779B97F4A7C15ULL) ^ (static_cast<std::size_t>(t.x) << 21) ^
           static_cast<std::size_t>(t.y);
  }
};
