#include "remote_db/backend_client.h"

// The transport of BackendClient: building and sending requests, the
// time-outs and the deadline, reading answers and their errors. The token
// session is in backend_session.cpp, object storage in backend_storage.cpp.

#include <algorithm>
#include <stdexcept>

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include "foundation/worker.h"
#include "remote_db/backend_client_support.h"
#include "remote_db/bounded_sax_reader.h"
#include "remote_db/network_lanes.h"

// Every co_await here awaits a named task, never a temporary expression:
// GCC 12 can destroy temporaries of a co_await operand twice.

namespace remote_db {
namespace {

// Answers at least this large are decoded on a worker thread.
constexpr qsizetype kWorkerDecodeBytes = 256 * 1024;
// Longest excerpt of an error answer kept in the error's message.
constexpr qsizetype kMaxErrorExcerpt = 300;

}  // namespace

namespace client_detail {
namespace {

// Builds the tree of a JSON text like nlohmann's own reader, but stops at
// the first object or array nested deeper than kMaxAnswerDepth.
class BoundedJsonReader : public BoundedSaxReader {
 public:
  explicit BoundedJsonReader(Json& result) : _tree(result, false) {}

  bool null() { return _tree.null(); }
  bool boolean(bool value) { return _tree.boolean(value); }
  bool number_integer(number_integer_t value) { return _tree.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return _tree.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) { return _tree.number_float(value, text); }
  bool string(string_t& value) { return _tree.string(value); }
  bool binary(binary_t& value) { return _tree.binary(value); }
  bool start_object(std::size_t size) { return enter() && _tree.start_object(size); }
  bool key(string_t& value) { return _tree.key(value); }
  bool end_object() {
    leave();
    return _tree.end_object();
  }
  bool start_array(std::size_t size) { return enter() && _tree.start_array(size); }
  bool end_array() {
    leave();
    return _tree.end_array();
  }

