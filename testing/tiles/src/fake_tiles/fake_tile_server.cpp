/*
 * Serves drawn map tiles, faults chosen by path prefix and prepared gzip bodies over HTTP on the
 * loopback address, and records the requests it gets. handleRequest either hands the connection to
 * a Flood thread or has answerFor build the whole response, which send writes now or releaseOne
 * sends later from `_held`. Requests in flight are counted per host: handleRequest raises the
 * count, and finishedOne lowers it when the answer is written or the client of a held answer
 * disconnects. A marker object attached to the socket tells these two endings apart. start must
 * run before url gives a usable address.
 */
#include "fake_tiles/fake_tile_server.h"

#include <algorithm>
#include <cstdint>
#include <vector>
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

// Joins status line, headers and body into one block ready to write. A status other than 200 or
// 404 gets the reason text of a 500.
QByteArray encode(int status, const QByteArray& contentType, const QByteArray& body) {
  QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Internal Server Error";
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
  head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
  return head + body;
}

QByteArray imageBytes(const QImage& image, const char* format) {
  QByteArray bytes;
  // Writes straight into `bytes`, which is declared first so that it outlives the buffer.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Splits "/a/b/3/4/2.png" into z/x/y and the extension.
bool parseTilePath(const std::string& path, int& z, int& x, int& y, std::string& extension) {
  const QStringList parts = QString::fromStdString(path).split('/', Qt::SkipEmptyParts);
  // The numbers are taken from the end of the path, so a prefix of any depth is accepted: the
  // example gives z 3, x 4 and y 2.
  if (parts.size() < 3) return false;
  const QString last = parts.at(parts.size() - 1);
  const auto dot = last.lastIndexOf('.');
  // Refuses a name without a dot (-1) and one that starts with it (0), which leaves no digits for
  // y.
  if (dot <= 0) return false;
  bool okZ = false, okX = false, okY = false;
  // The outputs are overwritten even when parsing fails, so callers may use them only after a true
  // result.
  z = parts.at(parts.size() - 3).toInt(&okZ);
  x = parts.at(parts.size() - 2).toInt(&okX);
  y = last.left(dot).toInt(&okY);
  extension = last.mid(dot + 1).toLower().toStdString();
  return okZ && okX && okY;
}

// A deflate stream packed bit by bit, least significant bit first; Huffman
// codes go in most significant bit first, as deflate writes them.
class BitWriter {
 public:
  // Writes the low `count` bits of `value`: bits(2, 2) puts out 0, then 1.
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if ((value >> i) & 1u) _current = static_cast<char>(_current | (1 << _used));
      // Flushing as soon as the byte is full keeps `_used` between 0 and 7 from one call to the
      // next.
      if (++_used == 8) flush();
    }
  }
  void code(std::uint32_t code, int length) {
    // Sends the top bit first by passing single bits on: the code 110 goes out as 1, 1, 0.
    for (int i = length - 1; i >= 0; --i) bits((code >> i) & 1u, 1);
  }
  QByteArray take() {
    // Pads the last byte with zero bits. The buffer is moved out, so this must be the last call.
    if (_used > 0) flush();
    return std::move(_out);
  }

 private:
  void flush() {
    _out.append(_current);
    _current = 0;
    _used = 0;
  }
  QByteArray _out;
  char _current = 0;
  int _used = 0;
};

constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u;

// a times b modulo the CRC-32 polynomial (bit-reflected, as the CRC keeps it).
std::uint32_t multiplyModulo(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  // In the reflected form bit 31 stands for x^0, so the loop takes the powers of `a` upwards while
  // `b` is multiplied by x each round.
  for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    // A right shift multiplies by x; a bit that falls off the low end is x^32, which the
    // polynomial folds back in.
    b = (b & 1u) ? (b >> 1) ^ kCrcPolynomial : b >> 1;
  }
  return product;
}

