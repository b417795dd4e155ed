/*
 * Registers the workspace with the program: a startup step for the printer font and the route that
 * builds the dashboard. The dashboard's services are looked up when the page is built, not at
 * installation.
 */
#include "ui/pages/workspace/workspace_install.h"

#include <memory>

#include "foundation/logger.h"
#include "foundation/preferences.h"
#include "quorvane_api/quorvane_client.h"
#include "state/store.h"
#include "ui/pages/workspace/printer_font.h"
#include "ui/pages/workspace/quorvane_dashboard.h"
#include "ui/pages/workspace/workspace_services.h"

namespace ui::workspace {

void installWorkspace(program::Program& program) {
  program::Program* p = &program;
  // Filled by the features of the map card and the app-bar buttons.
  auto& places = program.once<WorkspaceSlots>([] { return std::make_unique<WorkspaceSlots>(); });
  program.startup().add(program::now("printer font", [] {
    // A font that fails to load is only logged, and startup goes on.
    if (!registerPrinterFont()) foundation::logger().w("workspace: the printer font could not be loaded");
  }));
  // The reference is bound to the slots held by the program, not to a local object, so it stays
  // valid after this function returns.
  program.addRoute(QStringLiteral("/quorvane"), [p, &places](QWidget* parent) -> QWidget* {
    WorkspaceServices services{p->get<quorvane_api::QuorvaneClient>(), p->get<app_state::Store>(),
                               p->get<foundation::Preferences>(), foundation::logger(), &places};
    return new QuorvaneDashboard(services, parent);
  });
}

}  // namespace ui::workspace
