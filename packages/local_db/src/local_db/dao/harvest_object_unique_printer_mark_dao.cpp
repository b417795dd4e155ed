/*
 * Stores printer markings in harvest_object_unique_printer_mark and uses the same rows as the
 * upload outbox, where a null synced_at means pending. A marking is inserted, may be changed or
 * deleted by id, is read by loadUnsynced and settled by markSynced, which needs the rows as they
 * were loaded in order to compare them with the stored ones. Watches turn rows into shared lists
 * through _latest, one map for all watches of a DAO. Choosing a tag only reads the table, and the
 * text to print next is published to a subject instead of being written as a row.
 */
#include "local_db/dao/harvest_object_unique_printer_mark_dao.h"

#include <iostream>
#include <mutex>
#include <random>

#include "local_db/dao/dao_support.h"
#include "local_db/managers.h"

namespace local_db {
namespace {

using shared_kernel::DateTime;

// Carries over only what a marking shows. The assortment key, the forwarder load and the sync time
// are left out, so a change to those alone gives an equal marking.
shared_kernel::Marking toMarking(const HarvestObjectUniquePrinterMarkData& row) {
  std::optional<shared_kernel::HarvestSubObjectId> sub;
  if (row.harvestSubObjectId) sub = shared_kernel::HarvestSubObjectId{*row.harvestSubObjectId};
  return {shared_kernel::MarkingId{row.id},
          shared_kernel::HarvestObjectId{row.harvestObjectId},
          sub,
          row.markingRow1,
          row.markingRow2,
          shared_kernel::LatLng{row.latitude, row.longitude},
          row.markingInitiatedAt,
          row.markingCompletedAt};
}

// Update and delete both select their row through this filter, so an id that is not in the table
// changes nothing.
HarvestObjectUniquePrinterMarkTableManager byId(AppDatabase& database, const std::string& id) {
  return database.managers().harvestObjectUniquePrinterMark().filter(
      [&id](const HarvestObjectUniquePrinterMarkFilterComposer& f) { return f.id().equals(id); });
}

}  // namespace

QCoro::Task<HarvestObjectUniquePrinterMarkData> HarvestObjectUniquePrinterMarkDao::insertHarvestObjectUniquePrinterMark(
    shared_kernel::NewMarking marking, std::string systemUserId) {
  HarvestObjectUniquePrinterMarkCompanion::Insert values{.id = newUuid(),
                                                         .organizationId = marking.organizationId,
                                                         .harvestObjectId = marking.harvestObjectId.id,
                                                         .systemUserId = std::move(systemUserId),
                                                         .markingRow1 = std::move(marking.markingRow1),
                                                         .markingRow2 = std::move(marking.markingRow2),
                                                         .latitude = marking.location.latitude,
                                                         .longitude = marking.location.longitude,
                                                         .markingInitiatedAt = marking.markingInitiatedAt};
  if (marking.harvestSubObjectId) values.harvestSubObjectId = marking.harvestSubObjectId->id;
  if (marking.forwarderLoadId) values.forwarderLoadId = std::move(marking.forwarderLoadId);
  if (marking.assortmentKey) values.assortmentKey = std::move(marking.assortmentKey);
  auto task = _database.managers().harvestObjectUniquePrinterMark().createReturning(std::move(values));
  co_return co_await std::move(task);
}

QCoro::Task<> HarvestObjectUniquePrinterMarkDao::updateHarvestObjectUniquePrinterMark(
    std::string markingId, std::optional<DateTime> markingCompletedAt, std::optional<std::string> assortmentKey) {
  HarvestObjectUniquePrinterMarkCompanion change;
  // An empty argument leaves its column as it is, so this method can set a completion time or an
  // assortment key but cannot clear one.
  if (markingCompletedAt) change.markingCompletedAt = markingCompletedAt;
  if (assortmentKey) change.assortmentKey = assortmentKey;
  // Set even when neither argument is given: a null synced_at is what loadUnsynced selects, so
  // every call makes the row pending again.
  change.syncedAt = std::nullopt;
  auto task = byId(_database, markingId).update(change);
  co_await std::move(task);
}

// Removes the row itself, so a marking still waiting for upload leaves the outbox too. If it is
// deleted during an upload, markSynced finds no stored row and skips it.
QCoro::Task<> HarvestObjectUniquePrinterMarkDao::deleteHarvestObjectUniquePrinterMark(shared_kernel::MarkingId markingId) {
  auto task = byId(_database, markingId.id).deleteAll();
  co_await std::move(task);
}

std::unique_ptr<QueryWatch<shared_kernel::SharedMarkings>>
HarvestObjectUniquePrinterMarkDao::getHarvestObjectUniquePrinterMarkForHarvestObjectId(
    shared_kernel::HarvestObjectId harvestObjectId, std::optional<shared_kernel::HarvestSubObjectId> harvestSubObjectId) {
  std::optional<std::int64_t> sub;
  if (harvestSubObjectId) sub = harvestSubObjectId->id;
  // The callback holds _latest through its own shared pointer and does not use this, so the map
  // stays valid for a watch that outlives the DAO.
  return _database.managers()
      .harvestObjectUniquePrinterMark()
      .filter([&](const HarvestObjectUniquePrinterMarkFilterComposer& f) {
        // An empty sub matches only the rows without a sub-object; it does not widen the result to
        // all markings of the object.
        return f.harvestObjectId().id().equals(harvestObjectId.id) && f.harvestSubObjectId().id().equals(sub);
      })
      .orderBy([](const HarvestObjectUniquePrinterMarkOrderingComposer& o) { return o.markingInitiatedAt().desc(); })
      .watchAs<shared_kernel::SharedMarkings>([latest = _latest, key = std::pair(harvestObjectId.id, sub)](
                                                  std::vector<HarvestObjectUniquePrinterMarkData> rows) {
        std::vector<shared_kernel::Marking> markings;
        markings.reserve(rows.size());
        for (const auto& row : rows) markings.push_back(toMarking(row));
        // The map card and the marking list each watch the object's
        // markings: after a print both read the same rows.
        auto& slot = (*latest)[key];
        // The lock gives a strong reference, so the list cannot go away between the comparison and
        // the return. An expired or different list falls through and is replaced. A write that
        // touches only the sync time ends here with the same list as before.
        if (auto same = slot.lock(); same && *same == markings) return shared_kernel::SharedMarkings(same);
        auto list = shared_kernel::shareMarkings(std::move(markings));
        // The slot is a weak pointer: the list lives only as long as someone who received it keeps
        // it.
        slot = list;
        return list;
      });
}

std::string HarvestObjectUniquePrinterMarkDao::getNextTag() {
  // One generator for the process, seeded once: re-seeding per draw would
  // make draws that follow each other closely repeat.
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  // Both bounds are inclusive, hence the minus one: 25 letters give the indexes 0 to 24.
  std::uniform_int_distribution<std::size_t> letter(0, kTagAlphabet.size() - 1);
  // The generator changes its state with each draw and is shared by the whole process, so the
  // draws need the lock.
  std::lock_guard lock(mutex);
  std::string tag;
  // Three letters out of 25 give 25 * 25 * 25 = 15625 possible tags.
  for (int i = 0; i < 3; ++i) tag += kTagAlphabet[letter(generator)];
  return tag;
}

QCoro::Task<std::string> HarvestObjectUniquePrinterMarkDao::getNextTagForHarvestObject(
    shared_kernel::HarvestObjectId harvestObjectId, std::optional<shared_kernel::HarvestSubObjectId> harvestSubObjectId,
    std::string markingRow1, int attempts) {
  // The sub-object plays no part: the table allows a pair of rows once per
  // harvest object, whatever the sub-object.
  (void)harvestSubObjectId;
  // Draws are independent, so a tag found taken can come up again. The exception therefore means
  // that the budget ran out, not that no tag is free.
  for (int left = attempts; left >= 1; --left) {
    std::string tag = getNextTag();
    std::cout << "tag: " << tag << std::endl;
    // markingRow1 is copied into the task and not moved, because the next round needs it again.
    auto task = _database.run([object = harvestObjectId.id, markingRow1, tag](Session& s) {
      return !s.select("SELECT 1 FROM harvest_object_unique_printer_mark WHERE harvest_object_id = ? AND "
                       "marking_row_1 = ? AND marking_row_2 = ? LIMIT 1",
                       sqlArgs(object, markingRow1, tag))
                  .empty();
    });
    const bool taken = co_await std::move(task);
    if (!taken) co_return tag;
    std::cout << "tag already exists, getting next tag" << std::endl;
  }
  throw std::runtime_error("Max attempts reached");
}

void HarvestObjectUniquePrinterMarkDao::updateprinterMarkingText(std::string row1, std::string tag) {
  _markingText.publish(shared_kernel::MarkingText{std::move(row1), std::move(tag)});
}

QCoro::Task<std::vector<HarvestObjectUniquePrinterMarkData>> HarvestObjectUniquePrinterMarkDao::loadUnsynced() {
  auto task = _database.run([](Session& s) {
    // Sorted by instant after reading, since the stored texts may carry different UTC offsets. A
    // row that cannot be decoded is left out and does not hold up the others.
    return sortedByInstant(
        readReadableRows<HarvestObjectUniquePrinterMark>(
            s, "SELECT * FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL ORDER BY rowid"),
        [](const auto& mark) { return mark.markingInitiatedAt; });
  });
  co_return co_await std::move(task);
}

QCoro::Task<> HarvestObjectUniquePrinterMarkDao::markSynced(std::vector<HarvestObjectUniquePrinterMarkData> sent,
                                                             DateTime time) {
  if (sent.empty()) co_return;
  HarvestObjectUniquePrinterMarkCompanion synced;
  synced.syncedAt = std::optional(time);
  WriteRow row = forUpdate(synced);
  // A mark is settled when it still is what was sent: the completion is
  // compared as an instant (the stored text may carry another UTC offset
  // than the one it is written in now), the assortment key as text.
  auto task = _database.transaction([row = std::move(row), sent = std::move(sent)](Session& s) {
    // Reading, comparing and updating share one transaction, so no other write can come between
    // the check and the stamp. A skipped row keeps its null synced_at and is loaded again for the
    // next upload.
    for (const auto& mark : sent) {
      auto stored = readRow<HarvestObjectUniquePrinterMark>(
          s, "SELECT * FROM harvest_object_unique_printer_mark WHERE id = ?", sqlArgs(mark.id));
      if (!stored || stored->assortmentKey != mark.assortmentKey) continue;
      const auto& now = stored->markingCompletedAt;
      const auto& then = mark.markingCompletedAt;
      // Presence is compared first, which also makes it valid to dereference then. A mark sent
      // without a completion and completed during the upload differs here and stays pending;
      // 12:00+02:00 against 10:00+00:00 is the same moment and is settled.
      if (now.has_value() != then.has_value() || (now && !now->isAtSameMomentAs(*then))) continue;
      s.update(row, "id = ?", sqlArgs(mark.id));
    }
  });
  co_await std::move(task);
}

QCoro::Task<> HarvestObjectUniquePrinterMarkDao::clearLocalCache() {
  // Published before the delete is awaited, so the old text is withdrawn even if the delete then
  // fails.
  _markingText.publish(std::nullopt);
  auto task = _database.transaction(
      [](Session& s) { s.deleteWhere(HarvestObjectUniquePrinterMark::tableSpec()); });
  co_await std::move(task);
}

}  // namespace local_db
