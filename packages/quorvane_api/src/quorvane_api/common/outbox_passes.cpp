/*
 * Counts running passes through tickets and lets a caller wait for the count to reach zero.
 * Tickets share the State, so they can outlive their OutboxPasses. Without close() before
 * settle(), new passes can start during the wait.
 */
#include "quorvane_api/common/outbox_passes.h"

#include <utility>

#include "foundation/waiter.h"

namespace quorvane_api {

OutboxPasses::Ticket& OutboxPasses::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    // Gives back the ticket held so far, or its pass would stay counted.
    leave();
    _state = std::move(other._state);
    _admitted = std::exchange(other._admitted, false);
  }
  return *this;
}

void OutboxPasses::Ticket::leave() {
  auto state = std::exchange(_state, nullptr);
  const bool counted = std::exchange(_admitted, false);
  // The defaulted move constructor leaves _admitted set but _state null, so both are checked.
  if (!state || !counted) return;
  if (state->running > 0) --state->running;
  if (state->running == 0) {
    if (auto idle = std::exchange(state->onIdle, nullptr)) idle();
  }
}

OutboxPasses::Ticket OutboxPasses::enter() {
  if (_state->closed || (holdWhile && holdWhile())) return Ticket(_state, false);
  ++_state->running;
  return Ticket(_state, true);
}

QCoro::Task<bool> OutboxPasses::settle(std::chrono::milliseconds bound, foundation::TimerFactory& timers) {
  // Only the shared state is read after the wait.
  const auto state = _state;
  if (state->running == 0) co_return true;
  foundation::Waiter waiter;
  auto timer = timers.createTimer();
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &foundation::Timer::timeout, waiter.context(), [&waiter] { waiter.finish(); });
  state->onIdle = [&waiter] { waiter.finish(); };
  timer->start(bound);
  co_await waiter;
  timer->stop();
  // The callback refers to the local waiter, so it must not outlast this frame.
  state->onIdle = nullptr;
  co_return state->running == 0;
}

}  // namespace quorvane_api
