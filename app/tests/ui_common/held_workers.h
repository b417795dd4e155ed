#pragma once

// Keeps every thread of the process's worker pool busy until release(), so
// that a computation started meanwhile waits in the queue: a test sees the
// holder computing without racing the worker.

#include <QSemaphore>
#include <QThreadPool>

namespace ui_test {

class HeldWorkers {
 public:
  HeldWorkers() : _count(QThreadPool::globalInstance()->maxThreadCount()) {
    for (int i = 0; i < _count; ++i) QThreadPool::globalInstance()->start([this] { _gate.acquire(); });
  }
  ~HeldWorkers() {
    release();
    QThreadPool::globalInstance()->waitForDone(30000);
  }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;

  void release() {
    if (_released) return;
    _released = true;
    _gate.release(_count);
  }

 private:
  QSemaphore _gate;
  int _count;
  bool _released = false;
};

}  // namespace ui_test
