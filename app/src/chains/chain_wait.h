#pragma once

#include <chrono>
#include <memory>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/timer.h"

namespace app_chains {

// One wait of a chain that several things can end: a time-out, a signal of
// any object, or the chain stopping. `end()` ends it; later calls do nothing.
class WaitEnd : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  void end() {
    if (_ended) return;
    _ended = true;
    emit ended();
  }
  bool isEnded() const { return _ended; }

  // Ends the wait after `duration` on timers of `timers`.
  void endAfter(foundation::TimerFactory& timers, std::chrono::milliseconds duration);
  // Completes when the wait has ended (at once when it already has).
  QCoro::Task<> wait();

 signals:
  void ended();

 private:
  bool _ended = false;
  std::unique_ptr<foundation::Timer> _timer;
};

}  // namespace app_chains
