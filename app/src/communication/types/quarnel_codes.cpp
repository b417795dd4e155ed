/*
 * Translates between the enumerations used in the program, the numeric codes used by the module,
 * and printable names. Each enumeration has one constant table. Going from a value to its code or
 * name is a direct index into that table, while going from a code to a value is a linear search.
 * Codes without an entry become the unknown value of their enumeration, except for events, where
 * the result is empty. The index only works while each table keeps the order of its enumeration.
 */
#include "communication/types/quarnel_codes.h"

#include <array>

#include "foundation/int_to_hex.h"

namespace communication {
namespace {

// One table row. The value repeats the row's position in the enumeration, which lets a search by
// code hand it back directly.
template <typename V>
struct Entry {
  V value;
  int code;
  std::string_view name;
};

// Rows follow the enumeration and not the codes: PING is row 22 but has code 51. A new command
// needs its row at the same position as its enumerator, and the array size raised. With a size
// larger than the number of rows, the code still compiles and the last entries are zeroed, with
// code 0 and an empty name.
constexpr std::array<Entry<QuarnelCommandId::Value>, 37> kCommands{{
    {QuarnelCommandId::SET_SYSTEM_EPOC_TIME, 1, "SET_SYSTEM_EPOC_TIME"},
    {QuarnelCommandId::GET_SYSTEM_EPOC_TIME, 2, "GET_SYSTEM_EPOC_TIME"},
    {QuarnelCommandId::GET_PIXEL_WIDTH, 42, "GET_PIXEL_WIDTH"},
    {QuarnelCommandId::SET_PIXEL_WIDTH, 43, "SET_PIXEL_WIDTH"},
    {QuarnelCommandId::GET_COLUMN_WIDTH, 44, "GET_COLUMN_WIDTH"},
    {QuarnelCommandId::SET_COLUMN_WIDTH, 45, "SET_COLUMN_WIDTH"},
    {QuarnelCommandId::SET_REAL_CUT_TIME, 52, "SET_REAL_CUT_TIME"},
    {QuarnelCommandId::GET_REAL_CUT_TIME, 53, "GET_REAL_CUT_TIME"},
    {QuarnelCommandId::SET_BOLD_LEVEL, 31, "SET_BOLD_LEVEL"},
    {QuarnelCommandId::GET_BOLD_LEVEL, 32, "GET_BOLD_LEVEL"},
    {QuarnelCommandId::SET_SPACE_WIDTH, 70, "SET_SPACE_WIDTH"},
    {QuarnelCommandId::GET_SPACE_WIDTH, 71, "GET_SPACE_WIDTH"},
    {QuarnelCommandId::SET_FONT_TYPE, 9, "SET_FONT_TYPE"},
    {QuarnelCommandId::GET_FONT_TYPE, 10, "GET_FONT_TYPE"},
    {QuarnelCommandId::SET_PRINT_STRING, 7, "SET_PRINT_STRING"},
    {QuarnelCommandId::GET_PRINT_STRING, 8, "GET_PRINT_STRING"},
    {QuarnelCommandId::SET_OPERATIONAL_MODE, 37, "SET_OPERATIONAL_MODE"},
    {QuarnelCommandId::SET_IDLE_MODE, 38, "SET_IDLE_MODE"},
    {QuarnelCommandId::PRINT, 11, "PRINT"},
    {QuarnelCommandId::MOVE_ARM, 15, "MOVE_ARM"},
    {QuarnelCommandId::CLEAN_NOZZLES, 12, "CLEAN_NOZZLES"},
    {QuarnelCommandId::SYSTEM_RESET, 55, "SYSTEM_RESET"},
    {QuarnelCommandId::PING, 51, "PING"},
    {QuarnelCommandId::PROG_FLASH_MEM, 24, "PROG_FLASH_MEM"},
    {QuarnelCommandId::ENTER_BOOTLOADER, 26, "ENTER_BOOTLOADER"},
    {QuarnelCommandId::LEAVE_BOOTLOADER, 27, "LEAVE_BOOTLOADER"},
    {QuarnelCommandId::GET_CURRENT_FIRMWARE_VERSION, 28, "GET_CURRENT_FIRMWARE_VERSION"},
    {QuarnelCommandId::ACKNOWLEDGE, 67, "ACKNOWLEDGE"},
    {QuarnelCommandId::GET_DIAGNOSTICS, 83, "GET_DIAGNOSTICS"},
    {QuarnelCommandId::SET_ARM_VALVE_CONFIG, 84, "SET_ARM_VALVE_CONFIG"},
    {QuarnelCommandId::GET_ARM_VALVE_CONFIG, 85, "GET_ARM_VALVE_CONFIG"},
    {QuarnelCommandId::SET_RADIATOR_ACTIVE, 72, "SET_RADIATOR_ACTIVE"},
    {QuarnelCommandId::SET_TILTHEAD, 73, "SET_TILTHEAD"},
    {QuarnelCommandId::GET_TILTHEAD, 80, "GET_TILTHEAD"},
    {QuarnelCommandId::ADJUST_NOZZLES, 81, "ADJUST_NOZZLES"},
    {QuarnelCommandId::NOZZLES_TO_ADJUST, 82, "NOZZLES_TO_ADJUST"},
    {QuarnelCommandId::unknownCommandType, 65535, "unknownCommandType"},
}};

// Code 1 has no row, so from there on position and code differ: armErrHome is row 6 with code 7. A
// status byte of 1 is read as unknownStatusCode.
constexpr std::array<Entry<ResponseStatus::Value>, 13> kStatuses{{
    {ResponseStatus::frameOk, 0, "frameOk"},
    {ResponseStatus::framErrSize, 2, "framErrSize"},
    {ResponseStatus::framErrChecksum, 3, "framErrChecksum"},
    {ResponseStatus::framErrUnknownDeviceId, 4, "framErrUnknownDeviceId"},
    {ResponseStatus::framErrUnknownCommand, 5, "framErrUnknownCommand"},
    {ResponseStatus::framErrUnknown, 6, "framErrUnknown"},
    {ResponseStatus::armErrHome, 7, "armErrHome"},
    {ResponseStatus::armErrTimeout, 8, "armErrTimeout"},
    {ResponseStatus::swardErrHome, 9, "swardErrHome"},
    {ResponseStatus::swardErrTimeout, 10, "swardErrTimeout"},
    {ResponseStatus::timberFeederOn, 11, "timberFeederOn"},
    {ResponseStatus::frameErrSameFrameId, 12, "frameErrSameFrameId"},
    {ResponseStatus::unknownStatusCode, 255, "unknownStatusCode"},
}};

// The fallback's code 255 fits in a byte, so a received 255 matches its row, while 0 or 5 reach
// the same value through the fallback.
constexpr std::array<Entry<ResponseMessageType::Value>, 5> kMessageTypes{{
    {ResponseMessageType::response, 1, "response"},
    {ResponseMessageType::error, 2, "error"},
    {ResponseMessageType::warning, 3, "warning"},
    {ResponseMessageType::info, 4, "info"},
    {ResponseMessageType::unknownTypeCode, 255, "unknownTypeCode"},
}};

// A separate row type, because events also carry the type they are reported under.
struct EventEntry {
  PrinterModuleEventId::Value value;
  int code;
  std::string_view name;
  std::string_view machineEventType;  // empty: none
};

// There is no unknown row here, so a code outside 1 to 10 has no value to fall back on and of()
// returns an empty result.
constexpr std::array<EventEntry, 10> kEvents{{
    {PrinterModuleEventId::bufferOverflow, 1, "bufferOverflow", "module_event_buffer_overflow"},
    {PrinterModuleEventId::homeSwitchFault, 2, "homeSwitchFault", "module_home_switch_fault"},
    {PrinterModuleEventId::printerBusyFault, 3, "printerBusyFault", "module_printer_busy"},
    {PrinterModuleEventId::angleSensorFault, 4, "angleSensorFault", "module_angle_sensor_fault"},
    {PrinterModuleEventId::rootCut, 5, "rootCut", ""},
    {PrinterModuleEventId::regularCut, 6, "regularCut", ""},
    {PrinterModuleEventId::printComplete, 7, "printComplete", ""},
    {PrinterModuleEventId::watchdogReset, 8, "watchdogReset", "module_watchdog_reset"},
    {PrinterModuleEventId::firmwareFault, 9, "firmwareFault", "module_firmware_fault"},
    {PrinterModuleEventId::stackOverflow, 10, "stackOverflow", "module_stack_overflow"},
}};

// The tables are declared in enumeration order, so a value indexes its entry.
template <typename Table, typename V>
const auto& entryOf(const Table& table, V value) {
  // The index is not range checked, so the value must be a declared enumerator. The reference is
  // to a constant table that lives as long as the program, which keeps the returned names valid
  // too.
  return table[static_cast<std::size_t>(value)];
}

// The type of fallback is taken from the table and not deduced from the argument, so both return
// statements yield the same enumeration type.
template <typename Table>
auto byCode(const Table& table, int code, decltype(table[0].value) fallback) {
  for (const auto& entry : table) {
    // The first match wins. The codes within each table are distinct, so looking up the code of a
    // value gives that value back.
    if (entry.code == code) return entry.value;
  }
  return fallback;
}

}  // namespace

int QuarnelCommandId::code() const { return entryOf(kCommands, _value).code; }
std::string_view QuarnelCommandId::name() const { return entryOf(kCommands, _value).name; }
std::string QuarnelCommandId::toString() const { return "QuarnelCommandId." + std::string(name()); }
// The enumeration value found converts implicitly to the class. Code 51 gives PING; code 0 is in
// no row and gives unknownCommandType, whose own code 65535 is beyond what a single byte can hold.
QuarnelCommandId QuarnelCommandId::getByCode(int code) { return byCode(kCommands, code, unknownCommandType); }

int ResponseStatus::code() const { return entryOf(kStatuses, _value).code; }
std::string_view ResponseStatus::name() const { return entryOf(kStatuses, _value).name; }
std::string ResponseStatus::toString() const {
  // The codes in the table are not negative, so widening them to the unsigned type keeps their
  // value.
  return std::string(name()) + "(" + foundation::intToHex(static_cast<std::uint64_t>(code())) + ")";
}
ResponseStatus ResponseStatus::getByCode(int code) { return byCode(kStatuses, code, unknownStatusCode); }

int ResponseMessageType::code() const { return entryOf(kMessageTypes, _value).code; }
std::string_view ResponseMessageType::name() const { return entryOf(kMessageTypes, _value).name; }
std::string ResponseMessageType::toString() const { return "ResponseMessageType." + std::string(name()); }
ResponseMessageType ResponseMessageType::getByCode(int code) {
  return byCode(kMessageTypes, code, unknownTypeCode);
}

int PrinterModuleEventId::code() const { return entryOf(kEvents, _value).code; }
std::string_view PrinterModuleEventId::name() const { return entryOf(kEvents, _value).name; }
std::string PrinterModuleEventId::toString() const { return "PrinterModuleEventId." + std::string(name()); }
std::optional<std::string_view> PrinterModuleEventId::machineEventType() const {
  const auto type = entryOf(kEvents, _value).machineEventType;
  // An empty text in the table stands for no type; callers get an empty optional and need not test
  // for an empty string.
  if (type.empty()) return std::nullopt;
  return type;
}
// Searches the table itself instead of using byCode, which needs a fallback value. Code 2 gives
// homeSwitchFault; 0 and 11 give an empty result.
std::optional<PrinterModuleEventId> PrinterModuleEventId::of(int code) {
  for (const auto& entry : kEvents) {
    if (entry.code == code) return PrinterModuleEventId(entry.value);
  }
  return std::nullopt;
}

}  // namespace communication
