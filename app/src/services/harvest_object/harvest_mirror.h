#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "local_db/app_database.h"
#include "local_db/dao/harvest_mirror_dao.h"
#include "quorvane_api/features/organization/organization_feature.h"

namespace program {
class Program;
}

namespace services {

// The harvest mirror as the harvest-object pages read it: the mirrored
// objects with their sub-objects (watched), the objects of the machines'
// own files and their stems. Reads only.
class HarvestMirror {
 public:
  using ObjectsWatch = local_db::QueryWatch<std::vector<local_db::HarvestObjectWithSubobjects>>;

  explicit HarvestMirror(quorvane_api::OrganizationFeature& organization) : _organization(organization) {}

  // The mirrored objects with their sub-objects, again after each change.
  std::unique_ptr<ObjectsWatch> watchCachedHarvestObjectsWithSubObjects();
  QCoro::Task<std::vector<quorvane_api::PublicHarvestObject>> getAllCachedHarvestObjects();
  QCoro::Task<std::vector<local_db::StemWithLogsAndCoordinates>> getCachedStemsWithDetail(std::int64_t machineId,
                                                                                         std::int64_t objectKey);

 private:
  quorvane_api::OrganizationFeature& _organization;
};

}  // namespace services
