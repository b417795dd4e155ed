#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>

#include <qcoro/qcorotask.h>

#include "communication/module_arm_valve.h"
#include "communication/module_diagnostics.h"
#include "communication/types/quarnel_codes.h"
#include "foundation/logger.h"
#include "foundation/serial_data_provider.h"
#include "shared_kernel/date_time.h"

namespace communication {

using foundation::Bytes;

// Sends a command with a payload and completes with the answer's payload;
// in the system, the engine's sendCommand.
using Sender = std::function<QCoro::Task<Bytes>(QuarnelCommandId command, Bytes payload)>;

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

// The value of a read-write member with its type erased: each member holds
// the alternative of its own value type.
using MetaValue = std::variant<std::int64_t, std::string, shared_kernel::DateTime>;

template <typename T>
struct Accessor {
  QuarnelCommandId command = QuarnelCommandId::unknownCommandType;
  std::function<T(const Bytes&)> decode;
};

template <typename T>
struct Mutator {
  std::function<QuarnelCommandId(const T&)> command;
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
  auto task = send(accessor.command, {});
  const Bytes answer = co_await std::move(task);
  co_return accessor.decode(answer);
}

template <typename T>
QCoro::Task<> set(Sender send, Mutator<T> mutator, T value) {
  const Bytes payload = mutator.encode(value);
  auto task = send(mutator.command(value), payload);
  co_await std::move(task);
}

template <typename T>
QCoro::Task<MetaValue> getValue(Sender send, Accessor<T> accessor) {
  auto task = get<T>(std::move(send), std::move(accessor));
  T value = co_await std::move(task);
  co_return MetaValue(std::move(value));
}

// "<name> takes <an integer | a text | a date-time>".
std::invalid_argument wrongValueType(const std::string& name, std::size_t expectedIndex);

template <typename T>
QCoro::Task<> setValue(Sender send, Mutator<T> mutator, MetaValue value, std::string name) {
  T* typed = std::get_if<T>(&value);
  if (!typed) throw wrongValueType(name, MetaValue(T{}).index());
  auto task = set<T>(std::move(send), std::move(mutator), std::move(*typed));
  co_await std::move(task);
}

// Logs a failed write-only command: "meta: <value> <code> <error> <stack>".
void logExecuteFailure(foundation::Logger& log, const std::string& value, int code, const std::string& error);

template <typename T>
QCoro::Task<> execute(Sender send, QuarnelCommandId command, Bytes payload, std::string value,
                      foundation::Logger* log, bool passFailuresOn) {
  std::exception_ptr failure;
  std::string error;
  try {
    auto task = send(command, std::move(payload));
    co_await std::move(task);
  } catch (const std::exception& e) {
    failure = std::current_exception();
    error = e.what();
  }
  if (!failure) co_return;
  logExecuteFailure(*log, value, command.code(), error);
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

// What every read-write member offers whatever its value type, so code
// that goes through all of them (QuarnelMeta::readWrite) needs no template.
class ReadWriteMeta {
 public:
  virtual ~ReadWriteMeta() = default;

  const std::string& name() const { return _name; }
  virtual int getCode() const = 0;
  virtual int setCode() const = 0;
  // get() with the value wrapped.
  virtual QCoro::Task<MetaValue> getValue() const = 0;
  // set() of the wrapped value; a value of another type than the member's
  // fails with std::invalid_argument before anything is sent.
  virtual QCoro::Task<> setValue(MetaValue value) const = 0;

 protected:
  explicit ReadWriteMeta(std::string name) : _name(std::move(name)) {}

 private:
  std::string _name;
};

// A read-write module value.
template <typename T>
class MetaRW : public MetaRO<T>, public ReadWriteMeta {
 public:
  MetaRW(std::string name, Sender send, Accessor<T> accessor, Mutator<T> mutator)
      : MetaRO<T>(std::move(send), std::move(accessor)), ReadWriteMeta(std::move(name)), _mutator(std::move(mutator)) {}
  // Encodes and sends the value and waits for the answer. Failures reach the caller.
  QCoro::Task<> set(T value) const { return detail::set<T>(this->_send, _mutator, std::move(value)); }

  int getCode() const override { return this->_accessor.command.code(); }
  // A read-write member sends the same set command whatever the value.
  int setCode() const override { return _mutator.command(T{}).code(); }
  QCoro::Task<MetaValue> getValue() const override { return detail::getValue<T>(this->_send, this->_accessor); }
  QCoro::Task<> setValue(MetaValue value) const override {
    return detail::setValue<T>(this->_send, _mutator, std::move(value), name());
  }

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
    return detail::execute<T>(_send, _mutator.command(value), std::move(payload), detail::valueText(value), _log,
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

  // The nine read-write members in declaration order, epochTime first.
  std::array<const ReadWriteMeta*, 9> readWrite() const {
    return {&epochTime, &pixelWidth, &columnWidth, &realCutTime, &boldLevel,
            &spaceWidth, &fontType, &printString, &tiltHead};
  }

  // Sends SET_ARM_VALVE_CONFIG; true when the module's answer begins with 1.
  // Failures of the engine reach the caller.
  QCoro::Task<bool> setArmValve(MachineArmValve valve) const;

 private:
  Sender _send;
};

}  // namespace communication
