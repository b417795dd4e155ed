/*
 * Answers HTTP requests on the loopback address as a hosted backend with REST tables, procedures,
 * sign-in and file storage would, keeping everything in memory. Each request is recorded, matched
 * against the planned faults, answered by the service its path names, and written out whole or
 * damaged as the fault demands. Service code reports a refusal by throwing an ErrorAnswer, which
 * one place turns into the JSON shape of that service. Tokens, sessions and expiry follow the
 * injected clock, so a test controls time. Tables, users, buckets and procedures can be filled
 * from one JSON seed.
 */
#include "fake_backend/fake_backend.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <sys/socket.h>

#include <QDateTime>
#include <QHttpServerRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace fake_backend {
namespace {

// The media type a client names in its Accept header to get one bare object instead of an array of
// rows.
constexpr const char* kSingleObject = "application/vnd.pgrst.object+json";

// The names match what Fault::method is compared with, so a fault meant for one method must use
// these capitals.
std::string methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "UNKNOWN";
  }
}

// Statuses outside the list get a generic phrase, for example "OK" for 206 and "Error" for 503;
// clients go by the number.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    default: return status < 400 ? "OK" : "Error";
  }
}

// The length counts random bytes, not characters: 9 bytes give 12 characters and 32 bytes give 43,
// as the padding is dropped. The URL alphabet lets the text stand in a token or query unescaped.
std::string randomText(int bytes) {
  QByteArray data(bytes, '\0');
  for (auto& b : data) b = static_cast<char>(QRandomGenerator::global()->bounded(256));
  return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

std::string base64Url(const std::string& text) {
  return QByteArray::fromStdString(text)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

// Seconds since the epoch as UTC text, so 0 becomes "1970-01-01T00:00:00Z".
std::string isoText(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
}

// An empty body counts as an object without members, so calls without parameters need no body.
// Text that does not parse throws the ErrorAnswer with the status and code the calling service
// uses for it.
Json parseBody(const QByteArray& body, int errorStatus, const std::string& errorCode) {
  if (body.isEmpty()) return Json::object();
  try {
    return Json::parse(body.begin(), body.end());
  } catch (const Json::exception&) {
    throw ErrorAnswer{errorStatus, errorCode, "the request body is not JSON", ""};
  }
}

// A missing member and one of another type both give an empty text, so callers check for emptiness
// and need no type checks of their own.
std::string textMember(const Json& json, const char* key) {
  auto it = json.find(key);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// ---- RecordedRequest ----

std::string RecordedRequest::header(const std::string& name) const {
  // handleRequest stores header names in lower case, so lowering the asked name makes the lookup
  // ignore case. An absent header and an empty one look the same to the caller.
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = headers.find(lower);
  return it == headers.end() ? std::string() : it->second;
}

// Joins the decoded pairs in the order they arrived, for example "select=*&id=eq.1". Because the
// values are not encoded again, a value holding "&" cannot be told apart here; rawQuery keeps the
// encoded form.
std::string RecordedRequest::queryText() const {
  std::string text;
  for (const auto& [key, value] : query) text += (text.empty() ? "" : "&") + key + "=" + value;
  return text;
}

// Throws on an empty or malformed body, unlike parseBody, which reads an empty one as an empty
// object.
Json RecordedRequest::json() const { return Json::parse(body.begin(), body.end()); }

// ---- Fault ----

Fault Fault::errorAnswer(std::string path, int status, std::string code, std::string message) {
  // The kind is left at its default, and the path is a prefix: takeFault applies the fault to each
  // request whose path starts with it.
  Fault fault;
  fault.path = std::move(path);
  fault.status = status;
  fault.code = std::move(code);
  fault.message = std::move(message);
  return fault;
}

Fault Fault::errorForRecord(std::string record, int status, std::string code, std::string message) {
  // An empty path is a prefix of every path, so only the record text in the body selects the
  // requests. The count of -1 never runs down, so the record is refused however often it is sent.
  Fault fault = errorAnswer("", status, std::move(code), std::move(message));
  fault.bodyContains = std::move(record);
  fault.times = -1;
  return fault;
}

// The request is carried out at once and only the writing waits, so the backend's state has
// changed before the client hears of it.
Fault Fault::lateAnswer(std::string path, std::chrono::milliseconds delay) {
  Fault fault;
  fault.kind = Kind::delay;
  fault.path = std::move(path);
  fault.delay = delay;
  return fault;
}

Fault Fault::brokenAnswer(std::string path) {
  Fault fault;
  fault.kind = Kind::drop;
  fault.path = std::move(path);
  return fault;
}

// A negative keep sends half of the body; a keep beyond the body's size sends all of it but
// announces more. With reset the connection ends abruptly instead of closing in order.
Fault Fault::truncatedAnswer(std::string path, qsizetype keep, bool reset) {
  Fault fault;
  fault.kind = Kind::truncate;
  fault.path = std::move(path);
  fault.keep = keep;
  fault.reset = reset;
  return fault;
}

Fault Fault::offsetIgnored(std::string path) {
  Fault fault;
  fault.kind = Kind::ignoreOffset;
  fault.path = std::move(path);
  // Stays in force for all matching requests, so a client that pages by offset gets the first page
  // each time.
  fault.times = -1;
  return fault;
}

// The body is sent exactly as given, without the JSON error shape of the service and without the
// service running.
Fault Fault::rawAnswer(std::string path, int status, QByteArray body) {
  Fault fault;
  fault.kind = Kind::raw;
  fault.path = std::move(path);
  fault.status = status;
  fault.body = std::move(body);
  return fault;
}

// The delay field serves as the time between two chunks here, not as a wait before the answer.
Fault Fault::endlessAnswer(std::string path, std::chrono::milliseconds interval) {
  Fault fault;
  fault.kind = Kind::endless;
  fault.path = std::move(path);
  fault.delay = interval;
  return fault;
}

Fault Fault::slowAnswer(std::string path, std::chrono::milliseconds interval, int pieces) {
  Fault fault;
  fault.kind = Kind::trickle;
  fault.path = std::move(path);
  fault.delay = interval;
  // At least one piece, because writeSlowly divides the answer's size by this number.
  fault.pieces = std::max(1, pieces);
  return fault;
}

// Differs from slowAnswer only in the kind: the head goes out at once and just the body is cut
// into pieces.
Fault Fault::pacedAnswer(std::string path, std::chrono::milliseconds interval, int pieces) {
  Fault fault = slowAnswer(std::move(path), interval, pieces);
  fault.kind = Kind::pace;
  return fault;
}

Fault Fault::stalledAnswer(std::string path, qsizetype keep) {
  // Cut like a truncated answer, but the connection stays open, so the client has to give up by
  // its own time limit.
  Fault fault = truncatedAnswer(std::move(path), keep);
  fault.kind = Kind::stall;
  return fault;
}

// ---- FakeBackend ----

FakeBackend::FakeBackend(foundation::Clock& clock, std::string key, QObject* parent)
    : QAbstractHttpServer(parent), _clock(clock), _key(std::move(key)) {}

FakeBackend::~FakeBackend() = default;

// With port 0 the system picks a free port, which is why the port is read back from the server
// afterwards. Throws when the port cannot be taken; url() has a usable port only after this has
// succeeded.
void FakeBackend::start(quint16 port) {
  _tcp = new QTcpServer(this);
  if (!_tcp->listen(QHostAddress::LocalHost, port)) {
    throw std::runtime_error("fake backend: cannot listen on 127.0.0.1: " + _tcp->errorString().toStdString());
  }
  _port = _tcp->serverPort();
  bind(_tcp);
}

std::string FakeBackend::url() const { return "http://127.0.0.1:" + std::to_string(_port); }

// The clock counts microseconds; whole seconds are enough for token expiry and time stamps, and
// the fraction is cut off.
std::int64_t FakeBackend::nowSeconds() const { return _clock.nowUtc().microsecondsSinceEpoch() / 1000000; }

std::string FakeBackend::addUser(const std::string& email, const std::string& password, std::string id,
                                 Json userMetadata) {
  // An empty id asks for a generated one, which is returned so the caller can refer to the user.
  // Neither the id nor the email is checked against the users already there; lookups take the
  // first match.
  if (id.empty()) id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  _users.push_back({id, email, password, std::move(userMetadata)});
  return id;
}

std::optional<std::string> FakeBackend::userOfAccessToken(const std::string& token) const {
  auto it = _accessTokens.find(token);
  // A token is over in the very second it expires: with expiresAt 100 it is good at 99 and refused
  // at 100. callerToken draws the line at the same place.
  if (it == _accessTokens.end() || it->second.expiresAt <= nowSeconds()) return std::nullopt;
  return it->second.user;
}

void FakeBackend::putObject(const std::string& bucket, const std::string& path, QByteArray bytes,
                            std::string contentType) {
  // Creates the bucket's entry when there is none and replaces an object already at that path.
  // Access rights are held apart in _bucketAccess and are not touched here.
  _buckets[bucket][path] = {std::move(bytes), std::move(contentType), "max-age=3600", isoText(nowSeconds())};
}

// Looks up with find rather than the index operator, so asking about an unknown bucket does not
// create it.
std::optional<QByteArray> FakeBackend::object(const std::string& bucket, const std::string& path) const {
  auto b = _buckets.find(bucket);
  if (b == _buckets.end()) return std::nullopt;
  auto o = b->second.find(path);
  if (o == b->second.end()) return std::nullopt;
  return o->second.bytes;
}

// Acts as a backend that went down: new connections are refused and open ones are cut without
// finishing their answers. The server object and the port number stay, so acceptConnections can
// bring it back under the same address.
void FakeBackend::refuseConnections() {
  if (!_tcp) return;
  _tcp->close();
  for (const auto& socket : _sockets) {
    if (socket) socket->abort();
  }
  // Connections still held by the TCP server are not in _sockets when they have sent no request
  // yet, so they are looked up as its children.
  for (auto* socket : _tcp->findChildren<QTcpSocket*>()) socket->abort();
  _sockets.clear();
}

void FakeBackend::acceptConnections() {
  // Does nothing before start() or while still listening, so repeated calls do no harm.
  if (!_tcp || _tcp->isListening()) return;
  if (!_tcp->listen(QHostAddress::LocalHost, _port)) {
    throw std::runtime_error("fake backend: cannot listen again on port " + std::to_string(_port));
  }
}

// Returns copies in order of arrival, which stay valid while further requests are recorded.
std::vector<RecordedRequest> FakeBackend::requestsTo(const std::string& pathPrefix) const {
  std::vector<RecordedRequest> found;
  for (const auto& r : _requests) {
    if (r.path.starts_with(pathPrefix)) found.push_back(r);
  }
  return found;
}

// ---- the HTTP side ----

bool FakeBackend::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  RecordedRequest recorded;
  recorded.method = methodName(request.method());
  const QUrl url = request.url();
  // The path is stored decoded, so faults, prefixes and object names compare with plain text; the
  // query is kept both encoded and as decoded pairs.
  recorded.path = url.path(QUrl::FullyDecoded).toStdString();
  recorded.rawQuery = url.query(QUrl::FullyEncoded).toStdString();
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    recorded.query.emplace_back(key.toStdString(), value.toStdString());
  }
  for (const auto& [name, value] : request.headers()) {
    recorded.headers[name.toLower().toStdString()] = value.toStdString();
  }
  recorded.body = request.body();
  // Recorded before a fault is looked up, so refused and broken requests count as well. It is a
  // copy: when the offset is removed below, the record still shows what the client sent.
  _requests.push_back(recorded);
  // Null entries are connections that have since been deleted. A kept-alive connection brings
  // several requests and must be listed only once.
  _sockets.removeAll(QPointer<QTcpSocket>());
  if (!_sockets.contains(QPointer<QTcpSocket>(socket))) _sockets.append(socket);

  const std::optional<Fault> fault = takeFault(recorded);
  if (fault && fault->kind == Fault::Kind::ignoreOffset) {
    std::erase_if(recorded.query, [](const auto& item) { return item.first == "offset"; });
  }
  // For a status or raw fault the service never runs, so nothing is stored or signed in. The other
  // kinds compute the real answer first, with its effects, even when the client gets only part of
  // it or, for an endless answer, none of it.
  Answer reply = fault && fault->kind == Fault::Kind::status
                     ? errorAnswer(serviceOf(recorded.path), {fault->status, fault->code, fault->message, ""})
                 : fault && fault->kind == Fault::Kind::raw ? Answer{fault->status, fault->body}
                                                            : answer(recorded);
  if (fault && fault->kind == Fault::Kind::delay) {
    // The client may hang up during the wait; the guarded pointer turns null then and the answer
    // is dropped. The reply is copied into the callback because the local one is gone by that
    // time.
    foundation::singleShot(*_timers, fault->delay, this, [this, target = QPointer<QTcpSocket>(socket), reply] {
      if (target) write(target, reply, false);
    });
  } else if (fault && (fault->kind == Fault::Kind::trickle || fault->kind == Fault::Kind::pace)) {
    writeSlowly(socket, reply, fault->delay, fault->pieces, fault->kind == Fault::Kind::pace);
  } else if (fault && fault->kind == Fault::Kind::endless) {
    writeEndlessly(socket, fault->delay);
  } else if (fault && fault->kind == Fault::Kind::truncate) {
    writeTruncated(socket, reply, fault->keep, fault->reset ? Ending::reset : Ending::close);
  } else if (fault && fault->kind == Fault::Kind::stall) {
    writeTruncated(socket, reply, fault->keep, Ending::hold);
  } else if (fault && (fault->kind == Fault::Kind::status || fault->kind == Fault::Kind::raw)) {
    write(socket, reply, false, fault->headers);
  } else {
    write(socket, reply, fault && fault->kind == Fault::Kind::drop);
  }
  // Emitted once the request is recorded and its answer written or scheduled, so a listener finds
  // it in the record; a delayed or slow answer may still be on its way.
  emit requestReceived();
  // True marks the request as handled, also when a timer still has to write its answer.
  return true;
}

void FakeBackend::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
  write(socket, {404, R"({"message":"no Route matched with those values"})"}, false);
}

