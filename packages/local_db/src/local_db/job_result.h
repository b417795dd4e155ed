#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace local_db {

// The outcome of one job: its value, or the failure it ended with.
template <typename R>
struct JobResult {
  std::optional<R> value;
  std::exception_ptr error;

  R take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct JobResult<void> {
  std::exception_ptr error;

  void take() {
    if (error) std::rethrow_exception(error);
  }
};

namespace detail {

// Suspends the awaiting coroutine until `start` has had the job run and its
// completion called (on the awaiting thread's event loop).
template <typename R>
class JobAwaiter {
 public:
  using Start = std::function<void(std::function<void(JobResult<R>&&)> done)>;

  explicit JobAwaiter(Start start) : _start(std::move(start)), _state(std::make_shared<State>()) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    _state->handle = handle;
    // Queued only now, so the job cannot finish before the handle is known.
    _start([state = _state](JobResult<R>&& result) {
      state->result = std::move(result);
      state->handle.resume();
    });
  }
  R await_resume() { return _state->result.take(); }

 private:
  struct State {
    std::coroutine_handle<> handle;
    JobResult<R> result;
  };
  Start _start;
  std::shared_ptr<State> _state;
};

}  // namespace detail

}  // namespace local_db
