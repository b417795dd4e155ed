#include "ui/shell/widgets/app_version_banner_install.h"

#include "app_version/app_version.h"
#include "remote_db/backend_client.h"
#include "ui/shell/widgets/app_version_banner.h"

namespace ui {

using program::Program;

void installAppVersionBanner(Program& program) {
  Program* p = &program;
  program.setShellStrip(program::ShellStrip::appVersionBanner, [p](QWidget* parent) -> QWidget* {
    return new shell::AppVersionBanner(p->get<remote_db::BackendClient>(),
                                       QString::fromLatin1(app_version::kApplicationId), {}, parent);
  });
}

}  // namespace ui
