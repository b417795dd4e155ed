/*
 * Runs network requests on managers that may live in other threads and brings the outcome back to
 * the sender's thread. NetworkLanes::send picks a lane and creates an Exchange, which creates a
 * Carrier and has it started in the manager's thread; the Carrier drives the reply, fills a shared
 * result and signals back. Only the Carrier writes that result before it emits finished, and the
 * Exchange takes it only afterwards, so no lock is needed. A stop goes the other way, as a signal
 * from the Exchange to the Carrier.
 */
#include "remote_db/network_lanes.h"

#include <algorithm>

#include <QNetworkAccessManager>
#include <QThread>

namespace remote_db::client_detail {

QByteArray ExchangeResult::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    // When a header name occurs more than once, the first one in the list wins.
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

// ---- Exchange, in the sender's thread ----

Exchange::Exchange(QNetworkAccessManager& manager, ExchangeRequest request)
    : _carried(std::make_shared<ExchangeResult>()) {
  auto* carrier = new Carrier(manager, std::move(request), _carried);
  // Direct when the manager lives in this thread (the answer resumes its
  // awaiter as the network layer tells it), queued across threads.
  connect(carrier, &ExchangeProgress::uploaded, this, &ExchangeProgress::uploaded);
  connect(carrier, &ExchangeProgress::arrived, this, &ExchangeProgress::arrived);
  connect(carrier, &ExchangeProgress::downloaded, this, &ExchangeProgress::downloaded);
  connect(carrier, &Carrier::finished, this, &Exchange::carried);
  connect(this, &Exchange::stopWanted, carrier, &Carrier::stop);
  // In the same thread start runs inside this constructor, so the connections above must already
  // stand. If the reply is finished at once, done is emitted before the caller can connect to it;
  // check isDone before waiting.
  if (manager.thread() == thread()) {
    carrier->start();
    return;
  }
  // Only an object without a parent can change threads, which is why start sets the parent later,
  // over there.
  carrier->moveToThread(manager.thread());
  QMetaObject::invokeMethod(carrier, &Carrier::start, Qt::QueuedConnection);
}

Exchange::~Exchange() {
  if (_done) return;
  _done = true;
  emit stopWanted();
}

void Exchange::abort() {
  if (_done) return;
  // Set before stopWanted: in the same thread the stop can run through to carried before emit
  // returns, and carried must then leave the cancelled result alone.
  _done = true;
  _result = ExchangeResult();
  _result.error = QNetworkReply::OperationCanceledError;
  _result.errorString = QStringLiteral("Operation canceled");
  emit stopWanted();
  emit done();
}

void Exchange::carried() {
  // A finish already queued when abort ran still arrives here and is dropped.
  if (_done) return;
  _done = true;
  // The carrier wrote the result before it told finished and touches it no
  // more.
  _result = std::move(*_carried);
  emit done();
}

// ---- Carrier, in the manager's thread ----

Carrier::Carrier(QNetworkAccessManager& manager, ExchangeRequest request, std::shared_ptr<ExchangeResult> result)
    : _manager(manager), _request(std::move(request)), _result(std::move(result)) {}

void Carrier::start() {
  // From here on it goes with the manager, should the manager go first.
  setParent(&_manager);
  if (_stopped) {
    _result->error = QNetworkReply::OperationCanceledError;
    _result->errorString = QStringLiteral("Operation canceled");
    end();
    return;
  }
  QNetworkReply* reply = nullptr;
  if (_request.method == "GET") {
    reply = _manager.get(_request.request);
  } else if (_request.method == "POST") {
    reply = _manager.post(_request.request, _request.body);
  } else {
    reply = _manager.sendCustomRequest(_request.request, _request.method, _request.body);
  }
  _request.body.clear();
  _reply = reply;
  connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) { emit uploaded(sent); });
  connect(reply, &QNetworkReply::readyRead, this, [this] {
    if (!_reply) return;
    const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
    emit arrived(_reply->bytesAvailable(), length.isValid() ? length.toLongLong() : -1);
  });
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this](qint64 received, qint64 total) { emit downloaded(received, total); });
  connect(reply, &QNetworkReply::finished, this, &Carrier::collect);
  // A reply that finished before the connect above will not signal again, so it is collected by
  // hand. If both happen, _ended stops the second pass.
  if (reply->isFinished()) collect();
}

void Carrier::collect() {
  // The reply can be gone already, and end may have run before.
  if (!_reply || _ended) return;
  const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  _result->hasStatus = status.isValid();
  _result->status = status.toInt();
  _result->error = _reply->error();
  _result->errorString = _reply->errorString();
  // The readyRead handler only looks at bytesAvailable and reads nothing, so the whole body is
  // still here.
  _result->body = _reply->readAll();
  _result->headers = _reply->rawHeaderPairs();
  end();
}

void Carrier::stop() {
  _stopped = true;
  // Aborting makes the reply emit finished, so the carrier ends through collect like any other
  // request.
  if (_reply && !_reply->isFinished()) _reply->abort();
}

void Carrier::end() {
  if (_ended) return;
  _ended = true;
  if (_reply) {
    // No signal of the reply may reach this carrier once it has ended. Both objects go by
    // deleteLater because this can run inside a signal of the reply.
    _reply->disconnect(this);
    _reply->deleteLater();
  }
  emit finished();
  deleteLater();
}

// ---- NetworkLanes ----

NetworkLanes::NetworkLanes(std::size_t count) {
  // At least one lane is made even for a count of 0, since send needs one to pick.
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
    Lane lane;
    lane.thread = new QThread();
    lane.thread->setObjectName(QStringLiteral("backend network"));
    lane.manager = new QNetworkAccessManager();
    lane.manager->moveToThread(lane.thread);
    lane.thread->start();
    _lanes.push_back(std::move(lane));
  }
}

NetworkLanes::NetworkLanes(QNetworkAccessManager& manager) {
  Lane lane;
  lane.manager = &manager;
  _lanes.push_back(std::move(lane));
}

// Must not run in a lane's own thread: the blocking call would wait for itself.
NetworkLanes::~NetworkLanes() {
  for (auto& lane : _lanes) {
    if (!lane.thread) continue;
    // After what is queued to it (the stops of the requests still running):
    // the manager goes in its own thread, taking its replies and carriers.
    QMetaObject::invokeMethod(
        lane.manager, [manager = lane.manager] { delete manager; }, Qt::BlockingQueuedConnection);
    lane.thread->quit();
    lane.thread->wait();
    delete lane.thread;
  }
}

std::unique_ptr<Exchange> NetworkLanes::send(ExchangeRequest request) {
  Lane* least = nullptr;
  for (auto& lane : _lanes) {
    // Ended or deleted exchanges are only dropped here, at the next send, so the sizes compared
    // are those of requests still running. With 2, 1 and 1 running, the second lane is taken, as a
    // tie keeps the earlier one.
    std::erase_if(lane.running, [](const QPointer<Exchange>& e) { return !e || e->isDone(); });
    if (!least || lane.running.size() < least->running.size()) least = &lane;
  }
  auto exchange = std::make_unique<Exchange>(*least->manager, std::move(request));
  least->running.emplace_back(exchange.get());
  return exchange;
}

}  // namespace remote_db::client_detail
