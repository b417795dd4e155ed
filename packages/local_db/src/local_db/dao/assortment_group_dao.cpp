/*
 * Stores the groups of a harvest object with their products, and keeps an outbox row for an object
 * whose groups still have to be saved. Reads join groups and products in memory. A write replaces
 * the object's whole set in one transaction and, when pending, stamps the outbox row with the
 * current time. That stamp links the writing and sending sides: markSaved gets back the stamp that
 * was sent and removes the row only if no later change has replaced it.
 */
#include "local_db/dao/assortment_group_dao.h"

#include "local_db/dao/dao_support.h"

namespace local_db {
namespace {

// Reads groups and products with one query each and pairs them by group id. A group without
// products is kept with an empty list; a product whose group id matches none of the groups is left
// out. The groups keep the name order of the query.
std::vector<AssortmentGroupWithProducts> readGroups(Session& s, std::int64_t harvestObjectId) {
  auto groups = readRows<AssortmentGroupTable>(
      s, "SELECT * FROM assortment_group WHERE harvest_object_id = ? ORDER BY name ASC", sqlArgs(harvestObjectId));
  auto products = readRows<AssortmentGroupProduct>(s, "SELECT * FROM assortment_group_product WHERE harvest_object_id = ?",
                                                   sqlArgs(harvestObjectId));
  std::vector<AssortmentGroupWithProducts> result;
  for (AssortmentGroupData& group : groups) {
    AssortmentGroupWithProducts item{std::move(group), {}};
    for (const AssortmentGroupProductData& product : products) {
      // Compare with item.group, since group has already been moved from.
      if (product.assortmentGroupId == item.group.id) item.products.push_back(product);
    }
    result.push_back(std::move(item));
  }
  return result;
}

}  // namespace

QCoro::Task<std::vector<AssortmentGroupWithProducts>> AssortmentGroupDao::getGroups(std::int64_t harvestObjectId) {
  auto task = _database.run([harvestObjectId](Session& s) { return readGroups(s, harvestObjectId); });
  co_return co_await std::move(task);
}

std::unique_ptr<QueryWatch<std::vector<AssortmentGroupWithProducts>>> AssortmentGroupDao::watchGroups(
    std::int64_t harvestObjectId) {
  // Only assortment_group is named as a trigger, although the query reads the products too: a
  // write to the products alone does not run it again. replaceGroups writes both tables.
  return _database.watch<std::vector<AssortmentGroupWithProducts>>(
      {"assortment_group"}, [harvestObjectId](Session& s) { return readGroups(s, harvestObjectId); });
}

QCoro::Task<> AssortmentGroupDao::replaceGroups(std::vector<AssortmentGroupWithProducts> groups,
                                                std::int64_t harvestObjectId, std::int64_t organizationId,
                                                bool pending) {
  // The rows are prepared before the transaction, each group directly followed by its products:
  // two groups with 3 and 0 products give 4 + 1 = 5 rows.
  std::vector<WriteRow> rows;
  for (const AssortmentGroupWithProducts& group : groups) {
    // The object and organization come from the call, not from the rows.
    rows.push_back(forInsert(AssortmentGroupData{.id = group.group.id,
                                                 .organizationId = organizationId,
                                                 .harvestObjectId = harvestObjectId,
                                                 .name = group.group.name}));
    for (const AssortmentGroupProductData& product : group.products) {
      rows.push_back(forInsert(AssortmentGroupProductData{.assortmentGroupId = group.group.id,
                                                          .harvestObjectId = harvestObjectId,
                                                          .machineId = product.machineId,
                                                          .productKey = product.productKey}));
    }
  }
  // Without pending no outbox row is written, and one already there stays as it is, so an earlier
  // unsaved change remains waiting.
  std::optional<WriteRow> outbox;
  if (pending) {
    outbox = forInsert(AssortmentGroupOutboxCompanion::insert(
        {.harvestObjectId = harvestObjectId, .organizationId = organizationId, .changedAt = _clock.nowUtc()}));
  }
  auto task = _database.transaction([rows = std::move(rows), outbox = std::move(outbox), harvestObjectId](Session& s) {
    // The old set goes first, products before the groups they refer to. With an empty groups list
    // nothing is inserted afterwards: the object ends up without groups, and when pending that
    // emptiness is itself put in the outbox.
    s.deleteWhere(AssortmentGroupProduct::tableSpec(), "harvest_object_id = ?", sqlArgs(harvestObjectId));
    s.deleteWhere(AssortmentGroupTable::tableSpec(), "harvest_object_id = ?", sqlArgs(harvestObjectId));
    for (const WriteRow& row : rows) s.insert(row);
    // An upsert, because the object may already be waiting; the newer changed_at then takes the
    // place of the older one.
    if (outbox) s.upsert(*outbox);
  });
  co_await std::move(task);
}

QCoro::Task<std::vector<AssortmentGroupOutboxData>> AssortmentGroupDao::pending() {
  auto task = _database.run(
      [](Session& s) { return readReadableRows<AssortmentGroupOutbox>(s, "SELECT * FROM assortment_group_outbox"); });
  co_return co_await std::move(task);
}

QCoro::Task<bool> AssortmentGroupDao::isPending(std::int64_t harvestObjectId) {
  auto task = _database.run([harvestObjectId](Session& s) {
    // The presence of the row is enough; its values are not read.
    return !s.select("SELECT 1 FROM assortment_group_outbox WHERE harvest_object_id = ?", sqlArgs(harvestObjectId))
                .empty();
  });
  co_return co_await std::move(task);
}

// sentChangedAt is the changed_at of the state that was sent. If 10:00:00 was sent and the groups
// changed again at 10:00:05, the row stays and the newer state still waits; if the row still says
// 10:00:00, it is deleted. A row already gone is no error.
QCoro::Task<> AssortmentGroupDao::markSaved(std::int64_t harvestObjectId, shared_kernel::DateTime sentChangedAt) {
  auto task = _database.run([harvestObjectId, sentChangedAt](Session& s) {
    auto row = readRow<AssortmentGroupOutbox>(s, "SELECT * FROM assortment_group_outbox WHERE harvest_object_id = ?",
                                              sqlArgs(harvestObjectId));
    // Compared as instants: the stored texts do not order exactly as text.
    if (!row || row->changedAt.isAfter(sentChangedAt)) return;
    s.deleteWhere(AssortmentGroupOutbox::tableSpec(), "harvest_object_id = ?", sqlArgs(harvestObjectId));
  });
  co_await std::move(task);
}

QCoro::Task<> AssortmentGroupDao::clearLocalCache() {
  // Changes not yet saved are dropped with the outbox. A failure part way leaves the deletes
  // before it in place.
  auto task = _database.run([](Session& s) {
    s.deleteWhere(AssortmentGroupProduct::tableSpec());
    s.deleteWhere(AssortmentGroupTable::tableSpec());
    s.deleteWhere(AssortmentGroupOutbox::tableSpec());
  });
  co_await std::move(task);
}

}  // namespace local_db
