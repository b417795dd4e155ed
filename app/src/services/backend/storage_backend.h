#pragma once

// Conversions from the backend client's storage and orthophoto rows to the
// app's own values. For the core's sources and install files only.

#include <vector>

#include "remote_db/dao/orthophoto_dao.h"
#include "remote_db/dao/storage_dao.h"
#include "services/backend/storage_values.h"

namespace services {

StorageEntry storageEntryFrom(const remote_db::StorageFile& file);
std::vector<StorageEntry> storageEntriesFrom(const std::vector<remote_db::StorageFile>& files);
OrthophotoCoverage orthophotoCoverageFrom(const remote_db::OrthophotoCoverage& row);

}  // namespace services
