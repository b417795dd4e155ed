#pragma once

#include "shared_kernel/coded_error.h"

namespace foundation {

// A failure that callers tell apart by its stable code(). It lives in the
// shared kernel so that the value types below this library can throw it too.
using CodedError = shared_kernel::CodedError;

}  // namespace foundation
