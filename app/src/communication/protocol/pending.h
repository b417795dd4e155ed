#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace communication {

// A result that arrives later, awaited by one coroutine. The side that
// delivers it calls complete or fail (the first call wins); the awaiting
// coroutine resumes right there. Code that resumes a waiter must not rely
// on its own object afterwards unless it holds on to it.
template <typename T>
class Pending : public std::enable_shared_from_this<Pending<T>> {
 public:
  static std::shared_ptr<Pending> make() { return std::shared_ptr<Pending>(new Pending); }

  bool done() const { return _done; }

  // co_await pending->wait(): the value, or the failure rethrown.
  struct Awaiter;
  Awaiter wait() { return Awaiter{this->shared_from_this()}; }

  void complete(T value) {
    if (_done) return;
    _value.emplace(std::move(value));
    finish();
  }
  void fail(std::exception_ptr error) {
    if (_done) return;
    _error = std::move(error);
    finish();
  }

  struct Awaiter {
    std::shared_ptr<Pending> pending;
    bool await_ready() const noexcept { return pending->_done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->_waiter = handle; }
    T await_resume() {
      if (pending->_error) std::rethrow_exception(pending->_error);
      return std::move(*pending->_value);
    }
  };

 private:
  Pending() = default;

  void finish() {
    _done = true;
    if (auto waiter = std::exchange(_waiter, {})) waiter.resume();
  }

  std::optional<T> _value;
  std::exception_ptr _error;
  bool _done = false;
  std::coroutine_handle<> _waiter;
};

// The value type of a Pending that carries no value.
struct Unit {};

}  // namespace communication
