#include "gps/line_splitter.h"

#include <algorithm>

#include <QString>

#include "gps/nmea.h"

namespace gps {
namespace {

bool isAscii(const foundation::Bytes& chunk) {
  return std::all_of(chunk.begin(), chunk.end(), [](std::uint8_t b) { return b < 0x80; });
}

}  // namespace

std::string decodeUtf8Chunk(const foundation::Bytes& chunk) {
  if (isAscii(chunk)) return std::string(chunk.begin(), chunk.end());
  return QString::fromUtf8(reinterpret_cast<const char*>(chunk.data()), static_cast<qsizetype>(chunk.size()))
      .toStdString();
}

std::string decodeAsciiChunk(const foundation::Bytes& chunk) {
  std::string text;
  text.reserve(chunk.size());
  for (std::uint8_t b : chunk) {
    if (b < 0x80) {
      text.push_back(static_cast<char>(b));
    } else {
      text.append("\xEF\xBF\xBD");  // U+FFFD
    }
  }
  return text;
}

std::optional<std::string> SentenceBuffer::append(const foundation::Bytes& chunk) {
  _text.append(decodeAsciiChunk(chunk));
  auto found = firstValidNmeaSentence(_text);
  if (found) return found;
  const auto lastDollar = _text.rfind('$');
  if (lastDollar == std::string::npos) {
    _text.clear();
  } else {
    _text.erase(0, lastDollar);
  }
  if (_text.size() > kMaxBuffered) _text.clear();
  return std::nullopt;
}

}  // namespace gps
