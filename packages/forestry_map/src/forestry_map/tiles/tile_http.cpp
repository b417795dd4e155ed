#include "forestry_map/tiles/tile_http.h"

#include <algorithm>
#include <list>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>

#include "forestry_map/tiles/tile_image.h"
#include "foundation/waiter.h"

namespace forestry_map {

namespace {

// How much of a body Qt reads ahead of us.
constexpr qint64 kReadAhead = 64 * 1024;

}  // namespace

// ---------------------------------------------------------------- TileCancel

void TileCancel::cancel() {
  if (_cancelled) return;
  _cancelled = true;
  if (auto fn = std::exchange(_onCancel, nullptr)) fn();
}

void TileCancel::onCancel(std::function<void()> fn) {
  if (_cancelled && fn) {
    fn();
    return;
  }
  _onCancel = std::move(fn);
}

// ---------------------------------------------------------------- TileGate

struct TileGate::State {
  struct Waiting {
    int priority;
    std::uint64_t sequence;
    std::shared_ptr<foundation::Pending<void>> ready;
  };
  struct Host {
    int inFlight = 0;
    std::list<Waiting> waiting;
  };
  int perHost;
  std::uint64_t sequence = 0;
  std::map<std::string, Host> hosts;
  // Given a place, their resume still on its way.
  std::vector<std::shared_ptr<foundation::Pending<void>>> handed;
  bool closed = false;
  QObject context;

  // Hands a free place to the best waiting request of `host`.
  void admit(const std::string& name) {
    if (closed) return;
    auto& host = hosts[name];
    while (host.inFlight < perHost && !host.waiting.empty()) {
      auto best = std::min_element(host.waiting.begin(), host.waiting.end(), [](const Waiting& a, const Waiting& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.sequence < b.sequence;
      });
      auto ready = best->ready;
      host.waiting.erase(best);
      ++host.inFlight;
      handed.push_back(ready);
      // Resumed on a later turn, outside the caller that freed the place
      // (the context goes with this state, and the call with it).
      QMetaObject::invokeMethod(
          &context,
          [this, ready] {
            std::erase(handed, ready);
            ready->complete();
          },
          Qt::QueuedConnection);
    }
  }
};

TileGate::TileGate(int perHost) : _state(std::make_shared<State>()) { _state->perHost = std::max(1, perHost); }

TileGate::~TileGate() {
  // Left waiting, the requests' coroutines would never finish, and would
  // keep the gate's state and themselves alive in a cycle nobody can reach.
  close();
}

void TileGate::close() {
  _state->closed = true;
  std::vector<std::shared_ptr<foundation::Pending<void>>> ending = std::exchange(_state->handed, {});
  for (auto& [host, entry] : _state->hosts) {
    for (auto& w : entry.waiting) ending.push_back(w.ready);
    entry.waiting.clear();
  }
  // Each resumes here; none is given a place any more.
  for (auto& ready : ending) {
    ready->fail(std::make_exception_ptr(TileError(TileError::kCancelled, "tile requests closed")));
  }
}

bool TileGate::isClosed() const { return _state->closed; }

TileGate::Slot& TileGate::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    release();
    _state = std::move(other._state);
    _host = std::move(other._host);
  }
  return *this;
}

void TileGate::Slot::release() {
  auto state = std::exchange(_state, nullptr);
  if (!state) return;
  auto& host = state->hosts[_host];
  if (host.inFlight > 0) --host.inFlight;
  state->admit(_host);
}

QCoro::Task<TileGate::Slot> TileGate::acquire(std::string host, int priority, std::shared_ptr<TileCancel> cancel) {
  auto state = _state;
  if (state->closed) throw TileError(TileError::kCancelled, "tile requests closed");
  if (cancel && cancel->cancelled()) throw TileError(TileError::kCancelled, "tile no longer wanted");
  auto& entry = state->hosts[host];
  if (entry.inFlight < state->perHost && entry.waiting.empty()) {
    ++entry.inFlight;
    co_return Slot(state, host);
  }
  auto ready = foundation::Pending<void>::make();
  const std::uint64_t sequence = state->sequence++;
  entry.waiting.push_back({priority, sequence, ready});
  if (cancel) {
    cancel->onCancel([state, host, sequence, ready] {
      auto& waiting = state->hosts[host].waiting;
      // Not waiting any more: the place is already ours and the resume on
      // its way. The request then takes the place and gives it back at once
      // below; failing it here would lose the place for good.
      if (std::erase_if(waiting, [sequence](const State::Waiting& w) { return w.sequence == sequence; }) == 0) return;
      ready->fail(std::make_exception_ptr(TileError(TileError::kCancelled, "tile no longer wanted")));
    });
  }
  std::exception_ptr failure;
  try {
    auto waited = ready->wait();
    co_await waited;
  } catch (...) {
    failure = std::current_exception();
  }
  if (cancel) cancel->onCancel(nullptr);
  if (failure) std::rethrow_exception(failure);
  Slot slot(state, host);
  if (cancel && cancel->cancelled()) throw TileError(TileError::kCancelled, "tile no longer wanted");
  co_return slot;
}

int TileGate::perHost() const { return _state->perHost; }

int TileGate::inFlight(const std::string& host) const {
  auto it = _state->hosts.find(host);
  return it == _state->hosts.end() ? 0 : it->second.inFlight;
}

int TileGate::waiting(const std::string& host) const {
  auto it = _state->hosts.find(host);
  return it == _state->hosts.end() ? 0 : static_cast<int>(it->second.waiting.size());
}

