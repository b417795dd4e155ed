#pragma once

// The harvest objects as the app's views read them: an object of the local
// mirror with its sub-objects, and an object as the backend lists it for an
// organization (with its machine and where it lies).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared_kernel/date_time.h"

namespace services {

// A mirrored harvest object.
struct HarvestObject {
  std::int64_t id = 0;
  std::string objectUserId;
  std::string contractNumber;
  std::string objectName;

  friend bool operator==(const HarvestObject&, const HarvestObject&) = default;
};

// A mirrored sub-object of a harvest object.
struct HarvestSubObject {
  std::int64_t id = 0;
  std::int64_t harvestObjectId = 0;
  std::string subObjectUserId;
  std::string subObjectName;

  friend bool operator==(const HarvestSubObject&, const HarvestSubObject&) = default;
};

// A mirrored harvest object with its sub-objects.
struct HarvestObjectWithSubObjects {
  HarvestObject harvestObject;
  std::vector<HarvestSubObject> subObjects;

  friend bool operator==(const HarvestObjectWithSubObjects&, const HarvestObjectWithSubObjects&) = default;
};

// A harvest object as the backend lists it for an organization and the
// mirror keeps it: which machine's file it came from, its counts, and its
// position when it has one.
struct ListedHarvestObject {
  std::int64_t harvestObjectId = 0;
  std::int64_t machineId = 0;
  std::int64_t objectKey = 0;
  std::string objectName;
  std::string contractNumber;
  std::string objectUserId;
  std::optional<std::string> machineName;
  std::optional<std::string> machineModel;
  shared_kernel::DateTime startDate;
  std::optional<shared_kernel::DateTime> endDate;
  std::int64_t stemCount = 0;
  std::int64_t logCount = 0;
  std::optional<double> latitude;
  std::optional<double> longitude;

  friend bool operator==(const ListedHarvestObject&, const ListedHarvestObject&) = default;
};

}  // namespace services
