#pragma once

// The mirror's stem rows as the core's stem values. For the core's sources,
// install files and tests only.

#include <vector>

#include "local_db/dao/harvest_mirror_dao.h"
#include "services/harvest_object/stem_values.h"

namespace services {

inline HarvestedLog harvestedLogFrom(const local_db::LogData& row) {
  return {row.machineId, row.objectKey, row.stemNumber, row.logKey, row.productKey,
          row.topOb,     row.midOb,     row.buttOb,     row.length};
}

inline LogProduct logProductFrom(const local_db::ClassifiedProductDefinitionData& row) {
  return {row.machineId, row.speciesGroupKey, row.productKey, row.productUserId, row.productName, row.modificationDate};
}

inline SpeciesGroup speciesGroupFrom(const local_db::SpeciesGroupDefinitionData& row) {
  return {row.machineId, row.speciesGroupKey, row.speciesGroupModificationDate, row.speciesGroupUserId,
          row.speciesGroupName};
}

inline StemPoint stemPointFrom(const local_db::StemCoordinate& row) {
  return {row.machineId, row.objectKey, row.stemNumber, row.receiverPosition, row.latitude, row.longitude, row.altitude};
}

inline StemRecord stemRecordFrom(const local_db::StemData& row) {
  return {row.machineId,       row.objectKey, row.subObjectKey, row.hprFileStatusId,   row.speciesGroupKey,
          row.stemNumber,      row.stemKey,   row.harvestDate,  row.processingCategory};
}

inline HarvestedStem harvestedStemFrom(const local_db::StemWithLogsAndCoordinates& row) {
  HarvestedStem stem;
  stem.stem = stemRecordFrom(row.stem);
  stem.logs.reserve(row.logs.size());
  for (const auto& entry : row.logs) {
    LogWithProduct log{harvestedLogFrom(entry.log), std::nullopt};
    if (entry.productDefinition) log.productDefinition = logProductFrom(*entry.productDefinition);
    stem.logs.push_back(std::move(log));
  }
  stem.coordinates.reserve(row.coordinates.size());
  for (const auto& point : row.coordinates) stem.coordinates.push_back(stemPointFrom(point));
  if (row.speciesGroup) stem.speciesGroup = speciesGroupFrom(*row.speciesGroup);
  stem.position0 = row.position0;
  stem.position1 = row.position1;
  return stem;
}

inline std::vector<HarvestedStem> harvestedStemsFrom(const std::vector<local_db::StemWithLogsAndCoordinates>& rows) {
  std::vector<HarvestedStem> stems;
  stems.reserve(rows.size());
  for (const auto& row : rows) stems.push_back(harvestedStemFrom(row));
  return stems;
}

}  // namespace services
