#include "quorvane_api/common/feature_log.h"

#include <stdexcept>

#include "remote_db/client_logger.h"

namespace quorvane_api {

std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void logWarning(std::string_view origin, const std::string& message) {
  remote_db::clientLogger().w(std::string(origin) + ": " + message);
}

}  // namespace quorvane_api
