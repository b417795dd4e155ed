/*
 * Runs registration steps one after another against a shared registry, turning an exception into a
 * console line and a count. Nothing is rolled back: what a step put into the registry before
 * throwing stays there.
 */
#include "platform/service_registry.h"

#include <exception>

#include "foundation/error_hooks.h"

namespace platform {

int runRegistrations(ServiceRegistry& registry, const std::vector<ServiceRegistration>& registrations,
                     const foundation::ConsoleWriter& console) {
  int failed = 0;
  for (const auto& registration : registrations) {
    try {
      registration.registerInto(registry);
    } catch (...) {
      ++failed;
      console("Tried to register plugin " + registration.name + " but got error: " +
              foundation::errorText(std::current_exception()) +
              ". The application may not work as expected until the plugin is removed.");
    }
  }
  return failed;
}

}  // namespace platform
