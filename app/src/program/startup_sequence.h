#pragma once

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/logger.h"

namespace program {

// One step of the start-up sequence. An awaited step completes before the
// next one begins; a started one is begun through foundation::startDetached
// (its failure goes to the asynchronous error hook) and the sequence goes on.
struct Step {
  enum class Mode { awaited, started };
  std::string name;
  Mode mode = Mode::awaited;
  std::function<QCoro::Task<>()> run;
  // A started step whose failure is one warning line: this text, then the
  // error. Empty: the failure is an uncaught asynchronous error.
  std::string failureWarning;
};

// Runs the steps in order. A failing awaited step ends the sequence: the
// failure is logged at fatal level, handed to the asynchronous error hook
// (the error reporter sees it) and to `onFailure` with the step's name, so
// the window can say what went wrong.
using FailureHandler = std::function<void(const std::string& step, std::exception_ptr error)>;
QCoro::Task<> runSteps(std::vector<Step> steps, FailureHandler onFailure,
                       foundation::Logger& log = foundation::logger());

// The start-up sequence: named steps in their order, added by the features
// as they are installed. A step is added at the end, or right after a step
// already there (after the steps added after that one before it).
class StartupPlan {
 public:
  void add(Step step);
  // Throws std::logic_error when `anchor` is not in the plan.
  void addAfter(const std::string& anchor, Step step);
  // Right before `anchor`; throws std::logic_error when it is not there.
  void addBefore(const std::string& anchor, Step step);

  const std::vector<Step>& steps() const { return _steps; }
  std::vector<std::string> names() const;

 private:
  std::vector<Step> _steps;
  // For each anchor, the last step added after it.
  std::map<std::string, std::string> _lastAfter;
};

// A step that runs `fn` at once, awaited.
Step now(std::string name, std::function<void()> fn);
// An awaited step.
Step awaited(std::string name, std::function<QCoro::Task<>()> run);
// A started step: begun, not awaited. With `failureWarning`, a failure is one
// warning line, that text followed by the error, instead of an uncaught
// asynchronous error.
Step started(std::string name, std::function<QCoro::Task<>()> run, std::string failureWarning = {});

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

}  // namespace program
