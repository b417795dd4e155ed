#include "quorvane_api/features/forwarding/forwarding_feature.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "local_db/dao/dao_support.h"
#include "quorvane_api/common/feature_log.h"
#include "quorvane_api/features/assortment_groups/assortment_groups_feature.h"

// Every co_await here awaits a named task, never a temporary expression:
// GCC 12 can destroy temporaries of a co_await operand twice. Nothing is
// awaited inside a catch block: failures are kept and handled after it.

namespace quorvane_api {
namespace {

using local_db::ForwarderLoadData;
using local_db::ForwarderLoadDropData;
using local_db::ForwarderLoadLogData;
using local_db::LandingData;
using remote_db::LogKeyRow;

void warn(const std::string& message) { logWarning("ForwardingFeature", message); }

ForwarderLoad loadOf(const ForwarderLoadData& row) {
  return {.id = row.id,
          .organizationId = row.organizationId,
          .harvestObjectId = row.harvestObjectId,
          .harvestSubObjectId = row.harvestSubObjectId,
          .assortmentKeys = decodeAssortmentKeys(row.assortmentKeys)};
}

Landing landingOf(const LandingData& row) {
  return {.id = row.id,
          .latitude = row.latitude,
          .longitude = row.longitude,
          .name = row.name,
          .createdAt = row.createdAt,
          .outline = decodeCoordinates(row.outline)};
}

std::vector<Landing> landingsOf(const std::vector<LandingData>& rows) {
  std::vector<Landing> landings;
  landings.reserve(rows.size());
  for (const auto& row : rows) landings.push_back(landingOf(row));
  return landings;
}

// A stored claim or a backend log row.
template <typename Row>
LogRef logOf(const Row& row) {
  return {.logKey = row.logKey, .machineId = row.machineId, .objectKey = row.objectKey, .stemNumber = row.stemNumber};
}

LogKeyRow keyRowOf(const ForwarderLoadLogData& row, bool withAssortmentKey) {
  return {.machineId = row.machineId,
          .objectKey = row.objectKey,
          .stemNumber = row.stemNumber,
          .logKey = row.logKey,
          .assortmentKey = withAssortmentKey ? row.assortmentKey : std::nullopt};
}

std::map<std::string, LoadDrop> dropsOf(const std::vector<ForwarderLoadDropData>& rows) {
  std::map<std::string, LoadDrop> drops;
  for (const auto& row : rows) drops[row.assortmentKey] = {.landingId = row.landingId, .droppedAt = row.droppedAt};
  return drops;
}

// A backend outline as a stored coordinate list: the first two numbers of
// each corner (latitude, longitude).
std::optional<std::string> storedOutline(const std::optional<std::vector<std::vector<double>>>& outline) {
  if (!outline) return std::nullopt;
  std::vector<GeoPoint> corners;
  for (const auto& corner : *outline) {
    if (corner.size() < 2) throw std::invalid_argument("a landing outline corner has fewer than two numbers");
    corners.push_back({corner[0], corner[1]});
  }
  return encodeCoordinates(corners);
}

}  // namespace

ForwardingFeature::ForwardingFeature(remote_db::RemoteForwardingDao& remote, local_db::ForwardingDao& local,
                                     remote_db::BackendAvailability& availability, const foundation::Clock& clock)
    : _remote(remote), _local(local), _availability(availability), _clock(clock) {}

// ---- loads ----

QCoro::Task<ForwarderLoad> ForwardingFeature::startLoad(std::vector<std::string> assortmentKeys,
                                                        std::int64_t harvestObjectId,
                                                        std::optional<std::int64_t> harvestSubObjectId,
                                                        std::int64_t organizationId) {
  ForwarderLoad load{.id = local_db::newUuid(),
                     .organizationId = organizationId,
                     .harvestObjectId = harvestObjectId,
                     .harvestSubObjectId = harvestSubObjectId,
                     .assortmentKeys = std::move(assortmentKeys)};
  auto inserting = _local.insertLoad(encodeAssortmentKeys(load.assortmentKeys), harvestObjectId, harvestSubObjectId,
                                     load.id, organizationId, _clock.nowUtc());
  co_await std::move(inserting);
  auto draining = drainOutbox();
  co_await std::move(draining);
  co_return load;
}

std::unique_ptr<WatchStream<std::optional<ForwarderLoad>>> ForwardingFeature::watchActiveLoad() {
  return std::make_unique<WatchStream<std::optional<ForwarderLoad>>>(
      _local.watchActiveLoad(), std::function([](const std::optional<ForwarderLoadData>& row) {
        return row ? std::optional(loadOf(*row)) : std::nullopt;
      }));
}

QCoro::Task<std::optional<ForwarderLoad>> ForwardingFeature::getLastUnloadedLoad() {
  auto reading = _local.getLastUnloadedLoad();
  const auto row = co_await std::move(reading);
  co_return row ? std::optional(loadOf(*row)) : std::nullopt;
}

// ---- claims ----

QCoro::Task<> ForwardingFeature::claimLogs(std::string loadId, std::map<LogRef, std::optional<std::string>> logs) {
  auto inserting = _local.insertClaims(std::move(loadId), std::move(logs));
  co_await std::move(inserting);
}

QCoro::Task<> ForwardingFeature::releaseLogs(ForwarderLoad load, std::set<LogRef> logs) {
  const std::set<LogRef> released = logs;
  auto releasing = _local.releaseClaims(load.id, std::move(logs));
  co_await std::move(releasing);
  if (auto it = _claimed.find(load.harvestObjectId); it != _claimed.end()) {
    for (const auto& log : released) it->second.erase(log);
  }
}

QCoro::Task<std::set<LogRef>> ForwardingFeature::claimedOnObject(std::int64_t harvestObjectId) {
  auto readingReleases = _local.unsyncedReleases();
  const auto releases = co_await std::move(readingReleases);
  std::set<LogRef> pendingReleases;
  for (const auto& row : releases) pendingReleases.insert(logOf(row));

  auto readingClaims = _local.claimedOnObject(harvestObjectId);
  std::set<LogRef> claimed = co_await std::move(readingClaims);
  if (auto it = _claimed.find(harvestObjectId); it != _claimed.end()) {
    for (const auto& log : it->second) {
      if (!pendingReleases.contains(log)) claimed.insert(log);
    }
  }
  co_return claimed;
}

QCoro::Task<> ForwardingFeature::refreshClaimed(std::int64_t harvestObjectId) {
  std::exception_ptr error;
  try {
    auto asking = _availability.guard([&] { return _remote.getClaimedLogs(harvestObjectId); });
    const auto rows = co_await std::move(asking);
    std::set<LogRef> logs;
    for (const auto& row : rows) logs.insert(logOf(row));
    _claimed[harvestObjectId] = std::move(logs);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) warn("claimed logs for " + std::to_string(harvestObjectId) + ": " + errorText(error));
}

std::unique_ptr<WatchStream<std::map<LogRef, std::optional<std::string>>>> ForwardingFeature::watchLoadLogs(
    std::string loadId) {
  using Claims = std::map<LogRef, std::optional<std::string>>;
  return std::make_unique<WatchStream<Claims>>(_local.watchLoadLogs(std::move(loadId)),
                                               std::function([](const std::vector<ForwarderLoadLogData>& rows) {
                                                 Claims claims;
                                                 for (const auto& row : rows) {
                                                   if (!row.releasedAt) claims[logOf(row)] = row.assortmentKey;
                                                 }
                                                 return claims;
                                               }));
}

// ---- drops ----

std::unique_ptr<WatchStream<std::map<std::string, LoadDrop>>> ForwardingFeature::watchDrops(std::string loadId) {
  return std::make_unique<WatchStream<std::map<std::string, LoadDrop>>>(_local.watchDrops(std::move(loadId)),
                                                                        std::function(dropsOf));
}

QCoro::Task<std::map<std::string, LoadDrop>> ForwardingFeature::getDrops(std::string loadId) {
  auto reading = _local.getDrops(std::move(loadId));
  const auto rows = co_await std::move(reading);
  co_return dropsOf(rows);
}

QCoro::Task<Landing> ForwardingFeature::dropAssortments(std::set<std::string> assortmentKeys,
                                                        std::vector<std::string> assortmentNames,
                                                        std::optional<std::string> landingId,
                                                        std::optional<double> latitude, ForwarderLoad load,
                                                        std::optional<double> longitude) {
  if (assortmentKeys.empty()) throw std::invalid_argument("nothing to put down");
  Landing landing;
  if (!landingId) {
    if (!latitude || !longitude) throw std::invalid_argument("a new landing needs a position");
    landing = {.id = local_db::newUuid(),
               .latitude = *latitude,
               .longitude = *longitude,
               .name = landingNamedAfter(std::nullopt, assortmentNames),
               .createdAt = _clock.nowUtc(),
               .outline = std::nullopt};
    auto inserting = _local.insertLanding(load.harvestObjectId, landing.id, load.organizationId, landing.latitude,
                                          landing.longitude, landing.name);
    co_await std::move(inserting);
  } else {
    auto reading = _local.getLandings(load.harvestObjectId);
    const auto rows = co_await std::move(reading);
    auto found = std::find_if(rows.begin(), rows.end(), [&](const LandingData& row) { return row.id == *landingId; });
    if (found == rows.end()) {
      throw std::invalid_argument("landing " + *landingId + " is not a landing of harvest object " +
                                  std::to_string(load.harvestObjectId));
    }
    landing = landingOf(*found);
    auto name = landingNamedAfter(landing.name, assortmentNames);
    if (name && name != landing.name) {
      auto renaming = _local.setLandingName(landing.id, *name);
      co_await std::move(renaming);
      landing.name = std::move(name);
    }
  }

  const auto time = _clock.nowUtc();
  auto dropping = _local.insertDrops(assortmentKeys, time, landing.id, load.id);
  co_await std::move(dropping);
  auto readingDrops = _local.getDrops(load.id);
  const auto drops = co_await std::move(readingDrops);
  const bool allDown = std::all_of(load.assortmentKeys.begin(), load.assortmentKeys.end(), [&](const std::string& key) {
    return std::any_of(drops.begin(), drops.end(),
                       [&](const ForwarderLoadDropData& d) { return d.assortmentKey == key; });
  });
  if (allDown) {
    auto unloading = _local.unloadLoad(load.id, landing.id, time);
    co_await std::move(unloading);
  }
  auto draining = drainOutbox();
  co_await std::move(draining);
  co_return landing;
}

// ---- tracks ----

QCoro::Task<std::vector<GeoPoint>> ForwardingFeature::getLoadTrack(std::string loadId) {
  auto reading = _local.getLoadTrack(std::move(loadId));
  const auto points = co_await std::move(reading);
  co_return decodeCoordinates(points).value_or(std::vector<GeoPoint>{});
}

QCoro::Task<> ForwardingFeature::saveLoadTrack(std::string loadId, std::vector<GeoPoint> points) {
  auto saving = _local.saveLoadTrack(std::move(loadId), encodeCoordinates(points));
  co_await std::move(saving);
}

std::unique_ptr<WatchStream<std::map<std::string, std::vector<GeoPoint>>>> ForwardingFeature::watchLoadTracks(
    std::int64_t harvestObjectId) {
  using Tracks = std::map<std::string, std::vector<GeoPoint>>;
  return std::make_unique<WatchStream<Tracks>>(_local.watchLoadTracks(harvestObjectId),
                                               std::function([](const std::map<std::string, std::string>& rows) {
                                                 Tracks tracks;
                                                 for (const auto& [loadId, points] : rows)
                                                   tracks[loadId] = *decodeCoordinates(points);
                                                 return tracks;
                                               }));
}

// ---- landings ----

QCoro::Task<Landing> ForwardingFeature::createLanding(std::int64_t harvestObjectId, std::int64_t organizationId,
                                                      std::vector<GeoPoint> outline) {
  const GeoPoint centre = outlineMiddle(outline);
  Landing landing{.id = local_db::newUuid(),
                  .latitude = centre.latitude,
                  .longitude = centre.longitude,
                  .name = std::nullopt,
                  .createdAt = _clock.nowUtc(),
                  .outline = std::move(outline)};
  auto inserting = _local.insertLanding(harvestObjectId, landing.id, organizationId, centre.latitude, centre.longitude,
                                        std::nullopt, encodeCoordinates(*landing.outline));
  co_await std::move(inserting);
  auto draining = drainOutbox();
  co_await std::move(draining);
  co_return landing;
}

QCoro::Task<> ForwardingFeature::setLandingOutline(std::string landingId, std::vector<GeoPoint> outline) {
  const GeoPoint centre = outlineMiddle(outline);
  auto writing =
      _local.setLandingOutline(std::move(landingId), encodeCoordinates(outline), centre.latitude, centre.longitude);
  co_await std::move(writing);
  auto draining = drainOutbox();
  co_await std::move(draining);
}

QCoro::Task<bool> ForwardingFeature::deleteLanding(std::string landingId) {
  auto checking = _local.landingInUse(landingId);
  if (co_await std::move(checking)) co_return false;
  auto marking = _local.markLandingDeleted(std::move(landingId));
  co_await std::move(marking);
  auto draining = drainOutbox();
  co_await std::move(draining);
  co_return true;
}

QCoro::Task<std::vector<Landing>> ForwardingFeature::getLandings(std::int64_t harvestObjectId) {
  auto reading = _local.getLandings(harvestObjectId);
  const auto rows = co_await std::move(reading);
  co_return landingsOf(rows);
}

std::unique_ptr<WatchStream<std::vector<Landing>>> ForwardingFeature::watchLandings(std::int64_t harvestObjectId) {
  return std::make_unique<WatchStream<std::vector<Landing>>>(_local.watchLandings(harvestObjectId),
                                                             std::function(landingsOf));
}

QCoro::Task<> ForwardingFeature::syncLandings(std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto draining = drainOutbox();
  co_await std::move(draining);
  std::exception_ptr error;
  try {
    auto asking = _availability.guard([&] { return _remote.getLandings(harvestObjectId); });
    const auto rows = co_await std::move(asking);
    const auto receivedAt = _clock.nowUtc();
    std::vector<local_db::LandingCompanion> landings;
    std::set<std::string> ids;
    for (const auto& row : rows) {
      landings.push_back(local_db::LandingCompanion::insert({.id = row.id,
                                                             .organizationId = organizationId,
                                                             .harvestObjectId = row.harvestObjectId,
                                                             .latitude = row.latitude,
                                                             .longitude = row.longitude,
                                                             .name = row.name,
                                                             .createdAt = row.createdAt,
                                                             .syncedAt = std::optional(receivedAt),
                                                             .outline = storedOutline(row.outline)}));
      ids.insert(row.id);
    }
    auto upserting = _local.upsertLandingsFromRemote(std::move(landings));
    co_await std::move(upserting);
    auto removing = _local.removeLandingsGoneFromRemote(harvestObjectId, std::move(ids));
    co_await std::move(removing);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) warn("landings for " + std::to_string(harvestObjectId) + ": " + errorText(error));
}

QCoro::Task<std::vector<remote_db::LandingSummaryRow>> ForwardingFeature::landingSummary(std::int64_t harvestObjectId) {
  auto asking = _availability.guard([&] { return _remote.landingSummary(harvestObjectId); });
  auto rows = co_await std::move(asking);
  co_return rows;
}

// ---- outbox ----

QCoro::Task<> ForwardingFeature::drainOutbox() {
  if (_availability.isUnreachable()) co_return;

  std::exception_ptr error;
  Step step = Step::goOn;
  try {
    auto landings = pushLandings();
    step = co_await std::move(landings);
    if (step == Step::goOn) {
      auto loads = pushLoads();
      step = co_await std::move(loads);
    }
    if (step == Step::goOn) {
      auto drops = pushDrops();
      step = co_await std::move(drops);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    warn("push failed (kept in outbox): " + errorText(error));
    co_return;
  }
  if (step == Step::end) co_return;

  auto releases = settleReleases();
  if (co_await std::move(releases) == Step::end) co_return;
  auto claims = pushClaims();
  co_await std::move(claims);
}

QCoro::Task<ForwardingFeature::Step> ForwardingFeature::pushLandings() {
  auto reading = _local.unsyncedLandings();
  const auto rows = co_await std::move(reading);
  for (const LandingData& row : rows) {
    if (!row.deletedAt) {
      const auto outline = decodeCoordinates(row.outline);
      std::exception_ptr refused;
      try {
        auto pushing = _availability.guard([&]() -> QCoro::Task<> {
          if (!outline) {
            return _remote.createLanding(row.harvestObjectId, row.id, row.name, row.organizationId, row.latitude,
                                         row.longitude);
          }
          remote_db::OutlinePairs pairs;
          for (const auto& corner : *outline) pairs.emplace_back(corner.latitude, corner.longitude);
          return _remote.saveLanding(row.harvestObjectId, row.id, row.name, row.organizationId, std::move(pairs),
                                     row.latitude, row.longitude);
        });
        co_await std::move(pushing);
      } catch (...) {
        refused = std::current_exception();
      }
      if (refused) {
        if (_availability.isUnreachable()) co_return Step::end;
        warn("landing " + row.id + " refused, kept in outbox: " + errorText(refused));
        continue;
      }
      if (row.name) {
        try {
          auto renaming = _availability.guard(
              [&] { return _remote.renameLanding(row.harvestObjectId, row.id, *row.name, row.organizationId); });
          co_await std::move(renaming);
        } catch (...) {
          refused = std::current_exception();
        }
        if (refused) {
          warn("name of " + row.id + " kept: " + errorText(refused));
          if (_availability.isUnreachable()) co_return Step::end;
          continue;
        }
      }
      auto marking = _local.markLandingSynced(row);
      co_await std::move(marking);
    } else {
      std::exception_ptr refused;
      try {
        auto removing =
            _availability.guard([&] { return _remote.deleteLanding(row.harvestObjectId, row.id, row.organizationId); });
        const bool removed = co_await std::move(removing);
        if (removed) {
          auto deleting = _local.removeLanding(row.id);
          co_await std::move(deleting);
        } else {
          auto restoring = _local.restoreLanding(row.id);
          co_await std::move(restoring);
        }
      } catch (...) {
        refused = std::current_exception();
      }
      if (refused) {
        warn("removal of " + row.id + " kept: " + errorText(refused));
        if (_availability.isUnreachable()) co_return Step::end;
      }
    }
  }
  co_return Step::goOn;
}

QCoro::Task<ForwardingFeature::Step> ForwardingFeature::pushLoads() {
  auto reading = _local.unsyncedLoads();
  const auto rows = co_await std::move(reading);
  for (const ForwarderLoadData& row : rows) {
    std::vector<std::string> groupIds;
    for (auto& key : decodeAssortmentKeys(row.assortmentKeys)) {
      if (isGroupAssortmentKey(key)) groupIds.push_back(std::move(key));
    }
    std::exception_ptr refused;
    try {
      auto pushing = _availability.guard([&] {
        return _remote.upsertLoad(groupIds, row.harvestObjectId, row.harvestSubObjectId, row.id, row.landingId,
                                  row.organizationId, row.startedAt, row.unloadedAt);
      });
      co_await std::move(pushing);
    } catch (...) {
      refused = std::current_exception();
    }
    if (refused) {
      if (_availability.isUnreachable()) co_return Step::end;
      warn("load " + row.id + " refused, kept in outbox: " + errorText(refused));
      continue;
    }
    auto marking = _local.markLoadSynced(row.id, row.unloadedAt);
    co_await std::move(marking);
  }
  co_return Step::goOn;
}

QCoro::Task<ForwardingFeature::Step> ForwardingFeature::pushDrops() {
  auto reading = _local.unsyncedDrops();
  const auto rows = co_await std::move(reading);
  for (const ForwarderLoadDropData& row : rows) {
    auto readingLoad = _local.getLoad(row.forwarderLoadId);
    const auto load = co_await std::move(readingLoad);
    if (!load || !load->syncedAt) continue;
    std::exception_ptr refused;
    try {
      auto pushing = _availability.guard([&] {
        return _remote.dropLoadAssortments({row.assortmentKey}, row.droppedAt, row.landingId, row.forwarderLoadId);
      });
      co_await std::move(pushing);
    } catch (...) {
      refused = std::current_exception();
    }
    if (refused) {
      if (_availability.isUnreachable()) co_return Step::end;
      warn("drop " + row.assortmentKey + " of " + row.forwarderLoadId +
           " refused, kept in outbox: " + errorText(refused));
      continue;
    }
    auto marking = _local.markDropSynced(row.forwarderLoadId, row.assortmentKey, row.droppedAt);
    co_await std::move(marking);
  }
  co_return Step::goOn;
}

QCoro::Task<ForwardingFeature::Step> ForwardingFeature::settleReleases() {
  auto reading = _local.unsyncedReleases();
  const auto rows = co_await std::move(reading);
  // Grouped by load, loads in order of first appearance.
  std::vector<std::pair<std::string, std::vector<ForwarderLoadLogData>>> groups;
  for (const auto& row : rows) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == row.forwarderLoadId; });
    if (it == groups.end()) {
      groups.emplace_back(row.forwarderLoadId, std::vector<ForwarderLoadLogData>{});
      it = std::prev(groups.end());
    }
    it->second.push_back(row);
  }

  for (const auto& [loadId, released] : groups) {
    auto readingLoad = _local.getLoad(loadId);
    const auto load = co_await std::move(readingLoad);
    if (!load) continue;
    std::vector<LogRef> logs;
    std::vector<LogKeyRow> keyRows;
    for (const auto& row : released) {
      logs.push_back(logOf(row));
      keyRows.push_back(keyRowOf(row, false));
    }
    if (!load->syncedAt) {
      // The backend never received these claims.
      auto settling = _local.settleReleases(loadId, logs);
      co_await std::move(settling);
      continue;
    }
    std::exception_ptr refused;
    try {
      auto pushing = _availability.guard([&] { return _remote.releaseLoadLogs(loadId, keyRows); });
      co_await std::move(pushing);
      auto settling = _local.settleReleases(loadId, logs);
      co_await std::move(settling);
      if (auto it = _claimed.find(load->harvestObjectId); it != _claimed.end()) {
        for (const auto& log : logs) it->second.erase(log);
      }
    } catch (...) {
      refused = std::current_exception();
    }
    if (refused) {
      warn("releases for " + loadId + " kept in outbox: " + errorText(refused));
      if (_availability.isUnreachable()) co_return Step::end;
    }
  }
  co_return Step::goOn;
}

