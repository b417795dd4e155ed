/*
 * Signs accounts in and out and carries a session over restarts and times without the backend. A
 * restore tries the backend first and falls back to the cached session and user row; if no live
 * session results, the feature runs on a stored identity until a renewal or sign-in succeeds.
 * Sessions the client refreshes are written back to the cache, but wait for a sign-in under way to
 * store its user row first. _sessionRefused holds back automatic renewals after a refusal, and
 * _renewalFailure keeps why the latest renewal failed. Local database steps run under time limits,
 * so a stuck one cannot block start or sign-out.
 */
#include "quorvane_api/features/authentication/authentication_feature.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "foundation/error_hooks.h"
#include "local_db/dao/sign_out_cache_dao.h"
#include "remote_db/backend_availability.h"
#include "remote_db/backend_client.h"
#include "remote_db/backend_errors.h"
#include "remote_db/client_logger.h"
#include "shared_kernel/text.h"

namespace quorvane_api {
namespace {

using namespace std::chrono_literals;
using foundation::TimeoutException;

// Whether a failed renewal says the backend will not take the session (a
// refused token or refresh token), not that it could not answer now.
bool refusesSession(const std::exception_ptr& failure) {
  // Rethrown to sort it by type, so `failure` must not be null. Anything but a BackendError, a
  // timeout for instance, says nothing about the session and gives false.
  try {
    std::rethrow_exception(failure);
  } catch (const remote_db::BackendError& e) {
    // Both parts must hold: the refresh token itself is refused, and the error is an
    // authentication failure or an expired token.
    return e.refusesRefreshToken() && (e.isAuthFailure() || e.isExpiredToken());
  } catch (...) {
    return false;
  }
}

std::string lowerCase(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Trims and lowercases the number, then adds the domain: " M12 " with "Farm" gives "m12@farm".
// Text that already has an '@' keeps its own domain, and blank text gives an empty string rather
// than a bare "@farm".
std::string machineAccountFor(std::string_view machineNumber, std::string_view domain) {
  const std::string text = lowerCase(std::string(shared_kernel::trimmed(machineNumber)));
  if (text.empty()) return {};
  if (text.find('@') != std::string::npos) return text;
  return text + "@" + lowerCase(std::string(domain));
}

AuthenticationFeature::AuthenticationFeature(remote_db::BackendAvailability& availability,
                                             local_db::LocalDatabase& localDatabase,
                                             remote_db::RemoteDatabase& remoteDatabase, foundation::TimerFactory& timers,
                                             const foundation::Clock& clock)
    : _availability(availability),
      _local(localDatabase),
      _remote(remoteDatabase),
      _timers(timers),
      _clock(clock),
      _log(&remote_db::clientLogger()) {
  // Both callbacks capture `this`, so their connections are kept for the destructor to cut. The
  // refresh callback cannot await, hence the detached task.
  _refreshSubscription = _remote.userDao.onRefreshedSession(
      this, [this](std::string sessionJson) {
        foundation::startDetached(persistRefreshedSession(std::move(sessionJson)),
                                  "AuthenticationFeature: refreshed session persist");
      });
  _refusalSubscription =
      _remote.userDao.onSessionRefused(this, [this](std::string userId) { onSessionRefused(std::move(userId)); });
}

AuthenticationFeature::~AuthenticationFeature() {
  QObject::disconnect(_refreshSubscription);
  QObject::disconnect(_refusalSubscription);
}

void AuthenticationFeature::onSessionRefused(std::string userId) {
  // The stored identity steps in only when no live session is left, and an empty id leaves the
  // earlier identity alone.
  if (!userId.empty() && !hasLiveSession()) _remote.userDao.setStoredIdentity(std::move(userId));
  // Set before the signal, so a listener already sees the refusal. renewSessionIfNeeded does
  // nothing from here until a sign-in, a sign-out or a confirmed renewal clears the flag.
  _sessionRefused = true;
  _log->w("AuthenticationFeature: the backend refused the session - working on the stored identity, "
          "what is recorded waits unsent until the session is taken again");
  emit sessionRefused();
}

// Puts a name and the limit into the timeout's message, such as "loading the cached session took
// longer than 5000 ms", so the log shows which step hung.
template <typename T>
QCoro::Task<T> AuthenticationFeature::within(QCoro::Task<T> task, std::chrono::milliseconds limit, std::string what) {
  return foundation::withTimeout(
      std::move(task), limit,
      "AuthenticationFeature: " + what + " took longer than " + std::to_string(limit.count()) + " ms", _timers);
}

// Only a timeout counts as having no cached session; other database errors reach the caller.
QCoro::Task<std::optional<local_db::AuthSessionData>> AuthenticationFeature::loadCachedSession() {
  try {
    auto loading = within(_local.authenticationDao().loadSession(), 5s, "loading the cached session");
    co_return co_await std::move(loading);
  } catch (const TimeoutException&) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<SystemUser>> AuthenticationFeature::restoreSession() {
  auto loading = loadCachedSession();
  std::optional<local_db::AuthSessionData> cached = co_await std::move(loading);
  if (!cached) {
    _log->i("AuthenticationFeature: no cached session (or local_db timed out)");
    co_return std::nullopt;
  }
  if (!_availability.isUnreachable()) {
    std::optional<remote_db::SystemUserRow> row;
    try {
      // Two seconds is all the online try gets, so a slow backend delays the start only briefly. A
      // timeout also marks the backend unreachable; other errors just fall through to the local
      // restore.
      auto restoring = within(_remote.userDao.restoreSession(cached->session), 2s, "online session restore");
      row = co_await std::move(restoring);
    } catch (const TimeoutException&) {
      _availability.markUnreachable();
    } catch (const std::exception&) {
    }
    if (row) {
      // persistSession swallows its own failures, so a session that could not be stored still
      // counts as restored.
      auto persisting = persistSession(*row);
      co_await std::move(persisting);
      co_return SystemUserRowMapper::toPublic(*row);
    }
  }
  auto restoring = restoreFromLocalCache(std::move(*cached));
  co_return co_await std::move(restoring);
}

// Turns each failure of the steps, whether malformed JSON or a timeout, into "nobody signed in",
// so a damaged cache leads to a new sign-in and not to a failed start.
QCoro::Task<std::optional<SystemUser>> AuthenticationFeature::restoreFromLocalCache(local_db::AuthSessionData cached) {
  try {
    auto restoring = offlineRestoreSteps(std::move(cached));
    co_return co_await std::move(restoring);
  } catch (...) {
    _log->w("AuthenticationFeature: offline session restore failed: " + foundation::errorText(std::current_exception()));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<SystemUser>> AuthenticationFeature::offlineRestoreSteps(local_db::AuthSessionData cached) {
  const remote_db::Json session = remote_db::Json::parse(cached.session);
  if (!session.is_object()) throw std::invalid_argument("the cached session is not a JSON object");
  auto expiresAt = session.find("expires_at");
  if (expiresAt == session.end() || !(expiresAt->is_number_integer() || expiresAt->is_number_unsigned())) {
    _log->w("AuthenticationFeature: cached session has no usable expiry");
    co_return std::nullopt;
  }
  // The clock counts microseconds and expires_at seconds. With a clock at 1000900000 the division
  // gives 1000, so an expires_at of 1000 is already expired and 1001 is still valid.
  const std::int64_t nowSeconds = _clock.nowUtc().microsecondsSinceEpoch() / 1000000;
  const bool valid = expiresAt->get<std::int64_t>() > nowSeconds;
  if (!valid) {
    // An expired session is still usable offline if it has a refresh token, because it can be
    // renewed later. Without one there is no way back to a live session.
    auto refreshToken = session.find("refresh_token");
    if (refreshToken == session.end() || !refreshToken->is_string() || refreshToken->get<std::string>().empty()) {
      _log->w("AuthenticationFeature: cached session expired with no refresh token - signing out");
      co_return std::nullopt;
    }
  }

  std::optional<std::string> userId;
  try {
    // A timeout leaves userId empty and the restore goes on with the stored identity; other
    // exceptions end it in restoreFromLocalCache.
    auto recovering = within(_remote.userDao.restoreSessionLocally(cached.session), 1s, "local session restore");
    userId = co_await std::move(recovering);
  } catch (const TimeoutException&) {
  }
  if (!userId) {
    _remote.userDao.setStoredIdentity(cached.systemUserId);
  } else if (!valid) {
    // The session had expired, so the one the client now holds may carry new tokens; it replaces
    // the cached one for the next start.
    if (auto live = _remote.userDao.currentSessionJson()) {
      auto saving = within(_local.authenticationDao().saveSession(*live, cached.systemUserId), 2s,
                           "saving the refreshed session");
      co_await std::move(saving);
    }
  }

  auto reading = within(_local.authenticationDao().loadUsersByIds({cached.systemUserId}), 1s, "reading the user row");
  std::vector<local_db::SystemUserData> users = co_await std::move(reading);
  if (users.empty()) {
    _log->w("AuthenticationFeature: cached session has no local user row (" + cached.systemUserId + ") - signing out");
    co_return std::nullopt;
  }
  const local_db::SystemUserData& user = users.front();
  // The metadata is only checked, not returned; a row whose metadata is not an object ends the
  // restore.
  if (user.metadata && !remote_db::Json::parse(*user.metadata).is_object()) {
    throw std::invalid_argument("the cached user's metadata is not a JSON object");
  }
  co_return SystemUser{user.email, user.type};
}

QCoro::Task<> AuthenticationFeature::persistSession(remote_db::SystemUserRow row) {
  // The session text comes from the client, not from `row`. Without a live session there is
  // nothing to store.
  std::optional<std::string> live = _remote.userDao.currentSessionJson();
  if (!live) co_return;
  try {
    auto persisting = persistSessionSteps(std::move(row), std::move(*live));
    co_await std::move(persisting);
  } catch (...) {
    _log->w("AuthenticationFeature: session persist failed (ignored): " + foundation::errorText(std::current_exception()));
  }
}

QCoro::Task<> AuthenticationFeature::persistSessionSteps(remote_db::SystemUserRow row, std::string sessionJson) {
  auto user = local_db::SystemUserCompanion::insert(
      {.id = row.id,
       .createdAt = row.createdAt,
       .email = row.email,
       .type = row.type,
       .metadata = row.metadata ? std::optional<std::string>(row.metadata->dump()) : std::nullopt});
  // The user row first: the session row refers to it.
  auto upserting = within(_local.authenticationDao().upsertUser(std::move(user)), 5s, "storing the user");
  co_await std::move(upserting);
  auto saving = within(_local.authenticationDao().saveSession(std::move(sessionJson), row.id), 5s, "storing the session");
  co_await std::move(saving);
}

QCoro::Task<> AuthenticationFeature::persistRefreshedSession(std::string sessionJson) {
  // Holds its own copy of the pending sign-in, because signIn resets the member while this may
  // still be waiting.
  if (auto signingIn = _signInStored) {
    auto stored = signingIn->wait();
    co_await std::move(stored);
  }
  // Read after the wait, since the sign-in may have changed the user. The session would otherwise
  // be stored under the earlier account.
  const std::optional<std::string> userId = currentUserId();
  if (!userId) co_return;
  try {
    auto saving = within(_local.authenticationDao().saveSession(std::move(sessionJson), *userId), 5s,
                         "storing the refreshed session");
    co_await std::move(saving);
  } catch (...) {
    _log->w("AuthenticationFeature: refreshed session persist failed: " + foundation::errorText(std::current_exception()));
  }
}

bool AuthenticationFeature::hasLiveSession() const { return _remote.client.currentSession().has_value(); }

// The automatic renewal: it leaves a refused session alone, so the backend is not asked again and
// again with the same token.
QCoro::Task<> AuthenticationFeature::renewSessionIfNeeded() {
  _renewalFailure = nullptr;
  if (!isRunningOnStoredIdentity() || _sessionRefused) co_return;
  auto confirming = confirmCachedSession();
  co_await std::move(confirming);
}

// The renewal on request: unlike renewSessionIfNeeded it ignores an earlier refusal and tries
// again unless a session is live.
QCoro::Task<> AuthenticationFeature::renewSession() {
  _renewalFailure = nullptr;
  if (hasLiveSession()) co_return;
  auto confirming = confirmCachedSession();
  co_await std::move(confirming);
}

QCoro::Task<> AuthenticationFeature::confirmCachedSession() {
  auto loading = loadCachedSession();
  std::optional<local_db::AuthSessionData> cached = co_await std::move(loading);
  if (!cached) co_return;
  std::optional<remote_db::SystemUserRow> row;
  try {
    auto confirming = within(_remote.userDao.confirmSession(cached->session), 5s, "session renewal");
    row = co_await std::move(confirming);
  } catch (...) {
    // A renewal that could not reach the backend counts as any request
    // that could not: the session stays as it is until the backend answers.
    const std::exception_ptr failure = std::current_exception();
    // Kept besides being logged, because this method does not throw for a failed renewal; the next
    // renewal call clears it.
    _renewalFailure = failure;
    if (remote_db::isNetworkFailure(failure)) _availability.markUnreachable();
    // A backend that cannot serve now is asked again later.
    _availability.failedTry(failure);
    _log->w("AuthenticationFeature: session renewal failed: " + foundation::errorText(failure));
    // Refused: not tried again until asked (renewSession, a sign-in).
    if (refusesSession(failure) && !std::exchange(_sessionRefused, true)) emit sessionRefused();
  }
  if (!row) co_return;
  auto persisting = persistSession(*row);
  co_await std::move(persisting);
  _remote.userDao.setStoredIdentity(std::nullopt);
  _sessionRefused = false;
}

QCoro::Task<SystemUser> AuthenticationFeature::signIn(std::string email, std::string password) {
  // A token that lives no longer than the refresh margin is refreshed by the
  // very next request (the user row's read): that refreshed session is
  // stored only once the user row is.
  auto stored = foundation::Pending<void>::make();
  _signInStored = stored;
  std::optional<remote_db::SystemUserRow> row;
  std::exception_ptr failure;
  try {
    auto signingIn = _remote.userDao.signInUser(std::move(email), std::move(password));
    row = co_await std::move(signingIn);
    auto persisting = persistSession(*row);
    co_await std::move(persisting);
  } catch (...) {
    failure = std::current_exception();
  }
  // Compared first because a second sign-in may have put its own marker here, which this one must
  // not remove.
  if (_signInStored == stored) _signInStored.reset();
  // Completed after a failure too; a refreshed session waiting in persistRefreshedSession would
  // otherwise never go on.
  stored->complete();
  if (!failure) _sessionRefused = false;
  if (failure) {
    _log->w("AuthenticationFeature: sign-in failed (" + remote_db::errorCode(failure) +
            "): " + foundation::errorText(failure));
    std::rethrow_exception(failure);
  }
  co_return SystemUserRowMapper::toPublic(*row);
}

// For callers that only need to know whether it worked: each failure becomes an empty result, its
// reason already logged by signIn.
QCoro::Task<std::optional<SystemUser>> AuthenticationFeature::signInWithCredentials(std::string email,
                                                                                    std::string password) {
  std::optional<SystemUser> user;
  try {
    auto signingIn = signIn(std::move(email), std::move(password));
    user = co_await std::move(signingIn);
  } catch (...) {
  }
  co_return user;
}

// An unset hook is skipped, and one that fails or runs past ten seconds is only logged, so hooks
// cannot stop a sign-out.
QCoro::Task<> AuthenticationFeature::runHook(const Hook& hook, std::string failureLine) {
  if (!hook) co_return;
  try {
    auto running = within(hook(), 10s, "a sign-out hook");
    co_await std::move(running);
  } catch (...) {
    _log->w(failureLine + foundation::errorText(std::current_exception()));
  }
}

QCoro::Task<> AuthenticationFeature::signOut() {
  // Runs first, while the session is still there, because unsent rows can only go out for a
  // signed-in account.
  auto flushing = runHook(preSignOutFlush, "AuthenticationFeature: pre-sign-out flush failed: ");
  co_await std::move(flushing);

  // Not guarded: when the backend cannot be told, the caller learns it and
  // the local caches stay, so the next start restores the session again.
  auto signingOut = _remote.userDao.signout();
  co_await std::move(signingOut);
  _sessionRefused = false;

  auto cleaning = runHook(postSignOutCleanup, "AuthenticationFeature: post-sign-out cleanup failed: ");
  co_await std::move(cleaning);

  // Rows the flush could not send stay, with what they refer to, and go out
  // after the next sign-in; everything else of the account goes.
  _local.harvestObjectUniquePrinterMarkDao().markingText().publish(std::nullopt);
  try {
    local_db::SignOutCacheDao caches(_local.database());
    auto clearing = within(caches.clearKeepingUnsent(), 5s, "clearing the local caches");
    const local_db::KeptOutboxRows kept = co_await std::move(clearing);
    if (kept.total() > 0) {
      _log->w("AuthenticationFeature: sign-out kept " + std::to_string(kept.total()) +
              " unsent outbox rows for the next sign-in: " + kept.toString());
    }
  } catch (...) {
    _log->w("AuthenticationFeature: sign-out cache clear failed (ignored): " + foundation::errorText(std::current_exception()));
  }
}

QCoro::Task<bool> AuthenticationFeature::serverAnswers() {
  remote_db::Request request;
  request.path = "/auth/v1/health";
  request.service = remote_db::BackendService::auth;
  // Sent without the session, so the question also works when nobody is signed in.
  request.withSession = false;
  bool answered = true;
  try {
    auto asking = _remote.client.send(std::move(request));
    co_await std::move(asking);
  } catch (...) {
    // An error reply is still an answer; only a network failure counts as silence.
    answered = !remote_db::isNetworkFailure(std::current_exception());
  }
  co_return answered;
}

// Stops the storing of refreshed sessions early; the refusal connection stays until the
// destructor.
QCoro::Task<> AuthenticationFeature::dispose() {
  QObject::disconnect(_refreshSubscription);
  co_return;
}

}  // namespace quorvane_api
