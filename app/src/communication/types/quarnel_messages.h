#pragma once

#include <string>

#include "communication/types/quarnel_codes.h"
#include "foundation/serial_data_provider.h"

namespace communication {

using foundation::Bytes;

// "[1, 2, 255]": the bytes as a list of decimal numbers.
std::string decimalList(const Bytes& bytes);

// One command for the module: its id and its payload.
struct QuarnelCommand {
  QuarnelCommandId commandId = QuarnelCommandId::unknownCommandType;
  Bytes payload;

  // The command's code followed by its payload.
  Bytes serialize() const;
  // "CommandMessage(commandId: QuarnelCommandId.PING, payload: [])"
  std::string toString() const;

  friend bool operator==(const QuarnelCommand&, const QuarnelCommand&) = default;
};

// The payload bytes of a module frame (possibly empty).
struct Payload {
  Bytes payload;

  // "Payload(payload: [1, 2])"
  std::string toString() const;

  friend bool operator==(const Payload&, const Payload&) = default;
};

// One frame received from the module: an answer or an unasked event.
struct QuarnelResponse {
  int frameId = 0;
  ResponseMessageType msgType = ResponseMessageType::unknownTypeCode;
  ResponseStatus status = ResponseStatus::unknownStatusCode;
  Payload payload;

  // From the bytes that begin at the message type: type, status, payload.
  // Throws FormatException when fewer than two bytes are given.
  static QuarnelResponse fromList(const Bytes& bytes, int frameId);

  std::string toString() const;

  friend bool operator==(const QuarnelResponse&, const QuarnelResponse&) = default;
};

}  // namespace communication
