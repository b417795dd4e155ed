/*
 * Builds an arm valve sync from the lookup of the machine features, the caller's read and write
 * functions and a callback that records into the machine event log.
 */
#include "services/backend_arm_valve_sync.h"

#include "foundation/async.h"

namespace communication {

ModuleArmValveSync armValveSyncOverBackend(quorvane_api::MachineFeaturesFeature& features,
                                          foundation::MachineEventLog& events, ModuleArmValveSync::Read read,
                                          ModuleArmValveSync::Write write, foundation::Logger& log) {
  // Holds `events` by reference, so the log must outlive the returned sync and its copies of this
  // callback.
  ModuleArmValveSync::Record record = [&events](const std::string& type, shared_kernel::MachineEventSeverity severity,
                                                const shared_kernel::MachineEventData& data) {
    // Recording never fails and needs no waiting for.
    foundation::startDetached(events.record(data, severity, shared_kernel::MachineEventSource::app, type),
                              "Arm valve: event " + type);
  };
  return ModuleArmValveSync(features.armValveLookup(), std::move(read), std::move(write), std::move(record), log);
}

}  // namespace communication
