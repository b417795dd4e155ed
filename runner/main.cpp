// The brannoc executable: the application object, the platform services,
// the main window and the start-up sequence; then the event loop until the
// main window is closed.
#include <cstdio>
#include <exception>
#include <memory>

#include "components.h"
#include "foundation/async.h"
#include "platform/service_registry.h"
#include "startup/app_main.h"
#include "startup/brannoc_application.h"
#include "startup/main_window.h"

int main(int argc, char** argv) {
  startup::BrannocApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Brannoc"));
  QCoreApplication::setApplicationName(QStringLiteral("brannoc"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BRANNOC_PRODUCT_VERSION));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvane"));
  QGuiApplication::setQuitOnLastWindowClosed(true);

  platform::registerPlatformServices();

  std::unique_ptr<startup::MainWindow> window;
  try {
    window = std::make_unique<startup::MainWindow>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brannoc: the main window could not be created: %s\n", e.what());
    return 1;
  }

  startup::StartupEnvironment env;
  env.window = window.get();
  runner::plugEnvironment(env);
  startup::StartupParts parts = startup::defaultParts(env);
  runner::plugParts(env, parts);
  foundation::startDetached(startup::runStartup(std::move(parts), window.get()), "start-up");

  const int code = QApplication::exec();
  window.reset();
  // The services hold on to the application's display connection.
  platform::ServiceRegistry::instance().clear();
  return code;
}
