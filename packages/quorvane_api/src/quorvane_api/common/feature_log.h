#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace quorvane_api {

// The text of a caught failure ("unknown error" for one that is not a
// std::exception).
std::string errorText(const std::exception_ptr& error);

// A warning of a feature through the backend client's logger, as
// "<origin>: <message>".
void logWarning(std::string_view origin, const std::string& message);

}  // namespace quorvane_api
