#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "local_db/app_database.h"
#include "local_db/dao/marking_text_subject.h"
#include "local_db/tables/harvest_object_unique_printer_mark.h"
#include "shared_kernel/marking.h"

namespace local_db {

// The printer markings (one row per printed unique-log marking, the outbox
// of markings for the backend), the choice of the next tag and the marking
// text to be printed next.
class HarvestObjectUniquePrinterMarkDao {
 public:
  static constexpr int kDefaultTagAttempts = 10;
  // A to Z without I.
  static constexpr std::string_view kTagAlphabet = "ABCDEFGHJKLMNOPQRSTUVWXYZ";

  explicit HarvestObjectUniquePrinterMarkDao(AppDatabase& database) : _database(database) {}

  // Inserts a new marking of `systemUserId` (a new UUID, in the outbox, not
  // completed) and gives the stored row.
  QCoro::Task<HarvestObjectUniquePrinterMarkData> insertHarvestObjectUniquePrinterMark(shared_kernel::NewMarking marking,
                                                                                      std::string systemUserId);
  // Writes the completion time and/or the assortment where given, and puts
  // the marking back into the outbox.
  QCoro::Task<> updateHarvestObjectUniquePrinterMark(std::string markingId,
                                                      std::optional<shared_kernel::DateTime> markingCompletedAt = std::nullopt,
                                                      std::optional<std::string> assortmentKey = std::nullopt);
  QCoro::Task<> deleteHarvestObjectUniquePrinterMark(shared_kernel::MarkingId markingId);
  // The markings of the object at object level (no sub-object given) or of
  // one sub-object, newest first, again after each change: each result one
  // list shared by all who keep it, and by every watch of the same object
  // and sub-object whose result is the same.
  std::unique_ptr<QueryWatch<shared_kernel::SharedMarkings>> getHarvestObjectUniquePrinterMarkForHarvestObjectId(
      shared_kernel::HarvestObjectId harvestObjectId, std::optional<shared_kernel::HarvestSubObjectId> harvestSubObjectId);

  // A tag that no marking of the harvest object carries with this first row:
  // the same columns as the table's unique key, whatever the sub-object, so
  // a free tag is never refused at insert. Each draw writes "tag: X" to the
  // console; a taken tag "tag already exists, getting next tag". Fails with
  // "Max attempts reached" when `attempts` draws found none (none drawn for
  // a budget below 1).
  QCoro::Task<std::string> getNextTagForHarvestObject(shared_kernel::HarvestObjectId harvestObjectId,
                                                      std::optional<shared_kernel::HarvestSubObjectId> harvestSubObjectId,
                                                      std::string markingRow1, int attempts = kDefaultTagAttempts);
  // Three letters drawn uniformly from kTagAlphabet, from one generator of
  // the process (seeded once).
  static std::string getNextTag();
  // Publishes the marking text to be printed next.
  void updateprinterMarkingText(std::string row1, std::string tag);
  MarkingTextSubject& markingText() { return _markingText; }

  // Oldest marking first.
  QCoro::Task<std::vector<HarvestObjectUniquePrinterMarkData>> loadUnsynced();
  // Marks the sent rows synced, each only while it still holds what was
  // sent: a completion or assortment written during the upload stays
  // pending. No statement for an empty list.
  QCoro::Task<> markSynced(std::vector<HarvestObjectUniquePrinterMarkData> sent, shared_kernel::DateTime time);
  // Publishes none as the marking text, then deletes every row in one transaction.
  QCoro::Task<> clearLocalCache();
  // Ends the marking-text stream.
  void dispose() { _markingText.close(); }

 private:
  // The latest list of each object and sub-object a watch gave, not kept
  // alive by this: a watch whose result equals it gives the same list.
  // Used on the database's worker alone.
  using LatestLists = std::map<std::pair<std::int64_t, std::optional<std::int64_t>>,
                               std::weak_ptr<const std::vector<shared_kernel::Marking>>>;

  AppDatabase& _database;
  std::shared_ptr<LatestLists> _latest = std::make_shared<LatestLists>();
  MarkingTextSubject _markingText;
};

}  // namespace local_db
