#include "platform/service_registry.h"

#include <exception>

#include "foundation/error_hooks.h"
#include "platform/file_dialogs.h"
#include "platform/folders.h"
#include "platform/global_hot_keys.h"
#include "platform/package_info.h"
#include "platform/screen_info.h"
#include "platform/serial_port_library.h"
#include "platform/url_launcher.h"
#include "platform/window_service.h"
#include "services/preference_cache.h"

namespace platform {

ServiceRegistry& ServiceRegistry::instance() {
  static ServiceRegistry registry;
  return registry;
}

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

std::vector<ServiceRegistration> platformRegistrations() {
  return {
      {"file_dialogs", [](ServiceRegistry& r) { r.put<FileDialogs>(std::make_shared<QtFileDialogs>()); }},
      {"serial_port_library",
       [](ServiceRegistry& r) { r.put<SerialPortLibrary>(std::make_shared<LibSerialPortLibrary>()); }},
      {"global_hot_keys", [](ServiceRegistry& r) { r.put<GlobalHotKeys>(std::shared_ptr<GlobalHotKeys>(GlobalHotKeys::create())); }},
      {"screen_info", [](ServiceRegistry& r) { r.put<ScreenInfo>(std::make_shared<QtScreenInfo>()); }},
      {"url_launcher", [](ServiceRegistry& r) { r.put<UrlLauncher>(std::make_shared<DesktopUrlLauncher>()); }},
      {"window_manager", [](ServiceRegistry& r) { r.put<WindowService>(std::make_shared<WindowService>()); }},
      {"package_info", [](ServiceRegistry& r) { r.put<PackageInfoService>(std::make_shared<PackageInfoService>()); }},
      {"folders", [](ServiceRegistry& r) { r.put<Folders>(std::make_shared<StandardFolders>()); }},
      {"shared_preferences",
       [](ServiceRegistry& r) {
         // The cache lives for the process; the registry only points at it.
         r.put<foundation::Preferences>(
             std::shared_ptr<foundation::Preferences>(&services::PreferenceCache::instance(), [](auto*) {}));
       }},
  };
}

int registerPlatformServices(const foundation::ConsoleWriter& console) {
  return runRegistrations(ServiceRegistry::instance(), platformRegistrations(), console);
}

}  // namespace platform
