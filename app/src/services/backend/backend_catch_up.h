#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/lifetime.h"
#include "foundation/logger.h"
#include "foundation/timer.h"

namespace quorvane_api {
class QuorvaneClient;
}

namespace services {

class HarvestSync;
class MachineSession;

// The pauses between tries while the backend stays unreachable or cannot
// serve: the first, doubled after each further failure, never longer than
// the longest.
struct CatchUpPauses {
  std::chrono::milliseconds first = std::chrono::seconds(5);
  std::chrono::milliseconds longest = std::chrono::seconds(60);

  // The pause after `failures` failures in a row (1: the first pause).
  std::chrono::milliseconds after(int failures) const;
};

// Sends what waits once the backend can be reached and serve again, with no
// action of the operator: the harvest sync and every outbox pass after it
// (syncAndSend) run again by themselves
// - at once when a request reaches the backend after it could not (the
//   client's afterReachable hook), and
// - once a request failed for want of the backend (the availability's
//   onUnreachable), or an outbox upload, the sync or a session renewal met a
//   backend that cannot serve now (a server error, too many requests: the
//   availability's onFailedTry): a try after each pause (CatchUpPauses; the
//   failure that began the wait counts as the first; never before the
//   pause the service asked for with a Retry-After, as the availability
//   keeps it), until one ends with the backend reached and serving.
// A server failure does not mark the backend unreachable: the program's
// other requests go on. A try reaches for the backend itself (the
// availability's window is cleared first), so a session restored from the
// local cache is confirmed with the backend by the sync's renewal. A run
// that ends with the backend reached, or refused (a session the backend no
// longer accepts, a machine not paired, a request refused for what it is),
// leaves no try waiting: the sync tells the refusal as it always does, and
// it is not tried again. Nothing runs for a machine that is not paired. One
// run at a time, with one harvest sync: a trigger during a run brings the
// outbox passes once more right after it, not another whole sync (the sync
// of a run that failed is tried again after the pause).
class BackendCatchUp : public QObject {
  Q_OBJECT

 public:
  // The tries wait on the client's timers.
  BackendCatchUp(quorvane_api::QuorvaneClient& client, MachineSession& session, HarvestSync& sync,
                 CatchUpPauses pauses = CatchUpPauses(), foundation::Logger& log = foundation::logger(),
                 QObject* parent = nullptr);
  ~BackendCatchUp() override;

  // One run now, as the start's (the availability as it is); completes when
  // it and the runs it brought have ended. Never fails.
  QCoro::Task<> run();

  // The pause of the try that waits; none when no try waits.
  std::optional<std::chrono::milliseconds> waitingPause() const;
  bool running() const { return _running; }

 private:
  // The sync and the outbox passes, then the passes again while a trigger
  // came during the last round; `reach` clears the availability's window
  // before each round.
  QCoro::Task<> runRounds(bool reach);
  // Whether the rounds since the last call failed for want of the backend
  // or of its service; clears the note.
  bool failedSinceAsked();
  // Starts the wait for the next try unless one waits or a run is going.
  void arm(const char* why);
  // A request failed for want of the backend, or waiting work met a backend
  // that cannot serve.
  void failed(const char* why);

  quorvane_api::QuorvaneClient& _client;
  MachineSession& _session;
  HarvestSync& _sync;
  CatchUpPauses _pauses;
  foundation::Logger& _log;
  std::unique_ptr<foundation::Timer> _timer;
  std::chrono::milliseconds _pause{0};
  // Failures in a row: of the tries, and the one that began the wait.
  int _failures = 0;
  bool _running = false;
  bool _again = false;
  // A request failed for want of the backend, or waiting work met a backend
  // that cannot serve, since failedSinceAsked() last cleared it.
  bool _failureSeen = false;
  foundation::Lifetime _lifetime;
};

}  // namespace services
