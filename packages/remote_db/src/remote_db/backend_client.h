#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/timer.h"
#include "remote_db/backend_config.h"
#include "remote_db/backend_errors.h"
#include "remote_db/rest_query.h"
#include "remote_db/session.h"
#include "remote_db/transfer_control.h"

class QNetworkAccessManager;

namespace remote_db {
namespace client_detail {
class Exchange;
class NetworkLanes;
}  // namespace client_detail

using HeaderList = std::vector<std::pair<std::string, std::string>>;


// One request to the backend. The path is already percent-encoded where it
// holds names of our own (storage paths); query values are plain text and
// are encoded when the request is sent.
struct Request {
  std::string method = "GET";
  std::string path;
  QueryParams query;
  HeaderList headers;
  QByteArray body;
  BackendService service = BackendService::rest;
  // True: the bearer token is the live session's access token (refreshed
  // first when it is about to expire), or the publishable key without a
  // session. False: always the publishable key.
  bool withSession = true;
  // A bearer token that overrides both (sign-out of a session already let go).
  std::optional<std::string> bearerToken;
  // A storage upload or download: it may take as long as its bytes keep
  // moving (no overall deadline), and once they have begun to move, a
  // silence of the stall time-out ends it as stalled.
  bool transfer = false;
  // Follows the transfer and lets its caller end it; none: it runs to its end.
  std::shared_ptr<TransferControl> control;

  // "GET /rest/v1/organization": the method and path, for messages.
  std::string label() const { return method + " " + path; }
};

struct Response {
  int status = 0;
  QByteArray body;
  HeaderList headers;
};

// Options of storage uploads.
struct UploadOptions {
  bool upsert = false;
  std::string cacheControl = "3600";
  std::string contentType = "application/octet-stream";
};

// Time-outs and refresh timing of a BackendClient.
struct BackendClientOptions {
  // Longest time a request may go without any bytes moving: waiting for the
  // answer to begin, or between parts of a long upload or download.
  std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
  // Longest time a request may take as a whole, however its bytes trickle:
  // past it the request is aborted and fails with a RequestDeadlineError (a
  // TransportError, "backend.unreachable"). Transfers (storage uploads and
  // downloads) have no such deadline: a large file over a slow link takes
  // as long as it takes while its bytes move.
  std::chrono::milliseconds requestDeadline = std::chrono::seconds(60);
  // Longest time a transfer whose bytes have begun to move may go without a
  // byte moving either way: past it the transfer is aborted and fails with
  // a TransferStalledError ("backend.transfer_stalled").
  std::chrono::milliseconds transferStallTimeout = std::chrono::seconds(30);
  // A session whose access token expires within this margin is refreshed.
  std::chrono::seconds refreshMargin = std::chrono::seconds(60);
  // How often a held session is checked for a coming expiry (zero: never,
  // only requests refresh it).
  std::chrono::milliseconds refreshCheckInterval = std::chrono::seconds(10);
  // Largest answer body accepted; a larger one fails the request with a
  // ResponseFormatError as soon as it shows (its announced length or the
  // bytes received), so a broken server cannot exhaust memory.
  std::int64_t maxAnswerBytes = std::int64_t{512} * 1024 * 1024;
  // Most pages one paged listing reads (and detail pages one object): a
  // listing still full past them fails with a ResponseFormatError instead of
  // asking forever.
  std::int64_t maxListingPages = 10000;
  // How many network managers, each in a thread of its own, carry the
  // requests (when the client makes its own): the network layer's work for
  // a request runs there, beside the event loop, and a backlog's many small
  // requests spread over them.
  std::size_t networkLanes = 3;
};

// Answers nested deeper than this (objects and arrays) are refused while
// they are read, before a tree of them is built.
inline constexpr int kMaxAnswerDepth = 256;

// The client of the hosted backend (its member functions live in
// backend_transport.cpp, backend_session.cpp and backend_storage.cpp): REST tables and remote procedures,
// token authentication and object storage, over one base URL and the
// publishable key, which every request carries as "apikey".
//
// Errors: an error answer of the service is a BackendError (status, service code,
// message); a request that could not be carried out, or that ran past the
// request deadline, is a TransportError; a request that goes silent for the
// request time-out is a foundation::TimeoutException; a transfer that stops
// moving after it began is a TransferStalledError; an answer that is not the JSON asked for is a
// ResponseFormatError (also one nested deeper than kMaxAnswerDepth or larger
// than the answer size bound); its text never quotes the answer. The message
// of an error answer is a bounded excerpt. Without a configured URL every
// call fails at once with a TransportError.
//
// The client keeps the signed-in session. The access token's expiry is
// planned from the answer's "expires_in" on the monotonic clock, so a wall
// clock that runs behind or ahead changes nothing. A request that carries the
// session first refreshes the access token when it expires within the refresh
// margin, and a periodic check does the same while no request is made. A
// request refused with 401 for an expired token ("PGRST301", "PGRST303") is
// sent once more after one refresh. Refreshes are
// single-flight: callers that need one while one runs wait for it, and the
// new refresh token replaces the old one before anyone can use it again.
//
// Requests still running when the client is destroyed end at once with a
// TransportError.
class BackendClient : public QObject {
  Q_OBJECT

