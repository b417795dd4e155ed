#pragma once

// Conversions from the backend client's orthophoto rows to the
// app's own values. For the core's sources and install files only.

#include "remote_db/dao/orthophoto_dao.h"
#include "services/backend/storage_values.h"

namespace services {

OrthophotoCoverage orthophotoCoverageFrom(const remote_db::OrthophotoCoverage& row);

}  // namespace services
