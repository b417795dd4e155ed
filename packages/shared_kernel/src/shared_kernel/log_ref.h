#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "shared_kernel/text_form.h"

namespace shared_kernel {

// One harvested log by its four integers: the key of claims and releases,
// of the logs a load hauled and of the unique logs the finder shows.
struct LogRef {
  std::int64_t logKey = 0;
  std::int64_t machineId = 0;
  std::int64_t objectKey = 0;
  std::int64_t stemNumber = 0;

  friend bool operator==(const LogRef&, const LogRef&) = default;
  friend bool operator<(const LogRef& a, const LogRef& b) {
    return std::tie(a.machineId, a.objectKey, a.stemNumber, a.logKey) <
           std::tie(b.machineId, b.objectKey, b.stemNumber, b.logKey);
  }
  std::size_t hash() const { return hashRecord("LogRef", logKey, machineId, objectKey, stemNumber); }
  std::string toString() const {
    return TextForm("LogRef")
        .field("logKey", logKey)
        .field("machineId", machineId)
        .field("objectKey", objectKey)
        .field("stemNumber", stemNumber)
        .str();
  }
};

}  // namespace shared_kernel

SHARED_KERNEL_STD_HASH(shared_kernel::LogRef);
