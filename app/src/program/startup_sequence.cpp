/*
 * Builds an ordered list of named start-up steps and runs it. A step is either awaited, holding
 * back the ones behind it, or started, running detached while the loop moves on. An awaited
 * failure stops the sequence, whereas a started step's failure does not stop it. Step functions
 * are kept alive by owning wrappers for as long as their tasks run.
 */
#include "program/startup_sequence.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "foundation/error_hooks.h"

namespace program {
namespace {

using Mode = Step::Mode;

// Runs `fn`'s task while keeping `fn` alive: a coroutine lambda's captures
// live in the lambda object, not in the coroutine, so the function must
// outlive every suspension of the task it made.
QCoro::Task<> runOwned(std::function<QCoro::Task<>()> fn) {
  auto task = fn();
  co_await std::move(task);
}

// Runs a started step whose failure is one warning line, not an uncaught
// error.
QCoro::Task<> warnOnFailure(std::function<QCoro::Task<>()> start, std::string prefix, foundation::Logger& log) {
  try {
    auto task = start();
    co_await std::move(task);
  } catch (...) {
    // The prefix is joined to the error text as it stands, so it must bring its own separator.
    log.w(prefix + foundation::errorText(std::current_exception()));
  }
}

}  // namespace

void StartupPlan::add(Step step) { _steps.push_back(std::move(step)); }

void StartupPlan::addAfter(const std::string& anchor, Step step) {
  auto last = _lastAfter.find(anchor);
  // Steps added after the same anchor keep their call order: with a, b in the plan, adding x and
  // then y after a gives a, x, y, b, because the second call finds x as the last one placed after
  // a.
  const std::string& after = last == _lastAfter.end() ? anchor : last->second;
  auto at = std::find_if(_steps.begin(), _steps.end(), [&](const Step& s) { return s.name == after; });
  if (at == _steps.end()) throw std::logic_error("start-up: no step \"" + anchor + "\" to add \"" + step.name + "\" after");
  // The name is recorded before the next line moves the step away.
  _lastAfter[anchor] = step.name;
  _steps.insert(at + 1, std::move(step));
}

void StartupPlan::addBefore(const std::string& anchor, Step step) {
  auto at = std::find_if(_steps.begin(), _steps.end(), [&](const Step& s) { return s.name == anchor; });
  if (at == _steps.end()) throw std::logic_error("start-up: no step \"" + anchor + "\" to add \"" + step.name + "\" before");
  _steps.insert(at, std::move(step));
}

std::vector<std::string> StartupPlan::names() const {
  std::vector<std::string> names;
  for (const auto& step : _steps) names.push_back(step.name);
  return names;
}

Step now(std::string name, std::function<void()> fn) {
  std::function<QCoro::Task<>()> run;
  // An empty function leaves `run` empty, which runSteps() logs and skips instead of calling.
  if (fn) {
    run = [fn = std::move(fn)]() -> QCoro::Task<> {
      fn();
      co_return;
    };
  }
  return Step{std::move(name), Mode::awaited, std::move(run), {}};
}

Step awaited(std::string name, std::function<QCoro::Task<>()> run) {
  return Step{std::move(name), Mode::awaited, std::move(run), {}};
}

Step started(std::string name, std::function<QCoro::Task<>()> run, std::string failureWarning) {
  return Step{std::move(name), Mode::started, std::move(run), std::move(failureWarning)};
}

QCoro::Task<> runSteps(std::vector<Step> steps, FailureHandler onFailure, foundation::Logger& log) {
  for (auto& step : steps) {
    if (!step.run) {
      log.d("start-up: " + step.name + ": nothing to do in this build");
      continue;
    }
    if (step.mode == Mode::started) {
      if (step.failureWarning.empty()) {
        // The wrapper takes its own copy of the function, since a detached task can outlast this
        // coroutine and its `steps`.
        foundation::startDetached(runOwned(step.run), "start-up: " + step.name);
      } else {
        // `log` is passed on by reference, so the logger must outlive the detached task as well.
        foundation::startDetached(warnOnFailure(step.run, step.failureWarning, log), "start-up: " + step.name);
      }
      continue;
    }
    std::exception_ptr failure;
    try {
      auto task = runOwned(step.run);
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      const std::string stack = foundation::currentStackTrace();
      log.f("start-up stopped at \"" + step.name + "\"", foundation::errorText(failure), stack);
      foundation::reportAsyncError(failure, stack);
      if (onFailure) onFailure(step.name, failure);
      // Later steps are not reached after a failure, but steps already started are not cancelled
      // here.
      co_return;
    }
  }
}

}  // namespace program
