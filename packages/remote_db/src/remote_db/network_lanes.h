#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QThread;

namespace remote_db::client_detail {

// One request as the network layer takes it.
struct ExchangeRequest {
  QNetworkRequest request;
  QByteArray method;
  QByteArray body;
};

// How a request ended, as plain data.
struct ExchangeResult {
  // Whether an answer with a status arrived.
  bool hasStatus = false;
  int status = 0;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QString errorString;
  QByteArray body;
  QList<QNetworkReply::RawHeaderPair> headers;

  // The value of header `name` (any case), empty when absent.
  QByteArray header(const QByteArray& name) const;
};

class Carrier;

// How a request moves while it is on its way: told by the carrier in the
// network manager's thread, and passed on by the exchange in the sender's.
class ExchangeProgress : public QObject {
  Q_OBJECT

 signals:
  // Bytes of the request sent so far.
  void uploaded(qint64 sent);
  // Part of the answer arrived: all of it so far, and its announced length
  // (-1: none).
  void arrived(qint64 available, qint64 length);
  // The network layer's download progress.
  void downloaded(qint64 received, qint64 total);
};

// One request on its way, seen from the thread that sent it: the network
// manager's work for it (building it, handing over its body, reading its
// answer) runs in the manager's thread, and only what the sender needs comes
// back, as signals queued to this object's thread.
class Exchange : public ExchangeProgress {
  Q_OBJECT

 public:
  // Sends `request` through `manager`, which lives in this thread or in a
  // thread of its own.
  Exchange(QNetworkAccessManager& manager, ExchangeRequest request);
  // An exchange still on its way is aborted.
  ~Exchange() override;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  bool isDone() const { return _done; }
  // How it ended; only once done.
  const ExchangeResult& result() const { return _result; }
  // Ends the exchange now as cancelled (done is told before this returns);
  // the network layer stops the request in its own time. Nothing once done.
  void abort();

 signals:
  // The exchange ended (answered, failed or aborted).
  void done();
  // To the carrier: stop the request.
  void stopWanted();

 private:
  void carried();

  std::shared_ptr<ExchangeResult> _carried;
  ExchangeResult _result;
  bool _done = false;
};

// The carrier's side of an exchange, in the network manager's thread.
class Carrier : public ExchangeProgress {
  Q_OBJECT

 public:
  Carrier(QNetworkAccessManager& manager, ExchangeRequest request, std::shared_ptr<ExchangeResult> result);

  void start();
  void stop();

 signals:
  // `result` holds how it ended.
  void finished();

 private:
  // Takes how the reply ended into the result, then ends.
  void collect();
  void end();

  QNetworkAccessManager& _manager;
  ExchangeRequest _request;
  std::shared_ptr<ExchangeResult> _result;
  QPointer<QNetworkReply> _reply;
  bool _stopped = false;
  bool _ended = false;
};

// The network managers a client sends through, each in a thread of its own,
// so that the network layer's work for many requests at once runs beside
// the event loop that awaits them instead of on it. A request goes to the
// lane with the fewest requests on their way.
class NetworkLanes {
 public:
  // `count` managers, each with its thread.
  explicit NetworkLanes(std::size_t count);
  // One lane: `manager`, in the thread it lives in (not owned).
  explicit NetworkLanes(QNetworkAccessManager& manager);
  // Ends the threads; their managers and what they still carry go with them.
  ~NetworkLanes();
  NetworkLanes(const NetworkLanes&) = delete;
  NetworkLanes& operator=(const NetworkLanes&) = delete;

  // Starts `request` on the least busy lane.
  std::unique_ptr<Exchange> send(ExchangeRequest request);

 private:
  struct Lane {
    QNetworkAccessManager* manager = nullptr;
    QThread* thread = nullptr;  // none: the given manager, not owned
    std::vector<QPointer<Exchange>> running;
  };
  std::vector<Lane> _lanes;
};

}  // namespace remote_db::client_detail
