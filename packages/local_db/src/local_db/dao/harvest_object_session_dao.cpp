/*
 * Keeps the operator's selected harvest object as rows of harvest_object_session, where a null
 * session_end_at marks a row as open. Selecting an object first closes whatever is open and then
 * inserts the new row, so history stays in the table. The watch is registered on that same table
 * and turns its open rows into one current session or none.
 */
#include "local_db/dao/harvest_object_session_dao.h"

#include "local_db/dao/dao_support.h"

namespace local_db {

using shared_kernel::HarvestObjectSession;

QCoro::Task<HarvestObjectSession> HarvestObjectSessionDao::setActiveHarvestObject(
    shared_kernel::HarvestObjectId harvestObjectId, std::optional<shared_kernel::HarvestSubObjectId> harvestSubObjectId,
    std::optional<std::string> systemUserId) {
  // Must be awaited before the insert: the update matches every row with a null end, so run later
  // it would close the new row as well.
  co_await endActiveSession();
  const shared_kernel::DateTime start = _clock.nowLocal();
  HarvestObjectSessionCompanion::Insert values{.id = newUuid(), .harvestObjectId = harvestObjectId.id,
                                               .systemUserId = systemUserId, .sessionStartAt = start};
  if (harvestSubObjectId) values.harvestSubObjectId = harvestSubObjectId->id;
  WriteRow row = forInsert(HarvestObjectSessionCompanion::insert(std::move(values)));
  auto task = _database.run([row = std::move(row)](Session& s) { s.insert(row); });
  co_await std::move(task);
  co_return HarvestObjectSession{harvestObjectId, harvestSubObjectId, start, std::nullopt};
}

QCoro::Task<> HarvestObjectSessionDao::endActiveSession() {
  HarvestObjectSessionCompanion end;
  end.sessionEndAt = std::optional(_clock.nowLocal());
  WriteRow row = forUpdate(end);
  // Rows that already ended keep their end time, and with no open row the update changes nothing.
  auto task = _database.run([row = std::move(row)](Session& s) { s.update(row, "session_end_at IS NULL"); });
  co_await std::move(task);
}

std::unique_ptr<QueryWatch<std::optional<HarvestObjectSession>>> HarvestObjectSessionDao::watchActiveSession() {
  return _database.watch<std::optional<HarvestObjectSession>>(
      {"harvest_object_session"}, [](Session& s) -> std::optional<HarvestObjectSession> {
        // The latest is picked by instant, not by sorting the text in SQL: 10:00+02:00 is earlier
        // than 09:00+00:00 but sorts after it.
        auto row = latestByInstant(
            readRows<HarvestObjectSessionTable>(
                s, "SELECT * FROM harvest_object_session WHERE session_end_at IS NULL ORDER BY rowid"),
            [](const auto& session) { return session.sessionStartAt; });
        if (!row) return std::nullopt;
        std::optional<shared_kernel::HarvestSubObjectId> sub;
        if (row->harvestSubObjectId) sub = shared_kernel::HarvestSubObjectId{*row->harvestSubObjectId};
        return HarvestObjectSession{{row->harvestObjectId}, sub, row->sessionStartAt, std::nullopt};
      });
}

QCoro::Task<> HarvestObjectSessionDao::clearLocalCache() {
  auto task = _database.run([](Session& s) { s.deleteWhere(HarvestObjectSessionTable::tableSpec()); });
  co_await std::move(task);
}

}  // namespace local_db
