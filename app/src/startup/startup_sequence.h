#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QRectF>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "platform/package_info.h"

namespace startup {

// One step of the start-up sequence. An awaited step completes before the
// next one begins; a started one is begun through foundation::startDetached
// (its failure goes to the asynchronous error hook) and the sequence goes on.
struct Step {
  enum class Mode { awaited, started };
  std::string name;
  Mode mode = Mode::awaited;
  std::function<QCoro::Task<>()> run;
};

// Runs the steps in order. A failing awaited step ends the sequence: the
// failure is logged at fatal level, handed to the asynchronous error hook
// (the error reporter sees it) and to `onFailure` with the step's name, so
// the window can say what went wrong.
using FailureHandler = std::function<void(const std::string& step, std::exception_ptr error)>;
QCoro::Task<> runSteps(std::vector<Step> steps, FailureHandler onFailure,
                       foundation::Logger& log = foundation::logger());

// What the start-up sequence is made of, in its order. Every part is a
// function so the parts of components built elsewhere plug in where they
// exist; an empty part is a step that does nothing (logged at debug level).
struct StartupParts {
  // 1–5: logging, the toolkit, the two error hooks, the error reporter.
  std::function<void()> startLogging;
  std::function<void()> initToolkit;
  std::function<void()> installToolkitErrorHook;
  std::function<void()> installAsyncErrorHook;
  std::function<void()> installErrorReporter;
  // 6: the backend client (local database opened, features built).
  std::function<void()> createBackend;
  // 7 (started): restore the session; see restoreSessionThen.
  std::function<QCoro::Task<>()> restoreSession;
  // 8: attach the error reporter to the backend client.
  std::function<void()> attachErrorReporter;
  // 9 (started): read the build number and hand it on.
  std::function<QCoro::Task<>()> readBuildNumber;
  // 10–13 (awaited): the window.
  std::function<QCoro::Task<>()> unregisterHotKeys;
  std::function<QCoro::Task<>()> initWindowService;
  std::function<std::optional<QRectF>()> loadNormalBounds;
  std::function<QCoro::Task<>(std::optional<QRectF> savedBounds)> prepareWindow;
  // 14–15 (awaited): package information, then the store with the system
  // information dispatched.
  std::function<platform::PackageInfo()> readPackageInfo;
  std::function<void(const platform::PackageInfo&)> initStore;
  // 16–17: GPS fed into the device position; the forwarding service.
  std::function<void()> createGps;
  std::function<void()> startForwarding;
  // 18–19 (started): a failure is one warning line.
  std::function<QCoro::Task<>()> startSettingsBridge;
  std::function<QCoro::Task<>()> startTelemetryReporter;
  // 20–23.
  std::function<void()> restoreLanguage;
  std::function<void()> restoreLightweightMode;
  std::function<void()> startUi;
  std::function<void()> startPerformanceLog;
};

// The sequence's step names, in order.
std::vector<std::string> stepNames();

// The 23 steps of `parts` in their order.
std::vector<Step> stepsOf(StartupParts parts, foundation::Logger& log = foundation::logger());

// Restores the machine session and publishes its result (the user, or none);
// only with a user are the machine events drained and an automatic harvest
// sync started, neither awaited. A failing restore publishes nothing and
// its error goes on to the caller.
template <typename User>
QCoro::Task<> restoreSessionThen(std::function<QCoro::Task<std::optional<User>>()> restore,
                                 std::function<void(const std::optional<User>&)> publish,
                                 std::function<QCoro::Task<>()> drainMachineEvents,
                                 std::function<QCoro::Task<>()> startSync) {
  std::optional<User> user = co_await restore();
  if (publish) publish(user);
  if (!user) co_return;
  if (drainMachineEvents) foundation::startDetached(drainMachineEvents(), "machine events drain");
  if (startSync) foundation::startDetached(startSync(), "harvest sync");
}

}  // namespace startup
