#pragma once

#include "foundation/error_hooks.h"

namespace quorvane_api {

// The message of a caught failure, for a log line.
using foundation::errorText;

}  // namespace quorvane_api
