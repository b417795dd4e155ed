/*
 * Joins origin and text into one warning line for the backend client's logger.
 */
#include "quorvane_api/common/feature_log.h"

#include "remote_db/client_logger.h"

namespace quorvane_api {

void logWarning(std::string_view origin, const std::string& message) {
  remote_db::clientLogger().w(std::string(origin) + ": " + message);
}

}  // namespace quorvane_api
