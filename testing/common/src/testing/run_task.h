#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "foundation/async.h"

namespace testing_support {

// Runs the event loop until `task` is done or `bound` has passed, then
// returns its result (or rethrows its failure). A task that does not finish
// within the bound fails the test with an exception instead of hanging it.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  auto outcome = std::make_shared<foundation::detail::TaskOutcome<T>>();
  foundation::detail::awaitInto(std::move(task), outcome);
  if (!outcome->finished) {
    QEventLoop loop;
    QObject::connect(&outcome->completion, &foundation::detail::Completion::done, &loop, &QEventLoop::quit);
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!outcome->finished) throw std::runtime_error("task did not finish within the bound");
  return outcome->take();
}

}  // namespace testing_support
