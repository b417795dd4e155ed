/*
 * Turns received bytes into text, replacing bad bytes instead of failing, and gathers a probe's
 * chunks until a valid NMEA sentence is found in them.
 */
#include "gps/line_splitter.h"


#include <QString>

#include "gps/nmea.h"

namespace gps {

// Every byte combined, with no early exit, so the loop runs many bytes a
// step.
bool isAsciiChunk(const foundation::Bytes& chunk) {
  // A high bit in one byte survives to the end: 0x41 | 0xB0 gives 0xF1, which is not below 0x80.
  std::uint8_t any = 0;
  for (std::uint8_t b : chunk) any |= b;
  return any < 0x80;
}

std::string decodeUtf8Chunk(const foundation::Bytes& chunk) {
  if (isAsciiChunk(chunk)) return std::string(chunk.begin(), chunk.end());
  return QString::fromUtf8(reinterpret_cast<const char*>(chunk.data()), static_cast<qsizetype>(chunk.size()))
      .toStdString();
}

namespace {

void appendAscii(std::string& text, const foundation::Bytes& chunk) {
  text.reserve(text.size() + chunk.size());
  for (std::uint8_t b : chunk) {
    if (b < 0x80) {
      text.push_back(static_cast<char>(b));
    } else {
      text.append("\xEF\xBF\xBD");  // U+FFFD
    }
  }
}

}  // namespace

std::string decodeAsciiChunk(const foundation::Bytes& chunk) {
  std::string text;
  appendAscii(text, chunk);
  return text;
}

std::optional<std::string> SentenceBuffer::append(const foundation::Bytes& chunk) {
  appendAscii(_text, chunk);
  auto found = firstValidNmeaSentence(_text);
  if (found) return found;
  const auto lastDollar = _text.rfind('$');
  if (lastDollar == std::string::npos) {
    _text.clear();
  } else {
    // With no valid sentence in "$AB,1$CD", "$CD" stays for the next chunk to complete.
    _text.erase(0, lastDollar);
  }
  // An unfinished sentence beyond 65536 bytes is dropped whole; the search resumes at a later "$".
  if (_text.size() > kMaxBuffered) _text.clear();
  return std::nullopt;
}

}  // namespace gps
