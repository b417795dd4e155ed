#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QPointer>

#include "fake_backend/rest_tables.h"
#include "foundation/clock.h"
#include "foundation/timer.h"

class QTcpServer;
class QTcpSocket;

namespace fake_backend {

// One request as it reached the fake.
struct RecordedRequest {
  std::string method;
  // Decoded path, as "/rest/v1/organization".
  std::string path;
  // The query as it came over the wire, and its decoded items in order.
  std::string rawQuery;
  QueryItems query;
  // Header names in lower case.
  std::map<std::string, std::string> headers;
  QByteArray body;

  // A header's value, empty when it was not sent.
  std::string header(const std::string& name) const;
  // The decoded query as "key=value&key=value" (for readable assertions).
  std::string queryText() const;
  // The body as JSON (throws when it is not JSON).
  Json json() const;
};

// A fault to inject into matching requests.
struct Fault {
  enum class Kind {
    // Answer with `status` and the service's error body with `code`.
    status,
    // Answer normally, but only after `delay`.
    delay,
    // Send the status line, the headers and part of the body, then close.
    drop,
    // Answer normally, but in `pieces` parts, one every `delay`.
    trickle,
    // Answer `status` with exactly `body` (a hostile or broken server).
    raw,
    // Answer 200 with a chunked body that never ends: one blank byte every
    // `delay`.
    endless,
    // Announce the whole answer's length, send only its first `keep` bytes
    // of body (half of it when negative), then close the connection (or
    // reset it, with `reset`).
    truncate,
    // Answer normally, but as if the request asked for no "offset": a
    // service that keeps answering the first page.
    ignoreOffset,
    // Send the status line, the headers and the first of `pieces` parts of
    // the body at once, then one more part every `delay`.
    pace,
    // Announce the whole answer's length, send only its first `keep` bytes
    // of body (half of it when negative), then fall silent and keep the
    // connection open.
    stall,
  };
  Kind kind = Kind::status;
  // Matching: empty matches anything; `path` matches as a prefix, and
  // `bodyContains` anywhere in the request's body (one record of a batch).
  std::string method;
  std::string path;
  std::string bodyContains;
  int status = 500;
  std::string code;
  std::string message = "injected fault";
  std::chrono::milliseconds delay{0};
  // How many parts a trickled answer is sent in.
  int pieces = 8;
  // How many matching requests it hits; negative: every one.
  int times = 1;
  // The body of a raw answer.
  QByteArray body;
  // How many bytes of body a truncated answer sends.
  qsizetype keep = -1;
  // A truncated answer ends with a reset instead of an orderly close.
  bool reset = false;
  // Headers added to a status or raw answer ("Retry-After" of a 429).
  std::vector<std::pair<std::string, std::string>> headers;