QCoro::Task<> ForwardingFeature::pushClaims() {
  auto listing = _local.loadsWithUnsyncedClaims();
  const auto loadIds = co_await std::move(listing);
  for (const auto& loadId : loadIds) {
    auto readingLoad = _local.getLoad(loadId);
    const auto load = co_await std::move(readingLoad);
    if (!load || !load->syncedAt) continue;
    auto readingClaims = _local.unsyncedClaims(loadId);
    const auto rows = co_await std::move(readingClaims);
    if (rows.empty()) continue;
    std::vector<LogRef> sent;
    std::vector<LogKeyRow> keyRows;
    for (const auto& row : rows) {
      sent.push_back(logOf(row));
      keyRows.push_back(keyRowOf(row, true));
    }
    std::exception_ptr refused;
    try {
      auto pushing = _availability.guard([&] { return _remote.claimLoadLogs(loadId, keyRows); });
      const auto acceptedRows = co_await std::move(pushing);
      std::set<LogRef> accepted;
      for (const auto& row : acceptedRows) accepted.insert(logOf(row));
      auto settling = _local.settleClaims(loadId, sent, std::move(accepted));
      co_await std::move(settling);
    } catch (...) {
      refused = std::current_exception();
    }
    if (refused) {
      warn("claims for " + loadId + " kept in outbox: " + errorText(refused));
      if (_availability.isUnreachable()) co_return;
    }
  }
}

}  // namespace quorvane_api
