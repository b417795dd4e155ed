/*
 * Assembles the program in three steps: the process-wide objects, the basics, then the features.
 * Every step works on the same program::Program, which keeps the parts made in it and hands them
 * out by type, so a part must be provided before something asks for it. provideBasics relies on
 * this when it fetches the ProcessWide object that provideProcessWide provided. installFeatures
 * needs only the program, so a caller can provide the basics itself, as the assembly test does.
 */
#include "program_features.h"

#include "chains/chains_install.h"
#include "foundation/preferences.h"
#include "platform/platform_registrations.h"
#include "platform/service_registry.h"
#include "platform/window_service.h"
#include "services/backend/backend_install.h"
#include "services/error_reporting/error_reporting_install.h"
#include "services/forwarding/forwarding_install.h"
#include "services/gps/gps_install.h"
#include "services/harvest_object/harvest_object_install.h"
#include "services/preferences/preferences_install.h"
#include "settings/settings_install.h"
#include "startup/app_main.h"
#include "startup/main_window.h"
#include "state/store_install.h"
#include "ui/pages/gps/current_position_map_install.h"
#include "ui/pages/gps/gps_page_install.h"
#include "ui/pages/gps/mirror_dialog_install.h"
#include "ui/hpr/hpr_page_install.h"
#include "ui/pages/pairing/pairing_install.h"
#include "ui/pages/printer_pages_install.h"
#include "ui/workspace/card/object_map_install.h"
#include "ui/workspace/workspace_install.h"
#include "ui/performance/performance_install.h"
#include "ui/process_wide_ui.h"
#include "ui/shell/widgets/app_version_banner_install.h"
#include "ui/ui_install.h"
#include "ui/workspace/dialogs/workspace_dialogs_install.h"

namespace runner {

// The returned reference points into the program and is valid only as long as the program is. The
// store must outlive the program too, since the cache reads and writes it.
services::ProcessWide& provideProcessWide(program::Program& program, foundation::Preferences& store) {
  auto& processWide = program.make<services::ProcessWide>(store);
  program.provide(processWide);
  program.provide(program.make<ui::ProcessWideUi>());
  return processWide;
}

// Needs provideProcessWide first. The window is provided by reference and must already exist.
void provideBasics(program::Program& program, startup::MainWindow& window) {
  program.provide(window);
  auto& registry = program.make<platform::ServiceRegistry>();
  program.provide(registry);
  platform::registerPlatformServices(registry, program.get<services::ProcessWide>().preferences());
  // Comes after the registration, which fills the registry. With no window service registered,
  // none is provided and the start goes on.
  if (auto* service = registry.find<platform::WindowService>()) program.provide(*service);
  // The explicit type files the cache under the general Preferences interface, so a lookup by that
  // type reaches the cache and not the store behind it.
  program.provide<foundation::Preferences>(program.get<services::ProcessWide>().preferences());
}

// Moving a line changes the order of the start-up steps. The backend set-up is taken by value
// because it is handed on whole, once.
void installFeatures(program::Program& program, services::BackendConnection::Setup backend) {
  startup::installToolkit(program);
  services::installBackend(program, std::move(backend));
  services::installErrorReporting(program);
  services::installHarvestObject(program);
  startup::installWindow(program);
  app_chains::installChains(program);
  app_state::installStore(program);
  services::installGps(program);
  services::installForwarding(program);
  app_settings::installSettings(program);
  services::installPreferences(program);
  ui::installUi(program);
  ui::installPrinterPages(program);
  ui::installPairing(program);
  ui::installGpsPage(program);
  ui::installCurrentPositionMap(program);
  ui::installGpsMirrorSetup(program);
  ui::workspace::installWorkspace(program);
  ui::workspace::installObjectMapCard(program);
  ui::installHprPage(program);
  ui::shell::installAppVersionBanner(program);
  ui::workspace::installWorkspaceDialogs(program);
  ui::installPerformanceLog(program);
}

}  // namespace runner
