#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "shared_kernel/geo.h"

namespace services {

// Points (by id) in the cells of a grid whose cells are at least `cellMetres`
// on each side, so that the points near a place are found in a few cells
// instead of by measuring every point. The width of a cell in longitude is
// set by the latitude of the first point put in. Points with a coordinate
// that is not finite lie in no cell and are always offered. The grid only
// narrows: callers measure what it offers.
class PointGrid {
 public:
  explicit PointGrid(double cellMetres);

  void insert(std::size_t id, const shared_kernel::LatLng& at);
  // `at` as it was inserted.
  void erase(std::size_t id, const shared_kernel::LatLng& at);
  void clear();
  bool empty() const { return _count == 0; }

  // Calls `take(id)` for every point that may lie within `metres` of `at`
  // (by shared_kernel::flatDistance), in no particular order; a point
  // further away may be offered too. Returns false without offering any when
  // the grid cannot narrow the search (a place that is not finite, an area
  // of very many cells): the caller then looks at every point.
  template <typename Take>
  bool near(const shared_kernel::LatLng& at, double metres, Take&& take) const {
    const auto span = spanAround(at, metres);
    if (!span.ok) return false;
    for (std::size_t id : _odd) take(id);
    for (std::int64_t row = span.row - span.rows; row <= span.row + span.rows; ++row) {
      for (std::int64_t column = span.column - span.columns; column <= span.column + span.columns; ++column) {
        if (auto cell = _cells.find(cellKey(row, column)); cell != _cells.end()) {
          for (std::size_t id : cell->second) take(id);
        }
      }
    }
    return true;
  }

  // Calls `take(id)` for the points of the cells on ring `ring` around the
  // cell of `at` (ring 0: that cell; ring r: the cells r steps away in
  // either direction) and returns the distance in metres that every point
  // outside rings 0 to `ring` is beyond. Points with a coordinate that is
  // not finite are offered with ring 0. Returns a negative distance, offering
  // none, when the grid cannot search around `at`.
  template <typename Take>
  double ring(const shared_kernel::LatLng& at, int ring, Take&& take) const {
    const auto span = spanAround(at, 0);
    if (!span.ok) return -1;
    if (ring == 0) {
      for (std::size_t id : _odd) take(id);
    }
    if (_cells.empty()) return std::numeric_limits<double>::infinity();
    auto visit = [&](std::int64_t row, std::int64_t column) {
      if (auto cell = _cells.find(cellKey(row, column)); cell != _cells.end()) {
        for (std::size_t id : cell->second) take(id);
      }
    };
    if (ring == 0) {
      visit(span.row, span.column);
    } else {
      for (std::int64_t d = -ring; d <= ring; ++d) {
        visit(span.row - ring, span.column + d);
        visit(span.row + ring, span.column + d);
      }
      for (std::int64_t d = -ring + 1; d <= ring - 1; ++d) {
        visit(span.row + d, span.column - ring);
        visit(span.row + d, span.column + ring);
      }
    }
    return ring * span.cellMetres;
  }

 private:
  struct Span {
    bool ok = false;
    std::int64_t row = 0, column = 0;
    std::int64_t rows = 0, columns = 0;
    // The least width (metres) of a cell around the place.
    double cellMetres = 0;
  };

  static std::uint64_t cellKey(std::int64_t row, std::int64_t column) {
    return (static_cast<std::uint64_t>(row) << 32) ^ (static_cast<std::uint64_t>(column) & 0xFFFF'FFFFull);
  }
  bool cellOf(const shared_kernel::LatLng& at, std::int64_t& row, std::int64_t& column) const;
  Span spanAround(const shared_kernel::LatLng& at, double metres) const;

  double _cellMetres;
  double _cellLatitude;        // degrees
  double _cellLongitude = 0;   // degrees; set by the first point
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> _cells;
  std::vector<std::size_t> _odd;  // points with a coordinate that is not finite
  std::size_t _count = 0;
};

}  // namespace services
