// The brannoc executable: the application object, then the program (its
// composition root) with its process-wide objects first and every feature
// installed, the start-up sequence, and the event loop until the main window
// is closed or a stop signal (SIGTERM, SIGINT, SIGHUP) arrives; then the
// shut-down, bounded to 10 s. The program goes before the application object.
// A restart asked for (after the database was replaced) ends the event loop
// the same way; once the application object is gone the executable starts
// again in this process with the arguments it was given.
#include <cstdio>
#include <exception>
#include <chrono>
#include <memory>
#include <optional>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QThreadPool>

#include "program_features.h"
#include "foundation/async.h"
#include "foundation/logger.h"
#include "foundation/stop_signals.h"
#include "program/program.h"
#include "services/process/program_restart.h"
#include "startup/app_main.h"
#include "startup/brannoc_application.h"
#include "startup/main_window.h"

namespace {

// Starts this executable again in this process with `arguments` (the
// first is the program's name). Returns only when that fails.
void startAgain(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  std::fprintf(stderr, "brannoc: could not start again: %s\n", std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments as given (the application object takes its own out).
  const std::vector<std::string> arguments(argv, argv + argc);
  bool restart = false;
  auto application = std::make_unique<startup::BrannocApplication>(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Brannoc"));
  QCoreApplication::setApplicationName(QStringLiteral("brannoc"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BRANNOC_PRODUCT_VERSION));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvane"));
  QGuiApplication::setQuitOnLastWindowClosed(true);

  int code = 0;
  {
    // Before the program's parts: a signal during start-up waits in its
    // socket until the event loop runs. Without it (no socket to be had)
    // the program still runs; a stop signal then ends it at once.
    std::optional<foundation::StopSignals> stopSignals;
    try {
      stopSignals.emplace();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brannoc: %s\n", e.what());
    }
    bool stopping = false;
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
    // A stop signal ends the event loop as closing the window does, and the
    // same shut-down follows. Signals after the first are only logged: the
    // shut-down goes on to its end or its bound, so no outbox pass or
    // database close is cut short.
    if (stopSignals) {
      QObject::connect(&*stopSignals, &foundation::StopSignals::received, &*stopSignals, [&stopping](int signal) {
        const std::string name = foundation::StopSignals::name(signal);
        if (stopping) {
          foundation::logger().i("shut-down: " + name + " again; the shut-down goes on within its bound");
          return;
        }
        stopping = true;
        foundation::logger().i("shut-down: " + name + " received; the program ends as when its window closes");
        QCoreApplication::exit(0);
      });
    }
    foundation::startDetached(startup::runStartup(program.startup().steps(), window), "start-up");
    code = QApplication::exec();
    stopping = true;
    // The backend's work ends and the database closes before the parts go.
    foundation::logger().i("shut-down: begins");
    auto closing = foundation::startPending(
        foundation::withTimeout(program.shutDown(), std::chrono::seconds(10), "shut-down took too long"));
    if (!closing->done()) {
      QEventLoop loop;
      closing->whenSettled([&loop] { loop.quit(); });
      loop.exec();
    }
    try {
      closing->take();
      foundation::logger().i("shut-down: done");
    } catch (const std::exception& e) {
      foundation::logger().w(std::string("shut-down: ") + e.what());
    }
    if (auto* restarting = program.find<services::ProgramRestart>()) restart = restarting->requested();
  }
  // The pool's threads end before the exit handlers run (OpenSSL's clean-up
  // must not run before a worker thread's own clean-up) and before a restart.
  QThreadPool::globalInstance()->waitForDone(30000);
  application.reset();
  if (restart) startAgain(arguments);
  return code;
}
