#pragma once

// Helpers of the forwarding feature's files (the feature and its outbox).

#include <optional>
#include <string>

#include "local_db/dao/forwarding_dao.h"
#include "local_db/log_ref.h"
#include "quorvane_api/common/feature_log.h"
#include "remote_db/dao/remote_forwarding_dao.h"

namespace quorvane_api::forwarding_rows {

inline void warn(const std::string& message) { logWarning("ForwardingFeature", message); }

// A stored claim or a backend log row.
template <typename Row>
local_db::LogRef logOf(const Row& row) {
  return {.logKey = row.logKey, .machineId = row.machineId, .objectKey = row.objectKey, .stemNumber = row.stemNumber};
}

inline remote_db::LogKeyRow keyRowOf(const local_db::ForwarderLoadLogData& row, bool withAssortmentKey) {
  return {.machineId = row.machineId,
          .objectKey = row.objectKey,
          .stemNumber = row.stemNumber,
          .logKey = row.logKey,
          .assortmentKey = withAssortmentKey ? row.assortmentKey : std::nullopt};
}

}  // namespace quorvane_api::forwarding_rows
