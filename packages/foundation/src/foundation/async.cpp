/*
 * Runs tasks nobody waits for without losing their failures, and lets a coroutine give way to
 * events already queued.
 */
#include "foundation/async.h"

#include <QTimer>

#include "foundation/error_hooks.h"
#include "foundation/logger.h"

namespace foundation {
namespace {

// The task and text are taken by value, so the coroutine frame keeps them across suspensions;
// `log` must outlive the task.
QCoro::Task<> runLogged(QCoro::Task<> task, std::string what, Logger* log) {
  try {
    co_await std::move(task);
  } catch (...) {
    // Logged here, and handed on as an uncaught asynchronous error.
    const auto error = std::current_exception();
    log->e(what + ": " + errorText(error));
    reportAsyncError(error);
  }
}

}  // namespace

void startDetached(QCoro::Task<> task, std::string what, Logger* log) {
  runLogged(std::move(task), std::move(what), log ? log : &logger());
}

QCoro::Task<> yieldToEventLoop() {
  auto turn = Pending<void>::make();
  QTimer::singleShot(0, [turn] { turn->complete(); });
  auto waited = turn->consume();
  co_await waited;
}

}  // namespace foundation
