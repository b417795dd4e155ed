/*
 * Converts between latitude/longitude, world pixels, EPSG:3857 metres and tile numbers, and does
 * the arithmetic of latitude/longitude boxes. The functions keep no state; pixel conversions scale
 * a position in the unit square by the world size at the zoom, while metre conversions need no
 * zoom. Pixel y grows south and metre y grows north, which is why the tile functions treat y
 * differently.
 */
#include "forestry_map/projection.h"

#include <algorithm>
#include <numbers>

#include "shared_kernel/text_form.h"

namespace forestry_map {

namespace {

constexpr double kPi = std::numbers::pi;

double degToRad(double d) { return d * kPi / 180.0; }
double radToDeg(double r) { return r * 180.0 / kPi; }

}  // namespace

double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }

// The clamp keeps the sine away from 1 and -1, where the logarithm has no finite value. At zoom 0,
// latitude 0 and longitude 0 give (128, 128).
QPointF latLngToWorld(const LatLng& point, double zoom) {
  const double size = worldSize(zoom);
  const double lat = std::clamp(point.latitude, -kMaxLatitude, kMaxLatitude);
  const double x = (point.longitude + 180.0) / 360.0;
  const double s = std::sin(degToRad(lat));
  const double y = 0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi);
  return {x * size, y * size};
}

LatLng worldToLatLng(const QPointF& world, double zoom) {
  const double size = worldSize(zoom);
  const double x = world.x() / size - 0.5;
  const double y = 0.5 - world.y() / size;
  // Inverts the Mercator formula: at zoom 0, world y 0 gives y = 0.5 and a latitude of about
  // 85.0511. Pixels above or below the world are clamped to the limit, so they do not survive a
  // round trip.
  const double lat = 90.0 - 360.0 * std::atan(std::exp(-y * 2 * kPi)) / kPi;
  return {std::clamp(lat, -kMaxLatitude, kMaxLatitude), 360.0 * x};
}

QPointF latLngToMetres(const LatLng& point) {
  const double lat = std::clamp(point.latitude, -kMaxLatitude, kMaxLatitude);
  const double x = kEarthRadius * degToRad(point.longitude);
  const double y = kEarthRadius * std::log(std::tan(kPi / 4 + degToRad(lat) / 2));
  return {x, y};
}

// Unlike worldToLatLng this does not clamp, so metres beyond the world's edge give latitudes past
// the projection's limit.
LatLng metresToLatLng(const QPointF& metres) {
  const double lng = radToDeg(metres.x() / kEarthRadius);
  const double lat = radToDeg(2 * std::atan(std::exp(metres.y() / kEarthRadius)) - kPi / 2);
  return {lat, lng};
}

QRectF tileWorldRect(int x, int y) { return {x * kTileSize, y * kTileSize, kTileSize, kTileSize}; }

QRectF tileMetresRect(int z, int x, int y) {
  const double span = 2 * kOriginShift / std::exp2(z);
  const double west = -kOriginShift + x * span;
  // Tile rows count down from the north edge. At zoom 1 the span is kOriginShift, so tile (1, 0)
  // has west 0, south 0 and north kOriginShift.
  const double north = kOriginShift - y * span;
  return {west, north - span, span, span};
}

QPoint tileAt(const QPointF& world) {
  // Floor rather than a plain cast: world x -1 belongs to tile -1, while truncation would put it
  // in tile 0. The result is not limited to tiles that exist.
  return {static_cast<int>(std::floor(world.x() / kTileSize)),
          static_cast<int>(std::floor(world.y() / kTileSize))};
}

double metresPerPixel(double latitude, double zoom) {
  const double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
  // The world's circumference shrinks with the cosine of the latitude while its pixel width stays
  // the same: zoom 0 gives about 156543 metres at the equator and half that at 60 degrees.
  return 2 * kPi * kEarthRadius * std::cos(degToRad(lat)) / worldSize(zoom);
}

std::optional<LatLngBounds> LatLngBounds::around(const std::vector<LatLng>& points) {
  std::optional<LatLngBounds> box;
  for (const LatLng& p : points) {
    // One infinite coordinate would stretch the box without end.
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) continue;
    box = box ? box->extendedBy(p) : LatLngBounds{p.latitude, p.longitude, p.latitude, p.longitude};
  }
  return box;
}

bool LatLngBounds::contains(const LatLng& p) const {
  return p.latitude >= south && p.latitude <= north && p.longitude >= west && p.longitude <= east;
}

bool LatLngBounds::overlaps(const LatLngBounds& o) const {
  return o.south <= north && o.north >= south && o.west <= east && o.east >= west;
}

LatLngBounds LatLngBounds::extendedBy(const LatLng& p) const {
  return {std::min(south, p.latitude), std::min(west, p.longitude), std::max(north, p.latitude),
          std::max(east, p.longitude)};
}

std::string LatLngBounds::toString() const {
  return shared_kernel::TextForm("LatLngBounds")
      .field("south", south)
      .field("west", west)
      .field("north", north)
      .field("east", east)
      .str();
}

}  // namespace forestry_map
