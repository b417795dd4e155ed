#include "services/backend/storage_backend.h"

namespace services {

StorageEntry storageEntryFrom(const remote_db::StorageFile& file) {
  return StorageEntry{file.name, file.id, file.size, file.updatedAt};
}

std::vector<StorageEntry> storageEntriesFrom(const std::vector<remote_db::StorageFile>& files) {
  std::vector<StorageEntry> entries;
  entries.reserve(files.size());
  for (const auto& file : files) entries.push_back(storageEntryFrom(file));
  return entries;
}

OrthophotoCoverage orthophotoCoverageFrom(const remote_db::OrthophotoCoverage& row) {
  return OrthophotoCoverage{row.west, row.south, row.east, row.north, row.minZoom, row.maxZoom, row.capturedOn};
}

}  // namespace services
