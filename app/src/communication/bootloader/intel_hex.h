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

  // Throws HexFormatException.
  static IntelHex parse(const std::string& text);
};

}  // namespace communication
