/*
 * Simulates the printer module at the frame level. Bytes from the link are split into frames, each
 * frame is decoded into a command and recorded, and `handle` decides whether and how to answer.
 * Test settings for silence, forced status, delay and corruption act around `answerFor`, which
 * asks a test's own responder first and otherwise reads or changes `_entities`. Answers and events
 * are both built by `moduleFrameBytes` and leave through the same link.
 */
#include "testing/module_simulator.h"

#include "communication/protocol/osi_stack/physical_bytes.h"
#include "foundation/timer.h"

namespace testing_support {

using communication::QuarnelCommandId;
using communication::ResponseMessageType;
using communication::ResponseStatus;

namespace {

// Fills from the last byte backwards and drops what does not fit: 300 in two bytes is 0x01 0x2C,
// in one byte just 0x2C (44).
Bytes bigEndian(std::uint64_t value, int width) {
  Bytes bytes(static_cast<std::size_t>(width));
  for (int i = width - 1; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

// Reads the bytes most significant first: 0x01 0x2C gives 300, and an empty payload gives 0.
int toInt(const Bytes& bytes) {
  int value = 0;
  for (auto b : bytes) value = (value << 8) | b;
  return value;
}

}  // namespace

Bytes moduleFrameBytes(int frameId, int msgType, int status, const Bytes& payload, bool corrupt) {
  // The length counts the frame id, message type, network id, status and payload, but not itself
  // or the check byte. A two-byte payload gives 6, in a frame of 9 bytes before stuffing.
  const std::size_t len = payload.size() + 4;
  Bytes frame;
  frame.reserve(payload.size() + 7);
  frame.push_back(static_cast<std::uint8_t>(len >> 8));
  frame.push_back(static_cast<std::uint8_t>(len & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(frameId));
  frame.push_back(static_cast<std::uint8_t>(msgType));
  frame.push_back(1);
  frame.push_back(static_cast<std::uint8_t>(status));
  for (auto b : payload) frame.push_back(b);
  std::uint8_t crc = communication::PhysicalBytes::calculateCrc(frame);
  // XOR with a non-zero constant always changes the check byte, so a corrupt frame never carries
  // the computed one by chance.
  if (corrupt) crc ^= 0x5A;
  frame.push_back(crc);
  // Stuffing covers the check byte too. The start byte goes in afterwards so that it stays
  // unstuffed.
  Bytes wire = communication::ByteStuffer().stuff(frame);
  wire.insert(wire.begin(), communication::kStartByte);
  return wire;
}

SimulatedModule::SimulatedModule(ModuleLink& link, QObject* parent) : QObject(parent), _link(link) {
  connect(&_link, &ModuleLink::received, this, &SimulatedModule::onBytes);
}

std::vector<ReceivedCommand> SimulatedModule::receivedWith(QuarnelCommandId id) const {
  std::vector<ReceivedCommand> out;
  for (const auto& c : _received) {
    if (c.code == id.code()) out.push_back(c);
  }
  return out;
}

// A positive count covers that many commands, a negative one has no end, and 0 turns the forced
// status off.
void SimulatedModule::answerWithStatus(ResponseStatus status, int count) {
  _status = status;
  _statusCount = count;
}

void SimulatedModule::setResponder(QuarnelCommandId id, Responder responder) {
  _responders[id.code()] = std::move(responder);
}

void SimulatedModule::sendEvent(int frameId, ResponseMessageType type, const Bytes& payload, ResponseStatus status) {
  // Events go straight to the link: silence, delay and corruption settings do not touch them, and
  // they are not counted in `_answersSent`.
  _link.send(moduleFrameBytes(frameId, type.code(), status.code(), payload));
}

void SimulatedModule::onBytes(const Bytes& chunk) {
  _raw.insert(_raw.end(), chunk.begin(), chunk.end());
  for (const auto& frame : _splitter.feed(chunk)) {
    ReceivedCommand command;
    command.checksumOk = communication::PhysicalBytes::checksumValid(frame);
    // LEN (2), frame id, code, network id, payload, check byte.
    if (frame.size() >= 6) {
      // Six bytes is the shortest complete command; the payload range is then empty, since
      // `begin() + 5` equals `end() - 1`.
      command.frameId = frame[2];
      command.code = frame[3];
      command.networkId = frame[4];
      command.payload.assign(frame.begin() + 5, frame.end() - 1);
    } else if (frame.size() >= 3) {
      // Too short for a command, but the frame id is there, so the checksum error can still be
      // addressed to it.
      command.frameId = frame[2];
      command.checksumOk = false;
    }
    // Recorded and announced before any answer is decided, so commands that get no reply are seen
    // as well.
    _received.push_back(command);
    emit commandReceived(command);
    handle(command);
  }
}

void SimulatedModule::handle(const ReceivedCommand& command) {
  if (command.code == QuarnelCommandId(QuarnelCommandId::ACKNOWLEDGE).code()) return;  // never answered
  if (_silent) return;
  // Commands swallowed here use up the count; those swallowed by `_silent` above do not.
  if (_silentCount > 0) {
    --_silentCount;
    return;
  }
  std::optional<Answer> answer;
  // A damaged command is refused before the forced status is looked at, so it neither uses up that
  // count nor changes `_entities`.
  if (!command.checksumOk) {
    answer = Answer{ResponseStatus::framErrChecksum, {}};
  } else if (_status && _statusCount != 0) {
    if (_statusCount > 0) --_statusCount;
    answer = Answer{*_status, {}};
  } else {
    // Only this branch runs the command; a forced status leaves `_entities` as it was.
    answer = answerFor(command);
  }
  if (!answer) return;
  if (_answerDelay.count() > 0) {
    // The id and answer are copied because `command` is gone when the timer fires. The command has
    // already taken effect by now; only the reply is late.
    foundation::singleShot(foundation::TimerFactory::system(), _answerDelay, this,
                           [this, id = command.frameId, a = *answer] { reply(id, a); });
  } else {
    reply(command.frameId, *answer);
  }
}

void SimulatedModule::reply(int frameId, const Answer& answer) {
  bool corrupt = false;
  // Counted per reply sent: 2 corrupts the next two replies and then stops at 0, while a negative
  // value corrupts every one.
  if (_corruptCount != 0) {
    if (_corruptCount > 0) --_corruptCount;
    corrupt = true;
  }
  ++_answersSent;
  _link.send(moduleFrameBytes(frameId, ResponseMessageType(ResponseMessageType::response).code(),
                              answer.status.code(), answer.payload, corrupt));
}

std::optional<SimulatedModule::Answer> SimulatedModule::answerFor(const ReceivedCommand& command) {
  // A test's responder replaces the built-in behaviour entirely, so `_entities` changes only if
  // the responder does it.
  if (auto it = _responders.find(command.code); it != _responders.end()) return it->second(command);
  auto& e = _entities;
  const Bytes& p = command.payload;
  auto ok = [](Bytes payload = {}) { return Answer{ResponseStatus::frameOk, std::move(payload)}; };
  switch (QuarnelCommandId::getByCode(command.code)) {
    case QuarnelCommandId::PING: return ok(e.pingAnswer);
    case QuarnelCommandId::GET_CURRENT_FIRMWARE_VERSION: return ok(bigEndian(static_cast<std::uint64_t>(e.firmwareVersion), 2));
    case QuarnelCommandId::GET_SYSTEM_EPOC_TIME:
      // In the bootloader the time query returns this fixed four-byte mark instead of the clock,
      // which lets the caller tell the two states apart.
      if (e.inBootloader) return ok({0xB0, 0x07, 0x10, 0xAD});
      return ok(bigEndian(e.epochSeconds, 4));
    case QuarnelCommandId::ENTER_BOOTLOADER:
      e.inBootloader = true;
      // Each entry starts a new flash image, so pieces from an earlier attempt do not mix with it.
      e.flashed.clear();
      e.piecesWritten = 0;
      return std::nullopt;  // no answer: the module restarts into its bootloader
    case QuarnelCommandId::PROG_FLASH_MEM:
      if (!e.inBootloader) return Answer{ResponseStatus::framErrUnknownCommand, {}};
      // Compared with the number of pieces already stored, so 0 refuses the first. A refused piece
      // is not counted, so sending it again is refused too while the setting stands.
      if (e.piecesWritten == e.refusePiece) return Answer{e.refuseStatus, {}};
      e.flashed.insert(e.flashed.end(), p.begin(), p.end());
      ++e.piecesWritten;
      return ok();
    case QuarnelCommandId::LEAVE_BOOTLOADER:
      // With `stayInBootloader` set the command changes nothing. Otherwise the new version shows
      // up on leaving, and a `versionAfterFlash` of 0 or less keeps the old one.
      if (!e.stayInBootloader) {
        e.inBootloader = false;
        if (e.versionAfterFlash > 0) e.firmwareVersion = e.versionAfterFlash;
      }
      return std::nullopt;
    case QuarnelCommandId::SET_SYSTEM_EPOC_TIME: e.epochSeconds = static_cast<std::uint32_t>(toInt(p)); return ok();
    case QuarnelCommandId::GET_PIXEL_WIDTH: return ok(bigEndian(static_cast<std::uint64_t>(e.pixelWidth), 2));
    case QuarnelCommandId::SET_PIXEL_WIDTH: e.pixelWidth = toInt(p); return ok();
    case QuarnelCommandId::GET_COLUMN_WIDTH: return ok(bigEndian(static_cast<std::uint64_t>(e.columnWidth), 2));
    case QuarnelCommandId::SET_COLUMN_WIDTH: e.columnWidth = toInt(p); return ok();
    case QuarnelCommandId::GET_REAL_CUT_TIME: return ok(bigEndian(static_cast<std::uint64_t>(e.realCutTime), 2));
    case QuarnelCommandId::SET_REAL_CUT_TIME: e.realCutTime = toInt(p); return ok();
    case QuarnelCommandId::GET_BOLD_LEVEL: return ok(bigEndian(static_cast<std::uint64_t>(e.boldLevel), 1));
    case QuarnelCommandId::SET_BOLD_LEVEL: e.boldLevel = toInt(p); return ok();
    case QuarnelCommandId::GET_SPACE_WIDTH: return ok(bigEndian(static_cast<std::uint64_t>(e.spaceWidth), 1));
    case QuarnelCommandId::SET_SPACE_WIDTH: e.spaceWidth = toInt(p); return ok();
    case QuarnelCommandId::GET_FONT_TYPE: return ok(bigEndian(static_cast<std::uint64_t>(e.fontType), 1));
    case QuarnelCommandId::SET_FONT_TYPE: e.fontType = toInt(p); return ok();
    case QuarnelCommandId::GET_TILTHEAD: return ok(bigEndian(static_cast<std::uint64_t>(e.tiltHead), 1));
    case QuarnelCommandId::SET_TILTHEAD: e.tiltHead = toInt(p); return ok();
    case QuarnelCommandId::GET_PRINT_STRING: return ok(Bytes(e.printString.begin(), e.printString.end()));
    case QuarnelCommandId::SET_PRINT_STRING: e.printString.assign(p.begin(), p.end()); return ok();
    case QuarnelCommandId::PRINT: ++e.prints; return ok();
    case QuarnelCommandId::GET_DIAGNOSTICS: return ok(e.diagnostics);
    case QuarnelCommandId::GET_ARM_VALVE_CONFIG: return ok(e.armValve);
    case QuarnelCommandId::SET_ARM_VALVE_CONFIG:
      // An unanswered write is also not applied, so a later read still gives the old
      // configuration.
      if (e.armValveWritesUnanswered > 0) {
        --e.armValveWritesUnanswered;
        return std::nullopt;
      }
      // Refusal is reported in the payload, 0 against 1 for success, while the frame status stays
      // `frameOk`.
      if (!e.acceptArmValve) return ok({0});
      // Makes index 19 valid for the write below. At most 12 bytes are taken from the payload; a
      // shorter one leaves the remaining bytes as they were, and bytes 12 to 18 are not touched.
      if (e.armValve.size() < 20) e.armValve.resize(20, 0);
      for (std::size_t i = 0; i < 12 && i < p.size(); ++i) e.armValve[i] = p[i];
      e.armValve[19] = 1;
      return ok({1});
    case QuarnelCommandId::SET_OPERATIONAL_MODE:
      // The mode is kept in the second byte of the ping answer, so the next PING reports it; a
      // test may have set an answer too short to hold it.
      if (e.pingAnswer.size() > 1) e.pingAnswer[1] = 1;
      return ok();
    case QuarnelCommandId::SET_IDLE_MODE:
      if (e.pingAnswer.size() > 1) e.pingAnswer[1] = 0;
      return ok();
    // Accepted with an empty answer and no effect on `_entities`; a test sees them through the
    // recorded commands.
    case QuarnelCommandId::MOVE_ARM:
    case QuarnelCommandId::CLEAN_NOZZLES:
    case QuarnelCommandId::SYSTEM_RESET:
    case QuarnelCommandId::SET_RADIATOR_ACTIVE:
    case QuarnelCommandId::ADJUST_NOZZLES:
    case QuarnelCommandId::NOZZLES_TO_ADJUST:
      return ok();
    default:
      return Answer{ResponseStatus::framErrUnknownCommand, {}};
  }
}

}  // namespace testing_support
