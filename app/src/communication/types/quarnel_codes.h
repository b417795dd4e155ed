#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace communication {

// What a command frame asks the module to do. The numbering is the module's.
class QuarnelCommandId {
 public:
  enum Value : std::uint8_t {
    SET_SYSTEM_EPOC_TIME,
    GET_SYSTEM_EPOC_TIME,
    GET_PIXEL_WIDTH,
    SET_PIXEL_WIDTH,
    GET_COLUMN_WIDTH,
    SET_COLUMN_WIDTH,
    SET_REAL_CUT_TIME,
    GET_REAL_CUT_TIME,
    SET_BOLD_LEVEL,
    GET_BOLD_LEVEL,
    SET_SPACE_WIDTH,
    GET_SPACE_WIDTH,
    SET_FONT_TYPE,
    GET_FONT_TYPE,
    SET_PRINT_STRING,
    GET_PRINT_STRING,
    SET_OPERATIONAL_MODE,
    SET_IDLE_MODE,
    PRINT,
    MOVE_ARM,
    CLEAN_NOZZLES,
    SYSTEM_RESET,
    PING,
    PROG_FLASH_MEM,
    ENTER_BOOTLOADER,
    LEAVE_BOOTLOADER,
    GET_CURRENT_FIRMWARE_VERSION,
    ACKNOWLEDGE,
    GET_DIAGNOSTICS,
    SET_ARM_VALVE_CONFIG,
    GET_ARM_VALVE_CONFIG,
    SET_RADIATOR_ACTIVE,
    SET_TILTHEAD,
    GET_TILTHEAD,
    ADJUST_NOZZLES,
    NOZZLES_TO_ADJUST,
    unknownCommandType,
  };

  constexpr QuarnelCommandId(Value value) : _value(value) {}
  constexpr operator Value() const { return _value; }

  int code() const;
  std::string_view name() const;
  // "QuarnelCommandId.PING"
  std::string toString() const;

  // The first value whose code is `code`; unknownCommandType when none is.
  static QuarnelCommandId getByCode(int code);

 private:
  Value _value;
};

// The status byte of a module frame: how the command went.
class ResponseStatus {
 public:
  enum Value : std::uint8_t {
    frameOk,
    framErrSize,
    framErrChecksum,
    framErrUnknownDeviceId,
    framErrUnknownCommand,
    framErrUnknown,
    armErrHome,
    armErrTimeout,
    swardErrHome,
    swardErrTimeout,
    timberFeederOn,
    frameErrSameFrameId,
    unknownStatusCode,
  };

  constexpr ResponseStatus(Value value) : _value(value) {}
  constexpr operator Value() const { return _value; }

  int code() const;
  std::string_view name() const;
  // "frameOk(0x00)"
  std::string toString() const;

  static ResponseStatus getByCode(int code);

 private:
  Value _value;
};

// The message-type byte of a module frame.
class ResponseMessageType {
 public:
  enum Value : std::uint8_t { response, error, warning, info, unknownTypeCode };

  constexpr ResponseMessageType(Value value) : _value(value) {}
  constexpr operator Value() const { return _value; }

  int code() const;
  std::string_view name() const;
  // "ResponseMessageType.response"
  std::string toString() const;

  static ResponseMessageType getByCode(int code);

 private:
  Value _value;
};

// What an unasked module event reports (the first payload byte of the event).
class PrinterModuleEventId {
 public:
  enum Value : std::uint8_t {
    bufferOverflow,
    homeSwitchFault,
    printerBusyFault,
    angleSensorFault,
    rootCut,
    regularCut,
    printComplete,
    watchdogReset,
    firmwareFault,
    stackOverflow,
  };

  constexpr PrinterModuleEventId(Value value) : _value(value) {}
  constexpr operator Value() const { return _value; }

  int code() const;
  std::string_view name() const;
  // "PrinterModuleEventId.homeSwitchFault"
  std::string toString() const;
  // The machine-event type the event is reported under; none for the cut
  // and print-complete events.
  std::optional<std::string_view> machineEventType() const;

  static std::optional<PrinterModuleEventId> of(int code);

 private:
  Value _value;
};

}  // namespace communication
