/*
 * Adds a startup step that makes the performance log and starts it; the main window must be
 * available from the program when that step runs.
 */
#include "ui/performance/performance_install.h"

#include "services/performance/performance_log.h"
#include "startup/main_window.h"
#include "ui/performance/frame_timing_recorder.h"

namespace ui {

using program::Program;

void installPerformanceLog(Program& program) {
  Program* p = &program;
  program.startup().add(program::now("performance log", [p] {
    auto& log = p->make<services::PerformanceLog>();
    startPerformanceLog(log, &p->get<startup::MainWindow>());
  }));
}

}  // namespace ui
