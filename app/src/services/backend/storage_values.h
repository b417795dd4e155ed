#pragma once

// What the backend's orthophoto service hands the app: the coverage of one
// orthophoto set.

#include <cstdint>

#include "shared_kernel/date_time.h"

namespace services {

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
