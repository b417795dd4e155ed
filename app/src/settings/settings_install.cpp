/*
 * Adds two started steps to the program's start-up plan, the settings bridge first and the
 * telemetry reporter second. Each step looks up what it needs in the program when it runs, not
 * when it is added, so the backend client and the store must be there by then. It then makes its
 * own objects in the program and awaits their start.
 */
#include "settings/settings_install.h"

#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"
#include "gps/gps.h"
#include "quorvane_api/quorvane_client.h"
#include "services/gps/device_position.h"
#include "settings/machine_telemetry_reporter.h"
#include "settings/settings_backend.h"
#include "settings/settings_bridge.h"
#include "settings/telemetry_sink.h"
#include "state/store.h"

namespace app_settings {

void installSettings(program::Program& program) {
  // The steps run later and use the program again after suspending, so it must outlive them.
  program::Program* p = &program;
  program.startup().add(program::started(
      "settings bridge",
      [p]() -> QCoro::Task<> {
        auto& client = p->get<quorvane_api::QuorvaneClient>();
        // The renewal callback keeps a reference to `client`, so the client has to outlive this
        // backend.
        auto& backend = p->make<UserSettingsBackend>(client.userSettings, client.currentUser(),
                                                     [&client] { return client.authentication.renewSessionIfNeeded(); });
        auto& bridge = p->make<SettingsBridge>(p->get<app_state::Store>(), backend, foundation::Clock::system(),
                                               foundation::TimerFactory::system(), foundation::logger());
        // A named local for the reason given in runStartup: GCC 12 may destroy a temporary inside
        // co_await twice.
        auto starting = bridge.start();
        co_await std::move(starting);
        // Before the backend client (added earlier, so shut down later):
        // a pass under way still writes the local catalog.
        p->addShutdown("settings bridge", [&bridge] { return bridge.shutDown(); });
      },
      "settings bridge did not start: "));
  program.startup().add(program::started(
      "telemetry reporter",
      [p]() -> QCoro::Task<> {
        auto& client = p->get<quorvane_api::QuorvaneClient>();
        auto& sink = p->make<MachineTelemetrySink>(client.machineTelemetry);
        TelemetrySources sources;
        // May be null: the reader below then gives no position on each call, and the reporter
        // still starts.
        auto* position = p->find<services::DevicePosition>();
        sources.position = [position]() -> std::optional<shared_kernel::Position> {
          return position ? position->current() : std::nullopt;
        };
        if (auto* gpsComponent = p->find<gps::Gps>()) sources.gpsPort = gpsPortOf(*gpsComponent);
        auto& reporter = p->make<MachineTelemetryReporter>(p->get<app_state::Store>(), sink, std::move(sources),
                                                           p->get<foundation::Preferences>());
        auto starting = reporter.start();
        co_await std::move(starting);
      },
      "telemetry reporter did not start: "));
}

}  // namespace app_settings
