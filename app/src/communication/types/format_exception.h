#pragma once

#include <stdexcept>

namespace communication {

// Bytes or text that do not have the expected layout (a short frame, a short
// answer block, a value too large for its field, a malformed image file).
class FormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace communication
