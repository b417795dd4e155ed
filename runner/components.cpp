#include "components.h"

namespace runner {

void plugEnvironment(startup::StartupEnvironment& /*env*/) {
  // Each component fills its own part here as it lands:
  //   env.storeBuildNumber         the machine events' build
  //   env.makeChains               the connection, app and printer chains
}

void plugParts(startup::StartupParts& /*parts*/) {
  // Each component fills its own part here as it lands:
  //   parts.createBackend          the backend accessor's first use
  //   parts.restoreSession         startup::restoreSessionThen<User>(restore, publish, drain, sync)
  //   parts.attachErrorReporter    app_version::ErrorReporter::instance()->attach(client)
  //   parts.createGps              the GPS component with startup::portsInUse(Store::instance())
  //   parts.startForwarding        the forwarding service
  //   parts.startSettingsBridge    the settings bridge's start
  //   parts.startTelemetryReporter the telemetry reporter's start
  //   parts.startUi                the router and shell (first page "/connection")
  //   parts.startPerformanceLog    the performance log
}

}  // namespace runner
