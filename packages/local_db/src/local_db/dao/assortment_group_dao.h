#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "local_db/app_database.h"
#include "local_db/tables/assortment_group.h"
#include "local_db/tables/assortment_group_outbox.h"
#include "local_db/tables/assortment_group_product.h"

namespace local_db {

// One group with its products.
struct AssortmentGroupWithProducts {
  AssortmentGroupData group;
  std::vector<AssortmentGroupProductData> products;

  friend bool operator==(const AssortmentGroupWithProducts&, const AssortmentGroupWithProducts&) = default;
};

// The assortment groups of each harvest object and their save outbox (one
// row per object whose groups changed here and are not yet saved).
class AssortmentGroupDao {
 public:
  AssortmentGroupDao(AppDatabase& database, const foundation::Clock& clock) : _database(database), _clock(clock) {}

  // The object's groups by name, each with its products.
  QCoro::Task<std::vector<AssortmentGroupWithProducts>> getGroups(std::int64_t harvestObjectId);
  // Again after each change of assortment_group.
  std::unique_ptr<QueryWatch<std::vector<AssortmentGroupWithProducts>>> watchGroups(std::int64_t harvestObjectId);
  // One transaction: every group and product of the object replaced; when
  // pending, the outbox row upserted with changed_at = now (UTC).
  QCoro::Task<> replaceGroups(std::vector<AssortmentGroupWithProducts> groups, std::int64_t harvestObjectId,
                              std::int64_t organizationId, bool pending);
  QCoro::Task<std::vector<AssortmentGroupOutboxData>> pending();
  QCoro::Task<bool> isPending(std::int64_t harvestObjectId);
  // Deletes the outbox row unless it changed after `sentChangedAt`.
  QCoro::Task<> markSaved(std::int64_t harvestObjectId, shared_kernel::DateTime sentChangedAt);
  // Three deletes (products, groups, outbox), not one transaction.
  QCoro::Task<> clearLocalCache();

 private:
  AppDatabase& _database;
  const foundation::Clock& _clock;
};

}  // namespace local_db
