/*
 * Remembers why a restart is needed and ends the event loop on request. `require` and `restartNow`
 * each take effect once, and neither depends on the other.
 */
#include "services/process/program_restart.h"

#include <memory>

#include <QCoreApplication>

#include "foundation/logger.h"
#include "program/program.h"

namespace services {

ProgramRestart::ProgramRestart(std::function<void()> quit, QObject* parent)
    : QObject(parent), _quit(std::move(quit)) {
  if (!_quit) _quit = [] { QCoreApplication::exit(0); };
}

void ProgramRestart::require(Needed why) {
  if (_needed) return;
  _needed = why;
  foundation::logger().w("restart: the database was replaced; the program runs without one until it starts again");
  emit changed(_needed);
}

void ProgramRestart::restartNow() {
  if (_requested) return;
  // Set before quitting, so `requested()` is already true while `_quit` runs and a nested call
  // returns at once.
  _requested = true;
  foundation::logger().i("restart: the program ends and starts again");
  _quit();
}

ProgramRestart& programRestart(program::Program& program) {
  return program.once<ProgramRestart>([] { return std::make_unique<ProgramRestart>(); });
}

}  // namespace services
