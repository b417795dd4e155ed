#include "fake_tiles/fake_tile_server.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QHttpServerRequest>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace fake_tiles {

namespace {

QByteArray encode(int status, const QByteArray& contentType, const QByteArray& body) {
  QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Internal Server Error";
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
  head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
  return head + body;
}

QByteArray imageBytes(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Splits "/a/b/3/4/2.png" into z/x/y and the extension.
bool parseTilePath(const std::string& path, int& z, int& x, int& y, std::string& extension) {
  const QStringList parts = QString::fromStdString(path).split('/', Qt::SkipEmptyParts);
  if (parts.size() < 3) return false;
  const QString last = parts.at(parts.size() - 1);
  const auto dot = last.lastIndexOf('.');
  if (dot <= 0) return false;
  bool okZ = false, okX = false, okY = false;
  z = parts.at(parts.size() - 3).toInt(&okZ);
  x = parts.at(parts.size() - 2).toInt(&okX);
  y = last.left(dot).toInt(&okY);
  extension = last.mid(dot + 1).toLower().toStdString();
  return okZ && okX && okY;
}

}  // namespace

// One chunked answer written from a thread of its own on a duplicate of the
// connection's descriptor. It ends when the body is out, when the client
// has gone, or when the server is destroyed.
class FakeTileServer::Flood {
 public:
  Flood(int fd, std::shared_ptr<std::atomic<qint64>> sent) : _fd(fd), _sent(std::move(sent)) {
    // A small send buffer: what leaves the server is about what the client
    // took, not what the kernel would hold for it.
    const int size = 64 * 1024;
    ::setsockopt(_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    _thread = std::thread([this] { run(); });
  }
  ~Flood() {
    _stop = true;
    ::shutdown(_fd, SHUT_RDWR);
    _thread.join();
    ::close(_fd);
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

 private:
  // The descriptor is non-blocking (it shares its flags with the server's
  // socket): waits for room a tenth of a second at a time.
  bool sendAll(const QByteArray& bytes, bool body) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
      if (_stop) return false;
      pollfd wanted{_fd, POLLOUT, 0};
      if (::poll(&wanted, 1, 100) <= 0) continue;
      if (wanted.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      const ssize_t n = ::send(_fd, data, static_cast<size_t>(left), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        return false;
      }
      data += n;
      left -= n;
      if (body) *_sent += n;
    }
    return true;
  }

  void run() {
    if (!sendAll("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n", false)) return;
    QByteArray piece(64 * 1024, '\x7f');
    piece.replace(0, 8, "\x89PNG\r\n\x1a\n");
    const QByteArray chunkHead = QByteArray::number(piece.size(), 16) + "\r\n";
    for (qint64 left = kFloodBytes; left > 0; left -= piece.size()) {
      if (!sendAll(chunkHead, false) || !sendAll(piece, true) || !sendAll("\r\n", false)) return;
    }
    sendAll("0\r\n\r\n", false);
  }

  int _fd;
  std::shared_ptr<std::atomic<qint64>> _sent;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

std::string TileRequestRecord::queryValue(const std::string& name) const {
  for (const auto& [key, value] : query) {
    if (QString::fromStdString(key).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

std::string TileRequestRecord::header(const std::string& name) const {
  auto it = headers.find(QString::fromStdString(name).toLower().toStdString());
  return it == headers.end() ? std::string() : it->second;
}

FakeTileServer::FakeTileServer(QObject* parent) : QAbstractHttpServer(parent) {}

FakeTileServer::~FakeTileServer() {
  _floods.clear();
  // Connections closed by the teardown below are no longer counted.
  for (auto& held : _held) {
    if (!held.socket) continue;
    if (auto* marker = held.socket->property("fakeTilesMarker").value<QObject*>()) delete marker;
  }
  _held.clear();
}

void FakeTileServer::start() {
  _tcp = new QTcpServer(this);
  if (!_tcp->listen(QHostAddress::LocalHost, 0)) {
    throw std::runtime_error("fake tile server: cannot listen on 127.0.0.1: " + _tcp->errorString().toStdString());
  }
  _port = _tcp->serverPort();
  bind(_tcp);
}

std::string FakeTileServer::url() const { return "http://127.0.0.1:" + std::to_string(_port); }

QColor FakeTileServer::colourOf(int z, int x, int y) {
  // Neighbours differ in every channel; the zoom level shifts them all.
  const int r = (x * 67 + z * 29) % 200 + 40;
  const int g = (y * 97 + z * 53) % 200 + 40;
  const int b = ((x + y) * 41 + z * 71) % 200 + 40;
  return QColor(r, g, b);
}

QImage FakeTileServer::tileImage(int z, int x, int y) {
  QImage image(256, 256, QImage::Format_ARGB32);
  image.fill(colourOf(z, x, y));
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, 255, 255);
  // Text needs the fonts of a GUI application (benchmarks run without).
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return image;
  QFont font = painter.font();
  font.setPixelSize(14);
  painter.setFont(font);
  painter.drawText(QRect(4, 4, 248, 20), Qt::AlignLeft,
                   QString("%1/%2/%3").arg(z).arg(x).arg(y));
  return image;
}

void FakeTileServer::holdAnswers(bool hold) {
  _holding = hold;
  if (!hold) releaseAll();
}

int FakeTileServer::heldCount() const {
  return static_cast<int>(std::count_if(_held.begin(), _held.end(), [](const Held& held) {
    return held.socket && held.socket->property("fakeTilesMarker").value<QObject*>() != nullptr;
  }));
}

bool FakeTileServer::releaseOne() {
  while (!_held.empty()) {
    Held held = _held.front();
    _held.erase(_held.begin());
    if (!held.socket || !held.socket->property("fakeTilesMarker").value<QObject*>()) continue;  // given up
    send(held);
    return true;
  }
  return false;
}

void FakeTileServer::releaseAll() {
  while (releaseOne()) {
  }
}

std::vector<TileRequestRecord> FakeTileServer::requestsTo(const std::string& prefix) const {
  std::vector<TileRequestRecord> found;
  for (const auto& r : _requests) {
    if (r.path.starts_with(prefix)) found.push_back(r);
  }
  return found;
}

int FakeTileServer::maxInFlight(const std::string& host) const {
  auto it = _maxInFlight.find(host);
  return it == _maxInFlight.end() ? 0 : it->second;
}

int FakeTileServer::inFlight(const std::string& host) const {
  auto it = _inFlight.find(host);
  return it == _inFlight.end() ? 0 : it->second;
}

void FakeTileServer::clearRequests() {
  _requests.clear();
  _maxInFlight = _inFlight;
}

QByteArray FakeTileServer::answerFor(const TileRequestRecord& request) const {
  for (const auto& [prefix, mode] : _faults) {
    if (!request.path.starts_with(prefix)) continue;
    switch (mode) {
      case FaultMode::notFound: return encode(404, "text/plain", "no such tile");
      case FaultMode::serverError: return encode(500, "text/plain", "server trouble");
      case FaultMode::htmlPage:
        return encode(200, "text/html", "<!DOCTYPE html><html><body><h1>Service unavailable</h1></body></html>");
      case FaultMode::oversizedBody: {
        // A valid PNG followed by padding past 4 MB.
        QByteArray body = imageBytes(tileImage(1, 0, 0), "PNG");
        body.append(QByteArray(4 * 1024 * 1024 + 1024, '\0'));
        return encode(200, "image/png", body);
      }
      case FaultMode::oversizedImage: {
        QImage wide(2048, 16, QImage::Format_RGB32);
        wide.fill(Qt::red);
        return encode(200, "image/png", imageBytes(wide, "PNG"));
      }
      case FaultMode::chunkedFlood: return {};  // written by flood()
      case FaultMode::svgImage:
        return encode(200, "image/svg+xml",
                      "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\">"
                      "<rect width=\"256\" height=\"256\" fill=\"#3a7f2a\"/></svg>");
      case FaultMode::bmpImage: return encode(200, "image/bmp", imageBytes(tileImage(1, 0, 0), "BMP"));
    }
  }
  if (QString::fromStdString(request.queryValue("REQUEST")).compare("GetMap", Qt::CaseInsensitive) == 0) {
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(wmsColour));
    return encode(200, "image/png", imageBytes(image, "PNG"));
  }
  int z = 0, x = 0, y = 0;
  std::string extension;
  if (parseTilePath(request.path, z, x, y, extension) && (extension == "png" || extension == "webp")) {
    const char* format = extension == "png" ? "PNG" : "WEBP";
    return encode(200, extension == "png" ? "image/png" : "image/webp", imageBytes(tileImage(z, x, y), format));
  }
  return encode(404, "text/plain", "not found");
}

bool FakeTileServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  TileRequestRecord record;
  const QUrl url = request.url();
  record.path = url.path(QUrl::FullyDecoded).toStdString();
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    record.query.emplace_back(key.toStdString(), value.toStdString());
  }
  for (const auto& [name, value] : request.headers()) {
    record.headers[name.toLower().toStdString()] = value.toStdString();
  }
  record.host = record.header("host");
  _requests.push_back(record);
  if (isFlood(record)) {
    flood(socket);
    emit requestReceived();
    return true;
  }

  const int now = ++_inFlight[record.host];
  _maxInFlight[record.host] = std::max(_maxInFlight[record.host], now);

  Held held{socket, answerFor(record), record.host};
  if (_holding) {
    // A client that gives up on a held answer closes its connection: no
    // longer in flight.
    auto* marker = new QObject(socket);
    connect(socket, &QTcpSocket::disconnected, marker, [this, socket, marker, host = record.host] {
      socket->setProperty("fakeTilesMarker", QVariant());
      marker->deleteLater();
      finishedOne(host);
    });
    held.socket = socket;
    _held.push_back(held);
    socket->setProperty("fakeTilesMarker", QVariant::fromValue(static_cast<QObject*>(marker)));
  } else {
    send(held);
  }
  emit requestReceived();
  return true;
}

void FakeTileServer::send(const Held& held) {
  if (!held.socket) return;
  if (_holding || held.socket->property("fakeTilesMarker").isValid()) {
    auto* marker = held.socket->property("fakeTilesMarker").value<QObject*>();
    // No marker left: the client gave up and the request was counted then.
    if (!marker) return;
    held.socket->setProperty("fakeTilesMarker", QVariant());
    delete marker;  // cuts the disconnect counting of this request
  }
  finishedOne(held.host);
  held.socket->write(held.answer);
}

bool FakeTileServer::isFlood(const TileRequestRecord& request) const {
  for (const auto& [prefix, mode] : _faults) {
    if (request.path.starts_with(prefix)) return mode == FaultMode::chunkedFlood;
  }
  return false;
}

void FakeTileServer::flood(QTcpSocket* socket) {
  const int fd = ::dup(static_cast<int>(socket->socketDescriptor()));
  if (fd < 0) throw std::runtime_error("fake tile server: cannot share a connection with the flood");
  _floods.push_back(std::make_unique<Flood>(fd, _floodSent));
}

void FakeTileServer::finishedOne(const std::string& host) {
  auto& count = _inFlight[host];
  if (count > 0) --count;
}

void FakeTileServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
  socket->write(encode(404, "text/plain", "not found"));
}

}  // namespace fake_tiles
