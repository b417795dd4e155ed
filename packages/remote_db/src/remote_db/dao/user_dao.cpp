/*
 * Signs the machine account in and out, restores its session and reads its user row. The client
 * owns the live session; this class adds only a stored identity, which counts while the client has
 * no session user. Sign-in and restoring come as throwing functions, confirmSession and
 * signInUser, with wrappers that print the error and answer none. Both throwing paths need the
 * client's session first, because its user id selects the row.
 */
#include "remote_db/dao/user_dao.h"

#include <iostream>

#include "remote_db/backend_client.h"

namespace remote_db {
namespace {

void print(const std::string& prefix, const std::exception& error) { std::cout << prefix << error.what() << std::endl; }

}  // namespace

QMetaObject::Connection UserDao::onRefreshedSession(QObject* context, std::function<void(std::string)> onSession) {
  // With a context object Qt drops the connection when that object is destroyed, so captures tied
  // to its lifetime are not used afterwards.
  return QObject::connect(&client(), &BackendClient::tokenRefreshed, context,
                          [onSession = std::move(onSession)](const Session& session) {
                            // A session without an access token is not passed on, so the callback
                            // can't replace a usable saved session with an empty one.
                            if (session.accessToken.empty()) return;
                            onSession(session.toJsonText());
                          });
}

QMetaObject::Connection UserDao::onSessionRefused(QObject* context, std::function<void(std::string)> onRefused) {
  return QObject::connect(&client(), &BackendClient::signedOut, context,
                          [onRefused = std::move(onRefused)](const QString& userId) { onRefused(userId.toStdString()); });
}

std::optional<std::string> UserDao::currentSessionJson() const {
  const auto& session = client().currentSession();
  if (!session) return std::nullopt;
  return session->toJsonText();
}

std::optional<std::string> UserDao::currentUserId() const {
  // The live session wins even when a stored identity is set, so a leftover identity can't mask
  // the user who is signed in.
  if (auto id = client().sessionUserId()) return id;
  return _storedIdentity;
}

bool UserDao::isRunningOnStoredIdentity() const { return !client().currentSession() && _storedIdentity.has_value(); }

// Errors of either step reach the caller. If the row read fails, the recovery before it is not
// undone here.
QCoro::Task<SystemUserRow> UserDao::confirmSession(std::string sessionJson) {
  auto recovering = client().recoverSession(std::move(sessionJson));
  Session session = co_await std::move(recovering);
  auto reading = getUserById(session.userId());
  co_return co_await std::move(reading);
}

QCoro::Task<std::optional<SystemUserRow>> UserDao::restoreSession(std::string sessionJson) {
  try {
    auto confirming = confirmSession(std::move(sessionJson));
    SystemUserRow row = co_await std::move(confirming);
    co_return row;
  } catch (const std::exception& e) {
    // The error ends here as a printed line, so callers can't tell a network failure from a
    // refusal; confirmSession keeps that difference.
    print("Error restoring session: ", e);
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> UserDao::restoreSessionLocally(std::string sessionJson) {
  try {
    auto recovering = client().recoverSession(std::move(sessionJson));
    Session session = co_await std::move(recovering);
    // The recovered session's own user id comes first; if it is empty, the client's live session
    // is asked, and if that has none either the result is none.
    if (!session.userId().empty()) co_return session.userId();
    if (auto live = client().sessionUserId()) co_return live;
  } catch (const std::exception& e) {
    print("Error restoring session locally: ", e);
  }
  co_return std::nullopt;
}

QCoro::Task<SystemUserRow> UserDao::getUserById(std::string userId) {
  // single() makes a missing row an error instead of an empty answer, so fromJson is reached only
  // with a row.
  auto reading = client().from("system_user").select("*").eq("id", userId).limit(1).single();
  Json row = co_await std::move(reading);
  co_return SystemUserRow::fromJson(row);
}

QCoro::Task<SystemUserRow> UserDao::signInUser(std::string email, std::string password) {
  auto signingIn = client().signInWithPassword(std::move(email), std::move(password));
  Session session = co_await std::move(signingIn);
  auto reading = getUserById(session.userId());
  SystemUserRow row = co_await std::move(reading);
  co_return row;
}

QCoro::Task<std::optional<SystemUserRow>> UserDao::signin(std::string email, std::string password) {
  try {
    auto signingIn = signInUser(std::move(email), std::move(password));
    SystemUserRow row = co_await std::move(signingIn);
    co_return row;
  } catch (const std::exception& e) {
    print("Error signing in: ", e);
  }
  co_return std::nullopt;
}

QCoro::Task<> UserDao::signout() {
  // Cleared before the await, so the identity is gone even when signOut throws; otherwise
  // currentUserId could still answer the old user.
  _storedIdentity.reset();
  auto signingOut = client().signOut();
  co_await std::move(signingOut);
}

}  // namespace remote_db
