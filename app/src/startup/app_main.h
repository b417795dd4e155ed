#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QRectF>
#include <qcoro/qcorotask.h>

#include "foundation/preferences.h"
#include "platform/window_service.h"
#include "startup/main_window.h"
#include "startup/startup_sequence.h"
#include "state/store.h"

namespace startup {

// The window's size when no bounds are saved, and its minimum size.
inline constexpr QSize kDefaultWindowSize{1045, 640};
inline constexpr QSize kMinimumWindowSize{900, 600};

// Prepares and shows the main window: the saved size (else 1045 × 640),
// centred exactly when nothing was saved, in the task bar with a normal
// title bar; then, without waiting: minimum size 900 × 600, shown, moved to
// the saved left and top when saved, focused.
QCoro::Task<> prepareMainWindow(platform::WindowService& window, std::optional<QRectF> saved);

// The ports the GPS component must leave alone: the printer's last
// connected port of the store's current state, if any.
std::set<std::string> portsInUse(const app_state::Store* store);

// What start-up works with. Everything has the process's default.
struct StartupEnvironment {
  MainWindow* window = nullptr;
  foundation::Preferences* preferences = nullptr;  // default: the preference cache
  platform::WindowService* windowService = nullptr;  // default: the registry's
  // The effect chains that come before persistence (connection, app,
  // printer), built when the store is built.
  std::function<std::vector<std::unique_ptr<app_state::Chain>>()> makeChains;
  // Where the build number goes once read (the machine events' build).
  std::function<void(std::optional<std::int64_t>)> storeBuildNumber;
};

// The parts of the program that exist in this build, over `env`. The parts
// of components built elsewhere (backend client, session restore, error
// reporter attach, build number into the machine events, GPS, forwarding,
// settings bridge, telemetry, router, performance log) are left empty here
// and plugged by the caller.
StartupParts defaultParts(StartupEnvironment env);

// Runs the sequence; a failed awaited step puts a plain error page up in
// `window` that names the step and the error.
QCoro::Task<> runStartup(StartupParts parts, MainWindow* window);

}  // namespace startup
