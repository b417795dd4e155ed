#pragma once

// Harvest objects made up for tests and benchmarks: the machine stops on a
// grid, cuts a few stems at each stop and cross-cuts each stem into logs.
// Everything follows from the stem's and the log's index, so a test knows
// each value without reading it back:
//
//   testing_support::StemGrid grid;
//   grid.stops = 6;               // 3 rows of 2 stops (stopsPerRow = 2)
//   grid.stopsPerRow = 2;
//   auto stems = testing_support::buildStems(grid);
//   // stem i is at stop i / stemsPerStop; its log k has
//   // testing_support::syntheticLog(grid, i, k).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/harvest_object/stem_values.h"
#include "shared_kernel/date_time.h"
#include "shared_kernel/geo.h"

namespace testing_support {

// The point `north` and `east` metres from `from` on a local flat earth
// (the same approximation the distance measure of the forwarding code uses).
shared_kernel::LatLng offsetMetres(const shared_kernel::LatLng& from, double north, double east);

// The measures of one log.
struct SyntheticLog {
  std::int64_t productKey = 1;
  std::int64_t length = 400;  // cm
  std::optional<std::int64_t> topOb = 200;  // mm
  std::optional<std::int64_t> midOb = 250;
  std::optional<std::int64_t> buttOb = 300;

  friend bool operator==(const SyntheticLog&, const SyntheticLog&) = default;
};

struct SyntheticSpecies {
  std::int64_t key = 1;
  std::string name;
};

struct StemGrid {
  shared_kernel::LatLng origin{62.0, 17.0};
  shared_kernel::DateTime start = shared_kernel::DateTime::utc(2025, 3, 1, 7);
  std::int64_t machineId = 3;
  std::int64_t objectKey = 12;
  // Stops, laid out row by row (east along a row, rows going north) and
  // visited in that order.
  int stops = 4;
  int stopsPerRow = 4;
  double stopSpacingMetres = 10;
  // Stems at each stop, spread on a circle of this radius round the stop
  // (the first one on the stop itself when the radius is 0).
  int stemsPerStop = 4;
  double stemSpreadMetres = 1.5;
  int logsPerStem = 4;
  // Harvest time from one stem to the next.
  int secondsPerStem = 40;
  // Each stem's species: species[i % species.size()].
  std::vector<SyntheticSpecies> species{{1, "Pine"}, {2, "Spruce"}, {3, "Birch"}};
  // Where the logs land: this far east of the stem (receiver position 1);
  // none leaves the stems without a receiver-position-1 point.
  std::optional<double> logsOffsetEastMetres = 3.0;
  // The measures of log `log` (0-based) of stem `stem` (0-based); none uses
  // defaultLog.
  std::function<SyntheticLog(int stem, int log)> logOf;
};

// The built-in measures: lengths 300 … 580 cm in steps of 10 and
// diameters that vary with the index, products 1 to 4, every value known
// from (stem, log) alone.
SyntheticLog defaultLog(int stem, int log);
// The measures the grid gives log `log` of stem `stem`.
SyntheticLog syntheticLog(const StemGrid& grid, int stem, int log);
// Where stop `stop` lies.
shared_kernel::LatLng stopPosition(const StemGrid& grid, int stop);

// Stems numbered 1, 2, … in harvest order; logs keyed 1, 2, … along each
// stem; a coordinate row for receiver position 0 (and 1 when the logs are
// offset); each stem with its species group and each log with a product
// definition named "P<key>".
std::vector<services::HarvestedStem> buildStems(const StemGrid& grid);

}  // namespace testing_support
