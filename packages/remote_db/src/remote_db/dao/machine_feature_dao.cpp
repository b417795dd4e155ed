/*
 * Reads one machine's arm_proportional_valve setting from the machine_feature table, where having
 * no row is a normal answer and not an error.
 */
#include "remote_db/dao/machine_feature_dao.h"

#include "remote_db/backend_client.h"
#include "remote_db/json_fields.h"

namespace remote_db {

QCoro::Task<std::optional<MachineFeatureRow>> MachineFeatureDao::getFeature(std::string machineSystemUserId) {
  auto reading = client()
                     .from("machine_feature")
                     .select("enabled, config")
                     .eq("machine_system_user_id", machineSystemUserId)
                     .eq("feature", kArmProportionalValve)
                     .maybeSingle();
  std::optional<Json> row = co_await std::move(reading);
  if (!row) co_return std::nullopt;
  MachineFeatureRow feature;
  feature.enabled = boolField(*row, "enabled", "machine_feature row");
  // A row without a "config" member gives JSON null, the same as a stored null.
  feature.config = row->value("config", Json());
  co_return feature;
}

}  // namespace remote_db
