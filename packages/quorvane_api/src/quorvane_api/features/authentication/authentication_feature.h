#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QMetaObject>
#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"
#include "local_db/local_database.h"
#include "remote_db/backend_availability.h"
#include "remote_db/remote_database.h"

namespace quorvane_api {

// The domain of machine accounts' login e-mails unless configured otherwise.
inline constexpr std::string_view kDefaultMachineAccountDomain = "machine.quorvane.local";

// The login e-mail of a machine number: trimmed; empty stays empty; a text
// with "@" is only lower-cased; anything else is lower-cased and followed by
// "@" and `domain`.
std::string machineAccountFor(std::string_view machineNumber,
                              std::string_view domain = kDefaultMachineAccountDomain);

// The account handed to callers.
struct SystemUser {
  std::string email;
  // The account kind ("harvester", "forwarder", ...).
  std::string type;

  friend bool operator==(const SystemUser&, const SystemUser&) = default;
};

struct SystemUserRowMapper {
  static SystemUser toPublic(const remote_db::SystemUserRow& row) { return {row.email, row.type}; }
};

// Signs the machine account in and out, restores its session at start
// (online when the backend answers, else from the local cache), renews a
// session restored offline and stores every refreshed session.
class AuthenticationFeature : public QObject {
  Q_OBJECT

 public:
  using Hook = std::function<QCoro::Task<>()>;

  AuthenticationFeature(remote_db::BackendAvailability& availability, local_db::LocalDatabase& localDatabase,
                        remote_db::RemoteDatabase& remoteDatabase,
                        foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                        const foundation::Clock& clock = foundation::Clock::system());
  ~AuthenticationFeature() override;

  // The domain machineAccount() appends; a setting of the program.
  std::string machineAccountDomain{kDefaultMachineAccountDomain};
  // The login e-mail of a machine number under machineAccountDomain.
  std::string machineAccount(std::string_view machineNumber) const {
    return machineAccountFor(machineNumber, machineAccountDomain);
  }

  // Drains the outboxes before the backend sign-out; set by the client.
  Hook preSignOutFlush;
  // Forgets what the signed-out account left behind; set by the client.
  Hook postSignOutCleanup;

  QCoro::Task<std::optional<SystemUser>> restoreSession();
  // While the machine runs on its stored identity (a session taken over
  // offline), confirms the stored session with the backend; a failure is
  // logged and leaves it so. Does nothing with a live session, and nothing
  // after the backend refused the session (sessionWasRefused): a refused
  // session is tried again only when asked (renewSession).
  QCoro::Task<> renewSessionIfNeeded();
  // Without a live session (on the stored identity, or after the backend
  // refused the live one and it was dropped), confirms the stored session
  // with the backend again: the try an operator asks for. A failure is
  // logged and leaves the machine without a live session; nothing with one.
  QCoro::Task<> renewSession();
  // Why the last renewal (renewSessionIfNeeded or renewSession) failed; none
  // when the last one ran well or had nothing to do.
  std::exception_ptr lastRenewalFailure() const { return _renewalFailure; }
  // Signs the machine account in and stores its user row and session.
  // Fails with a foundation::CodedError: "auth.rejected" when the account or
  // key was not accepted, "backend.unreachable" when the backend could not
  // be reached (none configured, connection refused, time-out, dropped
  // connection), "backend.bad_answer", or "backend.not_found" for an account
  // without a user row.
  QCoro::Task<SystemUser> signIn(std::string email, std::string password);
  // The same, answering none on any failure.
  QCoro::Task<std::optional<SystemUser>> signInWithCredentials(std::string email, std::string password);
  // Fails only when the backend sign-out fails; the local caches then stay.
  QCoro::Task<> signOut();
  // Whether the backend answers now, with any answer (an error answer
  // too): a health query of the authentication service without the
  // session. A network failure or a time-out is false; never fails.
  QCoro::Task<bool> serverAnswers();
  // Ends the refreshed-session subscription.
  QCoro::Task<> dispose();

  // Where the feature's lines go (the backend client's logger unless set).
  void setLogger(foundation::Logger& log) { _log = &log; }

  // The backend refused the machine's session (it would not renew it, or
  // refused the stored one): the machine runs on its stored identity, so
  // work goes on and what is recorded waits unsent, until a sign-in or a
  // renewal the operator asks for takes a session again.
  bool sessionWasRefused() const { return _sessionRefused; }

  std::optional<std::string> currentUserId() const { return _remote.userDao.currentUserId(); }
  bool isRunningOnStoredIdentity() const { return _remote.userDao.isRunningOnStoredIdentity(); }
  // Whether the backend client holds a session its requests go out with.
  bool hasLiveSession() const;

 signals:
  // The backend refused the machine's session (see sessionWasRefused).
  void sessionRefused();

 private:
  // The client let go of the live session of `userId` after the backend
  // refused to renew it: the machine goes on as that user, on its stored
  // identity.
  void onSessionRefused(std::string userId);
  QCoro::Task<std::optional<local_db::AuthSessionData>> loadCachedSession();
  QCoro::Task<std::optional<SystemUser>> restoreFromLocalCache(local_db::AuthSessionData cached);
  QCoro::Task<std::optional<SystemUser>> offlineRestoreSteps(local_db::AuthSessionData cached);
  // Keeps the user row and the backend client's live session (nothing
  // without one); failures are logged, never thrown.
  QCoro::Task<> persistSession(remote_db::SystemUserRow row);
  QCoro::Task<> persistSessionSteps(remote_db::SystemUserRow row, std::string sessionJson);
  QCoro::Task<> persistRefreshedSession(std::string sessionJson);
  // Confirms the cached session with the backend and keeps it as the live
  // one; failures are logged.
  QCoro::Task<> confirmCachedSession();
  QCoro::Task<> runHook(const Hook& hook, std::string failureLine);

  template <typename T>
  QCoro::Task<T> within(QCoro::Task<T> task, std::chrono::milliseconds limit, std::string what);

  remote_db::BackendAvailability& _availability;
  local_db::LocalDatabase& _local;
  remote_db::RemoteDatabase& _remote;
  foundation::TimerFactory& _timers;
  const foundation::Clock& _clock;
  QMetaObject::Connection _refreshSubscription;
  QMetaObject::Connection _refusalSubscription;
  bool _sessionRefused = false;
  foundation::Logger* _log;
  // Settles once a running sign-in has stored its user row and session: a
  // session refreshed meanwhile is stored after it (its row refers to the
  // user row).
  std::shared_ptr<foundation::Pending<void>> _signInStored;
  std::exception_ptr _renewalFailure;
};

}  // namespace quorvane_api
