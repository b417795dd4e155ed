// The forwarding feature's outbox: pushing pending landings, loads, drops,
// releases and claims to the backend, and settling what it took, by the
// drain rules every outbox shares (quorvane_api/common/outbox_drain.h).

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "quorvane_api/common/outbox_drain.h"
#include "quorvane_api/features/assortment_groups/assortment_groups_feature.h"
#include "quorvane_api/features/forwarding/forwarding_feature.h"
#include "quorvane_api/features/forwarding/forwarding_rows.h"

// Every co_await here awaits a named task, never a temporary expression:
// GCC 12 can destroy temporaries of a co_await operand twice. Nothing is
// awaited inside a catch block: failures are kept and handled after it.

namespace quorvane_api {
namespace {

using forwarding_rows::keyRowOf;
using forwarding_rows::logOf;
using forwarding_rows::warn;
using local_db::ForwarderLoadData;
using local_db::ForwarderLoadDropData;
using local_db::ForwarderLoadLogData;
using local_db::LandingData;
using remote_db::LogKeyRow;

// The logs of one synced load waiting to be released or claimed.
struct LoadLogs {
  std::string loadId;
  // Stays 0 until the stored load has been read; the release push then uses it to find the load's
  // entry in _claimed.
  std::int64_t harvestObjectId = 0;
  std::vector<ForwarderLoadLogData> rows;
};

}  // namespace

// What one pass set aside: the rows the backend could not take now, and the
// landings and loads whose dependent rows wait with them.
struct ForwardingFeature::PassHeld {
  // The one tally of the whole pass: each stage's DrainPass points at it, so it has to outlive all
  // of them. runDrain calls finish on it after the last stage.
  ServerFailures serverFailures;
  // Filled by pushLandings and read by pushLoads and pushDrops, which is why the landings have to
  // run first.
  std::set<std::string> landings;
  // Filled by pushLoads, for a load set aside itself or waiting for its landing, and by
  // settleReleases. Drops, releases and claims of these loads are left for a later pass.
  std::set<std::string> loads;

