#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "communication/protocol/osi_stack/byte_list_to_token_list.h"
#include "communication/types/quarnel_codes.h"
#include "testing/module_link.h"

namespace testing_support {

// One command frame as the simulated module received it.
struct ReceivedCommand {
  int frameId = 0;
  int code = 0;
  int networkId = 0;
  Bytes payload;
  bool checksumOk = true;
};

// The wire bytes of a module frame: start byte, LEN (payload + 4), frame id,
// message type, network id 1, status, payload and check byte, stuffed. With
// `corrupt` the check byte is wrong.
Bytes moduleFrameBytes(int frameId, int msgType, int status, const Bytes& payload, bool corrupt = false);

// A printer module on the far end of a serial link. It splits the bytes it
// receives with the same rules as the application, records every command
// frame, and answers from its entity table like the real module. Failure
// modes are switched on by the test.
class SimulatedModule : public QObject {
  Q_OBJECT

 public:
  // What the module holds and answers with.
  struct Entities {
    Bytes pingAnswer{0x00, 0x01, 0x00, 0x01, 0x5A, 0x00, 0x00, 0x00, 0x01, 0x2C};
    int firmwareVersion = 2801;
    std::uint32_t epochSeconds = 1700000000;
    // Style values by their set code's entity: pixel width and so on.
    int pixelWidth = 1000, columnWidth = 2000, realCutTime = 500;
    int boldLevel = 3, spaceWidth = 2, fontType = 1, tiltHead = 0;
    std::string printString;
    Bytes diagnostics;  // the GET_DIAGNOSTICS answer
    Bytes armValve;     // the GET_ARM_VALVE_CONFIG answer
    bool acceptArmValve = true;
    // Leaves this many SET_ARM_VALVE_CONFIG commands unanswered first.
    int armValveWritesUnanswered = 0;
    int prints = 0;

    // ---- bootloader ----
    bool inBootloader = false;
    // The pieces of PROG_FLASH_MEM stored in order since the bootloader was entered.
    Bytes flashed;
    int piecesWritten = 0;
    // The firmware version reported after LEAVE_BOOTLOADER (0: unchanged).
    int versionAfterFlash = 0;
    // LEAVE_BOOTLOADER leaves the module in its bootloader (a bad image).
    bool stayInBootloader = false;
    // Refuses the piece with this index (from 0) with `refuseStatus`.
    int refusePiece = -1;
    communication::ResponseStatus refuseStatus = communication::ResponseStatus::framErrChecksum;
  };

  explicit SimulatedModule(ModuleLink& link, QObject* parent = nullptr);

  Entities& entities() { return _entities; }
  const std::vector<ReceivedCommand>& received() const { return _received; }
  // Received commands with this code, in order.
  std::vector<ReceivedCommand> receivedWith(communication::QuarnelCommandId id) const;
  // How many answers the module has put on the line.
  int answersSent() const { return _answersSent; }
  // Every byte the module received, as it came over the line.
  const Bytes& rawReceived() const { return _raw; }
  void clearReceived() {
    _received.clear();
    _raw.clear();
  }

  // ---- failure modes ----
  // Answers nothing at all.
  void setSilent(bool silent) { _silent = silent; }
  // Leaves the next `count` commands unanswered.
  void silentFor(int count) { _silentCount = count; }
  // Answers after `delay` instead of at once.
  void setAnswerDelay(std::chrono::milliseconds delay) { _answerDelay = delay; }
  // Answers the next `count` commands (-1: all) with `status` and no payload.
  void answerWithStatus(communication::ResponseStatus status, int count = -1);
  // Answers the next `count` commands (-1: all) with a wrong check byte.
  void corruptChecksums(int count = -1) { _corruptCount = count; }
  // Replaces the answer to one command code: the function gives the status
  // and payload, or none for no answer.
  struct Answer {
    communication::ResponseStatus status = communication::ResponseStatus::frameOk;
    Bytes payload;
  };
  using Responder = std::function<std::optional<Answer>(const ReceivedCommand&)>;
  void setResponder(communication::QuarnelCommandId id, Responder responder);

  // Sends an unasked frame (an event) towards the application.
  void sendEvent(int frameId, communication::ResponseMessageType type, const Bytes& payload,
                 communication::ResponseStatus status = communication::ResponseStatus::frameOk);
  // Puts raw bytes on the line.
  void sendRaw(const Bytes& bytes) { _link.send(bytes); }

 signals:
  void commandReceived(const testing_support::ReceivedCommand& command);

 private:
  void onBytes(const Bytes& chunk);
  void handle(const ReceivedCommand& command);
  std::optional<Answer> answerFor(const ReceivedCommand& command);
  void reply(int frameId, const Answer& answer);

  ModuleLink& _link;
  communication::ByteListToTokenList _splitter;
  Entities _entities;
  std::vector<ReceivedCommand> _received;
  Bytes _raw;
  std::map<int, Responder> _responders;

  bool _silent = false;
  int _silentCount = 0;
  std::chrono::milliseconds _answerDelay{0};
  std::optional<communication::ResponseStatus> _status;
  int _statusCount = 0;
  int _corruptCount = 0;
  int _answersSent = 0;
};

}  // namespace testing_support
