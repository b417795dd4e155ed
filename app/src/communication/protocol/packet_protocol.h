#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "communication/protocol/osi_stack/byte_list_to_token_list.h"
#include "communication/types/quarnel_messages.h"
#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/error.h"
#include "foundation/logger.h"
#include "foundation/machine_event_log.h"
#include "foundation/serial_data_provider.h"
#include "foundation/timer.h"
#include "shared_kernel/machine_event.h"

namespace communication {

using shared_kernel::PrinterModuleProblem;

// A command asked for while a firmware update owns the link.
class ModuleBusyException : public foundation::CodedError {
 public:
  ModuleBusyException() : CodedError("module_busy", "ModuleBusyException: the printer module is busy") {}
};

// The port's input has ended: no answer can come any more.
class LinkClosedException : public foundation::CodedError {
 public:
  LinkClosedException() : CodedError("link_closed", "the printer link is closed: the port's input has ended") {}
};

// The engine was destroyed while the operation waited.
class EngineGoneException : public foundation::CodedError {
 public:
  EngineGoneException() : CodedError("link_shut_down", "the packet protocol was shut down") {}
};

// Every attempt of a command went unanswered (or was answered with an
// error status).
class ModuleNotRespondingException : public foundation::CodedError {
 public:
  explicit ModuleNotRespondingException(int attempts)
      : CodedError("module_not_responding", "Device did not respond after " + std::to_string(attempts) + " retries"),
        _attempts(attempts) {}
  int attempts() const { return _attempts; }

 private:
  int _attempts;
};

struct PacketProtocolOptions {
  // How long one attempt waits for its answer.
  std::chrono::milliseconds answerTimeout{1500};
  // Attempts of one command before it is given up.
  int attempts = 3;
};

// The engine that carries commands to the printer module and answers back
// over one open port. Each attempt of a command gets a new frame id (1..49,
// then 0, 1, ...); the answer is matched by frame id. Commands go out one at
// a time in the order they were asked; acknowledgements of module events
// bypass that order. Unasked frames (events) are acknowledged when asked
// to, de-duplicated, logged, and error and warning events are recorded in
// the machine's event log, as is a command the module never answered.
class PacketProtocol : public QObject {
  Q_OBJECT

 public:
  // Problems are recorded in `events` (none: only logged).
  explicit PacketProtocol(foundation::SerialDataProvider& provider, PacketProtocolOptions options = {},
                          foundation::MachineEventLog* events = nullptr,
                          foundation::Logger& log = foundation::logger(),
                          foundation::Clock& clock = foundation::Clock::system(),
                          foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                          QObject* parent = nullptr);
  // Fails every waiting operation with EngineGoneException.
  ~PacketProtocol() override;

  // Sends a command and completes with the payload of the module's frameOk
  // answer. Fails with ModuleBusyException while paused (also when the
  // engine is paused before a retry), and with
  // ModuleNotRespondingException when every attempt failed.
  QCoro::Task<Bytes> sendCommand(QuarnelCommandId command, Bytes payload);
  // sendCommand by the command's wire code.
  QCoro::Task<Bytes> sendCommandRaw(int code, Bytes payload) {
    return sendCommand(QuarnelCommandId::getByCode(code), std::move(payload));
  }

  // Sends one command with the given frame id, once, and completes with the
  // first answer (message type response) carrying that frame id. Fails with
  // foundation::TimeoutException after the answer time-out, with the first
  // receive error of the link, and with LinkClosedException once the
  // port's input has ended. No retry; not refused while paused.
  QCoro::Task<QuarnelResponse> exchange(int frameId, QuarnelCommand command);

  // Writes one frame at once, expecting no answer (acknowledgements and the
  // bootloader's mode changes).
  void send(int frameId, const QuarnelCommand& command);

  void pause() { _paused = true; }
  void resume() { _paused = false; }
  bool paused() const { return _paused; }

  void setAcknowledgeEvents(bool acknowledge) { _acknowledgeEvents = acknowledge; }
  bool acknowledgeEvents() const { return _acknowledgeEvents; }

  // True once the port's input has ended.
  bool closed() const { return _closed; }

 signals:
  // Every frame received and parsed (answers and events).
  void responseReceived(const communication::QuarnelResponse& response);

 private:
  struct Waiter {
    int frameId;
    std::chrono::steady_clock::duration deadline;
    std::shared_ptr<foundation::Pending<QuarnelResponse>> result;
  };

  int nextFrameId();
  void onChunk(const Bytes& chunk);
  void onClosed();
  void onResponse(const QuarnelResponse& response);
  void onEvent(const QuarnelResponse& frame);
  void failWaiters(std::exception_ptr error);
  void scheduleTimeouts();
  void onTimeouts();
  void releaseTurn();
  void report(const PrinterModuleProblem& problem);

  foundation::SerialDataProvider& _provider;
  PacketProtocolOptions _options;
  foundation::MachineEventLog* _events;
  foundation::Logger& _log;
  foundation::Clock& _clock;
  foundation::Lifetime _lifetime;

  ByteListToTokenList _splitter;
  std::vector<Bytes> _spareFrames;  // kept between chunks for its room
  std::vector<Waiter> _waiters;
  std::unique_ptr<foundation::Timer> _timeouts;

  bool _busy = false;
  std::deque<std::shared_ptr<foundation::Pending<void>>> _turns;

  std::optional<std::pair<int, Bytes>> _lastEvent;
  bool _acknowledgeEvents = false;
  int _frameCounter = 0;
  bool _paused = false;
  bool _closed = false;
};

}  // namespace communication
