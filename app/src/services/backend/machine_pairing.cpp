/*
 * Runs sign-in and sign-out as coroutines that report through one published state. Both pair() and
 * unpair() return at once while that state is busy, publish a busy state before their first wait,
 * and publish a final one that clears it. The account itself goes to the machine session, and a
 * successful sign-in also starts a sync. Since this object can be destroyed during a wait, they
 * take references to the collaborators beforehand and check a QPointer before touching members
 * again.
 */
#include "services/backend/machine_pairing.h"

#include "remote_db/backend_errors.h"

#include <exception>
#include <utility>

#include <QPointer>
#include <QString>

#include "foundation/async.h"
#include "foundation/error.h"
#include "foundation/error_hooks.h"
#include "local_db/outbox_carry.h"
#include "quorvane_api/quorvane_client.h"
#include "services/backend/machine_account_backend.h"

namespace services {
namespace {

// The stable code of a caught failure.
std::string codeOf(std::exception_ptr error) {
  std::string code = remote_db::errorCode(error);
  // An empty code means the failure carried none, so it is kept as "unknown".
  return code.empty() ? std::string(kUncodedFailure) : code;
}

const char* operationName(PairingOperation operation) {
  return operation == PairingOperation::signIn ? "signIn" : "signOut";
}

}  // namespace

std::optional<std::string> PairingState::failureOf(PairingOperation operation) const {
  // A failure of the other operation gives none: after a stopped unpairing, asking for signIn
  // returns nullopt and asking for signOut returns "pairing.stopped".
  if (failure && failure->operation == operation) return failure->code;
  return std::nullopt;
}

std::string PairingState::toString() const {
  return std::string("PairingState(signingIn: ") + (signingIn ? "true" : "false") +
         ", signingOut: " + (signingOut ? "true" : "false") + ", waiting: " +
         (waitingForConnection ? "true" : "false") + ", failure: " +
         (failure ? std::string(operationName(failure->operation)) + " " + failure->code : std::string("null")) + ")";
}

MachinePairing::MachinePairing(quorvane_api::QuorvaneClient& client, MachineSession& session, HarvestSync& sync,
                               foundation::Logger& log, foundation::TimerFactory& timers, QObject* parent)
    : QObject(parent), _client(client), _session(session), _sync(sync), _log(log), _timers(timers) {}

void MachinePairing::publish(PairingState state) {
  // Listeners hear only real changes; publishing an equal state emits nothing.
  if (state == _state) return;
  _state = std::move(state);
  emit changed(_state);
}

QCoro::Task<> MachinePairing::pair(std::string machineNumber, std::string key) {
  if (_state.busy()) co_return;
  QPointer<MachinePairing> self(this);
  publish(PairingState{.signingIn = true, .signingOut = false, .failure = std::nullopt});
  // The collaborators outlive this object, which may be gone when the
  // answer comes.
  auto& client = _client;
  auto& session = _session;
  auto& sync = _sync;
  auto& log = _log;
  const std::string account = client.authentication.machineAccount(machineNumber);
  const std::string trimmedKey = QString::fromStdString(key).trimmed().toStdString();

  std::optional<quorvane_api::SystemUser> user;
  std::optional<std::string> failure;
  try {
    auto signingIn = client.authentication.signIn(account, trimmedKey);
    user = co_await std::move(signingIn);
  } catch (...) {
    failure = codeOf(std::current_exception());
    log.w("pairing: sign-in failed (" + *failure + "): " + foundation::errorText(std::current_exception()));
  }

  // Done before the check on self, so a sign-in that succeeded still sets the session and starts
  // the sync when this object is gone. The sync is detached: pair() ends without waiting for it,
  // and its outcome shows in the sync's own state.
  if (user) {
    session.set(machineAccountFrom(user));
    foundation::startDetached(syncAndSend(client, sync, true, log), "HarvestSync");
  }
  if (!self) co_return;
  PairingState done;
  if (failure) done.failure = PairingFailure{PairingOperation::signIn, *failure};
  publish(std::move(done));
}

void MachinePairing::stopWaiting() {
  if (!_state.waitingForConnection) return;
  // The waiting coroutine is not cancelled; it finds its number outdated at its next check. If it
  // holds 1, this makes the counter 2 and a new unpair() makes it 3, so the old loop still ends
  // and leaves the newer attempt's state alone.
  ++_unpairing;
  _log.i("pairing: the operator stopped waiting for the connection; the machine stays paired");
  publish(PairingState{.signingIn = false, .signingOut = false, .waitingForConnection = false,
                       .failure = PairingFailure{PairingOperation::signOut, kUnpairStopped}});
}

QCoro::Task<> MachinePairing::syncNow() {
  // The collaborators outlive this object.
  auto syncing = syncAndSend(_client, _sync, true, _log);
  co_await std::move(syncing);
}

QCoro::Task<std::int64_t> MachinePairing::unsentRecords() {
  auto counting = _client.localDatabase().database().run(
      [](local_db::Session& s) { return local_db::countUnsentRows(s).total(); });
  const std::int64_t unsent = co_await std::move(counting);
  co_return unsent;
}

QCoro::Task<> MachinePairing::unpair() {
  if (_state.busy()) co_return;
  QPointer<MachinePairing> self(this);
  const std::uint64_t attempt = ++_unpairing;
  publish(PairingState{.signingIn = false, .signingOut = true, .waitingForConnection = true, .failure = std::nullopt});
  auto& client = _client;
  auto& session = _session;
  auto& log = _log;
  auto& timers = _timers;
  // Tests self first, because the counter can't be read once the object is gone.
  const auto stopped = [&self, attempt] { return !self || self->_unpairing != attempt; };

  // Nothing is done until the backend answers: a sign-out without it would
  // only fail after its time-outs, with nothing to show meanwhile.
  for (bool logged = false;;) {
    auto asking = client.authentication.serverAnswers();
    const bool answers = co_await std::move(asking);
    // Checked after each wait, and before the answer is used, so a stop that came while the
    // backend was being asked prevents the sign-out.
    if (stopped()) co_return;
    if (answers) break;
    if (!std::exchange(logged, true)) log.i("pairing: unpairing waits for the connection to the backend");
    auto waiting = foundation::delay(timers, kConnectionRetry);
    co_await std::move(waiting);
    if (stopped()) co_return;
  }
  // With waitingForConnection cleared, stopWaiting() does nothing from here on, while signingOut
  // still keeps other attempts out. That is why only self is checked after the sign-out.
  publish(PairingState{.signingIn = false, .signingOut = true, .waitingForConnection = false, .failure = std::nullopt});

  std::optional<std::string> failure;
  try {
    auto signingOut = client.authentication.signOut();
    co_await std::move(signingOut);
    // Reached only when signOut() did not throw, so a failed sign-out leaves the account in the
    // session.
    session.set(std::nullopt);
  } catch (...) {
    failure = codeOf(std::current_exception());
    log.w("pairing: sign-out failed (" + *failure + "), the machine stays paired: " +
          foundation::errorText(std::current_exception()));
  }
  if (!self) co_return;
  PairingState done;
  if (failure) done.failure = PairingFailure{PairingOperation::signOut, *failure};
  publish(std::move(done));
}

}  // namespace services