// ---------------------------------------------------------------- TileHttpClient

TileHttpClient::TileHttpClient(TileGate& gate, std::string userAgent, foundation::TimerFactory& timers,
                               QObject* parent)
    : QObject(parent),
      _gate(gate),
      _userAgent(std::move(userAgent)),
      _timers(timers),
      _manager(new QNetworkAccessManager(this)) {}

TileHttpClient::~TileHttpClient() { _lifetime.end(); }

void TileHttpClient::close() {
  // Each request waiting for its answer resumes here and ends as cancelled.
  _lifetime.end();
}

std::string TileHttpClient::hostKey(const QUrl& url) {
  return url.host().toStdString() + ":" + std::to_string(url.port(url.scheme() == "https" ? 443 : 80));
}

QCoro::Task<TileHttpClient::Answer> TileHttpClient::get(QUrl url, TileHeaders headers, int priority,
                                                        std::shared_ptr<TileCancel> cancel,
                                                        std::chrono::milliseconds timeout) {
  const auto alive = _lifetime.token();
  if (!alive) throw TileError(TileError::kCancelled, "tile client closed");
  auto acquiring = _gate.acquire(hostKey(url), priority, cancel);
  TileGate::Slot slot = co_await std::move(acquiring);
  if (!alive) throw TileError(TileError::kCancelled, "tile client closed");

  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(_userAgent));
  // Qt inflates a compressed answer itself, and stops inflating one that
  // grows past the bound far beyond what came over the wire (a bomb).
  request.setDecompressedSafetyCheckThreshold(kMaxTileBytes);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  for (const auto& [name, value] : headers) {
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  QPointer<QNetworkReply> reply = _manager->get(request);
  const auto letGo = qScopeGuard([&reply] {
    if (reply) reply->deleteLater();
  });
  // Qt reads ahead at most this much for us: the body is taken as it
  // arrives, so one over the bound is given up there, without the rest
  // being read or held anywhere.
  reply->setReadBufferSize(kReadAhead);
  QByteArray body;

  enum class End { finished, tooLarge, timedOut, cancelled };
  End end = End::finished;
  foundation::Waiter waiter(_lifetime);
  QObject::connect(reply, &QNetworkReply::finished, waiter.context(), [&waiter] { waiter.finish(); });
  auto giveUp = [&](End why) {
    if (waiter.isDone()) return;
    end = why;
    waiter.finish();
    // The reply is let go, never aborted: deleting it ends its request.
    // An abort reports an error of its own, and when the reply's own error
    // (a 404) is already on its way from Qt's network thread, or has come,
    // Qt refuses the second one with a warning.
    if (reply) reply->deleteLater();
  };
  // One rule for every answer: what it gives (inflated, when compressed) is
  // counted as it arrives and given up one byte past the bound.
  bool compressed = false;
  QObject::connect(reply, &QNetworkReply::metaDataChanged, waiter.context(), [&] {
    const auto length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxTileBytes) giveUp(End::tooLarge);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity" && reply && !compressed) {
      compressed = true;
      // With a read-ahead limit, Qt stops inflating once all the compressed
      // bytes are in, and the answer would wait for the time limit with its
      // place held. Inflating is bounded by the check above and by the count
      // below instead.
      reply->setReadBufferSize(0);
    }
  });
  // What has arrived, up to one byte past the bound (read() of more than
  // is there would reserve all of it first).
  const auto take = [&] {
    body.append(reply->read(std::min(reply->bytesAvailable(), kMaxTileBytes + 1 - body.size())));
    return body.size() <= kMaxTileBytes;
  };
  QObject::connect(reply, &QNetworkReply::readyRead, waiter.context(), [&] {
    if (!waiter.isDone() && !take()) giveUp(End::tooLarge);
  });
  auto timer = _timers.createTimer();
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &foundation::Timer::timeout, waiter.context(), [&] { giveUp(End::timedOut); });
  timer->start(timeout);
  if (cancel) cancel->onCancel([&] { giveUp(End::cancelled); });

  co_await waiter;
  if (cancel) cancel->onCancel(nullptr);
  timer->stop();
  if (!alive) throw TileError(TileError::kCancelled, "tile client closed");
  slot.release();

  const std::string where = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toStdString();
  switch (end) {
    case End::tooLarge: throw TileError(TileError::kTooLarge, "tile body over the limit: " + where);
    case End::timedOut: throw TileError(TileError::kNetwork, "tile request timed out: " + where);
    case End::cancelled: throw TileError(TileError::kCancelled, "tile no longer wanted");
    case End::finished: break;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    throw TileError(TileError::kNetwork, "tile request failed: " + where + ": " + reply->errorString().toStdString());
  }
  if (!take()) throw TileError(TileError::kTooLarge, "tile body over the limit: " + where);
  // An answer that broke off after its status (the connection lost, or a
  // compressed body that would not inflate within the bound) is never a tile.
  const int code = status.toInt();
  if (code >= 200 && code < 300 && reply->error() != QNetworkReply::NoError) {
    if (compressed) throw TileError(TileError::kTooLarge, "tile body over the limit when inflated: " + where);
    throw TileError(TileError::kNetwork, "tile answer broken off: " + where);
  }
  co_return Answer{code, std::move(body)};
}

std::string tileUserAgent(const std::string& applicationName, const std::string& version,
                          const std::string& packageName) {
  std::string agent = applicationName.empty() ? std::string("Brannoc") : applicationName;
  if (!version.empty()) agent += "/" + version;
  return agent + " " + packageName;
}

}  // namespace forestry_map
