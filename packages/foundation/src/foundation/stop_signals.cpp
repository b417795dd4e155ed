#include "foundation/stop_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>

namespace foundation {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's only state: where it writes. Lock-free, so reading it in a
// handler is safe.
std::atomic<int> gWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// The actions that were in place before, put back when the object goes.
struct sigaction gPrevious[std::size(kStopSignals)];

extern "C" void writeStopSignal(int signal) {
  const int saved = errno;
  const int fd = gWriteEnd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal);
    // A full socket (thousands of signals unread) drops this one: those
    // before it are still to be read.
    [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
    throw StopSignalsError(std::string("stop signals: no socket pair: ") + std::strerror(errno));
  }
  int expected = -1;
  if (!gWriteEnd.compare_exchange_strong(expected, ends[1])) {
    ::close(ends[0]);
    ::close(ends[1]);
    throw StopSignalsError("stop signals: another StopSignals is in place");
  }
  _readEnd = ends[0];
  _writeEnd = ends[1];
  _notifier = new QSocketNotifier(static_cast<qintptr>(_readEnd), QSocketNotifier::Read, this);
  connect(_notifier, &QSocketNotifier::activated, this, [this] { readSignals(); });

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = writeStopSignal;
  sigemptyset(&action.sa_mask);
  // Calls the signal interrupted go on (reads of the serial link, waits).
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &action, &gPrevious[i]);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
  gWriteEnd.store(-1);
  delete _notifier;
  ::close(_readEnd);
  ::close(_writeEnd);
}

std::string StopSignals::name(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

void StopSignals::readSignals() {
  unsigned char bytes[64];
  for (;;) {
    const auto count = ::read(_readEnd, bytes, sizeof bytes);
    if (count <= 0) break;  // nothing more for now (EAGAIN), or interrupted
    for (ssize_t i = 0; i < count; ++i) emit received(static_cast<int>(bytes[i]));
  }
}

}  // namespace foundation
