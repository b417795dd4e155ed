#pragma once

// Products and assortment groups to and from the backend client's rows, and
// the reading of an object's mirrored stems. For the core's sources,
// install files and tests only.

#include <cstdint>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "local_db/dao/harvest_mirror_dao.h"
#include "quorvane_api/features/assortment_groups/assortment_groups_feature.h"
#include "services/forwarding/assortment_values.h"
#include "services/harvest_object/stem_values.h"

namespace quorvane_api {
class OrganizationFeature;
}

namespace services {

inline ProductRef productRefFrom(const quorvane_api::ProductRef& ref) { return {ref.machineId, ref.productKey}; }
inline quorvane_api::ProductRef backendProductRef(const ProductRef& ref) { return {ref.machineId, ref.productKey}; }

AssortmentGroup assortmentGroupFrom(const quorvane_api::AssortmentGroup& group);
std::vector<AssortmentGroup> assortmentGroupsFrom(const std::vector<quorvane_api::AssortmentGroup>& groups);
quorvane_api::AssortmentGroup backendAssortmentGroup(const AssortmentGroup& group);
std::vector<quorvane_api::AssortmentGroup> backendAssortmentGroups(const std::vector<AssortmentGroup>& groups);

inline ObjectProduct objectProductFrom(const local_db::ObjectProduct& row) {
  return {row.machineId, row.productKey, row.productName, row.logCount};
}
std::vector<ObjectProduct> objectProductsFrom(const std::vector<local_db::ObjectProduct>& rows);

// The harvest object's mirrored stems, one list per machine object. With a
// sub-object, only the machine objects holding it are taken, each with all
// its stems. Each machine object is read once; a failing or slow read
// gives an empty list for that step.
QCoro::Task<std::vector<std::vector<HarvestedStem>>> loadObjectStems(
    quorvane_api::OrganizationFeature& organization, std::int64_t harvestObjectId,
    std::optional<std::int64_t> harvestSubObjectId);

}  // namespace services
