#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "local_db/dao/forwarding_dao.h"
#include "local_db/log_ref.h"
#include "quorvane_api/common/one_pass_at_a_time.h"
#include "quorvane_api/common/outbox_passes.h"
#include "quorvane_api/common/watch_stream.h"
#include "quorvane_api/features/forwarding/forwarding_models.h"
#include "remote_db/backend_availability.h"
#include "remote_db/dao/remote_forwarding_dao.h"

namespace quorvane_api {

using local_db::LogRef;

// What a forwarder does with a harvest object: loads started with a set of
// assortments, logs claimed into a load and released again, assortments put
// down at landings, the track driven, and the landings themselves. Every
// action is written to the local store first and reaches the backend only
// through the outbox drain, so forwarding works the same without a
// connection.
//
// The feature also remembers, per harvest object, which logs the backend
// listed as claimed by any machine at the last refresh (in memory only).
//
// One drain at a time (a call during a drain brings one more after it);
// each reads the pending rows afresh, and settling compares with what was
// sent, so a later drain never loses a change.
class ForwardingFeature {
 public:
  ForwardingFeature(remote_db::RemoteForwardingDao& remote, local_db::ForwardingDao& local,
                    remote_db::BackendAvailability& availability,
                    const foundation::Clock& clock = foundation::Clock::system());

  // ---- loads ----
  // A new load, stored, then the outbox drained.
  QCoro::Task<ForwarderLoad> startLoad(std::vector<std::string> assortmentKeys, std::int64_t harvestObjectId,
                                       std::optional<std::int64_t> harvestSubObjectId, std::int64_t organizationId);
  // The newest load on board (none: no load).
  std::unique_ptr<WatchStream<std::optional<ForwarderLoad>>> watchActiveLoad();
  QCoro::Task<std::optional<ForwarderLoad>> getLastUnloadedLoad();

  // ---- claims ----
  // Stored before returning; no drain is started.
  QCoro::Task<> claimLogs(std::string loadId, std::map<LogRef, std::optional<std::string>> logs);
  QCoro::Task<> releaseLogs(ForwarderLoad load, std::set<LogRef> logs);
  // The logs this machine holds unreleased on the object, plus those the
  // backend listed at the last refresh and that were not released here since.
  QCoro::Task<std::set<LogRef>> claimedOnObject(std::int64_t harvestObjectId);
  // Asks the backend for the object's claimed logs; failures are only logged.
  QCoro::Task<> refreshClaimed(std::int64_t harvestObjectId);
  // The load's unreleased claims: log -> assortment key.
  std::unique_ptr<WatchStream<std::map<LogRef, std::optional<std::string>>>> watchLoadLogs(std::string loadId);

  // ---- drops ----
  std::unique_ptr<WatchStream<std::map<std::string, LoadDrop>>> watchDrops(std::string loadId);
  QCoro::Task<std::map<std::string, LoadDrop>> getDrops(std::string loadId);
  // Puts the assortments down at landing `landingId`, or at a new landing at
  // (latitude, longitude) when none is given, named after the assortments.
  // Once every assortment of the load is down the load is unloaded there.
  // Fails before writing with std::invalid_argument "nothing to put down",
  // "a new landing needs a position", or when the landing is not among the
  // object's landings.
  QCoro::Task<Landing> dropAssortments(std::set<std::string> assortmentKeys, std::vector<std::string> assortmentNames,
                                       std::optional<std::string> landingId, std::optional<double> latitude,
                                       ForwarderLoad load, std::optional<double> longitude);

  // ---- tracks ----
  QCoro::Task<std::vector<GeoPoint>> getLoadTrack(std::string loadId);
  QCoro::Task<> saveLoadTrack(std::string loadId, std::vector<GeoPoint> points);
  // Load id -> track of the object's loads, each read on the database's
  // worker once a change and shared from there on.
  std::unique_ptr<WatchStream<std::map<std::string, SharedTrack>>> watchLoadTracks(std::int64_t harvestObjectId);

  // ---- landings ----
  // A landing drawn on the map (at least three corners).
  QCoro::Task<Landing> createLanding(std::int64_t harvestObjectId, std::int64_t organizationId,
                                     std::vector<GeoPoint> outline);
  QCoro::Task<> setLandingOutline(std::string landingId, std::vector<GeoPoint> outline);
  // False, and nothing changed, while a load or a drop refers to the landing.
  QCoro::Task<bool> deleteLanding(std::string landingId);
  QCoro::Task<std::vector<Landing>> getLandings(std::int64_t harvestObjectId);
  // Oldest first.
  std::unique_ptr<WatchStream<std::vector<Landing>>> watchLandings(std::int64_t harvestObjectId);
  // Drains, then takes over the backend's landings (pending local changes
  // win) and removes synced landings the backend no longer lists. Its own
  // failures are only logged.
  QCoro::Task<> syncLandings(std::int64_t harvestObjectId, std::int64_t organizationId);
  // Guarded; every failure reaches the caller.
  QCoro::Task<std::vector<remote_db::LandingSummaryRow>> landingSummary(std::int64_t harvestObjectId);

  // ---- outbox ----
  // Pushes and settles every pending landing, load, drop, release and claim,
  // in that order (forwarding_outbox.cpp). Backend failures are only logged;
  // the drain ends as soon as the backend is unreachable or the session is
  // refused (the shared rule of common/outbox_drain.h). A row the backend
  // cannot take now is set aside with the rows that depend on it (the loads
  // at a landing, a load's drops, releases and claims) while the others go.
  // Only a local failure while settling releases or claims reaches the
  // caller. One pass at a time (see OnePassAtATime).
  QCoro::Task<> drainOutbox();

  // The client's running passes, when it counts them: a drain holds a ticket
  // while it runs, does not start once they are closed, and stops before its
  // next row when they are closed meanwhile.
  OutboxPasses* passes = nullptr;

 private:
  // True once the client's passes are closed (its disposal has begun).
  bool passesClosed() const { return passes && passes->isClosed(); }
  enum class Step { goOn, end };
  // What one pass set aside (forwarding_outbox.cpp).
  struct PassHeld;

  QCoro::Task<> runDrain();
  QCoro::Task<> runStages(PassHeld& held);
  QCoro::Task<Step> pushLandings(PassHeld& held);
  QCoro::Task<Step> pushLoads(PassHeld& held);
  QCoro::Task<Step> pushDrops(PassHeld& held);
  QCoro::Task<Step> settleReleases(PassHeld& held);
  QCoro::Task<> pushClaims(PassHeld& held);

  remote_db::RemoteForwardingDao& _remote;
  local_db::ForwardingDao& _local;
  remote_db::BackendAvailability& _availability;
  const foundation::Clock& _clock;
  // Harvest object id -> logs the backend listed as claimed.
  std::map<std::int64_t, std::set<LogRef>> _claimed;
  OnePassAtATime _onePass;
};

}  // namespace quorvane_api
