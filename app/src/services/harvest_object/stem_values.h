#pragma once

// The stems of a harvest object as the forwarding, unique-log and map views
// read them: each stem with its logs (and each log's product when the
// machine names it), its coordinate rows, its species group and the points
// of its receiver positions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared_kernel/date_time.h"
#include "shared_kernel/geo.h"

namespace services {

// A harvested stem of a machine object.
struct StemRecord {
  std::int64_t machineId = 0;
  std::int64_t objectKey = 0;
  std::optional<std::int64_t> subObjectKey;
  std::optional<std::int64_t> hprFileStatusId;
  std::int64_t speciesGroupKey = 0;
  std::int64_t stemNumber = 0;
  std::int64_t stemKey = 0;
  shared_kernel::DateTime harvestDate;
  std::string processingCategory;

  friend bool operator==(const StemRecord&, const StemRecord&) = default;
};

// A log cut from a stem: its product key, length (cm) and diameters over
// bark (mm) at top, middle and butt where measured.
struct HarvestedLog {
  std::int64_t machineId = 0;
  std::int64_t objectKey = 0;
  std::int64_t stemNumber = 0;
  std::int64_t logKey = 0;
  std::int64_t productKey = 0;
  std::optional<std::int64_t> topOb;
  std::optional<std::int64_t> midOb;
  std::optional<std::int64_t> buttOb;
  std::int64_t length = 0;

  friend bool operator==(const HarvestedLog&, const HarvestedLog&) = default;
};

// A product as a machine's production file defines it.
struct LogProduct {
  std::int64_t machineId = 0;
  std::optional<std::int64_t> speciesGroupKey;
  std::int64_t productKey = 0;
  std::optional<std::string> productUserId;
  std::string productName;
  std::optional<shared_kernel::DateTime> modificationDate;

  friend bool operator==(const LogProduct&, const LogProduct&) = default;
};

// A species group as a machine's production file defines it.
struct SpeciesGroup {
  std::int64_t machineId = 0;
  std::int64_t speciesGroupKey = 0;
  shared_kernel::DateTime speciesGroupModificationDate;
  std::string speciesGroupUserId;
  std::string speciesGroupName;

  friend bool operator==(const SpeciesGroup&, const SpeciesGroup&) = default;
};

// One coordinate row of a stem: where a receiver position was at the cut.
struct StemPoint {
  std::int64_t machineId = 0;
  std::int64_t objectKey = 0;
  std::int64_t stemNumber = 0;
  std::int64_t receiverPosition = 0;
  double latitude = 0;
  double longitude = 0;
  std::int64_t altitude = 0;

  friend bool operator==(const StemPoint&, const StemPoint&) = default;
};

struct LogWithProduct {
  HarvestedLog log;
  // None when the machine has no product of the log's key.
  std::optional<LogProduct> productDefinition;

  friend bool operator==(const LogWithProduct&, const LogWithProduct&) = default;
};

// A stem with its logs, coordinate rows and species group.
struct HarvestedStem {
  StemRecord stem;
  std::vector<LogWithProduct> logs;
  // Every coordinate row of the stem.
  std::vector<StemPoint> coordinates;
  std::optional<SpeciesGroup> speciesGroup;
  // The points of receiver positions 0 and 1.
  shared_kernel::LatLng position0;
  std::optional<shared_kernel::LatLng> position1;

  friend bool operator==(const HarvestedStem&, const HarvestedStem&) = default;
};

}  // namespace services
