/*
 * Converts the stem rows of local_db into the value types of services, field by field.
 * harvestedStemsFrom passes each row to harvestedStemFrom, which calls one small converter for
 * each nested part and puts the results together. Converters taking an rvalue reference move the
 * texts out, so a row can be converted only once; those taking a const reference copy numbers
 * alone.
 */
#pragma once

// The mirror's stem rows as the core's stem values, taken apart as they are
// turned (their texts move, nothing is copied twice). For the core's
// sources, install files and tests only.

#include <utility>
#include <vector>

#include "local_db/dao/harvest_mirror_dao.h"
#include "services/harvest_object/stem_values.h"

namespace services {

// The values match HarvestedLog by position, so its member order and this list must change
// together. Neighbours such as topOb and midOb have the same type, and a swap would still compile.
inline HarvestedLog harvestedLogFrom(const local_db::LogData& row) {
  return {row.machineId, row.objectKey, row.stemNumber, row.logKey, row.productKey,
          row.topOb,     row.midOb,     row.buttOb,     row.length};
}

inline LogProduct logProductFrom(local_db::ClassifiedProductDefinitionData&& row) {
  return {row.machineId,          row.speciesGroupKey,        row.productKey,
          std::move(row.productUserId), std::move(row.productName), std::move(row.modificationDate)};
}

inline SpeciesGroup speciesGroupFrom(local_db::SpeciesGroupDefinitionData&& row) {
  return {row.machineId, row.speciesGroupKey, std::move(row.speciesGroupModificationDate),
          std::move(row.speciesGroupUserId), std::move(row.speciesGroupName)};
}

inline StemPoint stemPointFrom(const local_db::StemCoordinate& row) {
  return {row.machineId, row.objectKey, row.stemNumber, row.receiverPosition, row.latitude, row.longitude, row.altitude};
}

inline StemRecord stemRecordFrom(local_db::StemData&& row) {
  return {row.machineId,  row.objectKey, row.subObjectKey,           row.hprFileStatusId,
          row.speciesGroupKey, row.stemNumber, row.stemKey, std::move(row.harvestDate),
          std::move(row.processingCategory)};
}

inline HarvestedStem harvestedStemFrom(local_db::StemWithLogsAndCoordinates&& row) {
  HarvestedStem stem;
  stem.stem = stemRecordFrom(std::move(row.stem));
  stem.logs.reserve(row.logs.size());
  for (auto& entry : row.logs) {
    LogWithProduct log{harvestedLogFrom(entry.log), std::nullopt};
    // The optional in the row stays engaged after this; only its contents have been moved from.
    if (entry.productDefinition) log.productDefinition = logProductFrom(std::move(*entry.productDefinition));
    stem.logs.push_back(std::move(log));
  }
  stem.coordinates.reserve(row.coordinates.size());
  for (const auto& point : row.coordinates) stem.coordinates.push_back(stemPointFrom(point));
  if (row.speciesGroup) stem.speciesGroup = speciesGroupFrom(std::move(*row.speciesGroup));
  stem.position0 = row.position0;
  stem.position1 = row.position1;
  return stem;
}

inline std::vector<HarvestedStem> harvestedStemsFrom(std::vector<local_db::StemWithLogsAndCoordinates>&& rows) {
  std::vector<HarvestedStem> stems;
  stems.reserve(rows.size());
  // A named element is an lvalue even though rows came as an rvalue reference, so without
  // std::move it would not bind to the && parameter. The order of the rows is kept.
  for (auto& row : rows) stems.push_back(harvestedStemFrom(std::move(row)));
  return stems;
}

}  // namespace services
