#pragma once

#include <vector>

#include "foundation/preferences.h"
#include "platform/service_registry.h"

namespace platform {

// The Linux services in their order: file dialogs, serial-port library,
// global hot keys, screen information, URL opening, window management,
// package information, folders, preference store (`preferences`, which
// outlives the registry: the registry only points at it).
std::vector<ServiceRegistration> platformRegistrations(foundation::Preferences& preferences);

// Registers platformRegistrations(preferences) into `registry`.
int registerPlatformServices(ServiceRegistry& registry, foundation::Preferences& preferences,
                             const foundation::ConsoleWriter& console = foundation::stdoutConsole());

}  // namespace platform