  bool holdsLoad(const std::string& loadId) const { return loads.contains(loadId); }
};

QCoro::Task<> ForwardingFeature::drainOutbox() {
  auto passing = _onePass.run();
  co_await std::move(passing);
}

// Does nothing when the passes give no ticket or the backend is already known to be unreachable.
// The ticket stays in this coroutine's frame, so it spans all stages.
QCoro::Task<> ForwardingFeature::runDrain() {
  const auto pass = OutboxPasses::enter(passes);
  if (!pass || _availability.isUnreachable()) co_return;
  // Starts from the stuck rows that the passes remember, so knowledge from earlier passes carries
  // over into this one.
  PassHeld held{.serverFailures = ServerFailures(OutboxPasses::stuckRowsOf(passes)), .landings = {}, .loads = {}};
  // Kept instead of thrown at once, so that finish below runs whether or not a stage failed; the
  // caller still gets the exception afterwards.
  std::exception_ptr error;
  try {
    auto stages = runStages(held);
    co_await std::move(stages);
  } catch (...) {
    error = std::current_exception();
  }
  held.serverFailures.finish(_availability);
  if (error) std::rethrow_exception(error);
}

// Runs the stages in order of dependence: a load names its landing, and a drop names both its load
// and a landing. A stage that answers Step::end stops the pass. An exception from the first three
// is logged here and also stops it, while one from the releases or claims goes on to runDrain.
QCoro::Task<> ForwardingFeature::runStages(PassHeld& held) {
  std::exception_ptr error;
  Step step = Step::goOn;
  try {
    auto landings = pushLandings(held);
    step = co_await std::move(landings);
    if (step == Step::goOn) {
      auto loads = pushLoads(held);
      step = co_await std::move(loads);
    }
    if (step == Step::goOn) {
      auto drops = pushDrops(held);
      step = co_await std::move(drops);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    warn("push failed (kept in outbox): " + errorText(error));
    co_return;
  }
  // The passes can close while a stage is waiting, so a stage that answered goOn is not enough to
  // continue.
  if (step == Step::end || passesClosed()) co_return;

  // Releases go before claims: a release group that is set aside puts its load into held.loads,
  // and pushClaims then leaves that load's claims alone.
  auto releases = settleReleases(held);
  if (co_await std::move(releases) == Step::end || passesClosed()) co_return;
  auto claims = pushClaims(held);
  co_await std::move(claims);
}

// Uploads each unsynced landing through drainRows, either as a removal or as a save followed by a
// rename. The hooks fill held.landings, on which the later stages depend.
QCoro::Task<ForwardingFeature::Step> ForwardingFeature::pushLandings(PassHeld& held) {
  auto reading = _local.unsyncedLandings();
  auto rows = co_await std::move(reading);
  // Which upload of the row failed: the landing, its name or its removal.
  enum class Stage { landing, name, removal };
  // Shared by the push and report lambdas: push sets it before each upload, so that report can
  // tell which one failed. A plain value captured by copy would stay at landing.
  auto stage = std::make_shared<Stage>(Stage::landing);

  DrainPass<LandingData> pass;
  pass.mustStop = [this] { return passesClosed(); };
  pass.serverFailures = &held.serverFailures;
  pass.describe = [](const LandingData& row) {
    return HeldRow{.outbox = "landing", .id = row.id, .label = row.name.value_or(row.id)};
  };
  // The loads at a landing set aside wait with it, and their drops.
  pass.setAside = [&held](const LandingData& row) { held.landings.insert(row.id); };
  pass.push = [this, stage](const LandingData& row) -> QCoro::Task<> {
    if (row.deletedAt) {
      *stage = Stage::removal;
      // The answer matters as much as a failure does: true removes the local row, false means the
      // backend did not delete the landing, and the local row is restored. An exception does
      // neither, so the removal stays pending.
      auto removing =
          _availability.guard([&] { return _remote.deleteLanding(row.harvestObjectId, row.id, row.organizationId); });
      const bool removed = co_await std::move(removing);
      if (removed) {
        auto deleting = outboxWrite(_local.removeLanding(row.id));
        co_await std::move(deleting);
      } else {
        auto restoring = outboxWrite(_local.restoreLanding(row.id));
        co_await std::move(restoring);
      }
      co_return;
    }
    *stage = Stage::landing;
    // Without a decodable outline the landing goes up as a single point through createLanding.
    // With one, saveLanding gets the corners as (latitude, longitude) pairs next to that point, so
    // a corner at latitude 61.5 and longitude 23.8 becomes (61.5, 23.8).
    const auto outline = decodeCoordinates(row.outline);
    // A plain function that returns the task of the chosen call, not a coroutine. What it captures
    // by reference lives in the push coroutine, which waits for the result.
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
    // Runs after the landing itself went up. A failure here still fails the push of the whole row,
    // and the stage tells report to blame the name only.
    if (row.name) {
      *stage = Stage::name;
      auto renaming = _availability.guard(
          [&] { return _remote.renameLanding(row.harvestObjectId, row.id, *row.name, row.organizationId); });
      co_await std::move(renaming);
    }
  };
  pass.settleBatch = [this](std::vector<LandingData> rows) -> QCoro::Task<> {
    // A removal was settled by its upload.
    std::erase_if(rows, [](const LandingData& row) { return row.deletedAt.has_value(); });
    // Called even when the batch held nothing but removals; the list is then empty.
    auto marking = _local.markLandingsSynced(std::move(rows));
    co_await std::move(marking);
  };
  // Serves both hooks: ended passes true and refused passes false. A name or a removal is logged
  // either way.
  const auto report = [stage](const LandingData& row, const std::exception_ptr& refused, bool ending) {
    switch (*stage) {
      case Stage::landing:
        // The landing itself is reported only when the drain goes on.
        if (!ending) warn("landing " + row.id + " refused, kept in outbox: " + errorText(refused));
        break;
      case Stage::name: warn("name of " + row.id + " kept: " + errorText(refused)); break;
      case Stage::removal: warn("removal of " + row.id + " kept: " + errorText(refused)); break;
    }
  };
  pass.ended = [report](const LandingData& row, const std::exception_ptr& refused) { report(row, refused, true); };
  pass.refused = [report](const LandingData& row, std::exception_ptr refused) -> QCoro::Task<DrainStep> {
    report(row, refused, false);
    co_return DrainStep::goOn;
  };
  auto draining = drainRows(std::move(rows), std::move(pass), _availability);
  // Everything but DrainStep::end counts as goOn, so landings that were refused one by one do not
  // keep the loads from being tried.
  co_return co_await std::move(draining) == DrainStep::end ? Step::end : Step::goOn;
}

// Uploads the unsynced loads, except those whose landing was set aside. Each load held back here
// is noted in held.loads for the three stages that follow.
QCoro::Task<ForwardingFeature::Step> ForwardingFeature::pushLoads(PassHeld& held) {
  auto reading = _local.unsyncedLoads();
  auto rows = co_await std::move(reading);
  DrainPass<ForwarderLoadData> pass;
  pass.mustStop = [this] { return passesClosed(); };
  pass.serverFailures = &held.serverFailures;
  pass.describe = [](const ForwarderLoadData& row) { return HeldRow{.outbox = "load", .id = row.id, .label = row.id}; };
  // Has a side effect besides its answer: a waiting load is marked as held too. If landing A was
  // set aside, load 1 at A is never sent, and its drops, releases and claims wait as well. A load
  // without a landing does not wait.
  pass.waits = [&held](const ForwarderLoadData& row) {
    if (!row.landingId || !held.landings.contains(*row.landingId)) return false;
    held.loads.insert(row.id);
    return true;
  };
  pass.setAside = [&held](const ForwarderLoadData& row) { held.loads.insert(row.id); };
  pass.push = [this](const ForwarderLoadData& row) -> QCoro::Task<> {
    std::vector<std::string> groupIds;
    // Only group keys go up with the load; other assortment keys are left out. Of three keys with
    // one group key among them, groupIds gets that one, and with none the load is sent with an
    // empty list.
    for (auto& key : decodeAssortmentKeys(row.assortmentKeys)) {
      if (isGroupAssortmentKey(key)) groupIds.push_back(std::move(key));
    }
    auto pushing = _availability.guard([&] {
      return _remote.upsertLoad(groupIds, row.harvestObjectId, row.harvestSubObjectId, row.id, row.landingId,
                                row.organizationId, row.startedAt, row.unloadedAt);
    });
    co_await std::move(pushing);
  };
  pass.settleBatch = [this](std::vector<ForwarderLoadData> rows) -> QCoro::Task<> {
    // Pairs each id with the unloadedAt that was uploaded, taken from the copies read at the start
    // of the stage. The stored load may have changed during the upload, so reading it again here
    // could name a time the backend never got.
    std::vector<std::pair<std::string, std::optional<shared_kernel::DateTime>>> sent;
    for (const auto& row : rows) sent.emplace_back(row.id, row.unloadedAt);
    auto marking = _local.markLoadsSynced(std::move(sent));
    co_await std::move(marking);
  };
  pass.refused = [](const ForwarderLoadData& row, std::exception_ptr refused) -> QCoro::Task<DrainStep> {
    warn("load " + row.id + " refused, kept in outbox: " + errorText(refused));
    co_return DrainStep::goOn;
  };
  auto draining = drainRows(std::move(rows), std::move(pass), _availability);
  co_return co_await std::move(draining) == DrainStep::end ? Step::end : Step::goOn;
}

// Sends the pending drops one at a time, leaving out those whose load is not synced yet. There is
// no setAside hook, since no later stage depends on a drop.
QCoro::Task<ForwardingFeature::Step> ForwardingFeature::pushDrops(PassHeld& held) {
  auto reading = _local.unsyncedDrops();
  const auto pending = co_await std::move(reading);
  // Only drops of loads the backend has.
  std::vector<ForwarderLoadDropData> rows;
  for (const ForwarderLoadDropData& row : pending) {
    // Read after pushLoads has finished, so a load that was settled a moment ago in this same pass
    // already counts as synced.
    auto readingLoad = _local.getLoad(row.forwarderLoadId);
    const auto load = co_await std::move(readingLoad);
    if (load && load->syncedAt) rows.push_back(row);
  }
  DrainPass<ForwarderLoadDropData> pass;
  pass.mustStop = [this] { return passesClosed(); };
  pass.serverFailures = &held.serverFailures;
  pass.describe = [](const ForwarderLoadDropData& row) {
    // A drop is identified by load and assortment together: load L7 with key pine gives the id "L7
    // pine" and the label "pine (L7)".
    return HeldRow{.outbox = "drop",
                   .id = row.forwarderLoadId + " " + row.assortmentKey,
                   .label = row.assortmentKey + " (" + row.forwarderLoadId + ")"};
  };
  // Needed on top of the syncedAt check: a load synced in an earlier pass can be pending again and
  // be set aside in this one. The landing is checked separately, because the drop names its own.
  pass.waits = [&held](const ForwarderLoadDropData& row) {
    return held.holdsLoad(row.forwarderLoadId) || held.landings.contains(row.landingId);
  };
  pass.push = [this](const ForwarderLoadDropData& row) -> QCoro::Task<> {
    auto pushing = _availability.guard([&] {
      return _remote.dropLoadAssortments({row.assortmentKey}, row.droppedAt, row.landingId, row.forwarderLoadId);
    });
    co_await std::move(pushing);
  };
  pass.settleBatch = [this](std::vector<ForwarderLoadDropData> rows) -> QCoro::Task<> {
    auto marking = _local.markDropsSynced(std::move(rows));
    co_await std::move(marking);
  };
  pass.refused = [](const ForwarderLoadDropData& row, std::exception_ptr refused) -> QCoro::Task<DrainStep> {
    warn("drop " + row.assortmentKey + " of " + row.forwarderLoadId + " refused, kept in outbox: " + errorText(refused));
    co_return DrainStep::goOn;
  };
  auto draining = drainRows(std::move(rows), std::move(pass), _availability);
  co_return co_await std::move(draining) == DrainStep::end ? Step::end : Step::goOn;
}

// Groups the pending releases by load and sends one request per load. Releases of a load that was
// never synced are settled locally without asking the backend.
QCoro::Task<ForwardingFeature::Step> ForwardingFeature::settleReleases(PassHeld& held) {
  auto reading = _local.unsyncedReleases();
  const auto rows = co_await std::move(reading);
  // Grouped by load, loads in order of first appearance.
  std::vector<LoadLogs> groups;
  for (const auto& row : rows) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.loadId == row.forwarderLoadId; });
    if (it == groups.end()) {
      groups.push_back({.loadId = row.forwarderLoadId, .harvestObjectId = 0, .rows = {}});
      it = std::prev(groups.end());
    }
    it->rows.push_back(row);
  }

  std::vector<LoadLogs> toSend;
  for (auto& group : groups) {
    auto readingLoad = _local.getLoad(group.loadId);
    const auto load = co_await std::move(readingLoad);
    // Releases whose load is no longer stored are skipped and left as they are.
    if (!load) continue;
    if (!load->syncedAt) {
      // The backend never received these claims.
      std::vector<LogRef> logs;
      for (const auto& row : group.rows) logs.push_back(logOf(row));
      // Happens before the drain and without a look at held, since nothing is uploaded for this
      // load.
      auto settling = _local.settleReleases(group.loadId, logs);
      co_await std::move(settling);
      continue;
    }
    group.harvestObjectId = load->harvestObjectId;
    toSend.push_back(std::move(group));
  }

  DrainPass<LoadLogs> pass;
  pass.mustStop = [this] { return passesClosed(); };
  pass.serverFailures = &held.serverFailures;
  pass.describe = [](const LoadLogs& group) {
    return HeldRow{.outbox = "release", .id = group.loadId, .label = group.loadId};
  };
  pass.waits = [&held](const LoadLogs& group) { return held.holdsLoad(group.loadId); };
  // The load's claims wait for its releases.
  pass.setAside = [&held](const LoadLogs& group) { held.loads.insert(group.loadId); };
  // Builds two lists from the same rows: logs settles the releases locally, keyRows goes to the
  // backend without assortment keys. The local write comes after the upload, so a failed upload
  // leaves the releases pending.
  pass.push = [this](const LoadLogs& group) -> QCoro::Task<> {
    std::vector<LogRef> logs;
    std::vector<LogKeyRow> keyRows;
    for (const auto& row : group.rows) {
      logs.push_back(logOf(row));
      keyRows.push_back(keyRowOf(row, false));
    }
    auto pushing = _availability.guard([&] { return _remote.releaseLoadLogs(group.loadId, keyRows); });
    co_await std::move(pushing);
    auto settling = outboxWrite(_local.settleReleases(group.loadId, logs));
    co_await std::move(settling);
    // Keeps the in-memory claims in step with the stored ones: without this, released logs would
    // still be listed there as claimed. An object without an entry gets none.
    if (auto it = _claimed.find(group.harvestObjectId); it != _claimed.end()) {
      for (const auto& log : logs) it->second.erase(log);
    }
  };
  const auto report = [](const LoadLogs& group, const std::exception_ptr& refused) {
    warn("releases for " + group.loadId + " kept in outbox: " + errorText(refused));
  };
  pass.ended = report;
  pass.refused = [report](const LoadLogs& group, std::exception_ptr refused) -> QCoro::Task<DrainStep> {
    report(group, refused);
    co_return DrainStep::goOn;
  };
  auto draining = drainRows(std::move(toSend), std::move(pass), _availability);
  co_return co_await std::move(draining) == DrainStep::end ? Step::end : Step::goOn;
}

