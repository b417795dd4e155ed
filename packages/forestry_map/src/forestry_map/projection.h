#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "shared_kernel/geo.h"

namespace forestry_map {

using LatLng = shared_kernel::LatLng;

// Spherical Web Mercator (EPSG:3857) with square tiles of 256 pixels. At zoom
// z the world is 256 * 2^z pixels wide; world pixel (0, 0) is the north-west
// corner (85.0511 N, 180 W), x grows east and y grows south.
inline constexpr double kTileSize = 256.0;
inline constexpr double kEarthRadius = 6378137.0;
inline constexpr double kMaxLatitude = 85.05112877980659;
// Half the width of the world in EPSG:3857 metres.
inline constexpr double kOriginShift = 20037508.342789244;

// World width (and height) in pixels at a (fractional) zoom.
double worldSize(double zoom);

// Latitude/longitude to world pixels at `zoom`. Latitudes beyond the
// projection's limit are clamped to it; longitudes are not wrapped.
QPointF latLngToWorld(const LatLng& point, double zoom);
// World pixels at `zoom` back to latitude/longitude (longitude not wrapped).
LatLng worldToLatLng(const QPointF& world, double zoom);

// Latitude/longitude to EPSG:3857 metres and back.
QPointF latLngToMetres(const LatLng& point);
LatLng metresToLatLng(const QPointF& metres);

// Tile (z, x, y) of the XYZ scheme: its box in world pixels at zoom z and in
// EPSG:3857 metres (x: west to east, y: south to north in the QRectF, i.e.
// left = west, top = south, right = east, bottom = north).
QRectF tileWorldRect(int x, int y);
QRectF tileMetresRect(int z, int x, int y);
// The tile (x, y) at zoom z that holds the world pixel `world` at zoom z.
QPoint tileAt(const QPointF& world);

// Ground metres per world pixel at a latitude and zoom.
double metresPerPixel(double latitude, double zoom);

// A latitude/longitude box: south <= north, west <= east (a box across the
// antimeridian has east beyond 180).
struct LatLngBounds {
  double south = 0;
  double west = 0;
  double north = 0;
  double east = 0;

  // The smallest box around the finite points; none when no point is finite.
  static std::optional<LatLngBounds> around(const std::vector<LatLng>& points);

  LatLng southWest() const { return {south, west}; }
  LatLng northEast() const { return {north, east}; }
  LatLng northWest() const { return {north, west}; }
  LatLng southEast() const { return {south, east}; }
  LatLng centre() const { return {(south + north) / 2, (west + east) / 2}; }
  bool contains(const LatLng& point) const;
  // Boxes that only touch on an edge overlap.
  bool overlaps(const LatLngBounds& other) const;
  LatLngBounds extendedBy(const LatLng& point) const;

  friend bool operator==(const LatLngBounds&, const LatLngBounds&) = default;
  std::string toString() const;
};

}  // namespace forestry_map
