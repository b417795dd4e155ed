#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "communication/types/format_exception.h"
#include "foundation/serial_data_provider.h"

namespace communication {

using foundation::Bytes;

// A malformed Intel HEX file: the message, and the number of the offending
// line (from 1, empty lines counted) when there is one.
class HexFormatException : public FormatException {
 public:
  HexFormatException(std::string message, std::optional<int> line);
  const std::string& message() const { return _message; }
  std::optional<int> line() const { return _line; }

 private:
  std::string _message;
  std::optional<int> _line;
};

// One contiguous image from an Intel HEX file: every address from `start`
// to the highest address in the file; bytes the file does not give are 0xFF.
struct IntelHex {
  std::int64_t start = 0;
  Bytes data;

  // The largest image the module's flash takes (from the lowest to the
  // highest address of the file).
  static constexpr std::int64_t kMaxSpanBytes = 1024 * 1024;

  // Throws HexFormatException, also for a file whose addresses span more
  // than `maxSpan` bytes (with the line that widened the span too far).
  static IntelHex parse(const std::string& text, std::int64_t maxSpan = kMaxSpanBytes);
};

}  // namespace communication