 public:
  using Options = BackendClientOptions;

  // `network` may be given to share one manager (or, in tests, one without a
  // proxy), which then carries every request in its own thread; otherwise
  // the client makes its own, Options::networkLanes of them, each in a
  // thread of its own.
  explicit BackendClient(BackendConfig config, foundation::Clock& clock = foundation::Clock::system(),
                         Options options = Options(), QNetworkAccessManager* network = nullptr,
                         QObject* parent = nullptr);
  // The same with the timers of the expiry check and the request time-out
  // made by `timers` (tests pass a manual clock for both).
  BackendClient(BackendConfig config, foundation::Clock& clock, foundation::TimerFactory& timers,
                Options options = Options(), QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);
  ~BackendClient() override;

  const BackendConfig& config() const { return _config; }
  const Options& options() const { return _options; }

  // ---- REST tables and remote procedures ----
  TableQuery from(std::string table) { return TableQuery(*this, std::move(table)); }
  RpcCall rpc(std::string function, Json params = Json::object()) {
    return RpcCall(*this, std::move(function), std::move(params));
  }

  // ---- Token authentication ----
  // Password sign-in; the answer's session becomes the live session. An
  // account or password the service refuses (400 or 401 of the
  // authentication service) is a BackendError with code "auth.rejected".
  QCoro::Task<Session> signInWithPassword(std::string email, std::string password);
  // Takes over a session JSON (Session::toJson) as the live session,
  // refreshing it first when it has expired or is about to. Fails (and
  // leaves the live session as it was) when it cannot be read or refreshed.
  QCoro::Task<Session> recoverSession(std::string sessionJson);
  // Refreshes the live session now (single-flight). A refresh token the
  // service refuses ends the session (signedOut); a transport failure, a
  // server error or a rate limit keeps it. A sign-out or sign-in made while
  // the refresh runs wins: the refresh then fails and changes nothing.
  QCoro::Task<Session> refreshSession();
  // Lets go of the live session, then tells the service to end that one
  // session (other devices signed in to the same account stay signed in).
  // An answer of 401, 403 or 404 is ignored (the session was gone there
  // already); any other failure, a network failure included, is raised.
  QCoro::Task<> signOut();
  const std::optional<Session>& currentSession() const { return _session; }
  // The live session's user id; none without a session or when it names no
  // user.
  std::optional<std::string> sessionUserId() const;

