/*
 * Publishes a launcher whose open function looks up the GPS component and the service registry
 * each time the dialog is asked for, not at install time. Without a GPS component it yields false
 * and shows no dialog; without a registry the port library is passed as null.
 */
#include "ui/pages/gps/mirror_dialog_install.h"

#include <QWidget>

#include "gps/gps.h"
#include "platform/serial_port_library.h"
#include "platform/service_registry.h"
#include "ui/pages/gps/gps_page_install.h"
#include "ui/pages/gps/mirror_dialog.h"

namespace ui {

void installGpsMirrorSetup(program::Program& program) {
  program::Program* p = &program;
  auto& launcher = program.make<GpsMirrorSetupLauncher>();
  launcher.open = [p](QWidget* parent) -> QCoro::Task<bool> {
    auto* component = p->find<gps::Gps>();
    if (!component) co_return false;
    auto* registry = p->find<platform::ServiceRegistry>();
    auto* portLibrary = registry ? registry->find<platform::SerialPortLibrary>() : nullptr;
    auto shown = showMirrorSetupDialog(parent, MirrorDialogServices::forProgram(*component, portLibrary));
    co_return co_await std::move(shown);
  };
  program.provide(launcher);
}

}  // namespace ui
