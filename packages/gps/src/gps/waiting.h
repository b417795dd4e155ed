#pragma once

#include <memory>
#ifndef Q_MOC_RUN  // moc cannot read <coroutine>
#include <coroutine>
#endif

#include <QObject>

namespace gps {

// Marks the end of an object's life for the waits it has started: an owner
// calls end() first thing in its destructor, and every wait tied to it ends
// at once, so no coroutine stays suspended on an object that is gone.
// Coroutines keep a copy of alive() and return when it has turned false.
class Lifetime : public QObject {
  Q_OBJECT

 public:
  Lifetime() : _alive(std::make_shared<bool>(true)) {}
  ~Lifetime() override { end(); }

  void end() {
    if (!*_alive) return;
    *_alive = false;
    emit ending();
  }
  std::shared_ptr<const bool> alive() const { return _alive; }

 signals:
  void ending();

 private:
  std::shared_ptr<bool> _alive;
};

// One wait of a coroutine: `co_await waiter` suspends until finish() (or at
// once when already finished). finish() resumes the coroutine on the next
// turn of the event loop, so the object whose signal finished the wait is
// out of its emission when the coroutine goes on; a wait ended by its
// lifetime resumes at once.
class Waiter : public QObject {
  Q_OBJECT

 public:
  explicit Waiter(const Lifetime* lifetime = nullptr) {
    if (lifetime) connect(lifetime, &Lifetime::ending, this, [this] { finishNow(); });
  }

  void finish() {
    if (_done) return;
    _done = true;
    QMetaObject::invokeMethod(this, [this] { resume(); }, Qt::QueuedConnection);
  }
  void finishNow() {
    _done = true;
    resume();
  }
  bool isDone() const { return _done; }

#ifndef Q_MOC_RUN
  auto operator co_await() {
    struct Awaitable {
      Waiter& w;
      bool await_ready() const { return w._done && !w._handle; }
      void await_suspend(std::coroutine_handle<> h) { w._handle = h; }
      void await_resume() const {}
    };
    return Awaitable{*this};
  }
#endif

 private:
#ifndef Q_MOC_RUN
  void resume() {
    if (auto h = std::exchange(_handle, nullptr)) h.resume();
  }
#else
  void resume();
#endif

  bool _done = false;
#ifndef Q_MOC_RUN
  std::coroutine_handle<> _handle;
#endif
};

}  // namespace gps
