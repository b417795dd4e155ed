#pragma once

// Work moved off the calling thread. Only plain data may cross: `fn` owns
// what it captured, and its value is moved back, never copied.

#include <memory>
#include <type_traits>
#include <utility>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QtConcurrent/QtConcurrentRun>

#include "foundation/async.h"

namespace foundation {

// Runs `fn` on a worker thread and gives its value (moved) or rethrows its
// exception on the thread that awaits the task. The awaiting thread needs an
// event loop.
template <typename Fn, typename T = std::invoke_result_t<Fn&>>
QCoro::Task<T> onWorker(Fn fn) {
  auto outcome = std::make_shared<Outcome<T>>();
  QFuture<void> future = QtConcurrent::run([fn = std::move(fn), outcome]() mutable {
    *outcome = Outcome<T>::capture(fn);
  });
  co_await future;
  co_return outcome->take();
}

}  // namespace foundation
