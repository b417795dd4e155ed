/*
 * Points the chain's collaborators at a backend client; the event log is held by address, so the
 * client must outlive them.
 */
#include "chains/connection_chain_backend.h"

namespace app_chains {

void takeFromBackend(ConnectionChainCollaborators& collaborators, quorvane_api::QuorvaneClient& client) {
  collaborators.eventLog = &client.machineEvents;
  collaborators.armValveForThisMachine = client.machineFeatures.armValveLookup();
}

}  // namespace app_chains
