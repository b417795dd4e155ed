#pragma once

#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "communication/module_arm_valve.h"
#include "communication/module_firmware.h"
#include "foundation/logger.h"
#include "foundation/machine_event_log.h"
#include "shared_kernel/machine_event.h"

namespace communication {

// One run that brings the machine's arm-valve setting from the office into
// the module. Its collaborators are given by whoever builds it; its events
// (source app) go to the machine's event log.
class ModuleArmValveSync {
 public:
  // The machine's setting from the backend, or none when it holds none.
  using Fetch = std::function<QCoro::Task<std::optional<MachineArmValve>>()>;
  // The module's report.
  using Read = std::function<QCoro::Task<ModuleArmValve>()>;
  // Sends a setting; true when the module accepted it.
  using Write = std::function<QCoro::Task<bool>(MachineArmValve)>;

  // Firmware below this cannot drive a proportional valve.
  static constexpr std::int64_t kFirstFirmwareWithArmValve = 2704;

  ModuleArmValveSync(Fetch fetch, Read read, Write write, foundation::MachineEventLog* events,
                     foundation::Logger& log = foundation::logger());

  // Gives the module's report as last read, or none. Never fails.
  QCoro::Task<std::optional<ModuleArmValve>> run(ModuleFirmware firmware) const;

 private:
  Fetch _fetch;
  Read _read;
  Write _write;
  foundation::MachineEventLog* _events;
  foundation::Logger* _log;
};

}  // namespace communication
