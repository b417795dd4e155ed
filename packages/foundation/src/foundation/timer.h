#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QObject>
#include <qcoro/qcorotask.h>

namespace foundation {

// A one-shot or repeating timer made by a TimerFactory. It fires `timeout`
// on the thread that owns it. Code that waits on time takes a TimerFactory
// (together with a Clock) so tests move time instead of waiting for it.
class Timer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Timer() override = default;

  // (Re)starts the timer: the next timeout is `interval` from now.
  virtual void start(std::chrono::milliseconds interval) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  // A single-shot timer stops after its first timeout; a repeating one
  // (the default) fires every interval until stopped.
  virtual void setSingleShot(bool singleShot) = 0;
  virtual bool isSingleShot() const = 0;

 signals:
  void timeout();
};

// Makes timers. The process-wide real factory makes QTimer-backed timers;
// tests use testing_support::ManualClock, which is also a TimerFactory and
// fires its timers as the test advances it.
class TimerFactory {
 public:
  virtual ~TimerFactory() = default;

  virtual std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) = 0;

  // The process-wide real timers.
  static TimerFactory& system();
};

// Waits `duration` on timers of `factory` (a zero or negative duration
// still yields to the event loop once).
QCoro::Task<> delay(TimerFactory& factory, std::chrono::milliseconds duration);

// Calls `fn` once after `duration`; the call is dropped when `context` is
// destroyed first.
void singleShot(TimerFactory& factory, std::chrono::milliseconds duration, QObject* context,
                std::function<void()> fn);

}  // namespace foundation
