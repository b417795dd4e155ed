#include "remote_db/backend_client.h"

// The token session of BackendClient: sign-in, recovery, refresh (single
// flight, periodic check) and sign-out, and the live session they keep.

#include <algorithm>
#include <stdexcept>

#include <QPointer>

#include "remote_db/backend_client_support.h"
#include "remote_db/client_logger.h"

// Every co_await here awaits a named task, never a temporary expression:
// GCC 12 can destroy temporaries of a co_await operand twice.

namespace remote_db {
namespace {

using client_detail::parseBounded;

Session sessionOf(const Json& answer, std::int64_t nowSeconds, const std::string& what) {
  try {
    return Session::fromJson(answer, nowSeconds);
  } catch (const std::exception& e) {
    throw ResponseFormatError("the answer to " + what + " is not a session: " + e.what());
  }
}

}  // namespace

std::optional<std::string> BackendClient::sessionUserId() const {
  if (!_session) return std::nullopt;
  std::string id = _session->userId();
  if (id.empty()) return std::nullopt;
  return id;
}

std::int64_t BackendClient::nowSeconds() const { return _clock.nowUtc().microsecondsSinceEpoch() / 1000000; }

bool BackendClient::needsRefresh(const Session& session) const {
  return session.expiresAt - nowSeconds() <= _options.refreshMargin.count();
}

bool BackendClient::liveSessionNeedsRefresh() const {
  return _session && _expiresAtMonotonic - _clock.monotonic() <= _options.refreshMargin;
}

std::chrono::seconds BackendClient::lifetimeOf(const Session& session) const {
  if (session.expiresIn) return std::chrono::seconds(*session.expiresIn);
  return std::chrono::seconds(session.expiresAt - nowSeconds());
}

void BackendClient::setSession(Session session, std::chrono::seconds lifetime) {
  _session = std::move(session);
  // Bounded, so that a far expiry cannot overflow the monotonic time.
  const std::chrono::seconds longest(Session::kMaxLifetimeSeconds);
  _expiresAtMonotonic = _clock.monotonic() + std::clamp(lifetime, -longest, longest);
  ++_sessionChanges;
  if (_options.refreshCheckInterval.count() > 0 && !_expiryCheck->isActive()) {
    _expiryCheck->start(_options.refreshCheckInterval);
  }
  emit sessionChanged();
}

void BackendClient::dropSession() {
  _session.reset();
  ++_sessionChanges;
  _expiryCheck->stop();
  emit sessionChanged();
}

// ---- Token authentication ----

QCoro::Task<Session> BackendClient::requestSession(const char* grant, Json body) {
  Request request;
  request.method = "POST";
  request.path = "/auth/v1/token";
  request.query = {{"grant_type", grant}};
  request.service = BackendService::auth;
  request.withSession = false;
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = QByteArray::fromStdString(body.dump());
  const std::string what = request.label();
  QPointer<BackendClient> self(this);
  auto exchange = sendForJson(std::move(request));
  Json answer = co_await std::move(exchange);
  if (!self) throw TransportError("BackendClient: closed during " + what);
  co_return sessionOf(answer, nowSeconds(), what);
}

QCoro::Task<Session> BackendClient::signInWithPassword(std::string email, std::string password) {
  Json body = Json::object();
  body["email"] = std::move(email);
  body["password"] = std::move(password);
  std::optional<BackendError> refusal;
  std::optional<Session> answered;
  try {
    auto signingIn = requestSession("password", std::move(body));
    answered = co_await std::move(signingIn);
  } catch (const BackendError& e) {
    // On a password grant the service's 400 and 401 mean the account or the
    // password was not accepted, whatever its own code says.
    const bool refused = e.service() == BackendService::auth && (e.status() == 400 || e.status() == 401);
    if (!refused && !e.isInvalidCredentials()) throw;
    refusal = e.withCode(error_codes::authRejected);
  }
  if (refusal) throw *refusal;
  Session session = std::move(*answered);
  setSession(session, lifetimeOf(session));
  co_return session;
}

QCoro::Task<Session> BackendClient::recoverSession(std::string sessionJson) {
  Json json;
  try {
    json = parseBounded(sessionJson.data(), sessionJson.data() + sessionJson.size(), "the session text");
  } catch (const ResponseFormatError& e) {
    // The message names the position only: the text holds the tokens.
    throw std::invalid_argument(std::string("BackendClient: the session text is not usable: ") + e.what());
  }
  Session session = Session::fromJson(json, nowSeconds());
  if (!needsRefresh(session)) {
    // A stored session says when it expires by the wall clock only.
    setSession(session, std::chrono::seconds(session.expiresAt - nowSeconds()));
    co_return session;
  }
  if (!session.refreshToken || session.refreshToken->empty()) {
    throw std::invalid_argument("BackendClient: the session has expired and holds no refresh token");
  }
  auto refreshing = refreshWith(*session.refreshToken);
  co_return co_await std::move(refreshing);
}

QCoro::Task<Session> BackendClient::refreshSession() {
  if (!_refresh && (!_session || !_session->refreshToken || _session->refreshToken->empty())) {
    throw StateError("BackendClient: no session to refresh");
  }
  std::string refreshToken;
  if (_session && _session->refreshToken) refreshToken = *_session->refreshToken;
  auto refreshing = refreshWith(std::move(refreshToken));
  co_return co_await std::move(refreshing);
}

QCoro::Task<Session> BackendClient::refreshWith(std::string refreshToken) {
  // A running refresh of another session (a recovery while the live session
  // refreshes) is let finish first; one of the same session is joined.
  QPointer<BackendClient> self(this);
  while (_refresh && _refreshingToken != refreshToken && !refreshToken.empty()) {
    auto running = _refresh;
    try {
      auto finished = running->wait();
      co_await finished;
    } catch (...) {
      // Its own callers see its failure.
    }
    if (!self) throw TransportError("BackendClient: closed during a session refresh");
    if (_refresh == running) _refresh.reset();
  }
  auto outcome = _refresh;
  if (!outcome) {
    _refreshingToken = refreshToken;
    outcome = foundation::Pending<Session>::make();
    _refresh = outcome;
    outcome->whenSettled([self, done = outcome.get()] {
      if (self && self->_refresh.get() == done) self->_refresh.reset();
    });
    foundation::detail::settleFrom(runRefresh(std::move(refreshToken)), outcome);
  }
  auto waited = outcome->wait();
  co_return co_await waited;
}

QCoro::Task<Session> BackendClient::runRefresh(std::string refreshToken) {
  QPointer<BackendClient> self(this);
  // A sign-out or another sign-in while the refresh is under way wins: the
  // refreshed session must not come back over it.
  const std::uint64_t changesAtStart = _sessionChanges;
  std::exception_ptr refusal;
  try {
    Json body = {{"refresh_token", refreshToken}};
    auto refreshing = requestSession("refresh_token", std::move(body));
    Session session = co_await std::move(refreshing);
    if (_sessionChanges != changesAtStart) {
      throw StateError("BackendClient: the session ended while its token was being refreshed");
    }
    setSession(session, lifetimeOf(session));
    emit tokenRefreshed(session);
    co_return session;
  } catch (const BackendError& e) {
    if (!e.refusesRefreshToken()) throw;
    refusal = std::current_exception();
  }
  // The service refused the refresh token: the session it belongs to is over.
  if (self && _session && _session->refreshToken == refreshToken) {
    const QString userId = QString::fromStdString(_session->userId());
    dropSession();
    emit signedOut(userId);
  }
  std::rethrow_exception(refusal);
}

QCoro::Task<> BackendClient::checkExpiry() {
  if (_refresh || !_session || !_session->refreshToken || !liveSessionNeedsRefresh()) co_return;
  QPointer<BackendClient> self(this);
  try {
    auto refreshing = refreshSession();
    co_await std::move(refreshing);
    if (self) _expiryCheckFailing = false;
  } catch (const std::exception& e) {
    // One line per run of failures, not one per check while offline.
    if (self && !std::exchange(_expiryCheckFailing, true)) {
      clientLogger().w(std::string("BackendClient: token refresh failed: ") + e.what());
    }
  }
}

QCoro::Task<> BackendClient::signOut() {
  std::optional<Session> session = std::move(_session);
  dropSession();
  if (!session) co_return;
  Request request;
  request.method = "POST";
  request.path = "/auth/v1/logout";
  request.query = {{"scope", "local"}};
  request.service = BackendService::auth;
  request.bearerToken = session->accessToken;
  request.headers.emplace_back("Content-Type", "application/json");
  try {
    auto telling = send(std::move(request));
    co_await std::move(telling);
  } catch (const BackendError& e) {
    // Gone there already: expired token, unknown session, or no such user.
    if (e.status() != 401 && e.status() != 403 && e.status() != 404) throw;
  }
}

}  // namespace remote_db
