#pragma once

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "foundation/async.h"

namespace quorvane_api {

// One pass of an outbox at a time. A call while no pass runs starts one; a
// call while one runs brings one more pass right after it (so what was
// written meanwhile is read and sent), however many calls came meanwhile.
// Every call completes when the last pass it brought has ended, with that
// pass's failure if it failed. Once the owner is gone, a running pass ends as
// it would and no further pass starts. Used on one thread (the event
// loop's).
class OnePassAtATime {
 public:
  using Pass = std::function<QCoro::Task<>()>;

  explicit OnePassAtATime(Pass pass) : _state(std::make_shared<State>()) { _state->pass = std::move(pass); }
  ~OnePassAtATime() { _state->gone = true; }
  OnePassAtATime(const OnePassAtATime&) = delete;
  OnePassAtATime& operator=(const OnePassAtATime&) = delete;

  // Runs a pass, or asks the running one for one more (see above).
  QCoro::Task<> run();
  // True while a pass runs.
  bool running() const { return _state->rounds && !_state->rounds->done(); }

 private:
  struct State {
    Pass pass;
    bool again = false;
    bool gone = false;
    std::shared_ptr<foundation::Pending<void>> rounds;
  };

  static QCoro::Task<> runRounds(std::shared_ptr<State> state);

  std::shared_ptr<State> _state;
};

}  // namespace quorvane_api
