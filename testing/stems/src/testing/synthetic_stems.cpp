/*
 * Computes harvest data from indices alone, with no random numbers, so equal grids give equal
 * stems. buildStems walks the stops in order, places each stem round its stop with offsetMetres
 * and asks syntheticLog for the measures of each log. syntheticLog prefers the grid's own function
 * and falls back on defaultLog.
 */
#include "testing/synthetic_stems.h"

#include <cmath>
#include <numbers>

namespace testing_support {

shared_kernel::LatLng offsetMetres(const shared_kernel::LatLng& from, double north, double east) {
  // WGS 84 radii of curvature at the latitude: meridian (m) and prime
  // vertical (n).
  const double phi = from.latitude * std::numbers::pi / 180.0;
  // The constant is the squared eccentricity of the ellipsoid; both radii are derived from this
  // common term.
  const double w = 1.0 - 0.00669437999014 * std::sin(phi) * std::sin(phi);
  const double n = 6378137.0 / std::sqrt(w);
  const double m = 6335439.327292829 / (w * std::sqrt(w));
  // Metres divided by a radius give radians, then degrees. East uses the radius of the parallel, n
  // cos(phi), so a metre spans more longitude further north.
  return {from.latitude + north / m * 180.0 / std::numbers::pi,
          from.longitude + east / (n * std::cos(phi)) * 180.0 / std::numbers::pi};
}

SyntheticLog defaultLog(int stem, int log) {
  // Stem 1, log 2 gives i = 13: product 4, length 430, and diameters 363, 393 and 415.
  const int i = stem * 7 + log * 3;
  SyntheticLog result;
  result.productKey = 1 + (stem + log) % 4;
  result.length = 300 + 10 * (i % 29);
  const std::int64_t top = 120 + 9 * ((stem * 5 + log * 11) % 31);
  result.topOb = top;
  // At most 30 above the top, while the butt is at least 45 above it, so a log widens from top to
  // butt.
  result.midOb = top + 20 + 5 * (log % 3);
  result.buttOb = top + 45 + 7 * (stem % 5);
  return result;
}

SyntheticLog syntheticLog(const StemGrid& grid, int stem, int log) {
  return grid.logOf ? grid.logOf(stem, log) : defaultLog(stem, log);
}

shared_kernel::LatLng stopPosition(const StemGrid& grid, int stop) {
  // A row length of zero or less counts as one, which keeps the division below defined.
  const int perRow = grid.stopsPerRow > 0 ? grid.stopsPerRow : 1;
  // Integer division gives the row and the remainder the column: with 2 stops per row and 10 m
  // spacing, stop 5 lies 20 m north and 10 m east.
  return offsetMetres(grid.origin, (stop / perRow) * grid.stopSpacingMetres, (stop % perRow) * grid.stopSpacingMetres);
}

std::vector<services::HarvestedStem> buildStems(const StemGrid& grid) {
  std::vector<services::HarvestedStem> stems;
  const int perStop = grid.stemsPerStop > 0 ? grid.stemsPerStop : 1;
  stems.reserve(static_cast<std::size_t>(grid.stops) * static_cast<std::size_t>(perStop));
  for (int stop = 0; stop < grid.stops; ++stop) {
    const shared_kernel::LatLng centre = stopPosition(grid, stop);
    for (int k = 0; k < perStop; ++k) {
      // Counts stems across all stops from 0, while the stem number and key below start at 1. With
      // 4 stems per stop, k = 1 at stop 1 is index 5, stem number 6.
      const int index = stop * perStop + k;
      // The cosine goes north and the sine east, so the first stem is due north of the stop and
      // the rest follow clockwise.
      const double angle = 2 * std::numbers::pi * k / perStop;
      services::HarvestedStem stem;
      stem.stem.machineId = grid.machineId;
      stem.stem.objectKey = grid.objectKey;
      stem.stem.stemNumber = index + 1;
      stem.stem.stemKey = index + 1;
      // Widened before multiplying, so a long harvest does not overflow int.
      stem.stem.harvestDate = grid.start.addSeconds(static_cast<std::int64_t>(index) * grid.secondsPerStem);
      stem.stem.processingCategory = "Normal";
      // An empty list leaves the stem without a species group and avoids a remainder by zero.
      if (!grid.species.empty()) {
        const SyntheticSpecies& species = grid.species[static_cast<std::size_t>(index) % grid.species.size()];
        stem.stem.speciesGroupKey = species.key;
        services::SpeciesGroup group;
        group.machineId = grid.machineId;
        group.speciesGroupKey = species.key;
        group.speciesGroupModificationDate = grid.start;
        group.speciesGroupUserId = std::to_string(species.key);
        group.speciesGroupName = species.name;
        stem.speciesGroup = group;
      }
      stem.position0 = offsetMetres(centre, grid.stemSpreadMetres * std::cos(angle),
                                    grid.stemSpreadMetres * std::sin(angle));
      services::StemPoint receiver0;
      receiver0.machineId = grid.machineId;
      receiver0.objectKey = grid.objectKey;
      receiver0.stemNumber = index + 1;
      receiver0.receiverPosition = 0;
      receiver0.latitude = stem.position0.latitude;
      receiver0.longitude = stem.position0.longitude;
      stem.coordinates.push_back(receiver0);
      if (grid.logsOffsetEastMetres) {
        stem.position1 = offsetMetres(stem.position0, 0, *grid.logsOffsetEastMetres);
        // Copied from the first point to keep the same stem identity; only the receiver position
        // and the coordinates change.
        services::StemPoint receiver1 = receiver0;
        receiver1.receiverPosition = 1;
        receiver1.latitude = stem.position1->latitude;
        receiver1.longitude = stem.position1->longitude;
        stem.coordinates.push_back(receiver1);
      }
      for (int l = 0; l < grid.logsPerStem; ++l) {
        // Takes the indices from 0, although the keys stored below count from 1.
        const SyntheticLog shape = syntheticLog(grid, index, l);
        services::LogWithProduct entry;
        entry.log.machineId = grid.machineId;
        entry.log.objectKey = grid.objectKey;
        entry.log.stemNumber = index + 1;
        entry.log.logKey = l + 1;
        entry.log.productKey = shape.productKey;
        entry.log.topOb = shape.topOb;
        entry.log.midOb = shape.midOb;
        entry.log.buttOb = shape.buttOb;
        entry.log.length = shape.length;
        services::LogProduct product;
        product.machineId = grid.machineId;
        product.productKey = shape.productKey;
        // Appended rather than "P" + text: GCC 12 warns falsely (-Wrestrict)
        // on that form once optimised.
        std::string name = "P";
        name += std::to_string(shape.productKey);
        product.productName = std::move(name);
        entry.productDefinition = product;
        stem.logs.push_back(std::move(entry));
      }
      stems.push_back(std::move(stem));
    }
  }
  return stems;
}

}  // namespace testing_support
