#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/logger.h"
#include "services/backend/machine_session.h"

namespace quorvane_api {
class QuorvaneClient;
}
namespace remote_db {
struct OrgHarvestObjectRow;
}

namespace services {

enum class HarvestSyncPhase { idle, syncing, done, failed };

// The stable codes of a failed run: its own, and the backend's codes of the
// failure that ended it ("backend.rejected", "backend.bad_answer", ...).
// The UI turns them into texts; the run's log line says what happened.
namespace sync_failures {
// The machine is signed out: the backend refused its session (its token and
// its refresh token), or it has none to send requests with.
inline constexpr const char* signedOut = "auth.session_refused";
// The backend could not be reached.
inline constexpr const char* unreachable = "backend.unreachable";
// No machine account is paired.
inline constexpr const char* notPaired = "sync.not_paired";
// Signed in, but a member of no organization.
inline constexpr const char* noOrganization = "sync.no_organization";
// The backend could not serve the request now: a server error (5xx), "too
// many requests" (429) or a request time-out (408), as
// remote_db::isServerFailure tells them.
inline constexpr const char* serverError = "sync.server_error";
// A failure that carries no code.
inline constexpr const char* unknown = "unknown";
}  // namespace sync_failures

// How the last harvest sync went.
struct HarvestSyncState {
  HarvestSyncPhase phase = HarvestSyncPhase::idle;
  // Harvest objects listed by the last successful run; 0 in the other phases.
  std::int64_t objectCount = 0;
  // Why the run failed, as a stable code (sync_failures, or the backend's
  // error code); none in the other phases.
  std::optional<std::string> failure;

  // The machine is signed out: the backend refused its session, or it has
  // none to send requests with.
  bool signedOut() const;

  friend bool operator==(const HarvestSyncState&, const HarvestSyncState&) = default;
  std::string toString() const;
};

// Brings the local harvest mirror up to date with the backend for the
// paired machine: the objects of each of its organizations and those other
// companies share with it, with their stems and details, then prunes what
// is no longer listed. One run at a time (a trigger during a run is logged
// and dropped); no timer of its own: start-up, pairing, "Sync now" and the
// backend catch-up (backend_catch_up.h) start runs. How
// the last run went is current() with changed(); follow it with
// services::follow. A session the backend refuses, by whatever request,
// is told at once as the failed state of a signed-out machine, also between
// runs (the machine then works on its stored identity).
class HarvestSync : public QObject {
  Q_OBJECT

 public:
  HarvestSync(quorvane_api::QuorvaneClient& client, MachineSession& session,
              foundation::Logger& log = foundation::logger(), QObject* parent = nullptr);

  const HarvestSyncState& current() const { return _state; }

  // Runs once and completes when the run has ended (at once when one is
  // running). Never fails: a failure is published as the failed state, and
  // one of a backend that could not serve now (a server error) is also told
  // to the availability's failedTry. A user-initiated run first clears the
  // backend's unreachable mark and, without a live session (also one the
  // backend refused), tries the stored session with the backend again; an
  // automatic run renews only a session taken over offline, so a refused
  // one is not tried by itself.
  QCoro::Task<> sync(bool userInitiated = false);

 signals:
  void changed(const services::HarvestSyncState& state);

 private:
  // Steps of a run that may fail; gives the published end state.
  QCoro::Task<HarvestSyncState> run(bool userInitiated);
  QCoro::Task<> mirror(const std::vector<remote_db::OrgHarvestObjectRow>& objects);
  void publish(HarvestSyncState state);
  // The backend refused the machine's session: told as signed out at once.
  void onSessionRefused();

  quorvane_api::QuorvaneClient& _client;
  MachineSession& _session;
  foundation::Logger& _log;
  HarvestSyncState _state;
  bool _running = false;
  bool _refusedDuringRun = false;
};

// A harvest sync, then every outbox pass of the client (markings with their
// criteria and measurements, assortment groups, forwarding, machine
// events), so that rows waiting in the database (left by a run signed out,
// or carried into a replaced database) go out now, not with the next print.
// What follows a sign-in and a restored session. A pass that fails is
// logged and the others still run; never fails.
QCoro::Task<> syncAndSend(quorvane_api::QuorvaneClient& client, HarvestSync& sync, bool userInitiated,
                          foundation::Logger& log = foundation::logger());

// Every outbox pass of the client, as syncAndSend runs them after its sync.
// A pass that fails is logged and the others still run; never fails.
QCoro::Task<> sendWaiting(quorvane_api::QuorvaneClient& client, foundation::Logger& log = foundation::logger());

}  // namespace services
