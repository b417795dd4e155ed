#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace remote_db {

class BackendClient;

// Follows one storage transfer and can end it. `onProgress` is told the
// bytes of the answer received so far and its whole length (-1 while the
// server has not announced it). cancel() ends the transfer at once, also
// before it began: it then fails with TransferCancelledError. One control
// serves one transfer; everything on the event loop.
class TransferControl {
 public:
  std::function<void(std::int64_t received, std::int64_t total)> onProgress;

  void cancel() {
    _cancelled = true;
    if (auto abort = std::move(_abort)) abort();
  }
  bool cancelled() const { return _cancelled; }

 private:
  friend class BackendClient;
  bool _cancelled = false;
  // Aborts the request in flight; set only while one is.
  std::function<void()> _abort;
};

}  // namespace remote_db
