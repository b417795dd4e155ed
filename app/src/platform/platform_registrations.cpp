/*
 * Lists the platform services as named steps and runs them against a registry. Building the list
 * creates no service; each one is made when its step is called with the registry. Callers then get
 * the implementations by interface type, such as FileDialogs or Folders.
 */
#include "platform/platform_registrations.h"

#include "platform/file_dialogs.h"
#include "platform/folders.h"
#include "platform/global_hot_keys.h"
#include "platform/package_info.h"
#include "platform/screen_info.h"
#include "platform/serial_port_library.h"
#include "platform/url_launcher.h"
#include "platform/window_service.h"
#include "services/preferences/preference_cache.h"

namespace platform {

std::vector<ServiceRegistration> platformRegistrations(foundation::Preferences& preferences) {
  // The window_manager step looks up ScreenInfo while it runs, so screen_info must stay ahead of
  // it. The preferences step captures a reference, so `preferences` must outlive this list as well
  // as the registry; its shared_ptr has a deleter that does nothing, because the registry does not
  // own the object.
  return {
      {"file_dialogs", [](ServiceRegistry& r) { r.put<FileDialogs>(std::make_shared<QtFileDialogs>()); }},
      {"serial_port_library",
       [](ServiceRegistry& r) { r.put<SerialPortLibrary>(std::make_shared<LibSerialPortLibrary>()); }},
      {"global_hot_keys", [](ServiceRegistry& r) { r.put<GlobalHotKeys>(std::shared_ptr<GlobalHotKeys>(GlobalHotKeys::create())); }},
      {"screen_info", [](ServiceRegistry& r) { r.put<ScreenInfo>(std::make_shared<QtScreenInfo>()); }},
      {"url_launcher", [](ServiceRegistry& r) { r.put<UrlLauncher>(std::make_shared<DesktopUrlLauncher>()); }},
      {"window_manager", [](ServiceRegistry& r) { r.put<WindowService>(std::make_shared<WindowService>(r.find<ScreenInfo>())); }},
      {"package_info", [](ServiceRegistry& r) { r.put<PackageInfoService>(std::make_shared<PackageInfoService>()); }},
      {"folders", [](ServiceRegistry& r) { r.put<Folders>(std::make_shared<StandardFolders>()); }},
      {"shared_preferences",
       [&preferences](ServiceRegistry& r) {
         // The program's cache outlives the registry, which only points at it.
         r.put<foundation::Preferences>(std::shared_ptr<foundation::Preferences>(&preferences, [](auto*) {}));
       }},
  };
}

int registerPlatformServices(ServiceRegistry& registry, foundation::Preferences& preferences,
                             const foundation::ConsoleWriter& console) {
  // The result is whatever runRegistrations returns, passed on unchanged.
  return runRegistrations(registry, platformRegistrations(preferences), console);
}

}  // namespace platform
