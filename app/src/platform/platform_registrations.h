#pragma once

#include <vector>

#include "platform/service_registry.h"

namespace platform {

// The Linux services in their order: file dialogs, serial-port library,
// global hot keys, screen information, URL opening, window management,
// package information, folders, preference store.
std::vector<ServiceRegistration> platformRegistrations();

// Registers platformRegistrations() into `registry`.
int registerPlatformServices(ServiceRegistry& registry,
                             const foundation::ConsoleWriter& console = foundation::stdoutConsole());

}  // namespace platform
