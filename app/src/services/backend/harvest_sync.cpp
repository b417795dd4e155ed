#include "services/backend/harvest_sync.h"

#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "foundation/async.h"
#include "foundation/error_hooks.h"
#include "foundation/free_heap.h"
#include "foundation/worker.h"
#include "quorvane_api/common/error_text.h"
#include "quorvane_api/quorvane_client.h"
#include "remote_db/backend_errors.h"

namespace services {
namespace {

using quorvane_api::PublicHarvestObject;

static_assert(std::string_view(sync_failures::signedOut) == remote_db::error_codes::sessionRefused);
static_assert(std::string_view(sync_failures::unreachable) == remote_db::error_codes::unreachable);

HarvestSyncState failed(std::string code) { return {HarvestSyncPhase::failed, 0, std::move(code)}; }

// The stable code of a failure that ended a run. A server failure (a server
// error, a rate limit or a request time-out: remote_db::isServerFailure, the
// rule the outbox drains follow) says nothing about the request: it is told
// as the server's trouble, not as a refusal.
std::string failureCode(const std::exception_ptr& error) {
  // The drains' rule: what is tried again is told as the server's trouble.
  if (remote_db::isServerFailure(error)) return sync_failures::serverError;
  std::string code = remote_db::errorCode(error);
  return code.empty() ? std::string(sync_failures::unknown) : code;
}

const char* phaseName(HarvestSyncPhase phase) {
  switch (phase) {
    case HarvestSyncPhase::idle:
      return "idle";
    case HarvestSyncPhase::syncing:
      return "syncing";
    case HarvestSyncPhase::done:
      return "done";
    case HarvestSyncPhase::failed:
      return "failed";
  }
  return "?";
}

}  // namespace

bool HarvestSyncState::signedOut() const {
  return phase == HarvestSyncPhase::failed && failure == sync_failures::signedOut;
}

std::string HarvestSyncState::toString() const {
  return std::string("HarvestSyncState(phase: ") + phaseName(phase) + ", objectCount: " + std::to_string(objectCount) +
         ", failure: " + (failure ? *failure : "null") + ")";
}

HarvestSync::HarvestSync(quorvane_api::QuorvaneClient& client, MachineSession& session, foundation::Logger& log,
                         QObject* parent)
    : QObject(parent), _client(client), _session(session), _log(log) {
  connect(&_client.authentication, &quorvane_api::AuthenticationFeature::sessionRefused, this,
          &HarvestSync::onSessionRefused);
}

void HarvestSync::onSessionRefused() {
  // A run under way tells it as it ends.
  if (_running) {
    _refusedDuringRun = true;
    return;
  }
  if (!_session.isPaired() || _state.signedOut()) return;
  _log.w("HarvestSync: the backend refused the session - the machine is signed out");
  publish(failed(sync_failures::signedOut));
}

void HarvestSync::publish(HarvestSyncState state) {
  _state = std::move(state);
  emit changed(_state);
}

QCoro::Task<> HarvestSync::sync(bool userInitiated) {
  if (_running) {
    _log.i("HarvestSync: already running, ignoring this trigger");
    co_return;
  }
  _running = true;
  _refusedDuringRun = false;
  _log.i(std::string("HarvestSync: starting (") + (userInitiated ? "user-initiated" : "automatic") + ")");
  publish({HarvestSyncPhase::syncing, 0, std::nullopt});
  HarvestSyncState end;
  try {
    auto running = run(userInitiated);
    end = co_await std::move(running);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    end = failed(failureCode(error));
    _log.e("HarvestSync: failed, mirror left as it was: " + quorvane_api::errorText(error));
    // A backend that could not serve the run now is asked again later.
    _client.backendAvailability.failedTry(error);
  }
  // The session refused while the run went on (by another request than the
  // run's own) still leaves the machine signed out.
  if (_refusedDuringRun && !_client.authentication.hasLiveSession() && _session.isPaired()) {
    end = failed(sync_failures::signedOut);
  }
  // Published while still running: a listener that starts a run on the end
  // state is dropped like any other trigger during a run.
  publish(std::move(end));
  _running = false;
  // What the sync parsed and wrote is freed by now: an idle point to give
  // the heap's free pages back to the system.
  foundation::startDetached(foundation::onWorker([] { foundation::returnFreeHeap(); }), "returning free heap", &_log);
}

QCoro::Task<> HarvestSync::mirror(const std::vector<PublicHarvestObject>& objects) {
  auto stems = _client.organization.syncObjectStems(objects);
  co_await std::move(stems);
  auto details = _client.organization.syncObjectDetail(objects);
  co_await std::move(details);
}

QCoro::Task<HarvestSyncState> HarvestSync::run(bool userInitiated) {
  quorvane_api::OrganizationFeature& organization = _client.organization;
  quorvane_api::AuthenticationFeature& authentication = _client.authentication;

  if (userInitiated) organization.resetBackendAvailability();
  if (!_session.isPaired()) {
    _log.w("HarvestSync: no session, nothing to sync against");
    co_return failed(sync_failures::notPaired);
  }
  // Asked for by the operator, a session the backend refused is tried again.
  auto renewing = userInitiated ? authentication.renewSession() : authentication.renewSessionIfNeeded();
  co_await std::move(renewing);
  // A session refused and not asked for again is a sign-out, reachable or
  // not. Otherwise a renewal that could not reach the backend is none, nor
  // is one the backend could not serve now (a server error).
  const bool lapsed = !authentication.hasLiveSession();
  const bool refused = !userInitiated && authentication.sessionWasRefused();
  if (lapsed && !refused && _client.backendAvailability.isUnreachable()) throw remote_db::BackendUnreachable();
  if (lapsed && !refused && remote_db::isServerFailure(authentication.lastRenewalFailure())) {
    std::rethrow_exception(authentication.lastRenewalFailure());
  }
  if (lapsed) {
    _log.w("HarvestSync: the session has lapsed - every request would go out unauthenticated");
    co_return failed(sync_failures::signedOut);
  }
  auto refreshing = organization.refresh();
  co_await std::move(refreshing);
  auto reading = organization.getCachedOrganizations();
  const std::vector<quorvane_api::PublicOrganization> organizations = co_await std::move(reading);
  if (organizations.empty()) {
    _log.w("HarvestSync: signed in, but a member of no organization");
    co_return failed(sync_failures::noOrganization);
  }

  std::vector<PublicHarvestObject> listed;
  std::set<std::int64_t> own;
  for (const quorvane_api::PublicOrganization& each : organizations) {
    auto listing = organization.getOrgHarvestObjects(each.id);
    const std::vector<PublicHarvestObject> objects = co_await std::move(listing);
    own.insert(each.id);
    listed.insert(listed.end(), objects.begin(), objects.end());
    auto mirroring = mirror(objects);
    co_await std::move(mirroring);
  }

  std::size_t sharedCount = 0;
  try {
    auto listing = organization.syncSharedHarvestObjects(own);
    const std::vector<PublicHarvestObject> shared = co_await std::move(listing);
    if (!shared.empty()) {
      _log.i("HarvestSync: " + std::to_string(shared.size()) + " object(s) shared by another company");
      listed.insert(listed.end(), shared.begin(), shared.end());
      sharedCount = shared.size();
      auto mirroring = mirror(shared);
      co_await std::move(mirroring);
    }
  } catch (...) {
    _log.w("HarvestSync: shared objects unavailable (ignored): " + quorvane_api::errorText(std::current_exception()));
  }

  auto pruning = organization.pruneMirror(listed);
  co_await std::move(pruning);
  std::string line = "HarvestSync: done, " + std::to_string(listed.size()) + " harvest object(s) available offline";
  if (sharedCount > 0) line += " (" + std::to_string(sharedCount) + " shared)";
  _log.i(line);
  co_return HarvestSyncState{HarvestSyncPhase::done, static_cast<std::int64_t>(listed.size()), std::nullopt};
}

QCoro::Task<> syncAndSend(quorvane_api::QuorvaneClient& client, HarvestSync& sync, bool userInitiated,
                          foundation::Logger& log) {
  auto syncing = sync.sync(userInitiated);
  co_await std::move(syncing);
  auto sending = sendWaiting(client, log);
  co_await std::move(sending);
}

QCoro::Task<> sendWaiting(quorvane_api::QuorvaneClient& client, foundation::Logger& log) {
  const auto logged = [&log](const quorvane_api::QuorvaneClient::Hook& drain) -> QCoro::Task<> {
    try {
      auto draining = drain();
      co_await std::move(draining);
    } catch (...) {
      log.w("HarvestSync: an outbox pass after the sync failed: " + foundation::errorText(std::current_exception()));
    }
  };
  // The machine events depend on no other outbox: their pass runs beside
  // the others, which go one after the other (a forwarding load needs its
  // assortment group sent first).
  std::optional<QCoro::Task<>> events;
  if (client.drainMachineEvents) events.emplace(logged(client.drainMachineEvents));
  for (const quorvane_api::QuorvaneClient::Hook* drain :
       {&client.drainControlMeasurements, &client.drainAssortmentGroups, &client.drainForwarding}) {
    if (!*drain) continue;
    auto draining = logged(*drain);
    co_await std::move(draining);
  }
  if (events) co_await std::move(*events);
}

}  // namespace services
