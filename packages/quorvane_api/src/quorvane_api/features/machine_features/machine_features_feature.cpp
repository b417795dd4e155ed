/*
 * Asks the backend for the arm valve row of the signed-in user and turns it into the shared valve
 * type.
 */
#include "quorvane_api/features/machine_features/machine_features_feature.h"

#include "remote_db/backend_errors.h"

namespace quorvane_api {

using shared_kernel::ArmValveConfig;
using shared_kernel::MachineArmValve;

MachineFeaturesFeature::MachineFeaturesFeature(remote_db::RemoteDatabase& remote, const CurrentUser& currentUser)
    : _remote(remote), _currentUser(currentUser) {}

QCoro::Task<std::optional<MachineArmValve>> MachineFeaturesFeature::armValveForThisMachine() {
  const std::optional<std::string> user = _currentUser.currentUserId();
  if (!user) throw remote_db::StateError("cannot ask about the arm valve while signed out");
  auto asking = armValveOrNull(*user);
  co_return co_await std::move(asking);
}

MachineFeaturesFeature::ArmValveLookup MachineFeaturesFeature::armValveLookup() {
  // Captures this, so the returned function must not be called after the feature is gone.
  return [this] { return armValveForThisMachine(); };
}

// Takes the id by value, so the coroutine owns it across its waits.
QCoro::Task<std::optional<MachineArmValve>> MachineFeaturesFeature::armValveOrNull(std::string machineSystemUserId) {
  auto reading = _remote.machineFeatureDao.getFeature(std::move(machineSystemUserId));
  std::optional<remote_db::MachineFeatureRow> row = co_await std::move(reading);
  // No row gives none, whereas a row with an unusable configuration still gives a valve, with its
  // flag and the default configuration.
  if (!row) co_return std::nullopt;
  co_return MachineArmValve{row->enabled, ArmValveConfig::fromJson(row->config).value_or(ArmValveConfig{})};
}

}  // namespace quorvane_api
