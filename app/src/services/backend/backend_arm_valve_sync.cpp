/*
 * Builds the arm-valve sync from the backend's lookup and the caller's read and write functions;
 * the event log goes in as a pointer, still owned elsewhere.
 */
#include "services/backend/backend_arm_valve_sync.h"

namespace communication {

ModuleArmValveSync armValveSyncOverBackend(quorvane_api::MachineFeaturesFeature& features,
                                          foundation::MachineEventLog& events, ModuleArmValveSync::Read read,
                                          ModuleArmValveSync::Write write, foundation::Logger& log) {
  return ModuleArmValveSync(features.armValveLookup(), std::move(read), std::move(write), &events, log);
}

}  // namespace communication
