// The brannoc executable: the application object, then the program (its
// composition root) with its process-wide objects first and every feature
// installed, the start-up sequence, and the event loop until the main window
// is closed. The program goes before the application object.
#include <cstdio>
#include <exception>
#include <chrono>
#include <memory>

#include <QEventLoop>

#include "program_features.h"
#include "foundation/async.h"
#include "program/program.h"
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

  int code = 0;
  {
    program::Program program;
    runner::provideProcessWide(program);
    startup::MainWindow* window = nullptr;
    try {
      window = &program.adoptObject(new startup::MainWindow());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brannoc: the main window could not be created: %s\n", e.what());
      return 1;
    }
    runner::provideBasics(program, *window);
    runner::installFeatures(program);
    foundation::startDetached(startup::runStartup(program.startup().steps(), window), "start-up");
    code = QApplication::exec();
    // The backend's work ends and the database closes before the parts go.
    auto closing = foundation::startPending(
        foundation::withTimeout(program.shutDown(), std::chrono::seconds(10), "shut-down took too long"));
    if (!closing->done()) {
      QEventLoop loop;
      closing->whenSettled([&loop] { loop.quit(); });
      loop.exec();
    }
  }
  return code;
}
