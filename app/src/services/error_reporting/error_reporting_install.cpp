/*
 * Adds two startup steps that hook the error reporter in early and connect it to the backend
 * later.
 */
#include "services/error_reporting/error_reporting_install.h"

#include "app_version/error_reporter.h"
#include "remote_db/backend_client.h"

namespace services {

using program::now;
using program::Program;

void installErrorReporting(Program& program) {
  Program* p = &program;
  program.startup().addBefore("backend client", now("error reporter", [] {
    app_version::ErrorReporter::instance()->hookIntoProcess();
  }));
  // Fetches the BackendClient from the program, so it must run after the step that provides it.
  program.startup().addAfter("session restore", now("error reporter attach", [p] {
    if (auto* reporter = app_version::ErrorReporter::instance()) reporter->attach(p->get<remote_db::BackendClient>());
  }));
}

}  // namespace services
