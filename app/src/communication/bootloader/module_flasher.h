#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include <QPointer>
#include <qcoro/qcorotask.h>

#include "communication/bootloader/intel_hex.h"
#include "communication/protocol/packet_protocol.h"

namespace communication {

// A step of flashing that went wrong.
class FlashException : public foundation::CodedError {
 public:
  explicit FlashException(const std::string& message) : CodedError("flash_failed", "FlashException: " + message) {}
};

struct ModuleFlasherOptions {
  int pieceSize = 128;
  int attemptsPerPiece = 5;
  // Longest wait for the module to change mode, and the pause between polls.
  std::chrono::milliseconds modeWait{15000};
  std::chrono::milliseconds pollPause{500};
};

// Drives the module's bootloader over the protocol's exchange with frame
// ids of its own (1..250, then 1 again): into the bootloader, the image in
// pieces, and back to the application. The caller keeps other commands off
// the link meanwhile (the firmware update pauses the protocol). The answer
// time-out is the protocol's. When the protocol goes away during a load
// (the port was pulled), the load fails with EngineGoneException.
class ModuleFlasher {
 public:
  // Where the firmware lives: images must start here.
  static constexpr std::int64_t kFirmwareStart = 0x8000;

  explicit ModuleFlasher(PacketProtocol& protocol, ModuleFlasherOptions options = {},
                         foundation::Clock& clock = foundation::Clock::system(),
                         foundation::TimerFactory& timers = foundation::TimerFactory::system());

  // True when the module answers the clock read with the bootloader's marker.
  QCoro::Task<bool> isInBootloader();
  // Flashes the image; `onProgress` gets the written fraction after each
  // piece. Completes when the module runs the new firmware.
  QCoro::Task<> load(IntelHex image, std::function<void(double)> onProgress);

  // The next frame id of this flasher.
  int nextFrameId();

 private:
  QCoro::Task<QuarnelResponse> sendCommand(QuarnelCommand command, int attempts);
  QCoro::Task<bool> waitFor(std::function<QCoro::Task<bool>()> probe);
  QCoro::Task<> enterBootloader();
  QCoro::Task<> write(const Bytes& data, const std::function<void(double)>& onProgress);
  QCoro::Task<bool> runsNewFirmware();
  QCoro::Task<> leave();
  // The protocol; throws EngineGoneException once it is gone.
  PacketProtocol& protocol() const;

  QPointer<PacketProtocol> _protocol;
  ModuleFlasherOptions _options;
  foundation::Clock& _clock;
  foundation::TimerFactory& _timers;
  int _lastFrameId = 0;
};

}  // namespace communication
