/*
 * Binds each typed member of QuarnelMeta to its command codes and to the functions that turn
 * values into payload bytes and back. Small builders make the common accessor and mutator pairs,
 * and the constructor joins them with the sender. When a member is used, the coroutine templates
 * in the header call encoder, sender and decoder in turn. The helpers those templates need for log
 * texts and type errors are defined here too. setArmValve goes around the member wrappers, because
 * it makes a result of the answer, which MetaWO discards.
 */
#include "communication/protocol/quarnel_meta.h"

#include <iterator>

#include "communication/protocol/payload_transcoder.h"
#include "communication/types/format_exception.h"
#include "communication/types/quarnel_codes.h"
#include "communication/types/quarnel_messages.h"

namespace communication {
namespace {

using Q = QuarnelCommandId;

// One decoder serves every width, because toInt takes the length from the answer itself.
Accessor<std::int64_t> intAccessor(Q get) { return {get, [](const Bytes& b) { return IntValue::toInt(b); }}; }

// The command function ignores its argument. MetaRW::setCode relies on that when it asks for the
// code with a default value. The width is the payload size in bytes: two bytes hold up to 65535,
// one byte up to 255.
Mutator<std::int64_t> intMutator(Q set, int width) {
  return {[set](const std::int64_t&) { return set; },
          [width](const std::int64_t& v) { return IntValue::fromInt(v, width); }};
}

MetaRW<std::int64_t> intMember(std::string name, const Sender& send, Q get, Q set, int width) {
  return {std::move(name), send, intAccessor(get), intMutator(set, width)};
}

Mutator<std::string> textMutator(Q set) {
  return {[set](const std::string&) { return set; }, [](const std::string& v) { return TextValue::fromText(v); }};
}

// The caller supplies the payload ready-made; it is sent byte for byte.
Mutator<Bytes> bytesMutator(Q set) {
  return {[set](const Bytes&) { return set; }, [](const Bytes& v) { return v; }};
}

}  // namespace

// Reads fixed offsets: one byte each at 1 to 5 and a two-byte number at 8. Bytes 0, 6 and 7 and
// anything after byte 9 are left unread, so a longer answer is accepted.
PingResponse PingResponse::fromBytes(const Bytes& bytes) {
  // The last byte read has index 9, hence at least 10 bytes; the check must precede the indexing
  // below, which is not bounds-checked.
  if (bytes.size() < 10) {
    throw FormatException("ping answer " + std::to_string(bytes.size()) + " bytes, 10 needed");
  }
  PingResponse r;
  r.powerPlaneActive = bytes[1];
  r.swordHome = bytes[2];
  r.tiltUp = bytes[3];
  r.version = bytes[4];
  r.armPosition = bytes[5];
  // Big-endian over bytes 8 and 9, the end iterator being exclusive: 01 2C gives 300.
  r.pressureSensor = IntValue::toInt(Bytes(bytes.begin() + 8, bytes.begin() + 10));
  return r;
}

std::string PingResponse::toString() const {
  return "PingResponse(powerPlaneActive: " + std::to_string(powerPlaneActive) +
         ", swordHome: " + std::to_string(swordHome) + ", tiltUp: " + std::to_string(tiltUp) +
         ", version: " + std::to_string(version) + ", armPosition: " + std::to_string(armPosition) +
         ", sensorSensor(Psi): " + std::to_string(pressureSensor) + ")";
}

namespace detail {

// One overload per value type lets MetaWO::execute describe its value for the log without knowing
// the type. A new MetaWO value type needs its own overload here.
std::string valueText(std::int64_t value) { return std::to_string(value); }
std::string valueText(const std::string& value) { return value; }
std::string valueText(const Bytes& value) { return decimalList(value); }
std::string valueText(const shared_kernel::DateTime& value) { return value.toString(); }
std::string valueText(const Empty& value) { return value.toString(); }

// The index is the position of the member's type in MetaValue, so a text member passes 1 and gets
// "a text". The assertion below compares only the number of kinds; their order must be kept in
// step with the variant by hand.
std::invalid_argument wrongValueType(const std::string& name, std::size_t expectedIndex) {
  static const char* const kinds[] = {"an integer", "a text", "a date-time"};
  static_assert(std::size(kinds) == std::variant_size_v<MetaValue>);
  return std::invalid_argument(name + " takes " + kinds[expectedIndex]);
}

// Receives the error as text, since detail::execute calls it after its catch block has ended. The
// stack therefore shows where the failure is logged, not where it was thrown.
void logExecuteFailure(foundation::Logger& log, const std::string& value, int code, const std::string& error) {
  const std::string stack = foundation::currentStackTrace(2);
  log.e("meta: " + value + " " + std::to_string(code) + " " + error + " " + stack, error, stack);
}

}  // namespace detail

// Every member takes its own copy of the sender, and only the last initialiser moves it. That
// works because _send is declared after all the other members, and members are initialised in
// declaration order; declared earlier, it would leave the later ones a moved-from sender. For
// operationalMode the value selects the command and the payload stays empty: 1 sends
// SET_OPERATIONAL_MODE, any other number SET_IDLE_MODE.
QuarnelMeta::QuarnelMeta(Sender send, foundation::Logger& log)
    : epochTime("epochTime", send,
                {Q(Q::GET_SYSTEM_EPOC_TIME), [](const Bytes& b) { return UnixTimestamp::toDateTime(b); }},
                {[](const shared_kernel::DateTime&) { return Q(Q::SET_SYSTEM_EPOC_TIME); },
                 [](const shared_kernel::DateTime& t) { return UnixTimestamp::fromDateTime(t); }}),
      pixelWidth(intMember("pixelWidth", send, Q::GET_PIXEL_WIDTH, Q::SET_PIXEL_WIDTH, 2)),
      columnWidth(intMember("columnWidth", send, Q::GET_COLUMN_WIDTH, Q::SET_COLUMN_WIDTH, 2)),
      realCutTime(intMember("realCutTime", send, Q::GET_REAL_CUT_TIME, Q::SET_REAL_CUT_TIME, 2)),
      boldLevel(intMember("boldLevel", send, Q::GET_BOLD_LEVEL, Q::SET_BOLD_LEVEL, 1)),
      spaceWidth(intMember("spaceWidth", send, Q::GET_SPACE_WIDTH, Q::SET_SPACE_WIDTH, 1)),
      fontType(intMember("fontType", send, Q::GET_FONT_TYPE, Q::SET_FONT_TYPE, 1)),
      printString("printString", send,
                  {Q(Q::GET_PRINT_STRING), [](const Bytes& b) { return TextValue::toText(b); }},
                  textMutator(Q::SET_PRINT_STRING)),
      tiltHead(intMember("tiltHead", send, Q::GET_TILTHEAD, Q::SET_TILTHEAD, 1)),
      operationalMode(send,
                      {[](const std::int64_t& v) { return v == 1 ? Q(Q::SET_OPERATIONAL_MODE) : Q(Q::SET_IDLE_MODE); },
                       [](const std::int64_t&) { return Bytes{}; }},
                      log),
      print(send, textMutator(Q::PRINT), log, /*passFailuresOn=*/true),
      moveArm(send, intMutator(Q::MOVE_ARM, 1), log),
      cleanNozzles(send, bytesMutator(Q::CLEAN_NOZZLES), log),
      systemReset(send, {[](const Empty&) { return Q(Q::SYSTEM_RESET); }, [](const Empty&) { return Bytes{}; }},
                  log),
      radiatorActive(send, intMutator(Q::SET_RADIATOR_ACTIVE, 1), log),
      adjustNozzles(send, intMutator(Q::ADJUST_NOZZLES, 1), log),
      nozzlesToAdjust(send, bytesMutator(Q::NOZZLES_TO_ADJUST), log),
      ping(send, {Q(Q::PING), [](const Bytes& b) { return PingResponse::fromBytes(b); }}),
      firmwareVersion(send, intAccessor(Q::GET_CURRENT_FIRMWARE_VERSION)),
      diagnostics(send, {Q(Q::GET_DIAGNOSTICS), [](const Bytes& b) { return ModuleDiagnostics::fromBytes(b); }}),
      armValve(send, {Q(Q::GET_ARM_VALVE_CONFIG), [](const Bytes& b) { return ModuleArmValve::fromBytes(b); }}),
      _send(std::move(send)) {}

namespace {

// A free coroutine with by-value parameters: sender and payload live in its own frame, so the
// QuarnelMeta may go away while the answer is awaited.
QCoro::Task<bool> sendArmValve(Sender send, Bytes payload) {
  auto task = send(Q(Q::SET_ARM_VALVE_CONFIG), std::move(payload));
  const Bytes answer = co_await std::move(task);
  // The emptiness test comes first so that an empty answer gives false instead of reading a byte
  // that is not there.
  co_return !answer.empty() && answer[0] == 1;
}

}  // namespace

// Not a coroutine itself: the valve is encoded during the call, and only the finished payload and
// a copy of the sender pass into the waiting part.
QCoro::Task<bool> QuarnelMeta::setArmValve(MachineArmValve valve) const {
  return sendArmValve(_send, ModuleArmValve::encode(valve));
}

}  // namespace communication
