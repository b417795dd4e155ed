#pragma once

#include <exception>
#include <string>

namespace quorvane_api {

// The message of a caught failure, for a log line.
inline std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace quorvane_api
