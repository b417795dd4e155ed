#pragma once

#include "shared_kernel/log_ref.h"

namespace local_db {

// One harvested log by its four integers (the value type every layer uses).
using LogRef = shared_kernel::LogRef;

}  // namespace local_db