  // ---- Object storage ----
  // The entries under `prefix` ("" is the bucket's top level), sorted by
  // name ascending, at most `limit` from `offset`.
  QCoro::Task<Json> listObjects(std::string bucket, std::string prefix, int limit = 100, int offset = 0);
  // Stores `bytes` at `path` in `bucket`; answers the object's key as the
  // service names it ("bucket/path"). Without `upsert` an existing object is
  // refused by the service. Uploads and downloads are transfers (see
  // Request::transfer).
  QCoro::Task<std::string> uploadObject(std::string bucket, std::string path, QByteArray bytes,
                                        UploadOptions options = UploadOptions());
  // The bytes of an object, fetched over the authenticated path; `control`
  // (optional) follows the download and can cancel it.
  QCoro::Task<QByteArray> downloadObject(std::string bucket, std::string path,
                                         std::shared_ptr<TransferControl> control = {});

  // ---- Transport ----
  // Sends one request and answers its 2xx response; see the class comment
  // for the errors.
  QCoro::Task<Response> send(Request request);
  // Sends one request and decodes its JSON answer (null for an empty body).
  QCoro::Task<Json> sendForJson(Request request);
  // Decodes a JSON answer (large ones on a worker thread). An empty body is
  // JSON null; anything that is not JSON, or is nested deeper than
  // kMaxAnswerDepth, is a ResponseFormatError that names `what` and the
  // position, never the content.
  static QCoro::Task<Json> decodeJson(QByteArray body, std::string what);
  // The same, at once on this thread.
  static Json parseJson(const QByteArray& body, const std::string& what);

  // Ends every request still running at once, each with a TransportError
  // (what the destructor does; the owner's disposal calls it while the
  // callers are still whole).
  void abortRequests();
  // Ends the client's work for good, as the program ends: every request
  // still running ends at once (abortRequests), and every request asked for
  // afterwards fails at once with a TransportError, so that no caller waits
  // on the client, or resumes later into an owner that is gone.
  void close();
  bool isClosed() const { return _closed; }

  // The current time in whole seconds since the epoch (session expiries).
  std::int64_t nowSeconds() const;

 signals:
  // The live session after each successful refresh.
  void tokenRefreshed(const remote_db::Session& session);
  // The live session ended without a sign-out (its refresh was refused);
  // `userId` is the user that session was of (empty when it named none).
  void signedOut(const QString& userId);
  // Any change of the live session: sign-in, recovery, refresh, sign-out.
  void sessionChanged();
  // The backend answered a request (any request, with any status): it can
  // be reached. Told once the whole answer has arrived.
  void answered(int status);

 private:
  bool needsRefresh(const Session& session) const;
  // Whether the live session's access token expires within the margin, by
  // the monotonic clock.
  bool liveSessionNeedsRefresh() const;
  // Keeps `session` as the live one; its token is taken to expire
  // `lifetime` from now on the monotonic clock.
  void setSession(Session session, std::chrono::seconds lifetime);
  QCoro::Task<Response> sendOnce(Request request, std::string bearer);
  void dropSession();
  // One grant of the token endpoint; the answer's session, not yet kept.
  QCoro::Task<Session> requestSession(const char* grant, Json body);
  // The lifetime of a session just received: its "expires_in", else what
  // its "expires_at" leaves by the wall clock.
  std::chrono::seconds lifetimeOf(const Session& session) const;
  QCoro::Task<Session> refreshWith(std::string refreshToken);
  QCoro::Task<Session> runRefresh(std::string refreshToken);
  QCoro::Task<> checkExpiry();

  BackendConfig _config;
  foundation::Clock& _clock;
  foundation::TimerFactory& _timers;
  Options _options;
  std::unique_ptr<client_detail::NetworkLanes> _lanes;
  std::optional<Session> _session;
  std::shared_ptr<foundation::Pending<Session>> _refresh;
  std::string _refreshingToken;
  std::unique_ptr<foundation::Timer> _expiryCheck;
  // When the live session's access token expires, on the monotonic clock.
  std::chrono::steady_clock::duration _expiresAtMonotonic{};
  bool _expiryCheckFailing = false;
  // Counts every change of the live session (kept, refreshed, dropped).
  std::uint64_t _sessionChanges = 0;
  QList<QPointer<client_detail::Exchange>> _inFlight;
  bool _closed = false;
};

}  // namespace remote_db