// Sends the pending claims, one request per load. As the last stage it returns no Step.
QCoro::Task<> ForwardingFeature::pushClaims(PassHeld& held) {
  auto listing = _local.loadsWithUnsyncedClaims();
  const auto loadIds = co_await std::move(listing);
  std::vector<LoadLogs> toSend;
  for (const auto& loadId : loadIds) {
    auto readingLoad = _local.getLoad(loadId);
    const auto load = co_await std::move(readingLoad);
    // Claims of a load the backend does not have yet stay in the outbox until the load itself is
    // synced.
    if (!load || !load->syncedAt) continue;
    auto readingClaims = _local.unsyncedClaims(loadId);
    auto rows = co_await std::move(readingClaims);
    // The load was listed before the waits above, so its claims may be gone by now; an empty
    // request is not sent.
    if (rows.empty()) continue;
    toSend.push_back({.loadId = loadId, .harvestObjectId = load->harvestObjectId, .rows = std::move(rows)});
  }

  DrainPass<LoadLogs> pass;
  pass.mustStop = [this] { return passesClosed(); };
  pass.serverFailures = &held.serverFailures;
  pass.describe = [](const LoadLogs& group) {
    return HeldRow{.outbox = "claim", .id = group.loadId, .label = group.loadId};
  };
  pass.waits = [&held](const LoadLogs& group) { return held.holdsLoad(group.loadId); };
  pass.push = [this](const LoadLogs& group) -> QCoro::Task<> {
    std::vector<LogRef> sent;
    std::vector<LogKeyRow> keyRows;
    for (const auto& row : group.rows) {
      sent.push_back(logOf(row));
      keyRows.push_back(keyRowOf(row, true));
    }
    auto pushing = _availability.guard([&] { return _remote.claimLoadLogs(group.loadId, keyRows); });
    // The backend answers with the rows it accepted, which can be fewer than were sent. With three
    // claims sent and two accepted, settleClaims gets three refs in sent and two in accepted, and
    // can tell the third apart.
    const auto acceptedRows = co_await std::move(pushing);
    std::set<LogRef> accepted;
    for (const auto& row : acceptedRows) accepted.insert(logOf(row));
    auto settling = outboxWrite(_local.settleClaims(group.loadId, sent, std::move(accepted)));
    co_await std::move(settling);
  };
  const auto report = [](const LoadLogs& group, const std::exception_ptr& refused) {
    warn("claims for " + group.loadId + " kept in outbox: " + errorText(refused));
  };
  pass.ended = report;
  pass.refused = [report](const LoadLogs& group, std::exception_ptr refused) -> QCoro::Task<DrainStep> {
    report(group, refused);
    co_return DrainStep::goOn;
  };
  auto draining = drainRows(std::move(toSend), std::move(pass), _availability);
  co_await std::move(draining);
}

}  // namespace quorvane_api
