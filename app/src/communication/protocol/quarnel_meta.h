#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

#include "communication/module_arm_valve.h"
#include "communication/module_diagnostics.h"
#include "foundation/logger.h"
#include "foundation/serial_data_provider.h"
#include "shared_kernel/date_time.h"

namespace communication {

using foundation::Bytes;

// Sends a command code with a payload and completes with the answer's
// payload; in the system, the engine's sendCommandRaw.
using Sender = std::function<QCoro::Task<Bytes>(int code, Bytes payload)>;

// The value type of a command without payload.
struct Empty {
  std::string toString() const { return "Empty"; }
};

// The decoded answer to PING.
struct PingResponse {
  std::int64_t powerPlaneActive = 0;
  std::int64_t swordHome = 0;
  std::int64_t tiltUp = 0;
  std::int64_t version = 0;
  std::int64_t armPosition = 0;
  std::int64_t pressureSensor = 0;

  // Throws FormatException for an answer shorter than 10 bytes.
  static PingResponse fromBytes(const Bytes& bytes);
  std::string toString() const;
  friend bool operator==(const PingResponse&, const PingResponse&) = default;
};

template <typename T>
struct Accessor {
  int code = 0;
  std::function<T(const Bytes&)> decode;
};

template <typename T>
struct Mutator {
  std::function<int(const T&)> code;
  std::function<Bytes(const T&)> encode;
};

namespace detail {

std::string valueText(std::int64_t value);
std::string valueText(const std::string& value);
std::string valueText(const Bytes& value);
std::string valueText(const shared_kernel::DateTime& value);
std::string valueText(const Empty& value);

// The coroutines take copies of what they need, so an accessor table that
// goes away while a command waits leaves nothing dangling.
template <typename T>
QCoro::Task<T> get(Sender send, Accessor<T> accessor) {
  auto task = send(accessor.code, {});
  const Bytes answer = co_await std::move(task);
  co_return accessor.decode(answer);
}

template <typename T>
QCoro::Task<> set(Sender send, Mutator<T> mutator, T value) {
  const Bytes payload = mutator.encode(value);
  auto task = send(mutator.code(value), payload);
  co_await std::move(task);
}

// Logs a failed write-only command: "meta: <value> <code> <error> <stack>".
void logExecuteFailure(foundation::Logger& log, const std::string& value, int code, const std::string& error);

template <typename T>
QCoro::Task<> execute(Sender send, int code, Bytes payload, std::string value, foundation::Logger* log,
                      bool passFailuresOn) {
  std::exception_ptr failure;
  std::string error;
  try {
    auto task = send(code, std::move(payload));
    co_await std::move(task);
  } catch (const std::exception& e) {
    failure = std::current_exception();
    error = e.what();
  }
  if (!failure) co_return;
  logExecuteFailure(*log, value, code, error);
  if (passFailuresOn) std::rethrow_exception(failure);
}

}  // namespace detail

// A read-only module value.
template <typename T>
class MetaRO {
 public:
  MetaRO(Sender send, Accessor<T> accessor) : _send(std::move(send)), _accessor(std::move(accessor)) {}
  // Sends the get code; completes with the decoded answer. Failures of the
  // engine and of decoding reach the caller.
  QCoro::Task<T> get() const { return detail::get<T>(_send, _accessor); }

 protected:
  Sender _send;
  Accessor<T> _accessor;
};

// A read-write module value.
template <typename T>
class MetaRW : public MetaRO<T> {
 public:
  MetaRW(Sender send, Accessor<T> accessor, Mutator<T> mutator)
      : MetaRO<T>(std::move(send), std::move(accessor)), _mutator(std::move(mutator)) {}
  // Encodes and sends the value and waits for the answer. Failures reach the caller.
  QCoro::Task<> set(T value) const { return detail::set<T>(this->_send, _mutator, std::move(value)); }

 private:
  Mutator<T> _mutator;
};

// A write-only module command. A failure of sending is logged and, unless
// the member passes failures on, swallowed; an encoding failure always
// reaches the caller.
template <typename T>
class MetaWO {
 public:
  MetaWO(Sender send, Mutator<T> mutator, foundation::Logger& log, bool passFailuresOn = false)
      : _send(std::move(send)), _mutator(std::move(mutator)), _log(&log), _passFailuresOn(passFailuresOn) {}

  QCoro::Task<> execute(T value) const {
    Bytes payload = _mutator.encode(value);  // outside the guard: throws to the caller
    return detail::execute<T>(_send, _mutator.code(value), std::move(payload), detail::valueText(value), _log,
                              _passFailuresOn);
  }

 private:
  Sender _send;
  Mutator<T> _mutator;
  foundation::Logger* _log;
  bool _passFailuresOn;
};

// The module's values and commands as typed accessors over one sender.
class QuarnelMeta {
 public:
  explicit QuarnelMeta(Sender send, foundation::Logger& log = foundation::logger());

  MetaRW<shared_kernel::DateTime> epochTime;
  MetaRW<std::int64_t> pixelWidth;
  MetaRW<std::int64_t> columnWidth;
  MetaRW<std::int64_t> realCutTime;
  MetaRW<std::int64_t> boldLevel;
  MetaRW<std::int64_t> spaceWidth;
  MetaRW<std::int64_t> fontType;
  MetaRW<std::string> printString;
  MetaRW<std::int64_t> tiltHead;
  MetaWO<std::int64_t> operationalMode;
  // PRINT passes its failures on: a print that did not happen must not be
  // shown, counted or completed by the caller.
  MetaWO<std::string> print;
  MetaWO<std::int64_t> moveArm;
  MetaWO<Bytes> cleanNozzles;
  MetaWO<Empty> systemReset;
  MetaWO<std::int64_t> radiatorActive;
  MetaWO<std::int64_t> adjustNozzles;
  MetaWO<Bytes> nozzlesToAdjust;
  MetaRO<PingResponse> ping;
  MetaRO<std::int64_t> firmwareVersion;
  MetaRO<ModuleDiagnostics> diagnostics;
  MetaRO<ModuleArmValve> armValve;

  // Sends SET_ARM_VALVE_CONFIG; true when the module's answer begins with 1.
  // Failures of the engine reach the caller.
  QCoro::Task<bool> setArmValve(MachineArmValve valve) const;

 private:
  Sender _send;
};

}  // namespace communication