  // Requests to paths under `path` ("" for all) answer `status` with the
  // service's error body.
  static Fault errorAnswer(std::string path, int status, std::string code, std::string message = "injected fault");
  // Every request whose body holds `record` (an id, say) answers `status`
  // with the service's error body: a record the service cannot take.
  static Fault errorForRecord(std::string record, int status, std::string code = "XX000",
                              std::string message = "injected fault");
  // Requests to paths under `path` are answered after `delay`.
  static Fault lateAnswer(std::string path, std::chrono::milliseconds delay);
  // Requests to paths under `path` get part of their answer, then the
  // connection closes.
  static Fault brokenAnswer(std::string path);
  // Requests to paths under `path` get their answer in `pieces` parts, one
  // every `interval`: slow, but never silent for longer than `interval`.
  static Fault slowAnswer(std::string path, std::chrono::milliseconds interval, int pieces = 8);
  // Requests to paths under `path` get the headers of their whole answer
  // (its length included) and only the first `keep` bytes of its body (half
  // of it when negative; an answer that would go whole announces 64 bytes
  // more); then the connection closes, or with `reset` is reset (what was
  // sent may then be lost on the way).
  static Fault truncatedAnswer(std::string path, qsizetype keep = -1, bool reset = false);
  // Requests to paths under `path` get the headers of their answer at once
  // and its body in `pieces` parts, the first at once and one more every
  // `interval`: a long transfer whose bytes keep moving.
  static Fault pacedAnswer(std::string path, std::chrono::milliseconds interval, int pieces = 8);
  // Requests to paths under `path` get the headers of their whole answer and
  // only the first `keep` bytes of its body (half of it when negative), then
  // nothing more on a connection that stays open: a stalled transfer.
  static Fault stalledAnswer(std::string path, qsizetype keep = -1);
  // Requests to paths under `path` are answered as if they asked for no
  // offset, every one of them (the first page again and again).
  static Fault offsetIgnored(std::string path);
  // Requests to paths under `path` are answered `status` with `body` as it is.
  static Fault rawAnswer(std::string path, int status, QByteArray body);
  // Requests to paths under `path` get an answer that never ends: one byte
  // every `interval`, so the connection is never silent for longer.
  static Fault endlessAnswer(std::string path, std::chrono::milliseconds interval);
};

// A call of a remote procedure as its handler sees it.
struct RpcRequest {
  std::string function;
  Json params;
  // The signed-in user of the request's access token; none for the key alone.
  std::optional<std::string> userId;
  QueryItems query;
};

// A procedure handler answers JSON, or throws ErrorAnswer. A list answer is
// paged by the request's offset and limit, as the REST interface does.
using RpcHandler = std::function<Json(const RpcRequest&)>;

// A local stand-in for the hosted backend on 127.0.0.1 (an ephemeral port
// unless one is asked for), speaking its wire format for what the program
// uses:
// - REST tables (/rest/v1/<table>) and procedures (/rest/v1/rpc/<name>),
//   see RestTables;
// - token authentication (/auth/v1/token with the password and refresh-token
//   grants, /auth/v1/logout with the scopes "global" (the default), "local"
//   and "others", GET /auth/v1/user), with access tokens that expire by the
//   clock given and refresh tokens that can be used once: a spent one used
//   again within 10 s answers the session's current tokens, later it is
//   refused ("refresh_token_already_used") and ends the whole session. A
//   refresh keeps its session; a sign-out ends the sessions of its scope
//   (their refresh tokens are then "refresh_token_not_found", a second
//   sign-out 403 "session_not_found"). The authentication service refuses
//   an expired or unknown access token with 403 "bad_jwt"; on the REST
//   interface an expired access token is refused with 401 "PGRST303" ("JWT
//   expired"), an unknown one with 401 "PGRST301";
// - storage buckets (/storage/v1/object/list/<bucket>, uploads that do not
//   overwrite unless asked to, authenticated downloads and GET
//   /storage/v1/object/<bucket>/<path>); storage errors are HTTP 400 with the
//   error's "statusCode", "code" and "error" in the body.
// Every request must carry the fake's key as "apikey". Every request is
// recorded, and faults can be injected.
class FakeBackend : public QAbstractHttpServer {
  Q_OBJECT

 public:
  static constexpr const char* kDefaultKey = "sb_publishable_localFakeBackendKey0000000";

  explicit FakeBackend(foundation::Clock& clock = foundation::Clock::system(), std::string key = kDefaultKey,
                       QObject* parent = nullptr);
  ~FakeBackend() override;

  // Starts listening on 127.0.0.1 (port 0: an ephemeral one). Throws
  // std::runtime_error when it cannot.
  void start(quint16 port = 0);
  quint16 port() const { return _port; }
  // "http://127.0.0.1:<port>"
  std::string url() const;
  const std::string& key() const { return _key; }

  // ---- tables and procedures ----
  RestTables& rest() { return _rest; }
  std::vector<Json>& table(const std::string& name) { return _rest.table(name); }
  void onRpc(const std::string& function, RpcHandler handler) { _rpc[function] = std::move(handler); }

  // ---- authentication ----
  // Adds an account; answers its user id (`id`, or a new one).
  std::string addUser(const std::string& email, const std::string& password, std::string id = {},
                      Json userMetadata = Json::object());
  void setAccessTokenLifetime(std::chrono::seconds lifetime) { _tokenLifetime = lifetime; }
  // The user of a live access token.
  std::optional<std::string> userOfAccessToken(const std::string& token) const;

  // ---- storage ----
  // Who may download a bucket's objects: with the key (any bucket), only a
  // signed-in user (`signedInOnly`, as the orthophoto tiles), or anybody
  // without key at /storage/v1/object/public/<bucket>/<path> (`publicRead`,
  // as the terrain tiles).
  enum class BucketAccess { standard, signedInOnly, publicRead };
  void createBucket(const std::string& bucket, BucketAccess access = BucketAccess::standard) {
    _buckets[bucket];
    _bucketAccess[bucket] = access;
  }
  void putObject(const std::string& bucket, const std::string& path, QByteArray bytes,
                 std::string contentType = "application/octet-stream");
  std::optional<QByteArray> object(const std::string& bucket, const std::string& path) const;

