#pragma once

#include <stdexcept>
#include <string>

namespace shared_kernel {

// A failure that callers tell apart. `code()` is stable (a page maps it to
// a translated text; logs and reports carry it); the message is for the log.
// Callers branch on the code, never on the message. Every library's errors
// derive from it (foundation::CodedError names the same class).
class CodedError : public std::runtime_error {
 public:
  CodedError(std::string code, const std::string& message) : std::runtime_error(message), _code(std::move(code)) {}
  const std::string& code() const noexcept { return _code; }

 private:
  std::string _code;
};

}  // namespace shared_kernel
