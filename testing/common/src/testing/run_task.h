#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include "foundation/async.h"
#include "foundation/timer.h"
#include "testing/manual_clock.h"

namespace testing_support {

// Runs the event loop until `task` is done or `bound` has passed, then
// returns its result (or rethrows its failure). A task that does not finish
// within the bound fails the test with an exception instead of hanging it.
// The bound only ends a task that hangs: it is far beyond what real work
// takes on a machine busy with other builds and tests (a sanitized rebuild
// of a database there took over ten seconds), and a passing test never
// waits for it.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  auto outcome = foundation::startPending(std::move(task));
  if (!outcome->done()) {
    QEventLoop loop;
    outcome->whenSettled([target = QPointer<QEventLoop>(&loop)] {
      if (target) target->quit();
    });
    foundation::singleShot(foundation::TimerFactory::system(), bound, &loop, [&loop] { loop.quit(); });
    loop.exec();
  }
  if (!outcome->done()) throw std::runtime_error("task did not finish within the bound");
  return outcome->take();
}

// Runs `task` on manual time: whenever the events posted so far are handled
// and the task still waits, `clock` moves straight to its next timer. Fails
// when the task waits on nothing any more, or after `maxSteps` moves.
template <typename T>
T runTaskOn(ManualClock& clock, QCoro::Task<T> task, int maxSteps = 10000) {
  auto outcome = foundation::startPending(std::move(task));
  for (int step = 0; !outcome->done(); ++step) {
    for (int round = 0; round < 10 && !outcome->done(); ++round) QCoreApplication::processEvents();
    if (outcome->done()) break;
    const auto next = clock.nextDue();
    if (!next || step >= maxSteps) throw std::runtime_error("task waits on nothing the clock can move");
    clock.advance(*next);
  }
  return outcome->take();
}

}  // namespace testing_support
