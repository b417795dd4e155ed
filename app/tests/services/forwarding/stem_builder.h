/*
 * Builds harvested stems in memory, so that tests of piles and loads need no database. A test
 * gives a stem number, a distance east and a list of log shapes; stemAt turns the distance into a
 * position through offset, the minutes into a harvest date, and each shape into a log through
 * logOf. The defaults describe one ordinary log, so a test names only the values it is about.
 */
#pragma once

// Stems and logs as plain values, placed in metres from a start point.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "services/harvest_object/stem_values.h"
#include "shared_kernel/date_time.h"
#include "shared_kernel/geo.h"

namespace forwarding_test {

inline const shared_kernel::LatLng kOrigin{62.0, 17.0};
inline const shared_kernel::DateTime kHarvestStart = shared_kernel::DateTime::utc(2025, 3, 1, 7);

// The point `north` and `east` metres from `from` (local flat earth).
inline shared_kernel::LatLng offset(const shared_kernel::LatLng& from, double north, double east) {
  const double phi = from.latitude * std::numbers::pi / 180.0;
  // The WGS 84 ellipsoid: n is the radius of curvature east to west and m the one north to south.
  // At 62° N, 40 m north is about 0.00036° of latitude and 40 m east about 0.00076° of longitude.
  // Meant for short distances away from the poles, where cos(phi) would reach zero.
  const double w = 1.0 - 0.00669437999014 * std::sin(phi) * std::sin(phi);
  const double n = 6378137.0 / std::sqrt(w);
  const double m = 6335439.327292829 / (w * std::sqrt(w));
  return {from.latitude + north / m * 180.0 / std::numbers::pi,
          from.longitude + east / (n * std::cos(phi)) * 180.0 / std::numbers::pi};
}

// Length is in centimetres and diameters in millimetres. Designated initialisers must follow the
// order of these fields.
struct LogShape {
  std::int64_t productKey = 1;
  std::int64_t length = 400;
  std::optional<std::int64_t> topOb = 200;
  std::optional<std::int64_t> midOb = 250;
  std::optional<std::int64_t> buttOb = 300;
  // Without a name the log gets no product definition at all, only its product key.
  std::optional<std::string> productName = std::nullopt;
};

inline services::HarvestedLog logOf(std::int64_t machine, std::int64_t object, std::int64_t stem, std::int64_t logKey,
                               const LogShape& shape) {
  services::HarvestedLog log;
  log.machineId = machine;
  log.objectKey = object;
  log.stemNumber = stem;
  log.logKey = logKey;
  log.productKey = shape.productKey;
  log.topOb = shape.topOb;
  log.midOb = shape.midOb;
  log.buttOb = shape.buttOb;
  log.length = shape.length;
  return log;
}

// Stem `number` of machine object (machine, object) at `east` metres east
// of the origin, harvested `minute` minutes after the start, with logs
// keyed 1, 2, ...
inline services::HarvestedStem stemAt(std::int64_t number, double east, std::vector<LogShape> logs,
                                                   std::int64_t minute = 0, std::int64_t machine = 3,
                                                   std::int64_t object = 12, double north = 0) {
  services::HarvestedStem stem;
  stem.stem.machineId = machine;
  stem.stem.objectKey = object;
  stem.stem.stemNumber = number;
  stem.stem.stemKey = number;
  stem.stem.speciesGroupKey = 1;
  // Stems built with the default minute all share one harvest date.
  stem.stem.harvestDate = kHarvestStart.addSeconds(minute * 60);
  stem.position0 = offset(kOrigin, north, east);
  std::int64_t key = 1;
  for (const auto& shape : logs) {
    services::LogWithProduct entry;
    entry.log = logOf(machine, object, number, key++, shape);
    if (shape.productName) {
      services::LogProduct product;
      product.machineId = machine;
      product.productKey = shape.productKey;
      product.productName = *shape.productName;
      entry.productDefinition = product;
    }
    stem.logs.push_back(std::move(entry));
  }
  return stem;
}

}  // namespace forwarding_test
