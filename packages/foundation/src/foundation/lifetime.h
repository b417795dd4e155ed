#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace foundation {

// The guard against a destroyed owner. The owner holds one; code that may
// run after the owner is gone (a resumed coroutine, a callback) holds a
// Token and checks alive() before touching the owner. end() marks the owner
// gone early (first thing in a destructor that resumes waiters) and calls,
// at once, whatever asked to be told (whenEnded): that is how a wait tied to
// the owner ends with it. A Lifetime is one shared allocation; it cannot be
// copied. Used on one thread. QWidget code keeps Qt's own QPointer<Self>
// for the same purpose.
class Lifetime {
  struct State {
    bool alive = true;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::function<void()>> listeners;
  };

 public:
  // Keeps a whenEnded call registered while it lives; dropping it cancels
  // the call.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept
        : _state(std::move(other._state)), _id(other._id) {}
    Subscription& operator=(Subscription&& other) noexcept {
      if (this != &other) {
        cancel();
        _state = std::move(other._state);
        _id = other._id;
      }
      return *this;
    }
    ~Subscription() { cancel(); }

    void cancel() {
      if (auto state = std::exchange(_state, nullptr)) state->listeners.erase(_id);
    }

   private:
    friend class Lifetime;
    Subscription(std::shared_ptr<State> state, std::uint64_t id) : _state(std::move(state)), _id(id) {}
    std::shared_ptr<State> _state;
    std::uint64_t _id = 0;
  };

  class Token {
   public:
    bool alive() const { return _state && _state->alive; }
    explicit operator bool() const { return alive(); }

    // Calls `fn` once when the lifetime ends (at once when it already has),
    // unless the subscription is dropped first.
    [[nodiscard]] Subscription whenEnded(std::function<void()> fn) const {
      return Lifetime::subscribe(_state, std::move(fn));
    }

   private:
    friend class Lifetime;
    explicit Token(std::shared_ptr<State> state) : _state(std::move(state)) {}
    std::shared_ptr<State> _state;
  };

  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { end(); }

  Token token() const { return Token(_state); }
  bool alive() const { return _state->alive; }
  [[nodiscard]] Subscription whenEnded(std::function<void()> fn) const { return subscribe(_state, std::move(fn)); }

  // Marks the owner gone and calls the whenEnded functions (each once, in
  // the order they were registered; one may cancel another). A second call
  // does nothing.
  void end() {
    if (!_state->alive) return;
    _state->alive = false;
    const auto state = _state;
    while (!state->listeners.empty()) {
      auto first = state->listeners.begin();
      auto fn = std::move(first->second);
      state->listeners.erase(first);
      fn();
    }
  }

 private:
  static Subscription subscribe(const std::shared_ptr<State>& state, std::function<void()> fn) {
    if (!state || !state->alive) {
      fn();
      return {};
    }
    const std::uint64_t id = state->nextId++;
    state->listeners.emplace(id, std::move(fn));
    return Subscription(state, id);
  }

  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace foundation
