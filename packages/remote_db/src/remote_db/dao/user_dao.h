#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QMetaObject>
#include <QObject>
#include <qcoro/qcorotask.h>

#include "remote_db/dao/remote_dao.h"
#include "remote_db/tables/tables.h"

namespace remote_db {

// Backend side of: the machine account's sign-in, session and user row.
//
// Besides the client's live session it keeps a stored identity: the user id
// the machine runs on when a cached session could only be taken over
// offline, or after the service refused to renew the live one. Its failures are printed to the console, not to the client log.
class UserDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;

  // Calls `onSession` with the session JSON after each token refresh of the
  // client, on `context`'s thread, until the connection is broken or
  // `context` goes.
  QMetaObject::Connection onRefreshedSession(QObject* context, std::function<void(std::string)> onSession);

  // Calls `onRefused` with the user id of the live session after the
  // service refused to renew it and the client let it go (its refresh token
  // was refused), on `context`'s thread, until the connection is broken or
  // `context` goes.
  QMetaObject::Connection onSessionRefused(QObject* context, std::function<void(std::string)> onRefused);

  // The client's live session as JSON, or none.
  std::optional<std::string> currentSessionJson() const;
  // The live session's user, else the stored identity, else none.
  std::optional<std::string> currentUserId() const;
  // No live session, and a stored identity is set.
  bool isRunningOnStoredIdentity() const;
  const std::optional<std::string>& storedIdentity() const { return _storedIdentity; }
  void setStoredIdentity(std::optional<std::string> userId) { _storedIdentity = std::move(userId); }

  // Hands the JSON to the client's session recovery, then reads the user's
  // system_user row. Any failure prints "Error restoring session: " and
  // gives none.
  QCoro::Task<std::optional<SystemUserRow>> restoreSession(std::string sessionJson);
  // The same, failing with the client's error instead (a network failure
  // told apart from a refusal).
  QCoro::Task<SystemUserRow> confirmSession(std::string sessionJson);
  // The same recovery without the table read: the restored user's id (else
  // the live session's). Any failure prints "Error restoring session
  // locally: " and gives none.
  QCoro::Task<std::optional<std::string>> restoreSessionLocally(std::string sessionJson);
  // system_user where id = the id, exactly one row (else the service's error).
  QCoro::Task<SystemUserRow> getUserById(std::string userId);
  // Password sign-in, then the user's row. Fails with the client's coded
  // errors: "auth.rejected" for an account or key the service refused,
  // "backend.unreachable" when it could not be reached (or answered past
  // the deadline), "backend.bad_answer", and "backend.not_found" for an
  // account without a user row.
  QCoro::Task<SystemUserRow> signInUser(std::string email, std::string password);
  // Password sign-in, then the user's row. Any failure prints "Error signing
  // in: " and gives none.
  QCoro::Task<std::optional<SystemUserRow>> signin(std::string email, std::string password);
  // Clears the stored identity, then signs the client out (which raises a
  // failure to tell the backend, other than its 401/403/404).
  QCoro::Task<> signout();

 private:
  std::optional<std::string> _storedIdentity;
};

}  // namespace remote_db
