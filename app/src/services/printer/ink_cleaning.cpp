/*
 * Drives print head cleaning by dispatching store actions from repeating timers. Each start
 * dispatches the one-time action, then creates a timer owned by `_timers`, whose handler advances
 * the run until it calls `finish`.
 */
#include "services/printer/ink_cleaning.h"

#include <algorithm>

#include "state/actions.h"
#include "state/app_state.h"

namespace services {

using app_state::Int;

InkCleaning::InkCleaning(app_state::Store& store, foundation::TimerFactory& timers, QObject* parent)
    : QObject(parent), _store(store), _factory(timers) {}

InkCleaning::~InkCleaning() = default;

foundation::Timer* InkCleaning::startTimer(std::chrono::milliseconds interval) {
  _timers.push_back(_factory.createTimer());
  auto* timer = _timers.back().get();
  timer->setSingleShot(false);
  timer->start(interval);
  return timer;
}

void InkCleaning::finish(foundation::Timer* timer) {
  timer->stop();
  // Dropped from the event loop: the timer may be in its own timeout.
  auto found = std::find_if(_timers.begin(), _timers.end(), [timer](const auto& t) { return t.get() == timer; });
  if (found == _timers.end()) return;
  found->release()->deleteLater();
  // The pointer is empty after the release, so this only removes the slot and `running()` drops at
  // once.
  _timers.erase(found);
}

void InkCleaning::startContinuous() {
  _store.dispatch(app_state::PrintHeadCleanOneTimeAction{});
  auto* timer = startTimer(kCleaningInterval);
  connect(timer, &foundation::Timer::timeout, this, [this, timer] {
    // The state is read anew on each tick, so a nozzle chosen during the run is used from the next
    // tick.
    const auto& head = *_store.state()->printer->printhead;
    if (!head.cleanOneTime) {
      finish(timer);
      return;
    }
    _store.dispatch(app_state::PrintHeadCleanNozzlesAction{{head.nozzles, 0}});
  });
}

void InkCleaning::startSweep() {
  _store.dispatch(app_state::PrintHeadCleanOneTimeAction{});
  auto* timer = startTimer(kSweepInterval);
  // The counter lives in the handler, so overlapping sweeps count separately. Nozzle 16 is cleaned
  // on tick 16; tick 17 finds 17 and ends the run.
  connect(timer, &foundation::Timer::timeout, this, [this, timer, nozzle = Int{1}]() mutable {
    if (nozzle > 16) {
      finish(timer);
      return;
    }
    _store.dispatch(app_state::PrintHeadCleanNozzlesAction{{nozzle, 0}});
    ++nozzle;
  });
}

}  // namespace services
