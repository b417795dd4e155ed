/*
 * Replaces the module's firmware over the packet protocol. load() checks the image's start
 * address, brings the module into its bootloader unless it is there already, writes the image
 * piece by piece and then waits until the new firmware answers. Mode changes are sent without
 * waiting for an answer and confirmed by polling. The steps share one frame id counter, and they
 * reach the protocol through a pointer that is checked at each use.
 */
#include "communication/bootloader/module_flasher.h"

#include <cstdio>
#include <optional>

#include "foundation/async.h"

namespace communication {
namespace {

const Bytes kBootloaderMarker{0xB0, 0x07, 0x10, 0xAD};

std::string hexLower(std::int64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace

ModuleFlasher::ModuleFlasher(PacketProtocol& protocol, ModuleFlasherOptions options, foundation::Clock& clock,
                             foundation::TimerFactory& timers)
    : _protocol(&protocol), _options(options), _clock(clock), _timers(timers) {}

// The QPointer turns null when the protocol object is destroyed, which can happen while a
// coroutine is suspended. Call this anew after each wait instead of keeping the reference.
PacketProtocol& ModuleFlasher::protocol() const {
  if (!_protocol) throw EngineGoneException();
  return *_protocol;
}

int ModuleFlasher::nextFrameId() {
  // Runs 1 to 250 and never gives 0: after 250, 250 % 250 + 1 is 1.
  _lastFrameId = _lastFrameId % 250 + 1;
  return _lastFrameId;
}

QCoro::Task<QuarnelResponse> ModuleFlasher::sendCommand(QuarnelCommand command, int attempts) {
  const int frameId = nextFrameId();
  // One frame id serves every attempt of a command.
  for (int attempt = 1;; ++attempt) {
    try {
      auto exchange = protocol().exchange(frameId, command);
      co_return co_await std::move(exchange);
    } catch (const foundation::TimeoutException&) {
      // Only a time-out is tried again; other failures leave at once, and the last time-out goes
      // to the caller.
      if (attempt >= attempts) throw;
    }
  }
}

QCoro::Task<bool> ModuleFlasher::isInBootloader() {
  std::optional<QuarnelResponse> answer;
  try {
    auto send = sendCommand({QuarnelCommandId::GET_SYSTEM_EPOC_TIME, {}}, 1);
    answer = co_await std::move(send);
  } catch (const foundation::TimeoutException&) {
    // Silence counts as "not in the bootloader", so a module that is restarting can simply be
    // polled again.
    co_return false;
  }
  const Bytes& p = answer->payload.payload;
  // The size test must come first, because std::equal reads four bytes of the answer.
  co_return p.size() >= 4 && std::equal(kBootloaderMarker.begin(), kBootloaderMarker.end(), p.begin());
}

// The deadline is looked at only before a probe, so a probe already begun may end after it.
QCoro::Task<bool> ModuleFlasher::waitFor(std::function<QCoro::Task<bool>()> probe) {
  const auto deadline = _clock.monotonic() + _options.modeWait;
  while (_clock.monotonic() < deadline) {
    auto probing = probe();
    if (co_await std::move(probing)) co_return true;
    auto waiting = foundation::delay(_timers, _options.pollPause);
    co_await std::move(waiting);
  }
  co_return false;
}

QCoro::Task<> ModuleFlasher::enterBootloader() {
  protocol().send(nextFrameId(), {QuarnelCommandId::ENTER_BOOTLOADER, {}});
  auto waiting = waitFor([this] { return isInBootloader(); });
  if (!co_await std::move(waiting)) throw FlashException("the module did not go into its bootloader");
}

// Both references must stay valid until the task ends; load() keeps the objects in its own frame
// while it waits.
QCoro::Task<> ModuleFlasher::write(const Bytes& data, const std::function<void(double)>& onProgress) {
  const std::size_t length = data.size();
  // Has to be above zero, or the offset would never advance.
  const auto piece = static_cast<std::size_t>(_options.pieceSize);
  for (std::size_t offset = 0; offset < length; offset += piece) {
    // The last piece may be short: 300 bytes go out as 128, 128 and 44. The payload carries no
    // address, so the pieces must go in order.
    const std::size_t end = std::min(offset + piece, length);
    // sendCommand's attempts, written out here: one frame id for every
    // attempt of the piece, and each attempt's command made from the image
    // and handed over, so a piece costs no coroutine and no copy of its
    // bytes beyond the one that goes out.
    const int frameId = nextFrameId();
    std::optional<QuarnelResponse> answer;
    // A refusal is an answer too, so it ends this loop and is not tried again.
    for (int attempt = 1; !answer; ++attempt) {
      try {
        QuarnelCommand command{QuarnelCommandId::PROG_FLASH_MEM, Bytes(data.begin() + offset, data.begin() + end)};
        auto exchange = protocol().exchange(frameId, std::move(command));
        answer = co_await std::move(exchange);
      } catch (const foundation::TimeoutException&) {
        if (attempt >= _options.attemptsPerPiece) throw;
      }
    }
    if (answer->status != ResponseStatus::frameOk) {
      throw FlashException("the bootloader refused the piece at 0x" +
                           hexLower(static_cast<std::int64_t>(offset) + kFirmwareStart) + ": " +
                           std::string(answer->status.name()));
    }
    if (onProgress) onProgress(static_cast<double>(end) / static_cast<double>(length));
  }
}

// The version is asked first because isInBootloader() also gives false for a silent module.
QCoro::Task<bool> ModuleFlasher::runsNewFirmware() {
  try {
    auto send = sendCommand({QuarnelCommandId::GET_CURRENT_FIRMWARE_VERSION, {}}, 1);
    co_await std::move(send);
  } catch (const foundation::TimeoutException&) {
    co_return false;
  }
  auto check = isInBootloader();
  co_return !co_await std::move(check);
}

QCoro::Task<> ModuleFlasher::leave() {
  protocol().send(nextFrameId(), {QuarnelCommandId::LEAVE_BOOTLOADER, {}});
  // Gives the module a moment to switch before the first probe; the time allowed by waitFor()
  // starts after this pause.
  auto settle = foundation::delay(_timers, _options.pollPause);
  co_await std::move(settle);
  auto waiting = waitFor([this] { return runsNewFirmware(); });
  if (!co_await std::move(waiting)) {
    throw FlashException("the new firmware did not start - its CRC may be wrong; the module is waiting in the bootloader");
  }
}

QCoro::Task<> ModuleFlasher::load(IntelHex image, std::function<void(double)> onProgress) {
  // Refused before anything is sent, so a wrong file leaves the module as it was.
  if (image.start != kFirmwareStart) {
    throw FlashException("the file starts at 0x" + hexLower(image.start) + ", not at the firmware (0x8000)");
  }
  auto checking = isInBootloader();
  if (!co_await std::move(checking)) {
    auto entering = enterBootloader();
    co_await std::move(entering);
  }
  auto writing = write(image.data, onProgress);
  co_await std::move(writing);
  auto leaving = leave();
  co_await std::move(leaving);
}

}  // namespace communication
