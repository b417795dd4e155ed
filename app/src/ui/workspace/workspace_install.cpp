#include "ui/workspace/workspace_install.h"

#include <memory>

#include "foundation/logger.h"
#include "foundation/preferences.h"
#include "services/harvest_object/active_harvest_session.h"
#include "services/harvest_object/object_marking.h"
#include "state/store.h"
#include "ui/shell/shell_style.h"
#include "ui/workspace/printer_font.h"
#include "ui/workspace/quorvane_dashboard.h"
#include "ui/workspace/workspace_services.h"

namespace ui::workspace {

void installWorkspace(program::Program& program) {
  program::Program* p = &program;
  // Filled by the features of the map card and the app-bar buttons.
  auto& places = program.once<WorkspaceSlots>([] { return std::make_unique<WorkspaceSlots>(); });
  const program::DrawerEntry entry{
      .textId = "nav.quorvane", .icon = shell::shellIconOf(shell::IconKind::map), .after = "/dashboard"};
  program.addPage(QStringLiteral("/quorvane"), [p, &places](QWidget* parent) -> QWidget* {
    // The printer font joins the font database with the first page that
    // draws in it (the start-up sequence keeps its steps).
    if (!registerPrinterFont()) foundation::logger().w("workspace: the printer font could not be loaded");
    WorkspaceServices services{p->get<services::ActiveHarvestSession>(), p->get<services::MarkingWork>(),
                               p->get<app_state::Store>(),
                               p->get<foundation::Preferences>(), foundation::logger(), &places};
    return new QuorvaneDashboard(services, parent);
  }, entry);
}

}  // namespace ui::workspace
