#pragma once

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "remote_db/dao/remote_dao.h"
#include "remote_db/rest_query.h"

namespace remote_db {

// One machine's row of a feature: whether it is on, and its configuration
// as the backend holds it (any JSON, or null).
struct MachineFeatureRow {
  bool enabled = false;
  Json config;

  friend bool operator==(const MachineFeatureRow&, const MachineFeatureRow&) = default;
};

// Backend side of: per-machine feature configuration.
class MachineFeatureDao : public RemoteDao {
 public:
  static constexpr const char* kArmProportionalValve = "arm_proportional_valve";

  using RemoteDao::RemoteDao;

  // The "arm_proportional_valve" row of the machine account, or none. A
  // non-boolean "enabled" fails with a ResponseFormatError.
  QCoro::Task<std::optional<MachineFeatureRow>> getFeature(std::string machineSystemUserId);
};

}  // namespace remote_db
