#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/serial_data_provider.h"

namespace gps {

// Whether every byte of a chunk is ASCII (then it is its own UTF-8 text).
bool isAsciiChunk(const foundation::Bytes& chunk);
// Received bytes as text: each chunk decoded as UTF-8 by itself, malformed
// bytes becoming replacement characters.
std::string decodeUtf8Chunk(const foundation::Bytes& chunk);
// Received bytes as ASCII: bytes above 127 become replacement characters.
std::string decodeAsciiChunk(const foundation::Bytes& chunk);

// Splits received text into lines at line feed, carriage return or the pair
// of them; a line may span any number of chunks. A line longer than
// kMaxLineLength is dropped (a receiver line is at most 82 characters).
class LineSplitter {
 public:
  static constexpr std::size_t kMaxLineLength = 4096;

  // Calls onLine(std::string_view) for each complete line of `text` and
  // onOverlong() for each dropped one.
  template <typename OnLine, typename OnOverlong>
  void feed(std::string_view text, OnLine&& onLine, OnOverlong&& onOverlong) {
    std::size_t start = 0;
    const bool crBefore = _afterCr;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\n' && c != '\r') continue;
      // The line feed of a carriage return + line feed pair ends nothing.
      if (c == '\n' && (i == 0 ? crBefore : text[i - 1] == '\r')) {
        start = i + 1;
        continue;
      }
      emitLine(text.substr(start, i - start), onLine, onOverlong);
      start = i + 1;
    }
    if (!text.empty()) _afterCr = text.back() == '\r';
    if (start < text.size()) {
      if (_overlong || _partial.size() + (text.size() - start) > kMaxLineLength) {
        _partial.clear();
        _overlong = true;
      } else {
        _partial.append(text.substr(start));
      }
    }
  }

  // The input has ended: a last line without a line end is handed out.
  template <typename OnLine, typename OnOverlong>
  void finish(OnLine&& onLine, OnOverlong&& onOverlong) {
    if (!_partial.empty() || _overlong) emitLine({}, onLine, onOverlong);
  }

 private:
  template <typename OnLine, typename OnOverlong>
  void emitLine(std::string_view tail, OnLine& onLine, OnOverlong& onOverlong) {
    if (_overlong || _partial.size() + tail.size() > kMaxLineLength) {
      onOverlong();
    } else if (_partial.empty()) {
      onLine(tail);
    } else {
      _partial.append(tail);
      onLine(std::string_view(_partial));
    }
    _partial.clear();
    _overlong = false;
  }

  std::string _partial;
  bool _overlong = false;
  bool _afterCr = false;
};

// The growing text a probe listens to, searched for the first valid sentence
// after every chunk. Only text from the last "$" on can still become a
// sentence, so the rest is let go; the buffer stays bounded.
class SentenceBuffer {
 public:
  static constexpr std::size_t kMaxBuffered = 64 * 1024;

  std::optional<std::string> append(const foundation::Bytes& chunk);

 private:
  std::string _text;
};

}  // namespace gps
