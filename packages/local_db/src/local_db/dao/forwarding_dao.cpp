/*
 * Stores forwarder loads, the logs claimed for them, their drops and tracks, and the landings, and
 * keeps the outbox state for sending them. Writes are prepared as rows first and then run as
 * database tasks, with parameters taken by value so that they outlive the coroutine's suspension.
 * For landings, loads, drops and claims a NULL synced_at means still to be sent; a local edit
 * clears it, an unsynced query lists the row, and a mark or settle call closes it after the
 * upload. A released claim is listed by its released_at instead, and its row is deleted once the
 * release is settled. The mark calls compare the stored row with what was sent, so a change made
 * during the upload stays in the outbox.
 */
#include "local_db/dao/forwarding_dao.h"

#include "local_db/dao/dao_support.h"
#include "local_db/tables/forwarder_load_track.h"

namespace local_db {
namespace {

using shared_kernel::DateTime;

// The key condition of one log (`_isLog`).
constexpr const char* kIsLog = "machine_id = ? AND object_key = ? AND stem_number = ? AND log_key = ?";

// The values must stay in the order of the placeholders in kIsLog: machine, object, stem, log.
std::vector<SqlValue> logArgs(const LogRef& log) { return sqlArgs(log.machineId, log.objectKey, log.stemNumber, log.logKey); }

std::vector<ForwarderLoadDropData> dropsOf(Session& s, const std::string& loadId) {
  return readRows<ForwarderLoadDrop>(s, "SELECT * FROM forwarder_load_drop WHERE forwarder_load_id = ?", sqlArgs(loadId));
}

// The object's landings not marked deleted.
std::vector<LandingData> visibleLandings(Session& s, std::int64_t harvestObjectId, const char* order = "") {
  // The order text is appended directly after the condition, so it must begin with a space.
  return readRows<LandingTable>(
      s, std::string("SELECT * FROM landing WHERE harvest_object_id = ? AND deleted_at IS NULL") + order,
      sqlArgs(harvestObjectId));
}

// Joins argument lists in placeholder order: the four values of logArgs followed by a load id fill
// kIsLog plus " AND forwarder_load_id = ?".
std::vector<SqlValue> operator+(std::vector<SqlValue> a, const std::vector<SqlValue>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// ------------------------------------------------------------------ loads

QCoro::Task<> ForwardingDao::insertLoad(std::string assortmentKeys, std::int64_t harvestObjectId,
                                        std::optional<std::int64_t> harvestSubObjectId, std::string loadId,
                                        std::int64_t organizationId, DateTime startedAt) {
  // The start is stored in UTC because watchActiveLoad sorts started_at as stored text; texts with
  // differing offsets would not sort by time.
  WriteRow row = forInsert(ForwarderLoadCompanion::insert({.id = std::move(loadId),
                                                           .organizationId = organizationId,
                                                           .harvestObjectId = harvestObjectId,
                                                           .harvestSubObjectId = harvestSubObjectId,
                                                           .assortmentKeys = std::move(assortmentKeys),
                                                           .startedAt = startedAt.toUtc()}));
  auto task = _database.run([row = std::move(row)](Session& s) { s.insert(row); });
  co_await std::move(task);
}

QCoro::Task<std::optional<ForwarderLoadData>> ForwardingDao::getLoad(std::string loadId) {
  auto task = _database.run([loadId](Session& s) {
    return readRow<ForwarderLoadTable>(s, "SELECT * FROM forwarder_load WHERE id = ?", sqlArgs(loadId));
  });
  co_return co_await std::move(task);
}

// If several loads are still open, the one started last is taken as active. Gives none when every
// load has been unloaded.
std::unique_ptr<QueryWatch<std::optional<ForwarderLoadData>>> ForwardingDao::watchActiveLoad() {
  return _database.watch<std::optional<ForwarderLoadData>>({"forwarder_load"}, [](Session& s) {
    return readRow<ForwarderLoadTable>(
        s, "SELECT * FROM forwarder_load WHERE unloaded_at IS NULL ORDER BY started_at DESC LIMIT 1");
  });
}

// Sorting by the stored text gives the right order in time because unloadLoad writes unloaded_at
// in UTC.
QCoro::Task<std::optional<ForwarderLoadData>> ForwardingDao::getLastUnloadedLoad() {
  auto task = _database.run([](Session& s) {
    return readRow<ForwarderLoadTable>(
        s, "SELECT * FROM forwarder_load WHERE unloaded_at IS NOT NULL ORDER BY unloaded_at DESC LIMIT 1");
  });
  co_return co_await std::move(task);
}

// Closes the load, after which watchActiveLoad passes over it. An unknown id changes nothing, and
// a second call overwrites the earlier time and landing.
QCoro::Task<> ForwardingDao::unloadLoad(std::string loadId, std::string landingId, DateTime time) {
  ForwarderLoadCompanion unload;
  unload.unloadedAt = std::optional(time.toUtc());
  unload.landingId = std::optional(std::move(landingId));
  // NULL puts the load back into unsyncedLoads, even if it was already sent while still open.
  unload.syncedAt = std::nullopt;
  WriteRow row = forUpdate(unload);
  auto task = _database.run([row = std::move(row), loadId](Session& s) { s.update(row, "id = ?", sqlArgs(loadId)); });
  co_await std::move(task);
}

// ------------------------------------------------------------------ claims

QCoro::Task<> ForwardingDao::insertClaims(std::string loadId, std::map<LogRef, std::optional<std::string>> logs) {
  // Claims the logs for the load. A claim this load released earlier is reopened, a new one is
  // inserted, and one that is still open stays as it is.
  if (logs.empty()) co_return;
  std::vector<WriteRow> claims;
  for (const auto& [log, assortmentKey] : logs) {
    claims.push_back(forInsert(ForwarderLoadLogCompanion::insert({.machineId = log.machineId,
                                                                   .objectKey = log.objectKey,
                                                                   .stemNumber = log.stemNumber,
                                                                   .logKey = log.logKey,
                                                                   .forwarderLoadId = loadId,
                                                                   .assortmentKey = assortmentKey})));
  }
  std::vector<LogRef> refs;
  for (const auto& entry : logs) refs.push_back(entry.first);
  auto task = _database.transaction([loadId, refs = std::move(refs), claims = std::move(claims)](Session& s) {
    ForwarderLoadLogCompanion reopen;
    // Only released_at is written. A claim that was already sent keeps its synced_at, so reopening
    // it does not list it in unsyncedClaims again.
    reopen.releasedAt = std::nullopt;
    const WriteRow reopenRow = forUpdate(reopen);
    // Reopening has to be its own step: the insert below ignores a row that already exists, so
    // without this a released claim would stay released.
    for (const LogRef& log : refs) {
      s.update(reopenRow, std::string(kIsLog) + " AND forwarder_load_id = ? AND released_at IS NOT NULL",
               logArgs(log) + sqlArgs(loadId));
    }
    // Ignoring conflicts keeps the synced_at of existing claims; replacing them would lose it and
    // send the claims again.
    s.insertAll(claims, InsertMode::insertOrIgnore);
  });
  co_await std::move(task);
}

// Releasing keeps the row with a time instead of deleting it, so that unsyncedReleases can still
// report it; settleReleases deletes it later.
QCoro::Task<> ForwardingDao::releaseClaims(std::string loadId, std::set<LogRef> logs) {
  ForwarderLoadLogCompanion release;
  release.releasedAt = std::optional(nowUtc());
  WriteRow row = forUpdate(release);
  auto task = _database.transaction([row = std::move(row), loadId, logs = std::move(logs)](Session& s) {
    for (const LogRef& log : logs) {
      // The check for NULL leaves the first release time in place when a claim is released twice,
      // and the load id keeps claims of other loads untouched.
      s.update(row, std::string(kIsLog) + " AND forwarder_load_id = ? AND released_at IS NULL",
               logArgs(log) + sqlArgs(loadId));
    }
  });
  co_await std::move(task);
}

// Goes through the load to find the harvest object, as the claim's own object_key is the machine's
// key. A log claimed by two loads of the object appears once.
QCoro::Task<std::set<LogRef>> ForwardingDao::claimedOnObject(std::int64_t harvestObjectId) {
  auto task = _database.run([harvestObjectId](Session& s) {
    std::set<LogRef> claimed;
    // Only the claim's columns are selected: both tables have a synced_at, and the row mapping
    // looks up its values in this result.
    for (ResultRow row : s.select("SELECT forwarder_load_log.* FROM forwarder_load_log INNER JOIN forwarder_load "
                                  "ON forwarder_load.id = forwarder_load_log.forwarder_load_id "
                                  "WHERE forwarder_load.harvest_object_id = ? AND forwarder_load_log.released_at IS NULL",
                                  sqlArgs(harvestObjectId))) {
      const ForwarderLoadLogData claim = ForwarderLoadLog::map(row);
      // LogRef is filled by position, with the log key first and then machine, object and stem.
      // This differs from the order in logArgs, and swapped integers would still compile.
      claimed.insert({claim.logKey, claim.machineId, claim.objectKey, claim.stemNumber});
    }
    return claimed;
  });
  co_return co_await std::move(task);
}

// Shows open claims only, so a released log leaves the list although its row remains until the
// release is settled.
std::unique_ptr<QueryWatch<std::vector<ForwarderLoadLogData>>> ForwardingDao::watchLoadLogs(std::string loadId) {
  return _database.watch<std::vector<ForwarderLoadLogData>>({"forwarder_load_log"}, [loadId](Session& s) {
    return readRows<ForwarderLoadLog>(
        s, "SELECT * FROM forwarder_load_log WHERE forwarder_load_id = ? AND released_at IS NULL", sqlArgs(loadId));
  });
}

// ------------------------------------------------------------------ drops and tracks

QCoro::Task<> ForwardingDao::insertDrops(std::set<std::string> assortmentKeys, DateTime time, std::string landingId,
                                         std::string loadId) {
  // Writes one row per assortment, all with the same landing and time. Two assortments dropped
  // together thus give two rows that differ only in their key.
  std::vector<WriteRow> drops;
  for (const std::string& key : assortmentKeys) {
    drops.push_back(forInsert(ForwarderLoadDropCompanion::insert(
        {.forwarderLoadId = loadId, .assortmentKey = key, .landingId = landingId, .droppedAt = time.toUtc()})));
  }
  // Dropping an assortment of the load again replaces the earlier row. The old synced_at is not
  // carried over, so the new drop is due for sending.
  auto task = _database.transaction([drops = std::move(drops)](Session& s) { s.insertAll(drops, InsertMode::insertOrReplace); });
  co_await std::move(task);
}

QCoro::Task<std::vector<ForwarderLoadDropData>> ForwardingDao::getDrops(std::string loadId) {
  auto task = _database.run([loadId](Session& s) { return dropsOf(s, loadId); });
  co_return co_await std::move(task);
}

std::unique_ptr<QueryWatch<std::vector<ForwarderLoadDropData>>> ForwardingDao::watchDrops(std::string loadId) {
  return _database.watch<std::vector<ForwarderLoadDropData>>({"forwarder_load_drop"},
                                                             [loadId](Session& s) { return dropsOf(s, loadId); });
}

// A load without a track gives none, whereas a stored empty text comes back as an empty string.
QCoro::Task<std::optional<std::string>> ForwardingDao::getLoadTrack(std::string loadId) {
  // The return type is spelled out because the two return statements, nullopt and a text, would
  // not deduce to the same type.
  auto task = _database.run([loadId](Session& s) -> std::optional<std::string> {
    auto track = readRow<ForwarderLoadTrack>(s, "SELECT * FROM forwarder_load_track WHERE forwarder_load_id = ?",
                                             sqlArgs(loadId));
    if (!track) return std::nullopt;
    return track->points;
  });
  co_return co_await std::move(task);
}

// The upsert keeps one track per load: saving again replaces the earlier points.
QCoro::Task<> ForwardingDao::saveLoadTrack(std::string loadId, std::string points) {
  WriteRow row = forInsert(ForwarderLoadTrackCompanion::insert({.forwarderLoadId = std::move(loadId), .points = std::move(points)}));
  auto task = _database.run([row = std::move(row)](Session& s) { s.upsert(row); });
  co_await std::move(task);
}

// Makes the text inside the database task instead of before it. Whatever `points` reads must
// therefore stay valid and unchanged until the task has finished.
QCoro::Task<> ForwardingDao::saveLoadTrack(std::string loadId, std::function<std::string()> points) {
  auto task = _database.run([loadId = std::move(loadId), points = std::move(points)](Session& s) {
    s.upsert(forInsert(ForwarderLoadTrackCompanion::insert({.forwarderLoadId = loadId, .points = points()})));
  });
  co_await std::move(task);
}

// Takes a session so that it can run inside database work already under way, as watchLoadTracks
// does. Loads without a track have no entry in the map.
std::map<std::string, std::string> ForwardingDao::loadTrackTexts(Session& s, std::int64_t harvestObjectId) {
  std::map<std::string, std::string> tracks;
  for (ResultRow row : s.select("SELECT forwarder_load_track.* FROM forwarder_load_track INNER JOIN forwarder_load "
                                "ON forwarder_load.id = forwarder_load_track.forwarder_load_id "
                                "WHERE forwarder_load.harvest_object_id = ?",
                                sqlArgs(harvestObjectId))) {
    ForwarderLoadTrackData track = ForwarderLoadTrack::map(row);
    tracks[track.forwarderLoadId] = std::move(track.points);
  }
  return tracks;
}

std::unique_ptr<QueryWatch<std::map<std::string, std::string>>> ForwardingDao::watchLoadTracks(
    std::int64_t harvestObjectId) {
  // Both tables are named because the query joins them: a change to either can alter which tracks
  // belong to the object.
  return _database.watch<std::map<std::string, std::string>>(
      {"forwarder_load_track", "forwarder_load"},
      [harvestObjectId](Session& s) { return loadTrackTexts(s, harvestObjectId); });
}

// Deletes everything, including changes not yet sent.
QCoro::Task<> ForwardingDao::clearLocalCache() {
  auto task = _database.run([](Session& s) {
    // Tracks, drops and claims refer to a load, and drops and loads refer to a landing, so the
    // referring rows go first. This order also holds where foreign keys are enforced.
    for (const TableSpec* table : {&ForwarderLoadTrack::tableSpec(), &ForwarderLoadDrop::tableSpec(),
                                   &ForwarderLoadLog::tableSpec(), &ForwarderLoadTable::tableSpec(),
                                   &LandingTable::tableSpec()}) {
      s.deleteWhere(*table);
    }
  });
  co_await std::move(task);
}

// ------------------------------------------------------------------ landings

QCoro::Task<> ForwardingDao::insertLanding(std::int64_t harvestObjectId, std::string landingId,
                                           std::int64_t organizationId, double latitude, double longitude,
                                           std::optional<std::string> name, std::optional<std::string> outline) {
  // No synced_at is given here; unsyncedLandings picks up landings in which it is NULL.
  WriteRow row = forInsert(LandingCompanion::insert({.id = std::move(landingId),
                                                     .organizationId = organizationId,
                                                     .harvestObjectId = harvestObjectId,
                                                     .latitude = latitude,
                                                     .longitude = longitude,
                                                     .name = std::move(name),
                                                     .createdAt = nowUtc(),
                                                     .outline = std::move(outline)}));
  auto task = _database.run([row = std::move(row)](Session& s) { s.insert(row); });
  co_await std::move(task);
}

// Writes only the name and the sync state, so position and outline keep their stored values.
QCoro::Task<> ForwardingDao::setLandingName(std::string landingId, std::string name) {
  LandingCompanion change;
  change.name = std::optional(std::move(name));
  // NULL queues the landing for upload and also shields it: upsertLandingsFromRemote skips such a
  // row and removeLandingsGoneFromRemote does not delete it.
  change.syncedAt = std::nullopt;
  WriteRow row = forUpdate(change);
  auto task = _database.run([row = std::move(row), landingId](Session& s) { s.update(row, "id = ?", sqlArgs(landingId)); });
  co_await std::move(task);
}

// Position and outline go into one update, so a reader never sees the new outline with the old
// point.
QCoro::Task<> ForwardingDao::setLandingOutline(std::string landingId, std::string outline, double latitude,
                                               double longitude) {
  LandingCompanion change;
  change.latitude = latitude;
  change.longitude = longitude;
  change.outline = std::optional(std::move(outline));
  change.syncedAt = std::nullopt;
  WriteRow row = forUpdate(change);
  auto task = _database.run([row = std::move(row), landingId](Session& s) { s.update(row, "id = ?", sqlArgs(landingId)); });
  co_await std::move(task);
}

// The row has to stay until the deletion is sent, so it is only stamped. visibleLandings hides it
// at once, while unsyncedLandings still lists it.
QCoro::Task<> ForwardingDao::markLandingDeleted(std::string landingId) {
  LandingCompanion change;
  change.deletedAt = std::optional(nowUtc());
  change.syncedAt = std::nullopt;
  WriteRow row = forUpdate(change);
  auto task = _database.run([row = std::move(row), landingId](Session& s) { s.update(row, "id = ?", sqlArgs(landingId)); });
  co_await std::move(task);
}

// Both tables must be asked: a drop can name a landing while its load is still open and has no
// landing of its own.
QCoro::Task<bool> ForwardingDao::landingInUse(std::string landingId) {
  auto task = _database.run([landingId](Session& s) {
    return !s.select("SELECT 1 FROM forwarder_load_drop WHERE landing_id = ? LIMIT 1", sqlArgs(landingId)).empty() ||
           !s.select("SELECT 1 FROM forwarder_load WHERE landing_id = ? LIMIT 1", sqlArgs(landingId)).empty();
  });
  co_return co_await std::move(task);
}

// Leaves out landings marked deleted and gives the rest in no set order, unlike watchLandings,
// which sorts by creation time.
QCoro::Task<std::vector<LandingData>> ForwardingDao::getLandings(std::int64_t harvestObjectId) {
  auto task = _database.run([harvestObjectId](Session& s) { return visibleLandings(s, harvestObjectId); });
  co_return co_await std::move(task);
}

std::unique_ptr<QueryWatch<std::vector<LandingData>>> ForwardingDao::watchLandings(std::int64_t harvestObjectId) {
  return _database.watch<std::vector<LandingData>>({"landing"}, [harvestObjectId](Session& s) {
    return visibleLandings(s, harvestObjectId, " ORDER BY created_at ASC");
  });
}

// Each landing must have its id set, since value() is read from it before the database work
// begins.
QCoro::Task<> ForwardingDao::upsertLandingsFromRemote(std::vector<LandingCompanion> landings) {
  std::vector<std::pair<std::string, WriteRow>> rows;
  for (const LandingCompanion& landing : landings) rows.emplace_back(landing.id.value(), forInsert(landing));
  // Check and write share a transaction, so no local edit can come between reading synced_at and
  // overwriting the row.
  auto task = _database.transaction([rows = std::move(rows)](Session& s) {
    for (const auto& [id, row] : rows) {
      ResultSet local = s.select("SELECT synced_at FROM landing WHERE id = ?", sqlArgs(id));
      // A local change still waiting for upload wins until it is sent.
      if (!local.empty() && isNull(local[0].at(std::size_t{0}))) continue;
      s.upsert(row);
    }
  });
  co_await std::move(task);
}

// Deletes landings of the object that the remote no longer lists. Rows waiting for upload are
// kept, because the remote may not know them yet.
QCoro::Task<> ForwardingDao::removeLandingsGoneFromRemote(std::int64_t harvestObjectId,
                                                          std::set<std::string> landingIds) {
  std::string where = "harvest_object_id = ? AND synced_at IS NOT NULL";
  std::vector<SqlValue> args = sqlArgs(harvestObjectId);
  // With ids a and b for object 7 the condition ends in "id NOT IN (?, ?)" and the arguments are
  // 7, a, b. With no ids the condition is left out, and every synced landing of the object is
  // deleted.
  if (!landingIds.empty()) {
    where += " AND id NOT IN " + placeholders(landingIds.size());
    args.insert(args.end(), landingIds.begin(), landingIds.end());
  }
  auto task = _database.run([where, args](Session& s) { s.deleteWhere(LandingTable::tableSpec(), where, args); });
  co_await std::move(task);
}

// ------------------------------------------------------------------ outbox

QCoro::Task<std::vector<LandingData>> ForwardingDao::unsyncedLandings() {
  // Landings marked deleted are included on purpose of the query's condition: it tests synced_at
  // alone, so deletions are sent as well.
  auto task = _database.run(
      [](Session& s) { return readReadableRows<LandingTable>(s, "SELECT * FROM landing WHERE synced_at IS NULL"); });
  co_return co_await std::move(task);
}

QCoro::Task<> ForwardingDao::markLandingSynced(LandingData sent) {
  return markLandingsSynced({std::move(sent)});
}

// Marks a landing only if it still equals what was sent. If it went out as "A" and was renamed "B"
// meanwhile, nothing matches and it stays queued with the new name.
QCoro::Task<> ForwardingDao::markLandingsSynced(std::vector<LandingData> sent) {
  if (sent.empty()) co_return;
  LandingCompanion synced;
  synced.syncedAt = std::optional(nowUtc());
  WriteRow row = forUpdate(synced);
  // NULL-safe comparisons (IS) of exactly what the upload carried.
  std::vector<std::vector<SqlValue>> args;
  // The six values must follow the order of the placeholders in the update below.
  for (const LandingData& landing : sent) {
    args.push_back(
        sqlArgs(landing.id, landing.name, landing.latitude, landing.longitude, landing.outline, landing.deletedAt));
  }
  auto task = _database.transaction([row = std::move(row), args = std::move(args)](Session& s) {
    for (const auto& one : args) {
      // With = in place of IS, a landing without a name, outline or deletion time would never
      // match, since NULL = NULL is not true in SQL, and it would be sent again and again.
      s.update(row, "id = ? AND name IS ? AND latitude = ? AND longitude = ? AND outline IS ? AND deleted_at IS ?",
               one);
    }
  });
  co_await std::move(task);
}

// Takes back a deletion and marks the landing as synced in the same update, so it is visible again
// and nothing is left to send.
QCoro::Task<> ForwardingDao::restoreLanding(std::string landingId) {
  LandingCompanion restore;
  restore.deletedAt = std::nullopt;
  restore.syncedAt = std::optional(nowUtc());
  WriteRow row = forUpdate(restore);
  auto task = _database.run([row = std::move(row), landingId](Session& s) { s.update(row, "id = ?", sqlArgs(landingId)); });
  co_await std::move(task);
}

// Deletes the row itself, whatever its sync state, so unlike markLandingDeleted it leaves nothing
// for the outbox.
QCoro::Task<> ForwardingDao::removeLanding(std::string landingId) {
  auto task = _database.run(
      [landingId](Session& s) { s.deleteWhere(LandingTable::tableSpec(), "id = ?", sqlArgs(landingId)); });
  co_await std::move(task);
}

// Lists open and unloaded loads alike, so one load can be sent twice: after its start and again
// after unloading.
QCoro::Task<std::vector<ForwarderLoadData>> ForwardingDao::unsyncedLoads() {
  auto task = _database.run(
      [](Session& s) { return readReadableRows<ForwarderLoadTable>(s, "SELECT * FROM forwarder_load WHERE synced_at IS NULL"); });
  co_return co_await std::move(task);
}

QCoro::Task<> ForwardingDao::markLoadSynced(std::string loadId, std::optional<DateTime> sentUnloadedAt) {
  return markLoadsSynced({{std::move(loadId), sentUnloadedAt}});
}

// Compares the unloading time with the one that was sent. A load sent while open (none) and
// unloaded during the upload no longer matches, so it stays queued and its unloading is sent next.
QCoro::Task<> ForwardingDao::markLoadsSynced(std::vector<std::pair<std::string, std::optional<DateTime>>> sent) {
  if (sent.empty()) co_return;
  ForwarderLoadCompanion synced;
  synced.syncedAt = std::optional(nowUtc());
  WriteRow row = forUpdate(synced);
  auto task = _database.transaction([row = std::move(row), sent = std::move(sent)](Session& s) {
    for (const auto& [loadId, sentUnloadedAt] : sent) {
      auto load = readRow<ForwarderLoadTable>(s, "SELECT * FROM forwarder_load WHERE id = ?", sqlArgs(loadId));
      // A load deleted in the meantime is passed over as well; the rest of the batch is still
      // marked.
      if (!load || load->unloadedAt != sentUnloadedAt) continue;
      s.update(row, "id = ?", sqlArgs(loadId));
    }
  });
  co_await std::move(task);
}

QCoro::Task<std::vector<ForwarderLoadDropData>> ForwardingDao::unsyncedDrops() {
  auto task = _database.run([](Session& s) {
    return readReadableRows<ForwarderLoadDrop>(s, "SELECT * FROM forwarder_load_drop WHERE synced_at IS NULL");
  });
  co_return co_await std::move(task);
}

// Fills just the three fields that markDropsSynced reads; the others keep their defaults and must
// not be relied on there.
QCoro::Task<> ForwardingDao::markDropSynced(std::string loadId, std::string assortmentKey, DateTime sentDroppedAt) {
  ForwarderLoadDropData sent;
  sent.forwarderLoadId = std::move(loadId);
  sent.assortmentKey = std::move(assortmentKey);
  sent.droppedAt = sentDroppedAt;
  return markDropsSynced({std::move(sent)});
}

QCoro::Task<> ForwardingDao::markDropsSynced(std::vector<ForwarderLoadDropData> sent) {
  if (sent.empty()) co_return;
  ForwarderLoadDropCompanion synced;
  synced.syncedAt = std::optional(nowUtc());
  WriteRow row = forUpdate(synced);
  std::vector<std::vector<SqlValue>> args;
  for (const ForwarderLoadDropData& drop : sent) {
    // insertDrops stores the time in UTC, so the compared value needs the same form to match. A
    // drop replaced since the upload has another time and stays queued.
    args.push_back(sqlArgs(drop.forwarderLoadId, drop.assortmentKey, drop.droppedAt.toUtc()));
  }
  auto task = _database.transaction([row = std::move(row), args = std::move(args)](Session& s) {
    for (const auto& one : args) s.update(row, "forwarder_load_id = ? AND assortment_key = ? AND dropped_at = ?", one);
  });
  co_await std::move(task);
}

// Tests released_at alone, so a claim released before it was ever sent is listed too. Rows leave
// this list through settleReleases or when insertClaims reopens them.
QCoro::Task<std::vector<ForwarderLoadLogData>> ForwardingDao::unsyncedReleases() {
  auto task = _database.run([](Session& s) {
    return readReadableRows<ForwarderLoadLog>(s, "SELECT * FROM forwarder_load_log WHERE released_at IS NOT NULL");
  });
  co_return co_await std::move(task);
}

// Deletes the claims whose release has been sent. The check on released_at spares a claim that was
// reopened during the upload.
QCoro::Task<> ForwardingDao::settleReleases(std::string loadId, std::vector<LogRef> logs) {
  auto task = _database.transaction([loadId, logs = std::move(logs)](Session& s) {
    for (const LogRef& log : logs) {
      s.deleteWhere(ForwarderLoadLog::tableSpec(),
                    std::string(kIsLog) + " AND forwarder_load_id = ? AND released_at IS NOT NULL",
                    logArgs(log) + sqlArgs(loadId));
    }
  });
  co_await std::move(task);
}

// Gives the loads to ask unsyncedClaims about. That call can still return nothing for one of them,
// as it leaves out rows that cannot be read.
QCoro::Task<std::set<std::string>> ForwardingDao::loadsWithUnsyncedClaims() {
  auto task = _database.run([](Session& s) {
    std::set<std::string> loads;
    for (ResultRow row : s.select("SELECT DISTINCT forwarder_load_id FROM forwarder_load_log "
                                  "WHERE synced_at IS NULL AND released_at IS NULL")) {
      loads.insert(readText(row.at("forwarder_load_id")));
    }
    return loads;
  });
  co_return co_await std::move(task);
}

// Released claims are excluded even if they were never sent; unsyncedReleases reports those.
QCoro::Task<std::vector<ForwarderLoadLogData>> ForwardingDao::unsyncedClaims(std::string loadId) {
  auto task = _database.run([loadId](Session& s) {
    return readReadableRows<ForwarderLoadLog>(
        s, "SELECT * FROM forwarder_load_log WHERE forwarder_load_id = ? AND synced_at IS NULL AND released_at IS NULL",
        sqlArgs(loadId));
  });
  co_return co_await std::move(task);
}

// Applies the answer to a sent batch: with a and b sent and only a accepted, a gets its synced_at
// and b is deleted. Accepted logs that were not in the batch are ignored.
QCoro::Task<> ForwardingDao::settleClaims(std::string loadId, std::vector<LogRef> sent, std::set<LogRef> accepted) {
  ForwarderLoadLogCompanion synced;
  synced.syncedAt = std::optional(nowUtc());
  WriteRow row = forUpdate(synced);
  auto task = _database.transaction(
      [row = std::move(row), loadId, sent = std::move(sent), accepted = std::move(accepted)](Session& s) {
        // There is no condition on released_at, so a claim released during the upload is settled
        // too. If accepted, it keeps its release time and is still listed by unsyncedReleases.
        const std::string where = std::string(kIsLog) + " AND forwarder_load_id = ?";
        for (const LogRef& log : sent) {
          if (accepted.count(log)) {
            s.update(row, where, logArgs(log) + sqlArgs(loadId));
          } else {
            s.deleteWhere(ForwarderLoadLog::tableSpec(), where, logArgs(log) + sqlArgs(loadId));
          }
        }
      });
  co_await std::move(task);
}

}  // namespace local_db
