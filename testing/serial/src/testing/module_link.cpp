/*
 * Carries bytes between a simulated module and the application in two ways. `PtyEndpoint` reads
 * the master descriptor when Qt's notifier fires and writes to it directly. `MemorySerialLink`
 * joins itself to an inner provider and posts each chunk as a queued call, so neither side runs
 * inside the other's send. Both need a running event loop for bytes to arrive.
 */
#include "testing/module_link.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace testing_support {

PtyEndpoint::PtyEndpoint(int masterFd, QObject* parent)
    : ModuleLink(parent), _fd(masterFd), _notifier(masterFd, QSocketNotifier::Read) {
  connect(&_notifier, &QSocketNotifier::activated, this, &PtyEndpoint::readAvailable);
}

void PtyEndpoint::readAvailable() {
  std::uint8_t buffer[4096];
  for (;;) {
    // The loop ends only when a read gives no data, so the descriptor must be non-blocking;
    // otherwise the last read would stall the event loop.
    const ssize_t n = ::read(_fd, buffer, sizeof buffer);
    if (n > 0) {
      emit received(Bytes(buffer, buffer + n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // nothing more now (EAGAIN), or the slave side hung up (EIO)
  }
}

void PtyEndpoint::send(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(_fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // Waits up to 100 ms for room and then tries again, without a limit on the tries. Other
      // errors drop the rest of the bytes.
      pollfd p{_fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

class MemorySerialLink::Provider : public foundation::SerialDataProvider {
 public:
  explicit Provider(MemorySerialLink& link) : _link(link) {}

  void write(Bytes chunk) override {
    if (_closed || chunk.empty()) return;
    QMetaObject::invokeMethod(&_link, [link = &_link, chunk = std::move(chunk)] { emit link->received(chunk); },
                              Qt::QueuedConnection);
  }
  bool isClosed() const override { return _closed; }

  void deliver(const Bytes& bytes) {
    QMetaObject::invokeMethod(
        this,
        [this, bytes] {
          // `_closed` is tested on delivery, not on sending: bytes sent before `close()` were
          // queued earlier and still arrive, later ones are dropped.
          if (!_closed && !bytes.empty()) emit received(bytes);
        },
        Qt::QueuedConnection);
  }
  void close() {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (_closed) return;
          _closed = true;
          emit closed();
        },
        Qt::QueuedConnection);
  }

 private:
  MemorySerialLink& _link;
  bool _closed = false;
};

MemorySerialLink::MemorySerialLink(QObject* parent) : ModuleLink(parent), _provider(std::make_unique<Provider>(*this)) {}
// Defined here because `unique_ptr` needs the complete `Provider` type to delete it.
MemorySerialLink::~MemorySerialLink() = default;

foundation::SerialDataProvider& MemorySerialLink::provider() { return *_provider; }
void MemorySerialLink::send(const Bytes& bytes) { _provider->deliver(bytes); }
void MemorySerialLink::unplug() { _provider->close(); }

}  // namespace testing_support