  // ---- faults ----
  void addFault(Fault fault) { _faults.push_back(std::move(fault)); }
  // The timers that late, trickled, paced and endless answers wait on: the
  // real ones unless a test hands in its manual clock.
  void setTimers(foundation::TimerFactory& timers) { _timers = &timers; }
  void clearFaults() { _faults.clear(); }
  // Stops listening and closes open connections: new connections are refused.
  void refuseConnections();
  // Listens again on the same port.
  void acceptConnections();

  // ---- recorded requests ----
  const std::vector<RecordedRequest>& requests() const { return _requests; }
  std::vector<RecordedRequest> requestsTo(const std::string& pathPrefix) const;
  void clearRequests() { _requests.clear(); }

  // Loads tables, keys, accounts, buckets and fixed procedure answers from a
  // seed (see the README of testing/backend). Throws std::invalid_argument
  // for a malformed seed.
  void seed(const Json& seed);

 signals:
  void requestReceived();

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Answer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
  };
  using HeaderList = std::vector<std::pair<std::string, std::string>>;
  struct User {
    std::string id;
    std::string email;
    std::string password;
    Json metadata;
  };
  struct StoredObject {
    QByteArray bytes;
    std::string contentType;
    std::string cacheControl;
    std::string createdAt;
  };
  enum class Service { rest, auth, storage, none };

  Answer answer(const RecordedRequest& request);
  Answer answerRest(const RecordedRequest& request);
  Answer answerRpc(const RecordedRequest& request, const std::string& function);
  Answer answerAuth(const RecordedRequest& request);
  Answer answerStorage(const RecordedRequest& request);
  // A download from a public bucket (no key needed); none for other paths.
  std::optional<Answer> answerPublicObject(const RecordedRequest& request);
  Answer errorAnswer(Service service, const ErrorAnswer& error) const;
  struct AccessToken {
    std::string user;
    std::int64_t expiresAt = 0;
    std::string session;
  };
  struct RefreshToken {
    std::string user;
    std::string session;
    bool used = false;
    // When it was spent (seconds since the epoch).
    std::int64_t usedAt = 0;
  };
  // A live session: its latest answer, given again for a spent refresh token
  // used within the reuse interval.
  struct LiveSession {
    std::string user;
    QByteArray latestAnswer;
  };
  // Ends a session: its refresh tokens are forgotten, its access tokens
  // refused.
  void endSession(const std::string& sessionId);
  // The service's user form of an account.
  Json accountOf(const User& user) const;
  // New tokens of a session (a new session when `session` is empty).
  Answer issueSession(const User& user, std::string sessionId = {});
  // The live access token the request carries; null for the key alone.
  // Throws the 401 refusal for an expired or unknown token.
  const AccessToken* callerToken(const RecordedRequest& request) const;
  // The user of the request's bearer token; none for the key alone.
  std::optional<std::string> caller(const RecordedRequest& request) const;
  static Service serviceOf(const std::string& path);
  std::optional<Fault> takeFault(const RecordedRequest& request);
  // `headers` go out besides the content's own.
  static QByteArray encode(const Answer& answer, bool dropMidAnswer, const HeaderList& headers = {});
  void write(QTcpSocket* socket, const Answer& answer, bool dropMidAnswer, const HeaderList& headers = {});
  // How a truncated answer ends: the connection closed, reset, or kept open
  // in silence.
  enum class Ending { close, reset, hold };
  static void writeTruncated(QTcpSocket* socket, const Answer& answer, qsizetype keep, Ending ending);
  void writeEndlessly(QTcpSocket* socket, std::chrono::milliseconds interval);
  // With `headFirst` the status line and headers go at once and only the
  // body is cut into pieces.
  void writeSlowly(QTcpSocket* socket, const Answer& answer, std::chrono::milliseconds interval, int pieces,
                   bool headFirst);
  std::int64_t nowSeconds() const;

  foundation::Clock& _clock;
  foundation::TimerFactory* _timers = &foundation::TimerFactory::system();
  std::string _key;
  QTcpServer* _tcp = nullptr;
  quint16 _port = 0;
  QList<QPointer<QTcpSocket>> _sockets;
  RestTables _rest;
  std::map<std::string, RpcHandler> _rpc;
  std::vector<User> _users;
  std::chrono::seconds _tokenLifetime{3600};
  std::map<std::string, AccessToken> _accessTokens;
  std::map<std::string, RefreshToken> _refreshTokens;
  std::map<std::string, LiveSession> _sessions;
  std::map<std::string, std::map<std::string, StoredObject>> _buckets;
  std::map<std::string, BucketAccess> _bucketAccess;
  std::vector<Fault> _faults;
  std::vector<RecordedRequest> _requests;
};

}  // namespace fake_backend
