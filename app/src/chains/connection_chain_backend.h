#pragma once

#include "chains/connection_chain.h"
#include "quorvane_api/quorvane_client.h"

namespace app_chains {

// What the connection chain takes from the machine's backend client: the
// machine's event log (module problems, restarts, the arm-valve events) and
// the machine's arm-valve setting from its machine features, which the
// arm-valve sync of each connection writes into the module.
void takeFromBackend(ConnectionChainCollaborators& collaborators, quorvane_api::QuorvaneClient& client);

}  // namespace app_chains