// The CRC-32 of `start` followed by `zeros` zero bytes. A zero byte only
// multiplies the register by x^8, so the zeros are x^(8 zeros), found by
// squaring, not a pass over 200 MB.
std::uint32_t crcOf(const QByteArray& start, qint64 zeros) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : start) {
    crc ^= static_cast<std::uint8_t>(byte);
    // Eight single-bit steps take one byte into the register, lowest bit first.
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? kCrcPolynomial ^ (crc >> 1) : crc >> 1;
  }
  // With x^0 at bit 31, x^8 sits at bit 31 - 8 = 23.
  std::uint32_t power = 1u << 23;  // x^8
  // Each round squares the power and uses it where the count has a bit set: 5 zeros (binary 101)
  // multiply by x^8 and x^32, together x^40. The count must not be negative, since the cast would
  // make it huge.
  for (auto n = static_cast<std::uint64_t>(zeros); n != 0; n >>= 1) {
    if (n & 1u) crc = multiplyModulo(power, crc);
    power = multiplyModulo(power, power);
  }
  return crc ^ 0xFFFFFFFFu;
}

void appendLittleEndian(QByteArray& out, std::uint32_t value) {
  // Low byte first: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// The canonical Huffman codes of code `lengths` (0: unused).
std::vector<std::uint32_t> canonicalCodes(const std::vector<int>& lengths) {
  int longest = 0;
  for (int length : lengths) longest = std::max(longest, length);
  // Entry 0 stays 0 because unused symbols are not counted, so the first code below starts from 0.
  std::vector<int> count(static_cast<std::size_t>(longest) + 1, 0);
  for (int length : lengths)
    if (length > 0) ++count[static_cast<std::size_t>(length)];
  std::vector<std::uint32_t> next(static_cast<std::size_t>(longest) + 1, 0);
  std::uint32_t code = 0;
  for (int bits = 1; bits <= longest; ++bits) {
    // The first code of each length follows the last of the shorter one, with a bit appended. Two
    // codes of length 2 (00 and 01) make the codes of length 3 start at (0 + 2) * 2 = 4, or 100.
    code = (code + static_cast<std::uint32_t>(count[static_cast<std::size_t>(bits) - 1])) << 1;
    next[static_cast<std::size_t>(bits)] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  // Codes of equal length are handed out in symbol order. An inflater rebuilds them from the
  // lengths by the same rule, so another order would decode to other symbols.
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
    if (lengths[symbol] > 0) codes[symbol] = next[static_cast<std::size_t>(lengths[symbol])]++;
  return codes;
}

}  // namespace

// Writes a gzip stream that inflates to the PNG signature followed by zeros, `inflatedBytes` in
// all, without building the inflated data. A size below 8 cuts the signature short.
QByteArray FakeTileServer::gzipBody(qint64 inflatedBytes) {
  const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  const QByteArray start = signature.left(static_cast<qsizetype>(std::min<qint64>(inflatedBytes, signature.size())));
  // One block of its own Huffman codes, as a compressor makes of long runs:
  // a copy of 258 bytes of the byte before costs one bit for its length and
  // one for its distance, so the zeros pack about 1000 to 1.
  std::vector<int> lengths(286, 0);
  // The lengths must fill the code space exactly: one code of 1 bit, seven of 4 and two of 5 make
  // 1/2 + 7/16 + 2/32 = 1. Changing one length means balancing the others.
  for (const char byte : signature) lengths[static_cast<std::uint8_t>(byte)] = 4;
  lengths[0] = 4;
  lengths[0x1A] = 5;
  lengths[256] = 5;  // end of block
  lengths[285] = 1;  // a copy of 258 bytes
  const auto codes = canonicalCodes(lengths);
  // The code lengths, zeros in runs, in the code of code lengths.
  std::vector<int> lengthsOfLengths(19, 0);
  // Only the lengths 0, 1, 4 and 5 occur below, so only they and the two run symbols get codes:
  // 2/4 + 4/8 = 1. A new length in the table above needs a code here too.
  for (int symbol : {17, 18}) lengthsOfLengths[static_cast<std::size_t>(symbol)] = 2;
  for (int symbol : {0, 1, 4, 5}) lengthsOfLengths[static_cast<std::size_t>(symbol)] = 3;
  const auto lengthCodes = canonicalCodes(lengthsOfLengths);
  BitWriter deflate;
  deflate.bits(1, 1);   // the last block
  deflate.bits(2, 2);   // with codes of its own
  deflate.bits(29, 5);  // 286 literal and length codes
  deflate.bits(0, 5);   // one distance code
  // Deflate fixes this order, which puts seldom used symbols last so that they can be left off.
  constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  // The field holds the count less 4. Eighteen entries reach symbol 1, which is needed, and leave
  // out only 15.
  deflate.bits(18 - 4, 4);
  for (int i = 0; i < 18; ++i) deflate.bits(static_cast<std::uint32_t>(lengthsOfLengths[static_cast<std::size_t>(kOrder[i])]), 3);
  // Deflate sends the literal and distance lengths as one sequence, so both go through the same
  // run coding.
  std::vector<int> all = lengths;
  all.push_back(1);  // the distance code: distance 1, one bit
  const auto lengthSymbol = [&](int symbol) {
    deflate.code(lengthCodes[static_cast<std::size_t>(symbol)], lengthsOfLengths[static_cast<std::size_t>(symbol)]);
  };
  for (std::size_t at = 0; at < all.size();) {
    std::size_t run = 0;
    while (at + run < all.size() && all[at + run] == 0) ++run;
    // Symbol 18 stands for 11 to 138 zeros, with the excess over 11 in 7 bits; a longer run is
    // finished by the next round.
    if (run >= 11) {
      run = std::min<std::size_t>(run, 138);
      lengthSymbol(18);
      deflate.bits(static_cast<std::uint32_t>(run - 11), 7);
    } else if (run >= 3) {
      // Symbol 17 stands for 3 to 10 zeros. The 9 unused symbols between 0 and 0x0A go out as 17
      // with the extra value 6.
      lengthSymbol(17);
      deflate.bits(static_cast<std::uint32_t>(run - 3), 3);
    } else {
      // A used length, or a zero in a run of one or two, is written as itself, and the loop moves
      // on by one.
      run = 1;
      lengthSymbol(all[at]);
    }
    at += run;
  }
  const auto literal = [&](int symbol) {
    deflate.code(codes[static_cast<std::size_t>(symbol)], lengths[static_cast<std::size_t>(symbol)]);
  };
  for (const char byte : start) literal(static_cast<std::uint8_t>(byte));
  qint64 left = inflatedBytes - start.size();
  // A copy at distance 1 repeats the byte before it, which is still part of the signature here, so
  // the first zero has to be a literal.
  if (left > 0) {
    literal(0);
    --left;
  }
  // Each round covers 258 zeros in two bits. Of 1000 zeros one is the literal, three copies take
  // 774 and the loop after this writes the other 225.
  for (; left >= 258; left -= 258) {
    literal(285);
    deflate.bits(0, 1);  // distance 1
  }
  for (; left > 0; --left) literal(0);
  // Without the end-of-block symbol an inflater would read on into the trailer.
  literal(256);
  // The length is given because the literal contains zero bytes, at which a plain C string would
  // end.
  QByteArray body("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  body += deflate.take();
  // The gzip trailer holds the checksum and then the size of the inflated data, not of the
  // compressed data.
  appendLittleEndian(body, crcOf(start, inflatedBytes - start.size()));
  // Gzip keeps the size modulo 2^32, so larger bodies wrap here by definition.
  appendLittleEndian(body, static_cast<std::uint32_t>(inflatedBytes & 0xFFFFFFFF));
  return body;
}

// Stores the complete response, headers included, so answerFor can return it as it is. Setting the
// same prefix again replaces the earlier answer.
void FakeTileServer::setGzipAnswer(const std::string& pathPrefix, qint64 inflatedBytes, bool chunked) {
  const QByteArray body = gzipBody(inflatedBytes);
  QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Encoding: gzip\r\n";
  if (!chunked) {
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  } else {
    answer += "Transfer-Encoding: chunked\r\n\r\n";
    constexpr qsizetype kChunk = 16 * 1024;
    for (qsizetype at = 0; at < body.size(); at += kChunk) {
      const QByteArray piece = body.mid(at, kChunk);
      // Chunk sizes are hexadecimal: a full piece of 16384 bytes is announced as 4000. The last
      // piece may be shorter, and its own size is sent.
      answer += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    // A chunk of size zero marks the end of the body.
    answer += "0\r\n\r\n";
  }
  _compressed[pathPrefix] = answer;
}

// One chunked answer written from a thread of its own on a duplicate of the
// connection's descriptor. It ends when the body is out, when the client
// has gone, or when the server is destroyed.
class FakeTileServer::Flood {
 public:
  // Takes ownership of `fd`, which the destructor closes; `sent` is shared with the server.
  Flood(int fd, std::shared_ptr<std::atomic<qint64>> sent) : _fd(fd), _sent(std::move(sent)) {
    // A small send buffer: what leaves the server is about what the client
    // took, not what the kernel would hold for it.
    const int size = 64 * 1024;
    ::setsockopt(_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    // Started last, because run uses the descriptor and the other members at once.
    _thread = std::thread([this] { run(); });
  }
  ~Flood() {
    // Set before the shutdown, so a thread woken from its wait sees the flag and ends.
    _stop = true;
    ::shutdown(_fd, SHUT_RDWR);
    // The descriptor is closed only after the join; otherwise its number could be reused while the
    // thread still writes to it.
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
      // A timeout or an interrupted wait goes round again, which also checks `_stop` at least
      // every tenth of a second or so.
      if (::poll(&wanted, 1, 100) <= 0) continue;
      if (wanted.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      // MSG_NOSIGNAL turns a write to a closed connection into an error result; otherwise SIGPIPE
      // could end the whole process.
      const ssize_t n = ::send(_fd, data, static_cast<size_t>(left), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        return false;
      }
      // The kernel may take only part of the data, so the rest goes out in the next round.
      data += n;
      left -= n;
      // Counts only body bytes that the kernel accepted, not headers or chunk framing.
      if (body) *_sent += n;
    }
    return true;
  }

  void run() {
    if (!sendAll("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n", false)) return;
    QByteArray piece(64 * 1024, '\x7f');
    // Replaces eight bytes by eight, so the piece keeps its size of 64 KiB and matches the chunk
    // head. The same piece is sent each time, signature included.
    piece.replace(0, 8, "\x89PNG\r\n\x1a\n");
    const QByteArray chunkHead = QByteArray::number(piece.size(), 16) + "\r\n";
    // Pieces go out whole, so the total is kFloodBytes rounded up to a multiple of 64 KiB.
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
  // The first parameter whose name matches in any letter case wins. A missing parameter and an
  // empty value both give an empty string.
  for (const auto& [key, value] : query) {
    if (QString::fromStdString(key).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

std::string TileRequestRecord::header(const std::string& name) const {
  // handleRequest stores header names in lower case, so the name asked for is lowered to match.
  auto it = headers.find(QString::fromStdString(name).toLower().toStdString());
  return it == headers.end() ? std::string() : it->second;
}

FakeTileServer::FakeTileServer(QObject* parent) : QAbstractHttpServer(parent) {}

FakeTileServer::~FakeTileServer() {
  // Destroying the floods joins their threads, so none is still writing while the rest is torn
  // down.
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
  // Port 0 lets the system pick a free port, so several servers can run side by side.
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
  // A one-pixel outline of this size covers pixels 0 and 255, the outermost ones, so the tile
  // edges show.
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

// Leaves out answers whose client has gone; these stay in the list until releaseOne passes over
// them.
int FakeTileServer::heldCount() const {
  return static_cast<int>(std::count_if(_held.begin(), _held.end(), [](const Held& held) {
    return held.socket && held.socket->property("fakeTilesMarker").value<QObject*>() != nullptr;
  }));
}

// Sends the oldest held answer that still has a client, dropping abandoned ones on the way. False
// means that nothing was left to send.
bool FakeTileServer::releaseOne() {
  while (!_held.empty()) {
    Held held = _held.front();
    // Taken off the list before sending, so an answer cannot be released twice.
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
  // The peak restarts from the present counts, not from zero, because open requests are still in
  // flight.
  _maxInFlight = _inFlight;
}

// Tries the gzip answers first, then the faults, a WMS map request and a tile path, and ends in a
// 404. Within the first two groups the first matching prefix decides.
QByteArray FakeTileServer::answerFor(const TileRequestRecord& request) const {
  for (const auto& [prefix, answer] : _compressed) {
    if (request.path.starts_with(prefix)) return answer;
  }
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
        // Large in pixels but small in bytes, so it tests a limit on dimensions apart from one on
        // body size.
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
    // fromRgba keeps the alpha of the colour, which the plain QColor constructor would drop. Every
    // map request gets this one colour, whatever area it asks for.
    image.fill(QColor::fromRgba(wmsColour));
    return encode(200, "image/png", imageBytes(image, "PNG"));
  }
  int z = 0, x = 0, y = 0;
  std::string extension;
  // A well-formed path with another extension falls through to the 404.
  if (parseTilePath(request.path, z, x, y, extension) && (extension == "png" || extension == "webp")) {
    const char* format = extension == "png" ? "PNG" : "WEBP";
    return encode(200, extension == "png" ? "image/png" : "image/webp", imageBytes(tileImage(z, x, y), format));
  }
  return encode(404, "text/plain", "not found");
}

// Returns true to tell the base class that the request is taken. The signal comes last, when the
// request is already recorded and its answer written, held or handed to a flood.
bool FakeTileServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  TileRequestRecord record;
  const QUrl url = request.url();
  record.path = url.path(QUrl::FullyDecoded).toStdString();
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    record.query.emplace_back(key.toStdString(), value.toStdString());
  }
  for (const auto& [name, value] : request.headers()) {
    // Lower-case names make later lookups independent of the client's spelling; a repeated header
    // keeps its last value.
    record.headers[name.toLower().toStdString()] = value.toStdString();
  }
  record.host = record.header("host");
  _requests.push_back(record);
  // A flood is neither counted as in flight nor held back by holdAnswers.
  if (isFlood(record)) {
    flood(socket);
    emit requestReceived();
    return true;
  }

  const int now = ++_inFlight[record.host];
  _maxInFlight[record.host] = std::max(_maxInFlight[record.host], now);

  // The answer is built on arrival, so changing the faults later does not alter one that is held.
  Held held{socket, answerFor(record), record.host};
  if (_holding) {
    // A client that gives up on a held answer closes its connection: no
    // longer in flight.
    auto* marker = new QObject(socket);
    // The marker is the context of this connection, so deleting it in send cuts the counting. The
    // host is copied because `record` is gone by the time this runs.
    connect(socket, &QTcpSocket::disconnected, marker, [this, socket, marker, host = record.host] {
      // An empty property tells heldCount, releaseOne and send that the client has given up.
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
  // An answer sent directly with holding off has no marker and goes straight to the write.
  if (_holding || held.socket->property("fakeTilesMarker").isValid()) {
    auto* marker = held.socket->property("fakeTilesMarker").value<QObject*>();
    // No marker left: the client gave up and the request was counted then.
    if (!marker) return;
    // Cleared before the delete, so the socket never carries a pointer to a destroyed marker.
    held.socket->setProperty("fakeTilesMarker", QVariant());
    delete marker;  // cuts the disconnect counting of this request
  }
  // Counted down before the write, so a client that has its answer no longer shows as in flight.
  finishedOne(held.host);
  held.socket->write(held.answer);
}

bool FakeTileServer::isFlood(const TileRequestRecord& request) const {
  for (const auto& [prefix, mode] : _faults) {
    // Stops at the first matching prefix, as answerFor does, so both pick the same fault. Only the
    // faults are consulted, so a flood goes ahead of a gzip answer for the same path.
    if (request.path.starts_with(prefix)) return mode == FaultMode::chunkedFlood;
  }
  return false;
}

void FakeTileServer::flood(QTcpSocket* socket) {
  // The duplicate gives the thread a descriptor of its own to close, apart from the one the Qt
  // socket owns.
  const int fd = ::dup(static_cast<int>(socket->socketDescriptor()));
  if (fd < 0) throw std::runtime_error("fake tile server: cannot share a connection with the flood");
  _floods.push_back(std::make_unique<Flood>(fd, _floodSent));
}

void FakeTileServer::finishedOne(const std::string& host) {
  auto& count = _inFlight[host];
  // Stops at zero, so the count cannot turn negative.
  if (count > 0) --count;
}

// Serves requests that handleRequest turns down by returning false; an answer from here is neither
// recorded nor counted.
void FakeTileServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
  socket->write(encode(404, "text/plain", "not found"));
}

}  // namespace fake_tiles