 private:
  nlohmann::detail::json_sax_dom_parser<Json> _tree;
};

}  // namespace

Json parseBounded(const char* begin, const char* end, const std::string& subject) {
  Json result;
  BoundedJsonReader reader(result);
  parseWith(begin, end, reader, subject);
  return result;
}

std::string firstText(const Json& json, std::initializer_list<const char*> keys) {
  if (!json.is_object()) return {};
  for (const char* key : keys) {
    auto it = json.find(key);
    if (it != json.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

}  // namespace client_detail

namespace {

using client_detail::firstText;
using client_detail::parseBounded;

// At most kMaxErrorExcerpt bytes of `text` as valid UTF-8, control
// characters replaced, "…" marking a cut.
std::string excerpt(const QByteArray& text) {
  const bool cut = text.size() > kMaxErrorExcerpt;
  QString shown = QString::fromUtf8(text.left(kMaxErrorExcerpt));
  if (cut && !shown.isEmpty() && shown.back() == QChar::ReplacementCharacter) shown.chop(1);
  for (QChar& c : shown) {
    if (c.category() == QChar::Other_Control) c = u' ';
  }
  if (cut) shown += QChar(0x2026);
  return shown.toStdString();
}

struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

QByteArray encodeQuery(const QueryParams& query) {
  QByteArray text;
  for (const auto& [key, value] : query) {
    if (!text.isEmpty()) text += '&';
    text += QUrl::toPercentEncoding(QString::fromStdString(key));
    text += '=';
    text += QUrl::toPercentEncoding(QString::fromStdString(value));
  }
  return text;
}

// The error of an answer with an error status. The services name their code
// and message differently: PostgREST {"code", "message"}, the authentication
// service {"error_code", "msg"} (older: {"error", "error_description"}), the
// storage service {"error", "message"}.
// The storage service answers its errors with status 400 and names the
// error's own status in the body ("statusCode", text or number); that one
// is the error's status, and its "code" ("NoSuchKey") comes before its
// "error" ("not_found").
BackendError errorOf(BackendService service, int status, const QByteArray& body) {
  Json json;
  try {
    json = parseBounded(body.constData(), body.constData() + body.size(), "the error answer");
  } catch (const ResponseFormatError&) {
    json = nullptr;
  }
  if (service == BackendService::storage && json.is_object()) {
    // Only an error status (400 to 599) is taken, whether text or number.
    auto named = json.find("statusCode");
    if (named != json.end() && named->is_number_unsigned()) {
      const auto value = named->get<std::uint64_t>();
      if (value >= 400 && value < 600) status = static_cast<int>(value);
    } else if (named != json.end() && named->is_number_integer()) {
      const auto value = named->get<std::int64_t>();
      if (value >= 400 && value < 600) status = static_cast<int>(value);
    } else if (named != json.end() && named->is_string()) {
      bool ok = false;
      const int value = QString::fromStdString(named->get<std::string>()).toInt(&ok);
      if (ok && value >= 400 && value < 600) status = value;
    }
  }
  std::string code = firstText(json, {"code", "error_code", "error"});
  std::string message = firstText(json, {"message", "msg", "error_description"});
  if (!message.empty()) {
    message = excerpt(QByteArray::fromStdString(message));
  } else {
    message = excerpt(body.trimmed());
  }
  if (message.empty()) message = "HTTP " + std::to_string(status);
  if (code.size() > 64) code = excerpt(QByteArray::fromStdString(code).left(64));
  return BackendError(service, status, std::move(code), std::move(message));
}

Json parseAnswer(const QByteArray& body, const std::string& what) {
  return parseBounded(body.constData(), body.constData() + body.size(), "the answer to " + what);
}

// The pause a Retry-After header asks for, counted from `now`: whole
// seconds, or an HTTP date (a date passed is no pause). None for anything
// else.
std::optional<std::chrono::seconds> retryAfterOf(const QByteArray& header, std::int64_t nowSeconds) {
  const QByteArray value = header.trimmed();
  if (value.isEmpty()) return std::nullopt;
  constexpr std::int64_t kLongest = std::int64_t{1} << 40;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (value.size() > 12) return std::chrono::seconds(kLongest);
    return std::chrono::seconds(value.toLongLong());
  }
  // An HTTP date ("Fri, 18 Dec 2026 08:00:00 GMT"), or any RFC 2822 date.
  const QString text = QString::fromLatin1(value);
  QDateTime date = QDateTime::fromString(text, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
  if (date.isValid()) {
    date.setTimeSpec(Qt::UTC);
  } else {
    date = QDateTime::fromString(text, Qt::RFC2822Date);
  }
  if (!date.isValid()) return std::nullopt;
  return std::chrono::seconds(std::clamp<std::int64_t>(date.toSecsSinceEpoch() - nowSeconds, 0, kLongest));
}

// Network-level failures: no answer was received, or it broke off.
bool isTransportFailure(QNetworkReply::NetworkError error, bool hasStatus) {
  if (!hasStatus) return true;
  return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
         error == QNetworkReply::ProtocolFailure;
}

}  // namespace

BackendClient::BackendClient(BackendConfig config, foundation::Clock& clock, Options options,
                             QNetworkAccessManager* network, QObject* parent)
    : BackendClient(std::move(config), clock, foundation::TimerFactory::system(), options, network, parent) {}

BackendClient::BackendClient(BackendConfig config, foundation::Clock& clock, foundation::TimerFactory& timers,
                             Options options, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent),
      _config(std::move(config)),
      _clock(clock),
      _timers(timers),
      _options(options),
      _lanes(network ? std::make_unique<client_detail::NetworkLanes>(*network)
                     : std::make_unique<client_detail::NetworkLanes>(options.networkLanes)),
      _expiryCheck(timers.createTimer(this)) {
  connect(_expiryCheck.get(), &foundation::Timer::timeout, this, [this] { checkExpiry(); });
}

BackendClient::~BackendClient() {
  // Requests still running end now, while the client is whole, instead of
  // resuming later into a client that is gone.
  _expiryCheck->stop();
  abortRequests();
}

void BackendClient::close() {
  _closed = true;
  _expiryCheck->stop();
  abortRequests();
}

void BackendClient::abortRequests() {
  const auto running = _inFlight;
  for (const auto& reply : running) {
    if (reply) reply->abort();
  }
}

// ---- Transport ----

QCoro::Task<Response> BackendClient::send(Request request) {
  if (_closed) throw TransportError("BackendClient: closed, the program is ending (" + request.label() + ")");
  if (!_config.isConfigured()) {
    throw TransportError("BackendClient: no backend URL configured, working offline (" + request.label() + ")");
  }
  std::string bearer = _config.key();
  const auto canRefresh = [this] { return _session && _session->refreshToken && !_session->refreshToken->empty(); };
  if (request.bearerToken) {
    bearer = *request.bearerToken;
  } else if (request.withSession && _session) {
    if (liveSessionNeedsRefresh() && canRefresh()) {
      auto refreshing = refreshSession();
      co_await std::move(refreshing);
    }
    if (_session) bearer = _session->accessToken;
  }
  const bool withLiveToken = !request.bearerToken && request.withSession && _session;
  if (!withLiveToken) {
    auto sending = sendOnce(std::move(request), std::move(bearer));
    co_return co_await std::move(sending);
  }

  // The service may find the token expired before we do (its clock, or a
  // token it revoked): one refresh and one more attempt.
  QPointer<BackendClient> self(this);
  std::exception_ptr refusal;
  try {
    auto sending = sendOnce(request, bearer);
    Response response = co_await std::move(sending);
    co_return response;
  } catch (const BackendError& e) {
    if (!e.isExpiredToken()) throw;
    refusal = std::current_exception();
  }
  if (!self) std::rethrow_exception(refusal);
  // Another request may have refreshed the token meanwhile: then only the
  // new token is tried. A refresh that fails leaves the caller the refusal.
  if (_session && _session->accessToken == bearer) {
    if (!canRefresh()) std::rethrow_exception(refusal);
    bool refreshed = false;
    try {
      auto refreshing = refreshSession();
      co_await std::move(refreshing);
      refreshed = true;
    } catch (const std::exception&) {
    }
    if (!refreshed || !self) std::rethrow_exception(refusal);
  }
  if (!_session) std::rethrow_exception(refusal);
  auto again = sendOnce(std::move(request), _session->accessToken);
  co_return co_await std::move(again);
}

QCoro::Task<Response> BackendClient::sendOnce(Request request, std::string bearer) {
  if (_closed) throw TransportError("BackendClient: closed, the program is ending (" + request.label() + ")");
  QPointer<BackendClient> self(this);
  const std::shared_ptr<TransferControl> control = request.control;
  if (control && control->cancelled()) {
    throw TransferCancelledError("BackendClient: " + request.label() + " cancelled");
  }
  QByteArray address = QByteArray::fromStdString(_config.url() + request.path);
  if (!request.query.empty()) address += '?' + encodeQuery(request.query);
  QNetworkRequest networkRequest(QUrl::fromEncoded(address, QUrl::StrictMode));
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  networkRequest.setRawHeader("apikey", QByteArray::fromStdString(_config.key()));
  networkRequest.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(bearer));
  for (const auto& [name, value] : request.headers) {
    networkRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }

  client_detail::ExchangeRequest outgoing{std::move(networkRequest), QByteArray::fromStdString(request.method),
                                         request.body};
  // Deleted later: its own signal may resume this coroutine to its end.
  const std::unique_ptr<client_detail::Exchange, DeleteLater> exchange(_lanes->send(std::move(outgoing)).release());
  client_detail::Exchange* const reply = exchange.get();
  _inFlight.append(reply);
  if (control) control->_abort = [reply = QPointer<client_detail::Exchange>(reply)] {
    if (reply) reply->abort();
  };
  const auto timeout = _options.requestTimeout;
  const std::int64_t maxBytes = _options.maxAnswerBytes;
  const bool transfer = request.transfer;
  const auto stallTimeout = _options.transferStallTimeout;
  const auto overall = _options.requestDeadline;

  bool timedOut = false;
  bool pastDeadline = false;
  bool tooLarge = false;
  // Whether a byte of the request or of its answer has moved yet.
  bool moved = false;
  std::unique_ptr<foundation::Timer> silence = _timers.createTimer();
  silence->setSingleShot(true);
  connect(silence.get(), &foundation::Timer::timeout, reply, [&timedOut, reply] {
    timedOut = true;
    reply->abort();
  });
  silence->start(timeout);
  // An ordinary request, however its bytes trickle, ends at the deadline; a
  // transfer runs as long as its bytes move.
  std::unique_ptr<foundation::Timer> deadline = _timers.createTimer();
  deadline->setSingleShot(true);
  connect(deadline.get(), &foundation::Timer::timeout, reply, [&pastDeadline, reply] {
    pastDeadline = true;
    reply->abort();
  });
  if (!transfer) deadline->start(overall);
  // The silence time-out counts from the last bytes that moved: a large
  // upload or download that keeps moving is not cut off, a silent one is.
  // Once a transfer's bytes have begun to move, its silence is the stall
  // time-out.
  foundation::Timer* restart = silence.get();
  const auto progressed = [restart, timeout, stallTimeout, transfer, &moved](qint64 bytes) {
    if (bytes > 0) moved = true;
    restart->start(transfer && moved ? stallTimeout : timeout);
  };
  connect(reply, &client_detail::Exchange::uploaded, restart, [progressed](qint64 sent) { progressed(sent); });
  // The network layer tells downloadProgress at most every 100 ms; readyRead
  // tells every part of the answer that arrives (it stays unread until the
  // end, so what is available is what has arrived).
  // The transfer's own progress follows every part too: the network layer
  // holds back a downloadProgress that comes within 100 ms of the last one.
  connect(reply, &client_detail::Exchange::arrived, restart, [progressed, control](qint64 available, qint64 length) {
    progressed(available);
    if (control && control->onProgress) control->onProgress(available, length);
  });
  connect(reply, &client_detail::Exchange::downloaded, restart,
          [progressed, maxBytes, reply, &tooLarge, control](qint64 received, qint64 total) {
            if (received > maxBytes || total > maxBytes) {
              tooLarge = true;
              reply->abort();
              return;
            }
            progressed(received);
            if (control && control->onProgress) control->onProgress(received, total);
          });
  if (!reply->isDone()) {
    // Resumed as the exchange ends (an abort resumes its caller before it
    // returns), not one turn of the event loop later.
    const auto ended = foundation::Pending<void>::make();
    connect(reply, &client_detail::Exchange::done, reply, [ended] { ended->complete(); });
    auto ending = ended->wait();
    co_await std::move(ending);
  }
  const std::int64_t nowSeconds = self ? self->nowSeconds() : 0;
  silence->stop();
  deadline->stop();
  // From here on `this` may be gone (the client aborts what runs when it
  // goes): only the reply and locals are used.
  if (self) self->_inFlight.removeAll(reply);
  if (control) {
    control->_abort = nullptr;
    if (control->cancelled()) throw TransferCancelledError("BackendClient: " + request.label() + " cancelled");
  }

  if (tooLarge) {
    throw ResponseFormatError("the answer to " + request.label() + " is larger than " + std::to_string(maxBytes) +
                              " bytes");
  }
  if (pastDeadline) {
    throw RequestDeadlineError("BackendClient: " + request.label() + " did not finish within " +
                               std::to_string(overall.count()) + " ms");
  }
  if (timedOut && transfer && moved) {
    throw TransferStalledError("BackendClient: " + request.label() + " stalled: nothing moved for " +
                               std::to_string(stallTimeout.count()) + " ms");
  }
  if (timedOut) {
    throw foundation::TimeoutException("BackendClient: nothing received within " + std::to_string(timeout.count()) +
                                       " ms (" + request.label() + ")");
  }
  const client_detail::ExchangeResult& answer = reply->result();
  if (isTransportFailure(answer.error, answer.hasStatus)) {
    throw TransportError("BackendClient: " + request.label() + " failed: " + answer.errorString.toStdString());
  }
  Response response;
  response.status = answer.status;
  response.body = answer.body;
  // A connection that closes before the announced length has arrived may
  // still finish without an error: the answer broke off all the same. (An
  // answer the network layer decompressed no longer carries its length.)
  if (const QByteArray length = answer.header("Content-Length"); !length.isEmpty()) {
    bool ok = false;
    const qint64 announced = length.trimmed().toLongLong(&ok);
    if (ok && response.body.size() < announced) {
      throw TransportError("BackendClient: " + request.label() + " failed: the answer broke off after " +
                           std::to_string(response.body.size()) + " of " + std::to_string(announced) + " bytes");
    }
  }
  for (const auto& [name, value] : answer.headers) {
    response.headers.emplace_back(name.toStdString(), value.toStdString());
  }
  if (self) emit self->answered(response.status);
  if (response.status >= 300) {
    BackendError error = errorOf(request.service, response.status, response.body);
    const QByteArray retryAfter = answer.header("Retry-After");
    if ((response.status == 429 || response.status == 503) && !retryAfter.isEmpty()) {
      throw error.withRetryAfter(retryAfterOf(retryAfter, nowSeconds));
    }
    throw error;
  }
  co_return response;
}

QCoro::Task<Json> BackendClient::sendForJson(Request request) {
  const std::string what = request.label();
  auto sending = send(std::move(request));
  Response response = co_await std::move(sending);
  auto decoding = decodeJson(std::move(response.body), what);
  co_return co_await std::move(decoding);
}

Json BackendClient::parseJson(const QByteArray& body, const std::string& what) {
  if (body.isEmpty()) return Json(nullptr);
  return parseAnswer(body, what);
}

QCoro::Task<Json> BackendClient::decodeJson(QByteArray body, std::string what) {
  if (body.isEmpty()) co_return Json(nullptr);
  if (body.size() < kWorkerDecodeBytes) co_return parseAnswer(body, what);
  // Only plain data crosses to the worker and back: the bytes, then the
  // value (moved, never copied: a large tree is costly to copy) or the error.
  auto decoding = foundation::onWorker([body = std::move(body), what] { return parseAnswer(body, what); });
  co_return co_await std::move(decoding);
}

}  // namespace remote_db