QByteArray FakeBackend::encode(const Answer& answer, bool dropMidAnswer, const HeaderList& headers) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " " + reasonPhrase(answer.status) + "\r\n";
  // A 204 has no body, so it carries neither a content type nor a length.
  if (answer.status != 204) {
    head += "Content-Type: " + answer.contentType + "\r\n";
    // A dropped answer promises more than it sends.
    head += "Content-Length: " + QByteArray::number(answer.body.size() + (dropMidAnswer ? 64 : 0)) + "\r\n";
  }
  for (const auto& [name, value] : headers) {
    head += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
  }
  head += "\r\n";
  return head + answer.body;
}

// Sends one space per tick as a chunk and never the closing empty chunk, so the answer does not
// end by itself. Leading spaces are valid JSON whitespace, so a reader finds no syntax error to
// stop at.
void FakeBackend::writeEndlessly(QTcpSocket* socket, std::chrono::milliseconds interval) {
  socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
  auto* timer = _timers->createTimer(socket).release();  // ends with the connection
  connect(timer, &foundation::Timer::timeout, socket, [socket] { socket->write("1\r\n \r\n"); });
  timer->start(interval);
}

void FakeBackend::writeTruncated(QTcpSocket* socket, const Answer& answer, qsizetype keep, Ending ending) {
  const qsizetype body = answer.body.size();
  // With a body of 100 bytes, keep -1 sends 50 under a Content-Length of 100. A keep of 200 is cut
  // to 100, and encode then announces 164, so the client still misses bytes.
  const qsizetype sent = keep < 0 ? body / 2 : std::min(keep, body);
  // An answer that would go whole (an empty one, a 204 too) promises more
  // than it has.
  Answer cut = answer;
  // A 204 is written without a length and would look complete; as a 200 it announces 64 bytes that
  // never come.
  if (cut.status == 204) cut.status = 200;
  const QByteArray whole = encode(cut, sent == body);
  // The size of the whole minus the body is the length of the head, which always goes out
  // complete.
  socket->write(whole.left(whole.size() - body + sent));
  // Pushes the bytes out before the connection ends, because abort() below throws away what is
  // still buffered.
  socket->flush();
  if (ending == Ending::hold) return;
  if (ending == Ending::reset) {
    // No lingering: the close resets the connection.
    const ::linger immediate{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
    socket->abort();
  } else {
    socket->disconnectFromHost();
  }
}

void FakeBackend::writeSlowly(QTcpSocket* socket, const Answer& answer, std::chrono::milliseconds interval,
                              int pieces, bool headFirst) {
  QByteArray bytes = encode(answer, false);
  if (headFirst) {
    // Only the body size is known, so the head's length is what remains of the encoded answer.
    const qsizetype head = bytes.size() - answer.body.size();
    socket->write(bytes.left(head));
    bytes.remove(0, head);
  }
  // Rounded up so that no rest is left over: 10 bytes in 3 pieces make 4, 4 and 2. Small answers
  // may need fewer pieces than asked, as 5 bytes in 4 pieces make 2, 2 and 1.
  const qsizetype size = (bytes.size() + pieces - 1) / pieces;
  auto* timer = _timers->createTimer(socket).release();  // ends with the connection
  // The callback is copied into the connection and also called directly below; sharing the offset
  // lets both copies go on from the same place.
  auto next = std::make_shared<qsizetype>(0);
  auto writeNext = [socket, timer, bytes, size, next] {
    socket->write(bytes.mid(*next, size));
    *next += size;
    if (*next >= bytes.size()) {
      // The timer is stopped before its deferred deletion, so it cannot fire again in between.
      timer->stop();
      timer->deleteLater();
    }
  };
  connect(timer, &foundation::Timer::timeout, socket, writeNext);
  // The first piece goes out without waiting. The timer starts only if something is left, which
  // also covers a paced answer with an empty body, where the first call has already retired the
  // timer.
  writeNext();
  if (*next < bytes.size()) timer->start(interval);
}

void FakeBackend::write(QTcpSocket* socket, const Answer& answer, bool dropMidAnswer, const HeaderList& headers) {
  socket->write(encode(answer, dropMidAnswer, headers));
  if (dropMidAnswer) {
    // The cut answer must be on its way before the disconnect, so the client sees a broken body
    // rather than no answer.
    socket->flush();
    socket->disconnectFromHost();
  }
}

// The first fault in the list that fits wins, and only that one is used up. A count of 0 means
// spent and is skipped, a positive count goes down by one, and a negative one lasts forever. Empty
// method, path and body conditions fit any request.
std::optional<Fault> FakeBackend::takeFault(const RecordedRequest& request) {
  for (auto& fault : _faults) {
    if (fault.times == 0) continue;
    if (!fault.method.empty() && fault.method != request.method) continue;
    if (!request.path.starts_with(fault.path)) continue;
    if (!fault.bodyContains.empty() && !request.body.contains(QByteArrayView(fault.bodyContains))) continue;
    if (fault.times > 0) --fault.times;
    return fault;
  }
  return std::nullopt;
}

// The prefixes end in a slash, so "/rest/v1" alone belongs to no service. The result selects both
// the handler and the shape of errors.
FakeBackend::Service FakeBackend::serviceOf(const std::string& path) {
  if (path.starts_with("/rest/v1/")) return Service::rest;
  if (path.starts_with("/auth/v1/")) return Service::auth;
  if (path.starts_with("/storage/v1/")) return Service::storage;
  return Service::none;
}

// Each service wraps the same error in its own members: REST gives null for missing details,
// authentication repeats the status as a number, and storage gives it as text.
FakeBackend::Answer FakeBackend::errorAnswer(Service service, const ErrorAnswer& error) const {
  Json body = Json::object();
  switch (service) {
    case Service::rest:
      body["code"] = error.code;
      body["details"] = error.details.empty() ? Json(nullptr) : Json(error.details);
      body["hint"] = nullptr;
      body["message"] = error.message;
      break;
    case Service::auth:
      body["code"] = error.status;
      body["error_code"] = error.code;
      body["msg"] = error.message;
      break;
    case Service::storage:
      // The storage service answers its client errors with status 400 and
      // names the error's own status in the body.
      body["statusCode"] = std::to_string(error.status);
      body["code"] = error.code;
      body["error"] = error.details.empty() ? error.code : error.details;
      body["message"] = error.message;
      // A storage error of 404 thus travels as HTTP 400 with "404" in the body, while a 500 keeps
      // its own status.
      return {error.status >= 500 ? error.status : 400, QByteArray::fromStdString(body.dump())};
    case Service::none:
      body["message"] = error.message;
      break;
  }
  return {error.status, QByteArray::fromStdString(body.dump())};
}

// Nothing is returned for requests of another form, which then take the normal way. A path such as
// "/storage/v1/object/public/pics/a/b.png" splits at the first slash into bucket "pics" and object
// "a/b.png".
std::optional<FakeBackend::Answer> FakeBackend::answerPublicObject(const RecordedRequest& request) {
  const std::string prefix = "/storage/v1/object/public/";
  if (request.method != "GET" || !request.path.starts_with(prefix)) return std::nullopt;
  const std::string rest = request.path.substr(prefix.size());
  const auto slash = rest.find('/');
  const std::string bucket = rest.substr(0, slash);
  const std::string path = slash == std::string::npos ? "" : rest.substr(slash + 1);
  auto access = _bucketAccess.find(bucket);
  // A bucket that is not public gives the same answer as one that does not exist.
  if (access == _bucketAccess.end() || access->second != BucketAccess::publicRead) {
    return errorAnswer(Service::storage, {404, "NoSuchBucket", "Bucket not found", "Bucket not found"});
  }
  auto it = _buckets[bucket].find(path);
  if (it == _buckets[bucket].end()) {
    return errorAnswer(Service::storage, {404, "NoSuchKey", "Object not found", "not_found"});
  }
  return Answer{200, it->second.bytes, QByteArray::fromStdString(it->second.contentType)};
}

FakeBackend::Answer FakeBackend::answer(const RecordedRequest& request) {
  const Service service = serviceOf(request.path);
  // Comes before the key check, because public objects are served without an API key.
  if (auto publicObject = answerPublicObject(request)) return *publicObject;
  if (request.header("apikey") != _key) {
    Json body = {{"message", request.header("apikey").empty() ? "No API key found in request" : "Invalid API key"}};
    return {401, QByteArray::fromStdString(body.dump())};
  }
  // The handlers report refusals by throwing; the service was determined before the try so that
  // the catch blocks can shape the answer for it.
  try {
    switch (service) {
      case Service::rest: return answerRest(request);
      case Service::auth: return answerAuth(request);
      case Service::storage: return answerStorage(request);
      case Service::none: break;
    }
    return {404, R"({"message":"no Route matched with those values"})"};
  } catch (const ErrorAnswer& error) {
    return errorAnswer(service, error);
  } catch (const std::exception& e) {
    // A procedure handler or a seed value that failed: the service's
    // internal error, not a fake that goes down with the test.
    return errorAnswer(service, {500, "XX000", e.what(), ""});
  }
}

// Empty means that nobody is signed in. A token that is not accepted throws from callerToken
// instead of counting as nobody.
std::optional<std::string> FakeBackend::caller(const RecordedRequest& request) const {
  const AccessToken* token = callerToken(request);
  return token ? std::optional<std::string>(token->user) : std::nullopt;
}

// Finds the access token by lookup, not by checking a signature. Null means no user token was
// sent; an unknown or expired one throws in the manner of the service addressed. The pointer leads
// into _accessTokens and is good only while that entry exists.
const FakeBackend::AccessToken* FakeBackend::callerToken(const RecordedRequest& request) const {
  std::string authorization = request.header("authorization");
  if (!authorization.starts_with("Bearer ")) return nullptr;
  const std::string token = authorization.substr(7);
  // Clients without a signed-in user send the API key as bearer token too; that counts as
  // anonymous.
  if (token == _key) return nullptr;
  auto it = _accessTokens.find(token);
  const bool expired = it != _accessTokens.end() && it->second.expiresAt <= nowSeconds();
  if (it != _accessTokens.end() && !expired) return &it->second;
  switch (serviceOf(request.path)) {
    case Service::auth:
      // The authentication service forbids (403) a token it cannot accept.
      throw ErrorAnswer{403, "bad_jwt",
                        expired ? "invalid JWT: unable to parse or verify signature, token has invalid claims: "
                                  "token is expired"
                                : "invalid JWT: unable to parse or verify signature, token is malformed",
                        ""};
    case Service::storage:
      throw ErrorAnswer{403, "InvalidJWT", expired ? "jwt expired" : "invalid signature", "Unauthorized"};
    default:
      if (expired) throw ErrorAnswer{401, "PGRST303", "JWT expired", ""};
      throw ErrorAnswer{401, "PGRST301", "No suitable key or wrong key type", ""};
  }
}

// ---- REST ----

FakeBackend::Answer FakeBackend::answerRest(const RecordedRequest& request) {
  const std::string name = request.path.substr(std::string("/rest/v1/").size());
  if (name.starts_with("rpc/")) return answerRpc(request, name.substr(4));
  // Called for its check alone: a token that is expired or unknown must be refused before the
  // table is read or changed.
  caller(request);
  const bool single = request.header("accept").find(kSingleObject) != std::string::npos;
  RestAnswer result = _rest.handle(request.method, name, request.query, request.header("prefer"), single, request.body);
  // A null result means no body at all, not the text "null".
  return {result.status, result.body.is_null() ? QByteArray() : QByteArray::fromStdString(result.body.dump())};
}

FakeBackend::Answer FakeBackend::answerRpc(const RecordedRequest& request, const std::string& function) {
  const auto user = caller(request);
  auto handler = _rpc.find(function);
  // The body is parsed before the handler is checked, so malformed JSON gives 400 even for an
  // unknown function.
  Json params = parseBody(request.body, 400, "PGRST102");
  if (handler == _rpc.end()) {
    // The service names the parameters it was called with, sorted.
    std::vector<std::string> names;
    if (params.is_object()) {
      for (const auto& item : params.items()) names.push_back(item.key());
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    // For a function "f" called with b and a this reads "public.f(a, b)"; without parameters it
    // reads "public.f without parameters".
    const std::string signature = "public." + function + (names.empty() ? " without parameters" : "(" + list + ")");
    throw ErrorAnswer{404, "PGRST202", "Could not find the function " + signature + " in the schema cache",
                      "Searched for the function public." + function +
                          (names.empty() ? " without parameters" : " with parameters " + list) +
                          " or with a single unnamed json/jsonb parameter, but no matches were found in the schema "
                          "cache."};
  }
  Json result = handler->second(RpcRequest{function, std::move(params), user, request.query});
  // Paging comes before the single-row step, so a request for one object is judged by the rows
  // left after limit and offset. Results that are not arrays are not paged.
  if (result.is_array()) result = RestTables::page(result, request.query);
  if (request.header("accept").find(kSingleObject) != std::string::npos) result = RestTables::singleRow(result);
  return {200, QByteArray::fromStdString(result.dump())};
}

// ---- authentication ----

Json FakeBackend::accountOf(const User& user) const {
  Json account = Json::object();
  account["id"] = user.id;
  account["aud"] = "authenticated";
  account["role"] = "authenticated";
  account["email"] = user.email;
  account["app_metadata"] = {{"provider", "email"}, {"providers", {"email"}}};
  account["user_metadata"] = user.metadata;
  account["created_at"] = isoText(nowSeconds());
  return account;
}

// An empty session id begins a new session; a refresh passes its own id, so the new tokens join
// that session and the earlier access tokens stay usable until they expire.
FakeBackend::Answer FakeBackend::issueSession(const User& user, std::string sessionId) {
  if (sessionId.empty()) sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  const std::int64_t expiresAt = nowSeconds() + _tokenLifetime.count();
  // Has the three parts of a signed token, so clients can read the expiry and session from the
  // middle one. The last part is random instead of a signature; it also keeps two tokens issued in
  // the same second distinct.
  const std::string accessToken =
      base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." +
      base64Url(Json{{"sub", user.id}, {"exp", expiresAt}, {"role", "authenticated"}, {"session_id", sessionId}}.dump()) +
      "." + randomText(32);
  const std::string refreshToken = randomText(9);
  _accessTokens[accessToken] = {user.id, expiresAt, sessionId};
  _refreshTokens[refreshToken] = {user.id, sessionId, false, 0};
  const Json account = accountOf(user);
  Json session = Json::object();
  session["access_token"] = accessToken;
  session["token_type"] = "bearer";
  session["expires_in"] = _tokenLifetime.count();
  session["expires_at"] = expiresAt;
  session["refresh_token"] = refreshToken;
  session["user"] = account;
  const QByteArray answer = QByteArray::fromStdString(session.dump());
  // The latest answer is kept so that a refresh token used twice in short order can be given the
  // same session again.
  _sessions[sessionId] = {user.id, answer};
  return {200, answer};
}

// Removes the session with its refresh and access tokens, so signed-in calls fail at once. Signing
// out, in contrast, leaves access tokens valid until they expire.
void FakeBackend::endSession(const std::string& sessionId) {
  _sessions.erase(sessionId);
  std::erase_if(_refreshTokens, [&](const auto& entry) { return entry.second.session == sessionId; });
  std::erase_if(_accessTokens, [&](const auto& entry) { return entry.second.session == sessionId; });
}

FakeBackend::Answer FakeBackend::answerAuth(const RecordedRequest& request) {
  if (request.method == "POST" && request.path == "/auth/v1/token") {
    const Json body = parseBody(request.body, 400, "validation_failed");
    std::string grant;
    for (const auto& [key, value] : request.query) {
      if (key == "grant_type") grant = value;
    }
    if (grant == "password") {
      // Emails are compared in lower case on both sides, passwords exactly. The check for an empty
      // email keeps a request without one from matching a user stored without one.
      const std::string email = QString::fromStdString(textMember(body, "email")).toLower().toStdString();
      for (const auto& user : _users) {
        if (QString::fromStdString(user.email).toLower().toStdString() == email &&
            user.password == textMember(body, "password") && !email.empty()) {
          return issueSession(user);
        }
      }
      // An unknown email and a wrong password get the same answer.
      throw ErrorAnswer{400, "invalid_credentials", "Invalid login credentials", ""};
    }
    if (grant == "refresh_token") {
      auto it = _refreshTokens.find(textMember(body, "refresh_token"));
      if (it == _refreshTokens.end()) {
        throw ErrorAnswer{400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found", ""};
      }
      if (it->second.used) {
        // A spent token used again soon (two refreshes that crossed) gets
        // the session as it is now; later it looks like a stolen token,
        // and the whole session ends.
        auto live = _sessions.find(it->second.session);
        // With first use at second 100, a repeat at 110 still gets the current session, and one at
        // 111 ends it.
        if (nowSeconds() - it->second.usedAt <= 10 && live != _sessions.end()) return {200, live->second.latestAnswer};
        const std::string sessionId = it->second.session;  // the entry goes with the session
        endSession(sessionId);
        throw ErrorAnswer{400, "refresh_token_already_used", "Invalid Refresh Token: Already Used", ""};
      }
      // Spent tokens are marked, not removed; that is how a repeated use can be told from a token
      // never issued.
      it->second.used = true;
      it->second.usedAt = nowSeconds();
      for (const auto& user : _users) {
        // The same session id goes on, so the new tokens belong to the old session and its stored
        // answer is replaced.
        if (user.id == it->second.user) return issueSession(user, it->second.session);
      }
      throw ErrorAnswer{400, "user_not_found", "User not found", ""};
    }
    throw ErrorAnswer{400, "unsupported_grant_type", "unsupported grant type: " + grant, ""};
  }
  if (request.method == "POST" && request.path == "/auth/v1/logout") {
    // Throws by itself for a token that is unknown or expired; null remains for a request without
    // a user's token.
    const AccessToken* signingOut = callerToken(request);
    if (!signingOut) throw ErrorAnswer{401, "no_authorization", "This endpoint requires a Bearer token", ""};
    std::string scope = "global";
    for (const auto& [key, value] : request.query) {
      if (key == "scope") scope = value;
    }
    if (scope != "global" && scope != "local" && scope != "others") {
      throw ErrorAnswer{400, "validation_failed", "Unsupported sign out scope", ""};
    }
    // An access token can outlive its session after an earlier sign-out, so a token that is still
    // accepted does not prove the session is there.
    if (!_sessions.contains(signingOut->session)) {
      throw ErrorAnswer{403, "session_not_found", "Session from session_id claim in JWT does not exist", ""};
    }
    // Ending a session makes its refresh tokens unknown. Its access tokens
    // stay valid until they expire, as signed tokens do.
    const std::string user = signingOut->user;
    const std::string own = signingOut->session;
    // The ids are gathered first, because erasing from _sessions inside the loop over it would
    // invalidate the iteration.
    std::vector<std::string> ending;
    for (const auto& [id, live] : _sessions) {
      if (live.user != user) continue;
      const bool same = id == own;
      // For a user with sessions A and B who signs out from A, "global" ends both, "local" ends A
      // and "others" ends B.
      if (scope == "global" || (scope == "local" && same) || (scope == "others" && !same)) ending.push_back(id);
    }
    for (const auto& id : ending) {
      _sessions.erase(id);
      std::erase_if(_refreshTokens, [&](const auto& entry) { return entry.second.session == id; });
    }
    return {204, {}};
  }
  if (request.method == "GET" && request.path == "/auth/v1/user") {
    const AccessToken* token = callerToken(request);
    if (!token) throw ErrorAnswer{401, "no_authorization", "This endpoint requires a Bearer token", ""};
    for (const auto& user : _users) {
      // Built from the user as stored now, not from what was known when the token was issued.
      if (user.id == token->user) return {200, QByteArray::fromStdString(accountOf(user).dump())};
    }
    throw ErrorAnswer{404, "user_not_found", "User not found", ""};
  }
  throw ErrorAnswer{404, "not_found", "Not found: " + request.method + " " + request.path, ""};
}

// ---- storage ----

FakeBackend::Answer FakeBackend::answerStorage(const RecordedRequest& request) {
  // The result is not needed here; the call refuses a bad token before any storage work.
  caller(request);
  const std::string listPrefix = "/storage/v1/object/list/";
  const std::string downloadPrefix = "/storage/v1/object/authenticated/";
  const std::string objectPrefix = "/storage/v1/object/";
  // Splits what follows the prefix at its first slash, and throws for an unknown bucket. Code
  // after it may therefore index _buckets with the name without creating an entry by accident.
  auto bucketAndPath = [&](const std::string& prefix) {
    const std::string rest = request.path.substr(prefix.size());
    const auto slash = rest.find('/');
    std::pair<std::string, std::string> parts{rest.substr(0, slash),
                                              slash == std::string::npos ? "" : rest.substr(slash + 1)};
    if (!_buckets.contains(parts.first)) throw ErrorAnswer{404, "NoSuchBucket", "Bucket not found", "Bucket not found"};
    return parts;
  };

  // Must come before the upload branch, since the list prefix also starts with the object prefix
  // and both are POST requests.
  if (request.method == "POST" && request.path.starts_with(listPrefix)) {
    const auto [bucket, unused] = bucketAndPath(listPrefix);
    const Json body = parseBody(request.body, 400, "InvalidRequest");
    std::string prefix = textMember(body, "prefix");
    // The added slash keeps "img" from matching "img2/a.png"; only objects inside the folder are
    // listed.
    if (!prefix.empty() && !prefix.ends_with('/')) prefix += '/';
    const auto limit = body.value("limit", 100);
    const auto offset = body.value("offset", 0);
    // The member is tested first, because reading a missing key of a constant JSON object is not
    // allowed.
    const bool descending = body.contains("sortBy") && textMember(body["sortBy"], "order") == "desc";
    // The map sorts by name and merges repeats: with prefix "a/", the objects "a/x.txt", "a/b/1"
    // and "a/b/2" give the two entries "b" and "x.txt".
    std::map<std::string, Json> entries;
    for (const auto& [path, stored] : _buckets[bucket]) {
      if (!path.starts_with(prefix)) continue;
      const std::string rest = path.substr(prefix.size());
      const auto slash = rest.find('/');
      if (slash != std::string::npos) {
        const std::string folder = rest.substr(0, slash);
        // A folder exists only through the objects below it, so it has a name and null for
        // everything else.
        entries[folder] = {{"name", folder},         {"id", nullptr},       {"updated_at", nullptr},
                           {"created_at", nullptr},  {"last_accessed_at", nullptr}, {"metadata", nullptr}};
        continue;
      }
      Json metadata = {{"size", stored.bytes.size()},
                       {"mimetype", stored.contentType},
                       {"cacheControl", stored.cacheControl}};
      entries[rest] = {{"name", rest},
                       {"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                       {"updated_at", stored.createdAt},
                       {"created_at", stored.createdAt},
                       {"last_accessed_at", stored.createdAt},
                       {"metadata", metadata}};
    }
    Json list = Json::array();
    for (const auto& [name, entry] : entries) list.push_back(entry);
    if (descending) std::reverse(list.begin(), list.end());
    Json page = Json::array();
    // Paging works on the sorted, possibly reversed list. A negative offset starts at the
    // beginning, an offset past the end gives an empty array, and so does a limit of 0.
    for (std::size_t i = static_cast<std::size_t>(std::max(0, offset)); i < list.size(); ++i) {
      if (static_cast<int>(page.size()) >= limit) break;
      page.push_back(list[i]);
    }
    return {200, QByteArray::fromStdString(page.dump())};
  }

  // Downloads: the authenticated form first (its prefix lies under the
  // plain object prefix).
  for (const std::string& prefix : {downloadPrefix, objectPrefix}) {
    // Were the plain prefix tried first, "/storage/v1/object/authenticated/pics/a.png" would be
    // read as a bucket named "authenticated".
    if (request.method != "GET" || !request.path.starts_with(prefix)) continue;
    const auto [bucket, path] = bucketAndPath(prefix);
    // The API key sent as bearer token names no user, so it does not open such a bucket.
    if (_bucketAccess[bucket] == BucketAccess::signedInOnly && !caller(request)) {
      throw ErrorAnswer{403, "Unauthorized", "Signed-in user required", "Unauthorized"};
    }
    auto it = _buckets[bucket].find(path);
    if (it == _buckets[bucket].end()) throw ErrorAnswer{404, "NoSuchKey", "Object not found", "not_found"};
    return {200, it->second.bytes, QByteArray::fromStdString(it->second.contentType)};
  }

  if (request.method == "POST" && request.path.starts_with(objectPrefix)) {
    const auto [bucket, path] = bucketAndPath(objectPrefix);
    if (path.empty()) throw ErrorAnswer{400, "InvalidKey", "Invalid key: " + path, "InvalidKey"};
    auto& objects = _buckets[bucket];
    // An existing object is replaced only when the request says so in x-upsert; otherwise it stays
    // as it was and the client gets the conflict.
    if (objects.contains(path) && request.header("x-upsert") != "true") {
      throw ErrorAnswer{409, "ResourceAlreadyExists", "The resource already exists", "Duplicate"};
    }
    std::string cacheControl = request.header("cache-control");
    objects[path] = {request.body, request.header("content-type"), cacheControl, isoText(nowSeconds())};
    Json answer = Json::object();
    answer["Key"] = bucket + "/" + path;
    answer["Id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    return {200, QByteArray::fromStdString(answer.dump())};
  }
  // Reached by other methods and paths; the error takes the storage shape, so the 404 stands in
  // the body.
  throw ErrorAnswer{404, "not_found", "Not found: " + request.method + " " + request.path, ""};
}

// ---- seeding ----

void FakeBackend::seed(const Json& seed) {
  // Each section is optional and adds to what is there. They are applied in turn, so when a later
  // one is malformed the earlier ones remain in effect.
  if (!seed.is_object()) throw std::invalid_argument("the seed must be a JSON object");
  try {
    if (auto it = seed.find("tables"); it != seed.end()) {
      for (const auto& [name, rows] : it->items()) {
        // Held by reference, so the rows are appended to the table itself, after those it already
        // has.
        auto& table = _rest.table(name);
        for (const auto& row : rows) {
          if (!row.is_object()) throw std::invalid_argument("rows of table " + name + " must be objects");
          table.push_back(row);
        }
      }
    }
    if (auto it = seed.find("primary_keys"); it != seed.end()) {
      for (const auto& [name, columns] : it->items()) _rest.setPrimaryKey(name, columns.get<std::vector<std::string>>());
    }
    if (auto it = seed.find("foreign_keys"); it != seed.end()) {
      for (const auto& key : *it) {
        const std::string references = key.at("references").get<std::string>();
        // Split at the first dot: "boards.id" means column "id" of table "boards".
        const auto dot = references.find('.');
        if (dot == std::string::npos) throw std::invalid_argument("\"references\" must be table.column");
        _rest.addForeignKey({key.at("table").get<std::string>(), key.at("column").get<std::string>(),
                             references.substr(0, dot), references.substr(dot + 1)});
      }
    }
    if (auto it = seed.find("users"); it != seed.end()) {
      for (const auto& user : *it) {
        // Email and password are required and their absence throws; without an id, addUser makes
        // one.
        addUser(user.at("email").get<std::string>(), user.at("password").get<std::string>(),
                user.value("id", std::string()), user.value("user_metadata", Json::object()));
      }
    }
    if (auto it = seed.find("buckets"); it != seed.end()) {
      for (const auto& [bucket, objects] : it->items()) {
        // Creating the bucket explicitly makes one without objects exist as well. Object contents
        // must be JSON strings and are stored as their UTF-8 bytes.
        createBucket(bucket);
        for (const auto& [path, content] : objects.items()) {
          putObject(bucket, path, QByteArray::fromStdString(content.get<std::string>()));
        }
      }
    }
    if (auto it = seed.find("rpc"); it != seed.end()) {
      for (const auto& [name, result] : it->items()) {
        // The result is captured by copy, so the handler does not depend on the seed after this
        // call. It gives the same result whatever the parameters, though paging still applies to
        // an array.
        onRpc(name, [result](const RpcRequest&) { return result; });
      }
    }
    if (auto it = seed.find("access_token_lifetime_seconds"); it != seed.end()) {
      setAccessTokenLifetime(std::chrono::seconds(it->get<std::int64_t>()));
    }
  } catch (const Json::exception& e) {
    throw std::invalid_argument(std::string("malformed seed: ") + e.what());
  }
}

}  // namespace fake_backend
