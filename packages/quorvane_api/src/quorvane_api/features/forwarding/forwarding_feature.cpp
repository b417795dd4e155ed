/*
 * Records the forwarder's work in the local store and exchanges it with the backend: loads, the
 * logs claimed for them, the drops at landings, tracks and the landings themselves. Changes are
 * written locally first; those to loads, drops and landings are followed by drainOutbox, while
 * claims, releases and tracks are only stored. Reads and watches answer from the store through the
 * small row converters at the top. Backend data comes in by refreshClaimed, which fills the
 * in-memory set _claimed, and by syncLandings, which updates the stored landings. Only
 * landingSummary hands a backend answer straight to its caller.
 */
#include "quorvane_api/features/forwarding/forwarding_feature.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "local_db/dao/dao_support.h"
#include "quorvane_api/common/feature_log.h"
#include "quorvane_api/features/forwarding/forwarding_rows.h"

// Every co_await here awaits a named task, never a temporary expression:
// GCC 12 can destroy temporaries of a co_await operand twice. Nothing is
// awaited inside a catch block: failures are kept and handled after it.

namespace quorvane_api {
namespace {

using local_db::ForwarderLoadData;
using local_db::ForwarderLoadDropData;
using local_db::ForwarderLoadLogData;
using local_db::LandingData;
using forwarding_rows::logOf;
using forwarding_rows::warn;

// The keys are stored as one text; this decodes what startLoad wrote with encodeAssortmentKeys, so
// the two have to change together.
ForwarderLoad loadOf(const ForwarderLoadData& row) {
  return {.id = row.id,
          .organizationId = row.organizationId,
          .harvestObjectId = row.harvestObjectId,
          .harvestSubObjectId = row.harvestSubObjectId,
          .assortmentKeys = decodeAssortmentKeys(row.assortmentKeys)};
}

// The outline may be none, as for a landing made by dropAssortments; latitude and longitude are
// there in either case.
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

// Keeps one drop per assortment, and a later row replaces an earlier one: rows A to L1, B to L1
// and A to L2 give A at L2 and B at L1. The result therefore depends on the order of the rows.
std::map<std::string, LoadDrop> dropsOf(const std::vector<ForwarderLoadDropData>& rows) {
  std::map<std::string, LoadDrop> drops;
  for (const auto& row : rows) drops[row.assortmentKey] = {.landingId = row.landingId, .droppedAt = row.droppedAt};
  return drops;
}

// A backend outline as a stored coordinate list: the first two numbers of
// each corner (latitude, longitude).
std::optional<std::string> storedOutline(const std::optional<std::vector<std::vector<double>>>& outline) {
  // No outline stays none, which is different from an outline without corners: that one is encoded
  // as an empty list.
  if (!outline) return std::nullopt;
  std::vector<GeoPoint> corners;
  for (const auto& corner : *outline) {
    // A corner of 61.5, 24.1, 80 is stored as 61.5, 24.1, while a corner of only 61.5 throws.
    // syncLandings catches this for each landing, so one bad outline does not stop the others.
    if (corner.size() < 2) throw std::invalid_argument("a landing outline corner has fewer than two numbers");
    corners.push_back({corner[0], corner[1]});
  }
  return encodeCoordinates(corners);
}

}  // namespace

// The pass callback captures this, so the object has to stay at its address; the DAOs, the
// availability and the clock are references that must outlive it.
ForwardingFeature::ForwardingFeature(remote_db::RemoteForwardingDao& remote, local_db::ForwardingDao& local,
                                     remote_db::BackendAvailability& availability, const foundation::Clock& clock)
    : _remote(remote), _local(local), _availability(availability), _clock(clock),
      _onePass([this] { return runDrain(); }) {}

// ---- loads ----

QCoro::Task<ForwarderLoad> ForwardingFeature::startLoad(std::vector<std::string> assortmentKeys,
                                                        std::int64_t harvestObjectId,
                                                        std::optional<std::int64_t> harvestSubObjectId,
                                                        std::int64_t organizationId) {
  // Gives the load its id here, so it can be stored, claimed for and returned without an answer
  // from the backend.
  ForwarderLoad load{.id = local_db::newUuid(),
                     .organizationId = organizationId,
                     .harvestObjectId = harvestObjectId,
                     .harvestSubObjectId = harvestSubObjectId,
                     .assortmentKeys = std::move(assortmentKeys)};
  // The keys were moved into the load above, so they are encoded from there; the parameter is
  // empty by now.
  auto inserting = _local.insertLoad(encodeAssortmentKeys(load.assortmentKeys), harvestObjectId, harvestSubObjectId,
                                     load.id, organizationId, _clock.nowUtc());
  co_await std::move(inserting);
  // Comes after the insert, so the load is already in the store when its upload is tried. The
  // caller gets the load once this drain has ended.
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
  // The set is moved into the store call below, so a copy is kept for the cache update after it.
  const std::set<LogRef> released = logs;
  auto releasing = _local.releaseClaims(load.id, std::move(logs));
  co_await std::move(releasing);
  // The cache changes only once the store has taken the release; if that fails, the logs still
  // count as claimed. Looking up with find avoids an empty entry for an object that was never
  // refreshed.
  if (auto it = _claimed.find(load.harvestObjectId); it != _claimed.end()) {
    for (const auto& log : released) it->second.erase(log);
  }
}

// Joins the claims in the store with those last fetched from the backend, leaving out fetched
// claims whose release is still waiting for upload, since the backend may still list them. With
// local claims 1 and 2, fetched claims 2, 3 and 4 and a pending release of 3, the answer is 1, 2
// and 4.
QCoro::Task<std::set<LogRef>> ForwardingFeature::claimedOnObject(std::int64_t harvestObjectId) {
  auto readingReleases = _local.unsyncedReleases();
  const auto releases = co_await std::move(readingReleases);
  std::set<LogRef> pendingReleases;
  for (const auto& row : releases) pendingReleases.insert(logOf(row));

  auto readingClaims = _local.claimedOnObject(harvestObjectId);
  std::set<LogRef> claimed = co_await std::move(readingClaims);
  // Looked up after both reads, with no await between the lookup and the loop, so a refresh that
  // finished meanwhile is used and cannot replace the set halfway through.
  if (auto it = _claimed.find(harvestObjectId); it != _claimed.end()) {
    for (const auto& log : it->second) {
      if (!pendingReleases.contains(log)) claimed.insert(log);
    }
  }
  co_return claimed;
}

// Fetches the backend's claims for one object. A failure is only logged and the set from the last
// good fetch stays in use, so callers cannot see from the task whether the refresh worked.
QCoro::Task<> ForwardingFeature::refreshClaimed(std::int64_t harvestObjectId) {
  std::exception_ptr error;
  try {
    auto asking = _availability.guard([&] { return _remote.getClaimedLogs(harvestObjectId); });
    const auto rows = co_await std::move(asking);
    std::set<LogRef> logs;
    for (const auto& row : rows) logs.insert(logOf(row));
    // Replaces the whole set instead of adding to it, so a log the backend no longer lists stops
    // counting as claimed. This happens after all rows are converted; an error before that leaves
    // the old set whole.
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
                                                   // Released rows are skipped here, so listeners see
                                                   // only claims that still hold. A claim without an
                                                   // assortment key stays in the map with none as its
                                                   // value.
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

// Puts assortments down at a new or an existing landing and closes the load once all its
// assortments are down. The steps build on each other: the landing is stored before the drops that
// name it, and the drops before they are read back.
QCoro::Task<Landing> ForwardingFeature::dropAssortments(std::set<std::string> assortmentKeys,
                                                        std::vector<std::string> assortmentNames,
                                                        std::optional<std::string> landingId,
                                                        std::optional<double> latitude, ForwarderLoad load,
                                                        std::optional<double> longitude) {
  // Checked before anything is written, so a rejected call leaves no landing behind; the missing
  // position below is refused just as early.
  if (assortmentKeys.empty()) throw std::invalid_argument("nothing to put down");
  Landing landing;
  if (!landingId) {
    // The position counts only for a new landing; with a landing id given, latitude and longitude
    // are not looked at.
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
    // Searches only the landings of the load's own harvest object, so the id of another object's
    // landing is refused like an unknown one.
    auto found = std::find_if(rows.begin(), rows.end(), [&](const LandingData& row) { return row.id == *landingId; });
    if (found == rows.end()) {
      throw std::invalid_argument("landing " + *landingId + " is not a landing of harvest object " +
                                  std::to_string(load.harvestObjectId));
    }
    landing = landingOf(*found);
    auto name = landingNamedAfter(landing.name, assortmentNames);
    // Writes only when there is a name and it differs, so a repeated drop of the same assortments
    // does not rewrite the landing.
    if (name && name != landing.name) {
      auto renaming = _local.setLandingName(landing.id, *name);
      co_await std::move(renaming);
      landing.name = std::move(name);
    }
  }

  // One time serves both the drops and the unloading, so a load is never marked unloaded earlier
  // or later than its last drop.
  const auto time = _clock.nowUtc();
  auto dropping = _local.insertDrops(assortmentKeys, time, landing.id, load.id);
  co_await std::move(dropping);
  // Reads all drops of the load back, because earlier calls count too. For a load with A and B,
  // dropping A leaves it open; a later call with B finds both and unloads it.
  auto readingDrops = _local.getDrops(load.id);
  const auto drops = co_await std::move(readingDrops);
  const bool allDown = std::all_of(load.assortmentKeys.begin(), load.assortmentKeys.end(), [&](const std::string& key) {
    return std::any_of(drops.begin(), drops.end(),
                       [&](const ForwarderLoadDropData& d) { return d.assortmentKey == key; });
  });
  if (allDown) {
    // The load gets the landing of this last call, even when earlier assortments were put down
    // elsewhere.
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
  // A track that decodes to nothing comes back as an empty list, so callers need not handle a
  // missing one.
  co_return decodeCoordinates(points).value_or(std::vector<GeoPoint>{});
}

QCoro::Task<> ForwardingFeature::saveLoadTrack(std::string loadId, std::vector<GeoPoint> points) {
  // The whole track is written as text at every save, and it grows all
  // shift: the text is made where it is written.
  auto saving = _local.saveLoadTrack(
      std::move(loadId), std::function<std::string()>([points = std::move(points)] { return encodeCoordinates(points); }));
  co_await std::move(saving);
}

std::unique_ptr<WatchStream<std::map<std::string, SharedTrack>>> ForwardingFeature::watchLoadTracks(
    std::int64_t harvestObjectId) {
  using Tracks = std::map<std::string, SharedTrack>;
  // Each track's text is read where the query runs, on the database's
  // worker; the stream and its listeners share what it read.
  std::function<SharedTrack(const std::string&)> read = [](const std::string& points) {
    // Shared and constant, so handing a result on copies one pointer per load and not its points.
    return std::make_shared<const std::vector<GeoPoint>>(decodeCoordinates(points).value_or(std::vector<GeoPoint>{}));
  };
  // The tracks are already decoded by the reader above; this step passes them on unchanged because
  // WatchStream takes a converter.
  return std::make_unique<WatchStream<Tracks>>(_local.watchLoadTracks(harvestObjectId, std::move(read)),
                                               std::function([](const Tracks& tracks) { return tracks; }));
}

// ---- landings ----

QCoro::Task<Landing> ForwardingFeature::createLanding(std::int64_t harvestObjectId, std::int64_t organizationId,
                                                      std::vector<GeoPoint> outline) {
  // Has to come before the outline is moved into the landing below.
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

// Writes the outline together with its new middle, so the stored position always follows the
// shape.
QCoro::Task<> ForwardingFeature::setLandingOutline(std::string landingId, std::vector<GeoPoint> outline) {
  const GeoPoint centre = outlineMiddle(outline);
  auto writing =
      _local.setLandingOutline(std::move(landingId), encodeCoordinates(outline), centre.latitude, centre.longitude);
  co_await std::move(writing);
  auto draining = drainOutbox();
  co_await std::move(draining);
}

// A landing in use stays, and false comes back with nothing written. True means that the landing
// is marked deleted in the store; the outcome of the upload is not looked at.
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

// Drains first, so landings made or changed here can reach the backend before its list is fetched.
// Without that, a new landing would be missing from the list that decides below what is gone.
QCoro::Task<> ForwardingFeature::syncLandings(std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto draining = drainOutbox();
  co_await std::move(draining);
  const std::string origin = "landings for " + std::to_string(harvestObjectId) + ": ";
  std::exception_ptr error;
  try {
    auto asking = _availability.guard([&] { return _remote.getLandings(harvestObjectId); });
    auto listing = co_await std::move(asking);
    // Taken once after the answer, so all landings of one sync carry the same stamp.
    const auto receivedAt = _clock.nowUtc();
    std::vector<local_db::LandingCompanion> landings;
    std::set<std::string> ids;
    for (const auto& row : listing.rows) {
      // Guards each landing on its own, so one that cannot be stored joins the refused ones and
      // the rest are still taken.
      try {
        landings.push_back(local_db::LandingCompanion::insert({.id = row.id,
                                                               .organizationId = organizationId,
                                                               .harvestObjectId = row.harvestObjectId,
                                                               .latitude = row.latitude,
                                                               .longitude = row.longitude,
                                                               .name = row.name,
                                                               .createdAt = row.createdAt,
                                                               .syncedAt = std::optional(receivedAt),
                                                               .outline = storedOutline(row.outline)}));
      } catch (const std::exception& e) {
        listing.refused.push_back({.id = row.id, .reason = e.what()});
      }
      // Stands outside the inner try, so a refused landing counts as still existing. If the
      // backend lists L1, L2 and L3 and the outline of L2 is bad, L1 and L3 are written, all three
      // ids are kept, and a stored L4 is a candidate for removal.
      ids.insert(row.id);
    }
    // A refused landing is neither taken nor removed: what this machine
    // holds of it stays as it is. One without an id could be any landing,
    // so then nothing is removed this time.
    bool everyLandingNamed = true;
    for (const auto& refused : listing.refused) {
      warn(origin + "landing " + refused.id.value_or("without an id") + " refused: " + refused.reason);
      if (refused.id) {
        ids.insert(*refused.id);
      } else {
        everyLandingNamed = false;
      }
    }
    // Comes before the removal; if it throws, the removal is skipped and the error is logged
    // below.
    auto upserting = _local.upsertLandingsFromRemote(std::move(landings));
    co_await std::move(upserting);
    if (everyLandingNamed) {
      auto removing = _local.removeLandingsGoneFromRemote(harvestObjectId, std::move(ids));
      co_await std::move(removing);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) warn(origin + errorText(error));
}

// Asks the backend at each call and keeps nothing. Unlike refreshClaimed and syncLandings it does
// not catch failures, so the caller has to handle an unreachable backend.
QCoro::Task<std::vector<remote_db::LandingSummaryRow>> ForwardingFeature::landingSummary(std::int64_t harvestObjectId) {
  auto asking = _availability.guard([&] { return _remote.landingSummary(harvestObjectId); });
  auto rows = co_await std::move(asking);
  co_return rows;
}

}  // namespace quorvane_api
