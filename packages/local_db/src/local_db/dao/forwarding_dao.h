#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "local_db/app_database.h"
#include "local_db/log_ref.h"
#include "local_db/tables/forwarder_load.h"
#include "local_db/tables/forwarder_load_drop.h"
#include "local_db/tables/forwarder_load_log.h"
#include "local_db/tables/landing.h"

namespace local_db {

// The forwarding tables: loads, the logs claimed into them, drops, tracks
// and landings, with their outbox (a NULL synced_at waits for upload). Every
// date-time written here is UTC.
class ForwardingDao {
 public:
  ForwardingDao(AppDatabase& database, const foundation::Clock& clock) : _database(database), _clock(clock) {}

  // Loads.
  QCoro::Task<> insertLoad(std::string assortmentKeys, std::int64_t harvestObjectId,
                           std::optional<std::int64_t> harvestSubObjectId, std::string loadId,
                           std::int64_t organizationId, shared_kernel::DateTime startedAt);
  QCoro::Task<std::optional<ForwarderLoadData>> getLoad(std::string loadId);
  // The newest load still on board.
  std::unique_ptr<QueryWatch<std::optional<ForwarderLoadData>>> watchActiveLoad();
  QCoro::Task<std::optional<ForwarderLoadData>> getLastUnloadedLoad();
  QCoro::Task<> unloadLoad(std::string loadId, std::string landingId, shared_kernel::DateTime time);

  // Claimed logs.
  // One transaction: re-opens released claims of these logs in the load,
  // then claims the others (a log held by another load stays there).
  QCoro::Task<> insertClaims(std::string loadId, std::map<LogRef, std::optional<std::string>> logs);
  QCoro::Task<> releaseClaims(std::string loadId, std::set<LogRef> logs);
  // Unreleased claims of every load of the object.
  QCoro::Task<std::set<LogRef>> claimedOnObject(std::int64_t harvestObjectId);
  std::unique_ptr<QueryWatch<std::vector<ForwarderLoadLogData>>> watchLoadLogs(std::string loadId);

  // Drops: one row per load and assortment; a repeated drop replaces it.
  QCoro::Task<> insertDrops(std::set<std::string> assortmentKeys, shared_kernel::DateTime time, std::string landingId,
                            std::string loadId);
  QCoro::Task<std::vector<ForwarderLoadDropData>> getDrops(std::string loadId);
  std::unique_ptr<QueryWatch<std::vector<ForwarderLoadDropData>>> watchDrops(std::string loadId);

  // Tracks.
  QCoro::Task<std::optional<std::string>> getLoadTrack(std::string loadId);
  QCoro::Task<> saveLoadTrack(std::string loadId, std::string points);
  // The same with the text made by `points` on the database's worker, so
  // that saves keep their order and the UI thread does not write out a
  // track that grows all shift.
  QCoro::Task<> saveLoadTrack(std::string loadId, std::function<std::string()> points);
  // Load id -> points of the object's loads.
  std::unique_ptr<QueryWatch<std::map<std::string, std::string>>> watchLoadTracks(std::int64_t harvestObjectId);
  // The same with each track's stored text read by `read` on the database's
  // worker: a track grows all shift, and reading it is work that grows with
  // it.
  template <typename Track>
  std::unique_ptr<QueryWatch<std::map<std::string, Track>>> watchLoadTracks(
      std::int64_t harvestObjectId, std::function<Track(const std::string&)> read) {
    return _database.watch<std::map<std::string, Track>>(
        {"forwarder_load_track", "forwarder_load"}, [harvestObjectId, read = std::move(read)](Session& s) {
          std::map<std::string, Track> tracks;
          for (const auto& [loadId, points] : loadTrackTexts(s, harvestObjectId)) tracks.emplace(loadId, read(points));
          return tracks;
        });
  }

  // Five deletes (tracks, drops, claims, loads, landings), not one transaction.
  QCoro::Task<> clearLocalCache();

  // Landings.
  QCoro::Task<> insertLanding(std::int64_t harvestObjectId, std::string landingId, std::int64_t organizationId,
                              double latitude, double longitude, std::optional<std::string> name = std::nullopt,
                              std::optional<std::string> outline = std::nullopt);
  QCoro::Task<> setLandingName(std::string landingId, std::string name);
  QCoro::Task<> setLandingOutline(std::string landingId, std::string outline, double latitude, double longitude);
  // The row stays, hidden and pending, until the backend confirms.
  QCoro::Task<> markLandingDeleted(std::string landingId);
  QCoro::Task<bool> landingInUse(std::string landingId);
  // The object's landings not marked deleted.
  QCoro::Task<std::vector<LandingData>> getLandings(std::int64_t harvestObjectId);
  std::unique_ptr<QueryWatch<std::vector<LandingData>>> watchLandings(std::int64_t harvestObjectId);
  // One transaction: each landing is inserted or overwritten unless the
  // local row has a change still pending.
  QCoro::Task<> upsertLandingsFromRemote(std::vector<LandingCompanion> landings);
  QCoro::Task<> removeLandingsGoneFromRemote(std::int64_t harvestObjectId, std::set<std::string> landingIds);

  // Outbox.
  QCoro::Task<std::vector<LandingData>> unsyncedLandings();
  // Marks the landing synced only while it still holds what was sent (name,
  // position, outline, deletion): a change made during the upload stays
  // pending.
  QCoro::Task<> markLandingSynced(LandingData sent);
  // markLandingSynced of each landing, in one transaction.
  QCoro::Task<> markLandingsSynced(std::vector<LandingData> sent);
  QCoro::Task<> restoreLanding(std::string landingId);
  QCoro::Task<> removeLanding(std::string landingId);
  QCoro::Task<std::vector<ForwarderLoadData>> unsyncedLoads();
  // Only while the load's unloaded_at is still the one that was sent.
  QCoro::Task<> markLoadSynced(std::string loadId, std::optional<shared_kernel::DateTime> sentUnloadedAt);
  // markLoadSynced of each (load id, unloaded_at sent), in one transaction.
  QCoro::Task<> markLoadsSynced(
      std::vector<std::pair<std::string, std::optional<shared_kernel::DateTime>>> sent);
  QCoro::Task<std::vector<ForwarderLoadDropData>> unsyncedDrops();
  // Only while the drop's dropped_at is still the one that was sent.
  QCoro::Task<> markDropSynced(std::string loadId, std::string assortmentKey, shared_kernel::DateTime sentDroppedAt);
  // markDropSynced of each drop (its load, assortment key and dropped_at), in
  // one transaction.
  QCoro::Task<> markDropsSynced(std::vector<ForwarderLoadDropData> sent);
  QCoro::Task<std::vector<ForwarderLoadLogData>> unsyncedReleases();
  QCoro::Task<> settleReleases(std::string loadId, std::vector<LogRef> logs);
  QCoro::Task<std::set<std::string>> loadsWithUnsyncedClaims();
  QCoro::Task<std::vector<ForwarderLoadLogData>> unsyncedClaims(std::string loadId);
  // Accepted claims get synced_at; refused ones are deleted.
  QCoro::Task<> settleClaims(std::string loadId, std::vector<LogRef> sent, std::set<LogRef> accepted);

 private:
  static std::map<std::string, std::string> loadTrackTexts(Session& session, std::int64_t harvestObjectId);
  shared_kernel::DateTime nowUtc() const { return _clock.nowUtc(); }

  AppDatabase& _database;
  const foundation::Clock& _clock;
};

}  // namespace local_db
