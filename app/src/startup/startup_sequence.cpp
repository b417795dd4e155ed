/*
 * Turns the start-up parts into an ordered list of steps and runs that list one by one. Plain
 * functions are wrapped as coroutines so that all steps have one type, and an empty function stays
 * empty through each wrapper, which is how the runner knows to skip it. Results pass from one step
 * to a later one through shared holders, so the order of the list matters.
 */
#include "startup/startup_sequence.h"

#include <utility>

#include "foundation/error_hooks.h"

namespace startup {
namespace {

using Mode = Step::Mode;

// Runs `fn`'s task while keeping `fn` alive: a coroutine lambda's captures
// live in the lambda object, not in the coroutine, so the function must
// outlive every suspension of the task it made.
QCoro::Task<> runOwned(std::function<QCoro::Task<>()> fn) { co_await fn(); }

std::function<QCoro::Task<>()> now(std::function<void()> fn) {
  // Wrapping an empty function would give a step that looks runnable and throws
  // std::bad_function_call when called.
  if (!fn) return {};
  return [fn = std::move(fn)]() -> QCoro::Task<> {
    fn();
    co_return;
  };
}

// A started step whose failure is one warning line, not an uncaught error.
std::function<QCoro::Task<>()> warnOnFailure(std::function<QCoro::Task<>()> start, std::string prefix,
                                             foundation::Logger& log) {
  if (!start) return {};
  // `log` is held by reference and must outlive the started step. The error ends here, so it does
  // not reach the asynchronous error hook as other started steps' failures do.
  return [start = std::move(start), prefix = std::move(prefix), &log]() -> QCoro::Task<> {
    try {
      co_await start();
    } catch (...) {
      log.w(prefix + foundation::errorText(std::current_exception()));
    }
  };
}

}  // namespace

// Steps are listed even when their function is empty, so empty parts give the full list of names
// and nothing is run.
std::vector<std::string> stepNames() {
  std::vector<std::string> names;
  for (const auto& step : stepsOf(StartupParts{})) names.push_back(step.name);
  return names;
}

std::vector<Step> stepsOf(StartupParts p, foundation::Logger& log) {
  // Bounds read in step 12 and used in step 13; package information read in
  // step 14 and used in step 15.
  auto bounds = std::make_shared<std::optional<QRectF>>();
  // Shared ownership, because the step functions that use the holders run after this function has
  // returned.
  auto package = std::make_shared<platform::PackageInfo>();

  std::vector<Step> steps;
  auto add = [&](std::string name, Mode mode, std::function<QCoro::Task<>()> run) {
    steps.push_back({std::move(name), mode, std::move(run)});
  };
  add("logging", Mode::awaited, now(p.startLogging));
  add("toolkit", Mode::awaited, now(p.initToolkit));
  add("toolkit error hook", Mode::awaited, now(p.installToolkitErrorHook));
  add("async error hook", Mode::awaited, now(p.installAsyncErrorHook));
  add("error reporter", Mode::awaited, now(p.installErrorReporter));
  add("backend client", Mode::awaited, now(p.createBackend));
  add("session restore", Mode::started, p.restoreSession);
  add("error reporter attach", Mode::awaited, now(p.attachErrorReporter));
  add("build number", Mode::started, p.readBuildNumber);
  add("hot keys", Mode::awaited, p.unregisterHotKeys);
  add("window service", Mode::awaited, p.initWindowService);
  add("window bounds", Mode::awaited,
      p.loadNormalBounds ? now([bounds, load = p.loadNormalBounds] { *bounds = load(); }) : nullptr);
  // Without a bounds loader the holder stays empty, and the window is prepared as if nothing had
  // been saved.
  add("window", Mode::awaited,
      p.prepareWindow ? std::function<QCoro::Task<>()>([bounds, prepare = p.prepareWindow]() -> QCoro::Task<> {
        co_await prepare(*bounds);
      })
                      : nullptr);
  add("package information", Mode::awaited,
      p.readPackageInfo ? now([package, read = p.readPackageInfo] { *package = read(); }) : nullptr);
  // Without a package reader the store gets a default-made PackageInfo.
  add("store", Mode::awaited, p.initStore ? now([package, init = p.initStore] { init(*package); }) : nullptr);
  add("gps", Mode::awaited, now(p.createGps));
  add("forwarding", Mode::awaited, now(p.startForwarding));
  add("settings bridge", Mode::started,
      warnOnFailure(p.startSettingsBridge, "settings bridge did not start: ", log));
  add("telemetry reporter", Mode::started,
      warnOnFailure(p.startTelemetryReporter, "telemetry reporter did not start: ", log));
  add("language", Mode::awaited, now(p.restoreLanguage));
  add("lightweight mode", Mode::awaited, now(p.restoreLightweightMode));
  add("ui", Mode::awaited, now(p.startUi));
  add("performance log", Mode::awaited, now(p.startPerformanceLog));
  return steps;
}

QCoro::Task<> runSteps(std::vector<Step> steps, FailureHandler onFailure, foundation::Logger& log) {
  for (auto& step : steps) {
    if (!step.run) {
      log.d("start-up: " + step.name + ": nothing to do in this build");
      continue;
    }
    if (step.mode == Mode::started) {
      // runOwned takes its own copy of the function, so the task can go on after `steps` is
      // destroyed.
      foundation::startDetached(runOwned(step.run), "start-up: " + step.name);
      continue;
    }
    std::exception_ptr failure;
    try {
      auto task = runOwned(step.run);
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    // Later steps are not begun, but started ones already under way go on: if "store" fails, "gps"
    // never runs while "session restore" may still finish. The task itself ends normally, so a
    // caller learns of the failure through `onFailure`, not through an exception.
    if (failure) {
      const std::string stack = foundation::currentStackTrace();
      log.f("start-up stopped at \"" + step.name + "\"", foundation::errorText(failure), stack);
      foundation::reportAsyncError(failure, stack);
      if (onFailure) onFailure(step.name, failure);
      co_return;
    }
  }
}

}  // namespace startup
