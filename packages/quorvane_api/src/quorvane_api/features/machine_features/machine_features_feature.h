#pragma once

#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "quorvane_api/current_user.h"
#include "remote_db/remote_database.h"
#include "shared_kernel/arm_valve.h"

namespace quorvane_api {

// What the backend configures per machine; today the arm valve.
class MachineFeaturesFeature {
 public:
  // The machine's arm valve, or none when the backend holds no row for it.
  using ArmValveLookup = std::function<QCoro::Task<std::optional<shared_kernel::MachineArmValve>>()>;

  MachineFeaturesFeature(remote_db::RemoteDatabase& remote, const CurrentUser& currentUser);

  // This machine's arm valve: proportional or on/off from the row's flag,
  // with the row's configuration, or the whole default one when the row
  // holds none that is usable. Signed out: StateError "cannot ask about the
  // arm valve while signed out". Backend errors reach the caller.
  QCoro::Task<std::optional<shared_kernel::MachineArmValve>> armValveForThisMachine();
  // armValveForThisMachine as a function value (what the arm-valve
  // synchronisation of the printer side fetches with).
  ArmValveLookup armValveLookup();

 private:
  QCoro::Task<std::optional<shared_kernel::MachineArmValve>> armValveOrNull(std::string machineSystemUserId);

  remote_db::RemoteDatabase& _remote;
  const CurrentUser& _currentUser;
};

}  // namespace quorvane_api
