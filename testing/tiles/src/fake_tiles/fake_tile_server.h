#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

namespace fake_tiles {

// One request as it reached the server.
struct TileRequestRecord {
  // The Host header (host:port).
  std::string host;
  // Decoded path, as "/osm/3/4/2.png".
  std::string path;
  // Decoded query items in order.
  std::vector<std::pair<std::string, std::string>> query;
  // Header names in lower case.
  std::map<std::string, std::string> headers;

  // A query item's value (matched without regard to case), empty when absent.
  std::string queryValue(const std::string& name) const;
  std::string header(const std::string& name) const;
};

// What the server does with requests under a path prefix.
enum class FaultMode {
  notFound,        // 404 with a short text body
  serverError,     // 500
  htmlPage,        // 200 with an HTML page instead of an image
  oversizedBody,   // 200 with a body over 4 MB
  oversizedImage,  // 200 with a valid PNG of 2048 x 16 pixels
  // 200, image/png, without a length: the start of a PNG and then 50 MB in
  // chunks, sent from a thread of its own as fast as the client takes them
  // (as a server elsewhere would, whatever this event loop does).
  chunkedFlood,
  svgImage,        // 200, image/svg+xml: a drawing of 256 x 256 pixels
  bmpImage,        // 200, image/bmp: a 256-px bitmap
};

// A tile server on 127.0.0.1 (an ephemeral port):
// - GET <any prefix>/{z}/{x}/{y}.png or .webp: a 256-px tile filled with
//   colourOf(z, x, y) with its coordinates written on it;
// - GET any path whose query has REQUEST=GetMap: a 256-px PNG filled with
//   wmsColour, the query recorded;
// - anything else: 404.
// Answers can be held back and let go by the test; every request is
// counted per Host, with the most that were in flight at once.
class FakeTileServer : public QAbstractHttpServer {
  Q_OBJECT

 public:
  explicit FakeTileServer(QObject* parent = nullptr);
  ~FakeTileServer() override;

  // Starts listening on 127.0.0.1; throws std::runtime_error when it cannot.
  void start();
  quint16 port() const { return _port; }
  // "http://127.0.0.1:<port>"
  std::string url() const;

  // The fill colour of tile z/x/y: distinct for neighbouring tiles and zoom
  // levels, opaque.
  static QColor colourOf(int z, int x, int y);
  static QImage tileImage(int z, int x, int y);
  static constexpr QRgb wmsColour = 0xff2a7fff;

  // Requests under `pathPrefix` get `mode` (every one, until cleared).
  void setFault(const std::string& pathPrefix, FaultMode mode) { _faults[pathPrefix] = mode; }
  void clearFaults() {
    _faults.clear();
    _compressed.clear();
  }
  // Requests under `pathPrefix` get 200, image/png, Content-Encoding gzip:
  // a body that inflates to `inflatedBytes` (the PNG signature, then zeros),
  // sent with its length or, with `chunked`, in chunks without one. Zeros
  // pack about 1000 to 1, so 200 MB go out as some 200 KB.
  void setGzipAnswer(const std::string& pathPrefix, qint64 inflatedBytes, bool chunked);
  // What a gzip answer of `inflatedBytes` sends as its body.
  static QByteArray gzipBody(qint64 inflatedBytes);

  // While holding, answers wait until released (in the order they came).
  void holdAnswers(bool hold);
  // Held answers whose client still waits.
  int heldCount() const;
  // Lets the oldest held answer go; false when none is held.
  bool releaseOne();
  void releaseAll();

  const std::vector<TileRequestRecord>& requests() const { return _requests; }
  // Requests whose path starts with `prefix`.
  std::vector<TileRequestRecord> requestsTo(const std::string& prefix) const;
  int requestCount() const { return static_cast<int>(_requests.size()); }
  // The most requests of one Host that were in flight (received, not yet
  // answered, connection open) at the same time.
  int maxInFlight(const std::string& host) const;
  int inFlight(const std::string& host) const;
  // host:port of this server as clients name it.
  std::string host() const { return "127.0.0.1:" + std::to_string(_port); }
  void clearRequests();

  // Body bytes of chunkedFlood answers that the clients have taken (sent
  // into their connections) so far.
  qint64 floodBytesSent() const { return _floodSent->load(); }
  static constexpr qint64 kFloodBytes = 50LL * 1024 * 1024;

 signals:
  void requestReceived();

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Held {
    QPointer<QTcpSocket> socket;
    QByteArray answer;
    std::string host;
  };
  class Flood;
  QByteArray answerFor(const TileRequestRecord& request) const;
  bool isFlood(const TileRequestRecord& request) const;
  // Answers with a chunked flood from a thread of its own.
  void flood(QTcpSocket* socket);
  void send(const Held& held);
  void finishedOne(const std::string& host);

  QTcpServer* _tcp = nullptr;
  quint16 _port = 0;
  std::map<std::string, FaultMode> _faults;
  // Encoded gzip answers by path prefix.
  std::map<std::string, QByteArray> _compressed;
  bool _holding = false;
  std::vector<Held> _held;
  std::vector<TileRequestRecord> _requests;
  std::map<std::string, int> _inFlight;
  std::map<std::string, int> _maxInFlight;
  std::shared_ptr<std::atomic<qint64>> _floodSent = std::make_shared<std::atomic<qint64>>(0);
  std::vector<std::unique_ptr<Flood>> _floods;
};

}  // namespace fake_tiles
