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

// The pauses between tries while the backend stays unreachable: the first,
// doubled after each try that did not reach it, never longer than the
// longest.
struct CatchUpPauses {
  std::chrono::milliseconds first = std::chrono::seconds(5);
  std::chrono::milliseconds longest = std::chrono::seconds(60);

  // The pause after `failedTries` tries in a row that did not reach the
  // backend (0: the first pause).
  std::chrono::milliseconds after(int failedTries) const;
};

// Sends what waits once the backend can be reached again, with no action of
// the operator: the harvest sync and every outbox pass after it
// (syncAndSend) run again by themselves
// - at once when a request reaches the backend after it could not (the
//   client's afterReachable hook), and
// - while the backend stays unreachable, once a request has failed for want
//   of it (the availability's onUnreachable): a try after each pause
//   (CatchUpPauses), until one ends with the backend reached.
// A try reaches for the backend itself (the availability's window is
// cleared first), so a session restored from the local cache is confirmed
// with the backend by the sync's renewal. A run that ends with the backend
// reached, or refused (a session the backend no longer accepts, a machine
// not paired), leaves no try waiting: the sync tells the refusal as it
// always does, and it is not tried again. Nothing runs for a machine that
// is not paired. One run at a time: a trigger
// during a run brings one more run right after it.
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
  // Runs until no trigger came during the last run; `reach` clears the
  // availability's window before each run.
  QCoro::Task<> runRounds(bool reach);
  // Starts the wait for the next try unless one waits or a run is going.
  void arm();
  void unreachable();

  quorvane_api::QuorvaneClient& _client;
  MachineSession& _session;
  HarvestSync& _sync;
  CatchUpPauses _pauses;
  foundation::Logger& _log;
  std::unique_ptr<foundation::Timer> _timer;
  std::chrono::milliseconds _pause{0};
  int _failedTries = 0;
  bool _running = false;
  bool _again = false;
  // A request failed for want of the backend during the running run.
  bool _unreachableSeen = false;
  foundation::Lifetime _lifetime;
};

}  // namespace services
