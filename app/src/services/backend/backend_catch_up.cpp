#include "services/backend/backend_catch_up.h"

#include <algorithm>
#include <string>

#include "foundation/async.h"
#include "quorvane_api/quorvane_client.h"
#include "services/backend/harvest_sync.h"
#include "services/backend/machine_session.h"

namespace services {
namespace {

std::string seconds(std::chrono::milliseconds pause) {
  const auto tenths = (pause.count() + 50) / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + " s";
}

}  // namespace

std::chrono::milliseconds CatchUpPauses::after(int failures) const {
  std::chrono::milliseconds pause = first;
  for (int i = 1; i < failures && pause < longest; ++i) pause *= 2;
  return std::min(pause, longest);
}

BackendCatchUp::BackendCatchUp(quorvane_api::QuorvaneClient& client, MachineSession& session, HarvestSync& sync,
                               CatchUpPauses pauses, foundation::Logger& log, QObject* parent)
    : QObject(parent),
      _client(client),
      _session(session),
      _sync(sync),
      _pauses(pauses),
      _log(log),
      _timer(client.settings().timers->createTimer()) {
  _timer->setSingleShot(true);
  connect(_timer.get(), &foundation::Timer::timeout, this,
          [this] { foundation::startDetached(runRounds(true), "BackendCatchUp: a try", &_log); });
  _client.backendAvailability.onUnreachable = [this] { failed("the backend could not be reached"); };
  _client.backendAvailability.onFailedTry = [this] { failed("the backend could not serve a request"); };
  _client.afterReachable = [this] {
    _log.i("BackendCatchUp: the backend answers again: the sync and the outbox passes run");
    return runRounds(true);
  };
}

BackendCatchUp::~BackendCatchUp() {
  _lifetime.end();
  _client.backendAvailability.onUnreachable = nullptr;
  _client.backendAvailability.onFailedTry = nullptr;
  _client.afterReachable = nullptr;
}

std::optional<std::chrono::milliseconds> BackendCatchUp::waitingPause() const {
  if (!_timer->isActive()) return std::nullopt;
  return _pause;
}

QCoro::Task<> BackendCatchUp::run() {
  // The start's run is its first try: a failure met before it (the start's
  // drain of machine events) belongs to the same start.
  if (!_running) _failures = 0;
  auto running = runRounds(false);
  co_await std::move(running);
}

void BackendCatchUp::failed(const char* why) {
  _failureSeen = true;
  if (_running || _timer->isActive()) return;
  // Outside a run the failure that begins the wait is the first.
  _failures = std::max(_failures, 1);
  arm(why);
}

void BackendCatchUp::arm(const char* why) {
  // Nothing is sent for a machine that is not paired.
  if (_running || _timer->isActive() || !_session.isPaired()) return;
  // Not before the pause the service asked for, if it named one.
  _pause = std::max(_pauses.after(_failures), _client.backendAvailability.heldFor());
  _log.i(std::string("BackendCatchUp: ") + why + "; the sync and the outbox passes run again in " + seconds(_pause));
  _timer->start(_pause);
}

bool BackendCatchUp::failedSinceAsked() {
  const bool failed = _failureSeen || _client.backendAvailability.isUnreachable();
  _failureSeen = false;
  return failed;
}

QCoro::Task<> BackendCatchUp::runRounds(bool reach) {
  if (_running) {
    _again = true;
    co_return;
  }
  if (!_session.isPaired()) co_return;
  _running = true;
  _timer->stop();
  const auto alive = _lifetime.token();
  // One harvest sync a run: a link that fails and comes back during it
  // brings the outbox passes again, not another whole sync.
  _again = false;
  _failureSeen = false;
  if (reach) _client.backendAvailability.reset();
  auto syncing = _sync.sync(false);
  co_await std::move(syncing);
  if (!alive) co_return;
  const bool syncFailed = failedSinceAsked() && _sync.current().phase == HarvestSyncPhase::failed;
  bool sendFailed = false;
  bool first = true;
  while (first || _again) {
    // A round brought by a trigger reaches for the backend: it just answered.
    if (!first) _client.backendAvailability.reset();
    first = false;
    _again = false;
    failedSinceAsked();
    auto sending = sendWaiting(_client, _log);
    co_await std::move(sending);
    if (!alive) co_return;
    sendFailed = failedSinceAsked();
  }
  _running = false;
  if (!syncFailed && !sendFailed) {
    _failures = 0;
    co_return;
  }
  ++_failures;
  arm(syncFailed ? "the sync did not reach a serving backend" : "the outbox passes did not reach a serving backend");
}

}  // namespace services
