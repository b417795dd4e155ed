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

std::chrono::milliseconds CatchUpPauses::after(int failedTries) const {
  std::chrono::milliseconds pause = first;
  for (int i = 0; i < failedTries && pause < longest; ++i) pause *= 2;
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
  _client.backendAvailability.onUnreachable = [this] { unreachable(); };
  _client.afterReachable = [this] {
    _log.i("BackendCatchUp: the backend answers again: the sync and the outbox passes run");
    return runRounds(true);
  };
}

BackendCatchUp::~BackendCatchUp() {
  _lifetime.end();
  _client.backendAvailability.onUnreachable = nullptr;
  _client.afterReachable = nullptr;
}

std::optional<std::chrono::milliseconds> BackendCatchUp::waitingPause() const {
  if (!_timer->isActive()) return std::nullopt;
  return _pause;
}

QCoro::Task<> BackendCatchUp::run() {
  auto running = runRounds(false);
  co_await std::move(running);
}

void BackendCatchUp::unreachable() {
  _unreachableSeen = true;
  arm();
}

void BackendCatchUp::arm() {
  // Nothing is sent for a machine that is not paired.
  if (_running || _timer->isActive() || !_session.isPaired()) return;
  _pause = _pauses.after(_failedTries);
  _log.i("BackendCatchUp: the backend could not be reached; the sync and the outbox passes run again in " +
         seconds(_pause));
  _timer->start(_pause);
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
  bool unreachable = false;
  do {
    _again = false;
    _unreachableSeen = false;
    if (reach) _client.backendAvailability.reset();
    auto sending = syncAndSend(_client, _sync, false, _log);
    co_await std::move(sending);
    if (!alive) co_return;
    unreachable = _unreachableSeen || _client.backendAvailability.isUnreachable();
    // A run brought by a trigger reaches for the backend: it just answered.
    reach = true;
  } while (_again);
  _running = false;
  if (!unreachable) {
    _failedTries = 0;
    co_return;
  }
  ++_failedTries;
  arm();
}

}  // namespace services
