/*
 * Runs passes in rounds, with calls made meanwhile waiting on the same Pending.
 */
#include "quorvane_api/common/one_pass_at_a_time.h"

namespace quorvane_api {

QCoro::Task<> OnePassAtATime::run() {
  // Keeps the state alive if the owner goes during the wait.
  const std::shared_ptr<State> state = _state;
  if (state->rounds && !state->rounds->done()) {
    state->again = true;
  } else {
    state->again = false;
    state->rounds = foundation::startPending(runRounds(state));
  }
  const std::shared_ptr<foundation::Pending<void>> rounds = state->rounds;
  auto waiting = rounds->wait();
  co_await std::move(waiting);
}

QCoro::Task<> OnePassAtATime::runRounds(std::shared_ptr<State> state) {
  do {
    // Cleared before the pass, so a call during it brings another round.
    state->again = false;
    auto passing = state->pass();
    co_await std::move(passing);
  } while (state->again && !state->gone);
}

}  // namespace quorvane_api
