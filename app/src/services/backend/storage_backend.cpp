/*
 * Copies a coverage row by position, so the order must match the struct's fields.
 */
#include "services/backend/storage_backend.h"

namespace services {

OrthophotoCoverage orthophotoCoverageFrom(const remote_db::OrthophotoCoverage& row) {
  return OrthophotoCoverage{row.west, row.south, row.east, row.north, row.minZoom, row.maxZoom, row.capturedOn};
}

}  // namespace services
