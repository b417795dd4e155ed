#pragma once

#include "foundation/logger.h"
#include "foundation/machine_event_log.h"
#include "quorvane_api/features/machine_features/machine_features_feature.h"
#include "communication/module_arm_valve_sync.h"

namespace communication {

// The arm-valve sync of this machine: the setting comes from the backend's
// machine features, and the sync's events go to the machine's event log
// (source app, merged on all their data). The module side is given.
ModuleArmValveSync armValveSyncOverBackend(quorvane_api::MachineFeaturesFeature& features,
                                          foundation::MachineEventLog& events, ModuleArmValveSync::Read read,
                                          ModuleArmValveSync::Write write,
                                          foundation::Logger& log = foundation::logger());

}  // namespace communication
