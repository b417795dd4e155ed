/*
 * Ends a wait by timer and lets a coroutine await its end, checking the flag first because a
 * signal already emitted would not resume it.
 */
#include "chains/chain_wait.h"

#include <qcoro/qcorosignal.h>

namespace app_chains {

void WaitEnd::endAfter(foundation::TimerFactory& timers, std::chrono::milliseconds duration) {
  _timer = timers.createTimer();
  _timer->setSingleShot(true);
  connect(_timer.get(), &foundation::Timer::timeout, this, &WaitEnd::end);
  _timer->start(duration);
}

QCoro::Task<> WaitEnd::wait() {
  if (_ended) co_return;
  co_await qCoro(this, &WaitEnd::ended);
}

}  // namespace app_chains
