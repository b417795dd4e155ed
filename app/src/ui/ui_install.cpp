/*
 * Makes the router at once and leaves the rest of the user interface to a start-up step named
 * "ui". When that step runs it takes the window, store, routes, drawer entries and strips from the
 * program, builds the app root from them, and attaches the failure notices and the restart screen
 * to it. Navigation begins only after that, and the finished root is handed to the main window
 * last.
 */
#include "ui/ui_install.h"

#include <QPointer>

#include "foundation/preferences.h"
#include "foundation/timer.h"
#include "platform/window_service.h"
#include "communication/module_firmware_update.h"
#include "startup/main_window.h"
#include "services/process/failure_notices.h"
#include "services/process/program_restart.h"
#include "services/forwarding/forwarding_service.h"
#include "state/store.h"
#include "ui/router/router.h"
#include "ui/router/update_listener.h"
#include "ui/shell/error_page.h"
#include "ui/shell/app_root.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/shell_window.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/shell/widgets/restart_screen.h"

namespace ui {

using program::Program;


void installUi(Program& program) {
  // The step below keeps this pointer and the router reference until it runs, so both objects must
  // still exist then.
  Program* p = &program;
  auto& router = program.make<Router>(Router::initialLocationFor(QStringLiteral("/connection")));
  program.provide(router);
  program.startup().add(program::now("ui", [p, &router] {
    auto& window = p->get<startup::MainWindow>();
    auto& store = p->get<app_state::Store>();
    // The pages must be known to the router before the first navigation at the end of this step.
    for (const auto& [path, page] : p->routes()) router.setPageBuilder(path, page);
    auto& shellWindow = p->make<shell::PlatformWindowService>(p->get<platform::WindowService>());
    auto& bounds = p->make<shell::PersistedWindowBounds>(p->get<foundation::Preferences>());
    shell::ShellContext context{.store = store,
                                .router = router,
                                .window = shellWindow,
                                .bounds = bounds,
                                .timers = foundation::TimerFactory::system(),
                                .messageBars = nullptr,
                                .moduleUpdate = p->find<communication::ModuleFirmwareUpdate>(),
                                .drawer = p->drawer(),
                                .strips = p->shellStrips(),
                                .wrapPage = {},
                                .forwarding = p->find<services::ForwardingService>()};
    // Built before the notices and the restart screen, as both are attached to widgets inside it.
    auto* root = new shell::AppRoot(context);
    // The root goes before the parts its pages use.
    p->adoptObject(root);
    // Failures met so far (and later) go to the window's message bar.
    shell::showFailureNotices(services::failureNotices(*p), *root->messageBars(), &shell::noticeActions(*p));
    // Once the database was replaced, a screen over everything but the
    // notices says that the program must start again.
    new shell::RestartScreen(services::programRestart(*p), root, root->noticeStrip());
    // The listeners are registered ahead of the first navigation, so they are in place when the
    // start location is entered.
    registerNavigationListeners(store, router);
    router.go(Router::initialLocationFor(QStringLiteral("/connection")));
    window.setPage(root);
  }));
}

}  // namespace ui
