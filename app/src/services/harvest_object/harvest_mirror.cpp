#include "services/harvest_object/harvest_mirror.h"

#include "quorvane_api/quorvane_client.h"

namespace services {

std::unique_ptr<HarvestMirror::ObjectsWatch> HarvestMirror::watchCachedHarvestObjectsWithSubObjects() {
  return _organization.watchCachedHarvestObjectsWithSubObjects();
}

QCoro::Task<std::vector<quorvane_api::PublicHarvestObject>> HarvestMirror::getAllCachedHarvestObjects() {
  return _organization.getAllCachedHarvestObjects();
}

QCoro::Task<std::vector<local_db::StemWithLogsAndCoordinates>> HarvestMirror::getCachedStemsWithDetail(
    std::int64_t machineId, std::int64_t objectKey) {
  return _organization.getCachedStemsWithDetail(machineId, objectKey);
}

}  // namespace services
