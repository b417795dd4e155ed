#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/logger.h"
#include "foundation/timer.h"
#include "services/backend/harvest_sync.h"
#include "services/backend/machine_session.h"

namespace quorvane_api {
class QuorvaneClient;
}

namespace services {

enum class PairingOperation { signIn, signOut };

// Why the last sign-in or sign-out failed: the operation and the failure's
// stable code ("auth.rejected", "backend.unreachable", ...; kUncodedFailure
// for a failure that carries no code). The UI turns the code into a text.
struct PairingFailure {
  PairingOperation operation = PairingOperation::signIn;
  std::string code;

  friend bool operator==(const PairingFailure&, const PairingFailure&) = default;
};

// The code kept for a failure that is no foundation::CodedError.
inline constexpr const char* kUncodedFailure = "unknown";
// The code kept when the operator stopped waiting for an unpairing.
inline constexpr const char* kUnpairStopped = "pairing.stopped";

// What the pairing is doing and how its last attempt ended.
struct PairingState {
  bool signingIn = false;
  bool signingOut = false;
  // The sign-out waits for the backend to answer; stopWaiting() ends it.
  bool waitingForConnection = false;
  // The last attempt's failure; none once an attempt starts or succeeds.
  std::optional<PairingFailure> failure;

  bool busy() const { return signingIn || signingOut; }
  // The failure when it is one of `operation`, else none.
  std::optional<std::string> failureOf(PairingOperation operation) const;

  friend bool operator==(const PairingState&, const PairingState&) = default;
  // "PairingState(signingIn: true, signingOut: false, waiting: false, failure: signIn auth.rejected)"
  std::string toString() const;
};

// Pairs this computer with a machine account and unpairs it: signs in with
// the machine number and pairing key, publishes the account on the machine
// session and starts a user-initiated harvest sync followed by every outbox
// pass (what waited unsent goes out); signs out and publishes
// no account. One attempt at a time. What it is doing and how the last
// attempt ended is current() with changed(); follow it with services::follow.
class MachinePairing : public QObject {
  Q_OBJECT

 public:
  // The time between two tries of the connection while an unpairing waits.
  static constexpr std::chrono::seconds kConnectionRetry{5};

  MachinePairing(quorvane_api::QuorvaneClient& client, MachineSession& session, HarvestSync& sync,
                 foundation::Logger& log = foundation::logger(),
                 foundation::TimerFactory& timers = foundation::TimerFactory::system(), QObject* parent = nullptr);

  const PairingState& current() const { return _state; }

  // Signs in as the machine account of `machineNumber` (as typed; the
  // account domain is added) with `key` (blanks around it dropped). On
  // success publishes the account and starts a user-initiated harvest sync,
  // then the outbox passes;
  // a sign-in the backend answers with no account fails as "auth.rejected".
  // Never fails: a failure is kept in the state. Does nothing while an
  // attempt runs.
  QCoro::Task<> pair(std::string machineNumber, std::string key);

  // Signs out and publishes no account. First waits until the backend
  // answers (trying again every kConnectionRetry), as waitingForConnection:
  // the sign-out sends what is waiting and tells the backend, which takes
  // the connection. A failed sign-out keeps the machine paired and is kept
  // in the state. Never fails; does nothing while an attempt runs.
  QCoro::Task<> unpair();
  // Ends an unpairing that waits for the connection: nothing was done, the
  // machine stays paired, and the state says the unpairing was stopped
  // (kUnpairStopped). Does nothing otherwise.
  void stopWaiting();

  // "Sync now": a user-initiated harvest sync (which tries the session
  // again, also one the backend refused), then every outbox pass, so that
  // what waited goes out once the backend accepts the machine again. How
  // it went is the sync's state. Never fails.
  QCoro::Task<> syncNow();

  // The records of the local database the backend has not had yet (outbox
  // rows and machine events); they stay through an unpairing and are sent
  // after the next pairing.
  QCoro::Task<std::int64_t> unsentRecords();

 signals:
  void changed(const services::PairingState& state);

 private:
  void publish(PairingState state);

  quorvane_api::QuorvaneClient& _client;
  MachineSession& _session;
  HarvestSync& _sync;
  foundation::Logger& _log;
  foundation::TimerFactory& _timers;
  PairingState _state;
  // Counts the unpairings started and stopped: a waiting unpairing whose
  // number is no longer current was stopped.
  std::uint64_t _unpairing = 0;
};

}  // namespace services
