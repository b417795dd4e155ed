#include "communication/protocol/packet_protocol.h"

#include <algorithm>

#include "communication/protocol/osi_stack/physical_bytes.h"
#include "foundation/async.h"

namespace communication {

using foundation::Bytes;
using shared_kernel::MachineEventData;
using shared_kernel::MachineEventSeverity;
using shared_kernel::MachineEventSource;


PacketProtocol::PacketProtocol(foundation::SerialDataProvider& provider, PacketProtocolOptions options,
                               foundation::MachineEventLog* events, foundation::Logger& log,
                               foundation::Clock& clock, foundation::TimerFactory& timers, QObject* parent)
    : QObject(parent),
      _provider(provider),
      _options(options),
      _events(events),
      _log(log),
      _clock(clock),
      _timeouts(timers.createTimer()) {
  _timeouts->setSingleShot(true);
  connect(_timeouts.get(), &foundation::Timer::timeout, this, &PacketProtocol::onTimeouts);
  connect(&_provider, &foundation::SerialDataProvider::received, this, &PacketProtocol::onChunk);
  connect(&_provider, &foundation::SerialDataProvider::closed, this, &PacketProtocol::onClosed);
  if (_provider.isClosed()) _closed = true;
}

PacketProtocol::~PacketProtocol() {
  _lifetime.end();
  _timeouts->stop();
  // Waiters resume right here; they see the engine gone and touch nothing of it.
  auto waiters = std::move(_waiters);
  _waiters.clear();
  for (auto& w : waiters) w.result->fail(std::make_exception_ptr(EngineGoneException()));
  auto turns = std::move(_turns);
  _turns.clear();
  for (auto& t : turns) t->fail(std::make_exception_ptr(EngineGoneException()));
}

int PacketProtocol::nextFrameId() {
  _frameCounter = (_frameCounter + 1) % 50;
  return _frameCounter;
}

void PacketProtocol::send(int frameId, const QuarnelCommand& command) {
  _provider.write(commandFrameBytes(frameId, command));
}

QCoro::Task<QuarnelResponse> PacketProtocol::exchange(int frameId, QuarnelCommand command) {
  // A caller resumed by the destructor may ask again at once; nothing would
  // ever answer it.
  if (!_lifetime.alive()) throw EngineGoneException();
  if (_closed) throw LinkClosedException();
  auto result = foundation::Pending<QuarnelResponse>::make();
  // The waiter is in place before the frame goes out, so a fast answer
  // cannot be missed.
  _waiters.push_back({frameId, _clock.monotonic() + _options.answerTimeout, result});
  // Every deadline is the same time-out from its start, so a running timer
  // is already due no later than this one: it is set only when it is not
  // running (not once per command).
  if (!_timeouts->isActive()) scheduleTimeouts();
  send(frameId, command);
  // Nothing of the engine is touched after the wait: it may be gone.
  auto answer = result->consume();
  co_return co_await answer;
}

QCoro::Task<Bytes> PacketProtocol::sendCommand(QuarnelCommandId id, Bytes payload) {
  if (!_lifetime.alive()) throw EngineGoneException();
  if (_paused) throw ModuleBusyException();
  const auto life = _lifetime.token();

  // One command in flight: wait for the turn, in the order asked.
  if (_busy) {
    _log.d("Already sending a command: waiting for response before sending another command");
    auto turn = foundation::Pending<void>::make();
    _turns.push_back(turn);
    auto myTurn = turn->wait();
    co_await myTurn;  // fails with EngineGoneException when the engine goes
    _log.d("Sending completed: sending new command");
    if (_paused) {
      releaseTurn();
      throw ModuleBusyException();
    }
  }
  _busy = true;

  const QuarnelCommand command{id, std::move(payload)};
  for (int attempt = 0; attempt < _options.attempts; ++attempt) {
    // Paused meanwhile (a firmware update owns the link): no further
    // attempt may reach the module.
    if (attempt > 0 && _paused) {
      releaseTurn();
      throw ModuleBusyException();
    }
    const int frameId = nextFrameId();
    std::exception_ptr failure;
    std::optional<QuarnelResponse> answer;
    try {
      auto task = exchange(frameId, command);
      answer = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!life) throw EngineGoneException();

    if (answer) {
      if (answer->status == ResponseStatus::frameOk) {
        releaseTurn();
        co_return std::move(answer->payload.payload);
      }
      _log.w("Device responded with status code: " + answer->toString());
      continue;
    }
    try {
      std::rethrow_exception(failure);
    } catch (const foundation::TimeoutException&) {
      _log.w("Device did not respond: resending frame: " + command.toString());
    } catch (const LinkClosedException&) {
      // The program closed the link itself (a disconnect, the shut-down):
      // no answer can come, and the module is not at fault.
      if (_provider.closedByOwner()) {
        releaseTurn();
        _log.i("Command ended: the printer link was closed: " + command.toString());
        throw;
      }
      _log.e("Error sending command: " + std::string(LinkClosedException().what()));
    } catch (const std::exception& e) {
      _log.e(std::string("Error sending command: ") + e.what());
    }
  }

  releaseTurn();
  PrinterModuleProblem problem;
  problem.type = "printer_not_responding";
  problem.severity = MachineEventSeverity::warning;
  problem.source = MachineEventSource::app;
  problem.data = MachineEventData::object();
  problem.data["command"] = std::string(command.commandId.name());
  report(problem);
  throw ModuleNotRespondingException(_options.attempts);
}

void PacketProtocol::releaseTurn() {
  if (_turns.empty()) {
    _busy = false;
    return;
  }
  // The slot passes straight to the next command in line.
  auto next = std::move(_turns.front());
  _turns.pop_front();
  next->complete();
}

void PacketProtocol::onChunk(const Bytes& chunk) {
  const auto life = _lifetime.token();
  // The frames of this chunk are split off before any is handled: handling
  // one resumes the waiting commands, and whatever they run may feed the
  // splitter again. The list reuses the room of the last chunk's; a call
  // nested in the handling finds none and makes its own.
  std::vector<Bytes> frames = std::move(_spareFrames);
  frames.clear();
  _splitter.feed(chunk, frames);
  for (const auto& frame : frames) {
    std::optional<QuarnelResponse> response;
    try {
      response = parseResponseFrame(frame);
    } catch (const std::exception&) {
      // A bad frame anywhere on the link fails every exchange waiting now.
      failWaiters(std::current_exception());
      if (!life) return;
      continue;
    }
    emit responseReceived(*response);
    if (!life) return;
    // A failure while handling a good frame (the problem receiver's) is
    // no receive error: it must not fail the commands waiting now.
    try {
      onResponse(*response);
    } catch (const std::exception& e) {
      if (!life) return;
      _log.e(std::string("Handling a module frame failed: ") + e.what());
    }
    if (!life) return;
  }
  frames.clear();
  _spareFrames = std::move(frames);
}

void PacketProtocol::onResponse(const QuarnelResponse& response) {
  if (response.msgType != ResponseMessageType::response) {
    onEvent(response);
    return;
  }
  // Every waiter with the answer's frame id takes it; those are taken out
  // before any resumes (a resumed command may add a waiter at once). One is
  // the rule, so the first needs no list of its own.
  std::shared_ptr<foundation::Pending<QuarnelResponse>> first;
  std::vector<std::shared_ptr<foundation::Pending<QuarnelResponse>>> more;
  for (auto it = _waiters.begin(); it != _waiters.end();) {
    if (it->frameId == response.frameId) {
      if (first) {
        more.push_back(std::move(it->result));
      } else {
        first = std::move(it->result);
      }
      it = _waiters.erase(it);
    } else {
      ++it;
    }
  }
  // An answer nobody waits for (a late one) is dropped. The time-out timer
  // is left as it is: when it fires it finds nothing due and is set for the
  // earliest waiter left, if any.
  if (!first) return;
  first->complete(response);
  for (auto& m : more) m->complete(response);
}

void PacketProtocol::onEvent(const QuarnelResponse& frame) {
  if (_acknowledgeEvents) send(frame.frameId, {QuarnelCommandId::ACKNOWLEDGE, {}});

  const Bytes& payload = frame.payload.payload;
  if (_lastEvent && _lastEvent->first == frame.frameId && _lastEvent->second == payload) return;
  _lastEvent = std::make_pair(frame.frameId, payload);

  std::optional<PrinterModuleEventId> eventId;
  if (!payload.empty()) eventId = PrinterModuleEventId::of(payload[0]);
  const std::string what = eventId ? std::string(eventId->name())
                                   : (payload.empty() ? std::string("null") : std::to_string(payload[0]));
  const std::string text = "Printer module event: " + what + " (" + std::string(frame.msgType.name()) + ", " +
                           std::string(frame.status.name()) + ")";

  MachineEventSeverity severity;
  if (frame.msgType == ResponseMessageType::error) {
    _log.e(text);
    severity = MachineEventSeverity::error;
  } else if (frame.msgType == ResponseMessageType::warning) {
    _log.w(text);
    severity = MachineEventSeverity::warning;
  } else {
    _log.d(text);
    return;
  }

  std::int64_t moduleTime = 0;
  if (payload.size() >= 5) {
    moduleTime = (static_cast<std::int64_t>(payload[1]) << 24) | (payload[2] << 16) | (payload[3] << 8) | payload[4];
  }
  if (!_events) return;

  PrinterModuleProblem problem;
  problem.data = MachineEventData::object();
  if (payload.empty()) {
    problem.data["code"] = nullptr;
  } else {
    problem.data["code"] = static_cast<int>(payload[0]);
  }
  if (moduleTime > 0) {
    problem.data["module_time"] =
        shared_kernel::DateTime::fromMillisecondsSinceEpoch(moduleTime * 1000, true).toIso8601();
  }
  const auto type = eventId ? eventId->machineEventType() : std::nullopt;
  problem.type = type ? std::string(*type) : "module_unknown_event";
  problem.severity = severity;
  problem.source = MachineEventSource::module;
  problem.mergeOn = std::vector<std::string>{"code"};
  report(problem);
}

void PacketProtocol::report(const PrinterModuleProblem& problem) {
  if (!_events) return;
  // A failing event log never fails the command or the frame handling.
  foundation::startDetached(
      _events->record(problem.data, problem.severity, problem.source, problem.type, problem.mergeOn),
      "Reporting " + problem.type + " failed", &_log);
}

void PacketProtocol::onClosed() {
  if (_closed) return;
  _closed = true;
  failWaiters(std::make_exception_ptr(LinkClosedException()));
}

void PacketProtocol::failWaiters(std::exception_ptr error) {
  auto waiters = std::move(_waiters);
  _waiters.clear();
  scheduleTimeouts();
  const auto life = _lifetime.token();
  for (auto& w : waiters) {
    w.result->fail(error);
    if (!life) return;
  }
}

void PacketProtocol::scheduleTimeouts() {
  if (_waiters.empty()) {
    _timeouts->stop();
    return;
  }
  auto earliest = std::min_element(_waiters.begin(), _waiters.end(),
                                   [](const Waiter& a, const Waiter& b) { return a.deadline < b.deadline; })
                      ->deadline;
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(earliest - _clock.monotonic());
  _timeouts->start(std::max(wait, std::chrono::milliseconds(0)));
}

void PacketProtocol::onTimeouts() {
  const auto now = _clock.monotonic();
  std::vector<std::shared_ptr<foundation::Pending<QuarnelResponse>>> expired;
  for (auto it = _waiters.begin(); it != _waiters.end();) {
    if (it->deadline <= now) {
      expired.push_back(it->result);
      it = _waiters.erase(it);
    } else {
      ++it;
    }
  }
  scheduleTimeouts();
  const auto life = _lifetime.token();
  for (auto& e : expired) {
    e->fail(std::make_exception_ptr(foundation::TimeoutException("no answer within the answer time-out")));
    if (!life) return;
  }
}

}  // namespace communication
