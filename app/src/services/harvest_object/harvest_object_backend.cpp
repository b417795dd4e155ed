/*
 * Copies the client's rows field by field into the app's own value types, so that views need not
 * know the client's. Each list form calls its single-row form in turn and keeps the number and
 * order of the rows; an empty list gives an empty list.
 */
#include "services/harvest_object/harvest_object_backend.h"

namespace services {

HarvestObjectWithSubObjects harvestObjectFrom(const local_db::HarvestObjectWithSubobjects& row) {
  HarvestObjectWithSubObjects object;
  const auto& o = row.harvestObject;
  object.harvestObject = HarvestObject{o.id, o.objectUserId, o.contractNumber, o.objectName};
  object.subObjects.reserve(row.subObjects.size());
  for (const auto& s : row.subObjects) {
    object.subObjects.push_back(HarvestSubObject{s.id, s.harvestObjectId, s.subObjectUserId, s.subObjectName});
  }
  return object;
}

std::vector<HarvestObjectWithSubObjects> harvestObjectsFrom(
    const std::vector<local_db::HarvestObjectWithSubobjects>& rows) {
  std::vector<HarvestObjectWithSubObjects> objects;
  objects.reserve(rows.size());
  for (const auto& row : rows) objects.push_back(harvestObjectFrom(row));
  return objects;
}

ListedHarvestObject listedHarvestObjectFrom(const quorvane_api::PublicHarvestObject& row) {
  // Filled by position, so this order must follow the declaration of ListedHarvestObject. The
  // first three members are all 64-bit integers: swapping two of them would still compile and mix
  // up the keys.
  return ListedHarvestObject{row.harvestObjectId, row.machineId,    row.objectKey,   row.objectName,
                             row.contractNumber,  row.objectUserId, row.machineName, row.machineModel,
                             row.startDate,       row.endDate,      row.stemCount,   row.logCount,
                             row.latitude,        row.longitude};
}

std::vector<ListedHarvestObject> listedHarvestObjectsFrom(const std::vector<quorvane_api::PublicHarvestObject>& rows) {
  std::vector<ListedHarvestObject> objects;
  objects.reserve(rows.size());
  for (const auto& row : rows) objects.push_back(listedHarvestObjectFrom(row));
  return objects;
}

}  // namespace services
