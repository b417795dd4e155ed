#pragma once

#include <string>
#include <string_view>

#include "quorvane_api/common/error_text.h"

namespace quorvane_api {

// A warning of a feature through the backend client's logger, as
// "<origin>: <message>".
void logWarning(std::string_view origin, const std::string& message);

}  // namespace quorvane_api
