#pragma once

// What the backend's storage and orthophoto services hand the app: an entry
// of a storage folder, and the coverage of one orthophoto set.

#include <cstdint>
#include <optional>
#include <string>

#include "shared_kernel/date_time.h"

namespace services {

// A file or folder of a storage bucket (a folder has no id).
struct StorageEntry {
  std::string name;
  std::optional<std::string> id;
  std::optional<std::int64_t> size;
  std::optional<std::string> updatedAt;

  bool isFolder() const { return !id.has_value(); }
  friend bool operator==(const StorageEntry&, const StorageEntry&) = default;
};

// Where one orthophoto set lies (degrees), the zooms it has tiles for and
// when it was captured.
struct OrthophotoCoverage {
  double west = 0;
  double south = 0;
  double east = 0;
  double north = 0;
  std::int64_t minZoom = 0;
  std::int64_t maxZoom = 0;
  shared_kernel::DateTime capturedOn;

  friend bool operator==(const OrthophotoCoverage&, const OrthophotoCoverage&) = default;
};

}  // namespace services
