#pragma once

#include "startup/app_main.h"

namespace runner {

// Plugs the components that live outside the start-up code into its parts:
// the backend client and session restore, the error reporter's backend, the
// effect chains, GPS, forwarding, the settings bridge, telemetry, the router
// and the performance log, each where it exists in this build.
// `plugEnvironment` runs before the program's own parts are made from the
// environment, `plugParts` after.
void plugEnvironment(startup::StartupEnvironment& env);
void plugParts(startup::StartupEnvironment& env, startup::StartupParts& parts);

}  // namespace runner
