#include "ui/shell/widgets/app_version_banner_install.h"

#include <memory>

#include "remote_db/backend_client.h"
#include "services/backend/app_version_watcher.h"
#include "ui/shell/shell_strips.h"
#include "ui/shell/widgets/app_version_banner.h"

namespace ui::shell {

using program::Program;

void installAppVersionBanner(Program& program) {
  Program* p = &program;
  program.addShellStrip("appVersionBanner", [p](QWidget* parent) -> QWidget* {
    // One watcher for the program (beside the module firmware update); the
    // shell builds the banner anew with each normal layout.
    auto& watcher = p->once<services::AppVersionWatcher>(
        [p] { return std::make_unique<services::AppVersionWatcher>(p->get<remote_db::BackendClient>()); });
    return new shell::AppVersionBanner(watcher, parent);
  }, shell::kModuleUpdateBanner);
}

}  // namespace ui::shell
