/*
 * Puts QTimer behind the Timer interface and builds two waiting helpers on whatever factory the
 * caller passes. The process-wide factory is looked up on each call, so a replacement affects
 * later lookups, while timers already made keep their kind. The coroutine owns its timer through
 * its frame; the callback helper's timer has no owner and deletes itself.
 */
#include "foundation/timer.h"

#include "foundation/system_time.h"

#include <atomic>

#include <QPointer>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace foundation {
namespace {

class QtTimer final : public Timer {
 public:
  explicit QtTimer(QObject* parent) : Timer(parent) {
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &Timer::timeout);
  }

  void start(std::chrono::milliseconds interval) override { _timer.start(interval); }
  void stop() override { _timer.stop(); }
  bool isActive() const override { return _timer.isActive(); }
  void setSingleShot(bool singleShot) override { _timer.setSingleShot(singleShot); }
  bool isSingleShot() const override { return _timer.isSingleShot(); }

 private:
  QTimer _timer;
};

class SystemTimerFactory final : public TimerFactory {
 public:
  std::unique_ptr<Timer> createTimer(QObject* parent) override { return std::make_unique<QtTimer>(parent); }
};

std::atomic<TimerFactory*> replacement{nullptr};

}  // namespace

TimerFactory& TimerFactory::system() {
  if (TimerFactory* factory = replacement.load(std::memory_order_acquire)) return *factory;
  static SystemTimerFactory factory;
  return factory;
}

void replaceSystemTimers(TimerFactory* timers) { replacement.store(timers, std::memory_order_release); }

QCoro::Task<> delay(TimerFactory& factory, std::chrono::milliseconds duration) {
  auto timer = factory.createTimer();
  timer->setSingleShot(true);
  // A duration of -5 ms becomes 0, so the timer still fires and the await can finish.
  timer->start(std::max(duration, std::chrono::milliseconds(0)));
  co_await qCoro(timer.get(), &Timer::timeout);
}

void singleShot(TimerFactory& factory, std::chrono::milliseconds duration, QObject* context,
                std::function<void()> fn) {
  auto* timer = factory.createTimer().release();
  timer->setSingleShot(true);
  QPointer<QObject> guard(context);
  // A null guard alone is ambiguous: no context was given, or it has been destroyed. Only the
  // second drops the call.
  const bool guarded = context != nullptr;
  QObject::connect(timer, &Timer::timeout, timer, [timer, guard, guarded, fn = std::move(fn)] {
    // Deferred, because this runs inside the timer's own signal.
    timer->deleteLater();
    if (!guarded || guard) fn();
  });
  if (context) QObject::connect(context, &QObject::destroyed, timer, [timer] { timer->deleteLater(); });
  timer->start(duration);
}

}  // namespace foundation
