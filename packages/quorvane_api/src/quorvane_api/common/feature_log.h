#pragma once

#include <string>
#include <string_view>

#include "foundation/error_hooks.h"

namespace quorvane_api {

// The text of a caught failure, for a log line.
using foundation::errorText;

// A warning of a feature through the backend client's logger, as
// "<origin>: <message>".
void logWarning(std::string_view origin, const std::string& message);

}  // namespace quorvane_api
