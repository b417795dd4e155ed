#pragma once

// What every reader of the JSON event parser in this package shares: the
// types the parser asks for, the depth bound, and the position of a syntax
// error kept without its text (which would quote the answer).

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "remote_db/backend_client.h"
#include "remote_db/backend_errors.h"

namespace remote_db {

class BoundedSaxReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    _errorAt = position;
    return false;
  }

  // Throws the ResponseFormatError of a parse this reader stopped: the text
  // nested deeper than kMaxAnswerDepth, or not JSON (with the byte where
  // it went wrong). Names `subject`, never the content.
  [[noreturn]] void failParse(const std::string& subject) const {
    if (_tooDeep) {
      throw ResponseFormatError(subject + " is nested deeper than " + std::to_string(kMaxAnswerDepth) + " levels");
    }
    throw ResponseFormatError(subject + " is not JSON (syntax error at byte " + std::to_string(_errorAt) + ")");
  }

 protected:
  // Counts an object or array opened; false past the depth bound, which
  // ends the parse.
  bool enter() {
    if (++_depth <= kMaxAnswerDepth) return true;
    _tooDeep = true;
    return false;
  }
  // Counts one closed; gives the depth it was opened at.
  int leave() { return _depth--; }
  // Open objects and arrays around the current event.
  int depth() const { return _depth; }

 private:
  int _depth = 0;
  bool _tooDeep = false;
  std::size_t _errorAt = 0;
};

// Parses `begin` to `end` with `reader`; a stopped parse throws as
// BoundedSaxReader::failParse says.
template <typename Reader>
void parseWith(const char* begin, const char* end, Reader& reader, const std::string& subject) {
  if (!Json::sax_parse(begin, end, &reader)) reader.failParse(subject);
}

}  // namespace remote_db
