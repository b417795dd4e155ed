#include "services/forwarding/point_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "shared_kernel/geo_distance.h"

namespace services {
namespace {

// Metres per degree of latitude at the equator, the least anywhere on the
// ellipsoid shared_kernel::flatDistance measures on.
constexpr double kGridLeastMetresPerDegreeLatitude = 110574.0;
// Cells are made this much wider than asked, and spans measured this much
// generously, so that rounding and the mean latitude of a distance never
// leave a point out.
constexpr double kGridCellWidening = 1.02;
constexpr double kGridSlack = 1.001;
// Beyond this latitude, or this many cells each way, the grid does not help.
constexpr double kGridLatitudeLimit = 80.0;
constexpr std::int64_t kGridMostCells = 64;
constexpr double kGridLargestIndex = 1e9;

double gridMetresPerDegreeLongitude(double latitude) {
  const double phi = latitude * std::numbers::pi / 180.0;
  const double s = std::sin(phi);
  return std::numbers::pi / 180.0 * shared_kernel::kWgs84SemiMajorAxis /
         std::sqrt(1.0 - shared_kernel::kWgs84EccentricitySquared * s * s) * std::cos(phi);
}

}  // namespace

PointGrid::PointGrid(double cellMetres)
    : _cellMetres(cellMetres), _cellLatitude(cellMetres * kGridCellWidening / kGridLeastMetresPerDegreeLatitude) {}

bool PointGrid::cellOf(const shared_kernel::LatLng& at, std::int64_t& row, std::int64_t& column) const {
  if (!std::isfinite(at.latitude) || !std::isfinite(at.longitude) || _cellLongitude <= 0) return false;
  const double r = std::floor(at.latitude / _cellLatitude);
  const double c = std::floor(at.longitude / _cellLongitude);
  if (!(std::fabs(r) < kGridLargestIndex && std::fabs(c) < kGridLargestIndex)) return false;
  row = static_cast<std::int64_t>(r);
  column = static_cast<std::int64_t>(c);
  return true;
}

void PointGrid::insert(std::size_t id, const shared_kernel::LatLng& at) {
  ++_count;
  if (_cellLongitude <= 0 && std::isfinite(at.latitude) && std::isfinite(at.longitude)) {
    const double reference = std::clamp(at.latitude, -kGridLatitudeLimit, kGridLatitudeLimit);
    _cellLongitude = _cellMetres * kGridCellWidening / gridMetresPerDegreeLongitude(reference);
  }
  std::int64_t row = 0, column = 0;
  if (!cellOf(at, row, column)) {
    _odd.push_back(id);
    return;
  }
  _cells[cellKey(row, column)].push_back(id);
}

void PointGrid::erase(std::size_t id, const shared_kernel::LatLng& at) {
  auto remove = [&](std::vector<std::size_t>& ids) {
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) return false;
    *found = ids.back();
    ids.pop_back();
    --_count;
    return true;
  };
  std::int64_t row = 0, column = 0;
  if (!cellOf(at, row, column)) {
    remove(_odd);
    return;
  }
  auto cell = _cells.find(cellKey(row, column));
  if (cell == _cells.end()) return;
  remove(cell->second);
  if (cell->second.empty()) _cells.erase(cell);
}

void PointGrid::clear() {
  _cells.clear();
  _odd.clear();
  _count = 0;
  _cellLongitude = 0;
}

PointGrid::Span PointGrid::spanAround(const shared_kernel::LatLng& at, double metres) const {
  Span span;
  if (!std::isfinite(at.latitude) || !std::isfinite(at.longitude) || std::fabs(at.latitude) > kGridLatitudeLimit ||
      !(metres >= 0)) {
    return span;
  }
  if (_cellLongitude <= 0) {
    // No point in a cell: only the odd ones to offer.
    span.ok = true;
    span.rows = span.columns = -1;
    span.cellMetres = std::numeric_limits<double>::infinity();
    return span;
  }
  if (!cellOf(at, span.row, span.column)) return span;
  const double rowMetres = _cellLatitude * kGridLeastMetresPerDegreeLatitude;
  const double columnMetres = _cellLongitude * gridMetresPerDegreeLongitude(at.latitude);
  const double rows = std::ceil(metres * kGridSlack / rowMetres);
  const double columns = std::ceil(metres * kGridSlack / columnMetres);
  if (!(rows <= kGridMostCells && columns <= kGridMostCells)) return span;
  span.rows = static_cast<std::int64_t>(rows);
  span.columns = static_cast<std::int64_t>(columns);
  span.cellMetres = std::min(rowMetres, columnMetres) / kGridSlack;
  span.ok = true;
  return span;
}

}  // namespace services
