#pragma once

// Conversions from the backend client's harvest-object rows to the app's
// own values. For the core's sources and install files only.

#include <vector>

#include "local_db/dao/harvest_mirror_dao.h"
#include "quorvane_api/features/organization/organization_feature.h"
#include "services/harvest_object/harvest_object_values.h"

namespace services {

HarvestObjectWithSubObjects harvestObjectFrom(const local_db::HarvestObjectWithSubobjects& row);
std::vector<HarvestObjectWithSubObjects> harvestObjectsFrom(const std::vector<local_db::HarvestObjectWithSubobjects>& rows);
ListedHarvestObject listedHarvestObjectFrom(const quorvane_api::PublicHarvestObject& row);
std::vector<ListedHarvestObject> listedHarvestObjectsFrom(const std::vector<quorvane_api::PublicHarvestObject>& rows);

}  // namespace services
