/*
 * Converts commands to the bytes sent to the module and received bytes to responses, and renders
 * both as text. Codes are mapped through the tables of the code types, so unlisted type or status
 * bytes become unknown values and do not fail.
 */
#include "communication/types/quarnel_messages.h"

#include "communication/types/format_exception.h"

namespace communication {

std::string decimalList(const Bytes& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(bytes[i]);
  }
  return text + "]";
}

Bytes QuarnelCommand::serialize() const {
  Bytes bytes;
  bytes.reserve(payload.size() + 1);
  // The code takes one byte: PING with payload 1, 2 becomes 51, 1, 2.
  bytes.push_back(static_cast<std::uint8_t>(commandId.code()));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

std::string QuarnelCommand::toString() const {
  return "CommandMessage(commandId: " + commandId.toString() + ", payload: " + decimalList(payload) + ")";
}

std::string Payload::toString() const { return "Payload(payload: " + decimalList(payload) + ")"; }

QuarnelResponse QuarnelResponse::fromList(const Bytes& bytes, int frameId) {
  // Must come before bytes 0 and 1 are read. Exactly two bytes are enough and leave the payload
  // empty.
  if (bytes.size() < 2) {
    throw FormatException("module frame too short: " + std::to_string(bytes.size()) +
                          " bytes where a message type and a status are needed");
  }
  QuarnelResponse response;
  response.frameId = frameId;
  response.msgType = ResponseMessageType::getByCode(bytes[0]);
  response.status = ResponseStatus::getByCode(bytes[1]);
  response.payload.payload.assign(bytes.begin() + 2, bytes.end());
  return response;
}

std::string QuarnelResponse::toString() const {
  return "QuarnelResponse(frameId: " + std::to_string(frameId) + ", msgType: " + msgType.toString() +
         ", status: " + status.toString() + ", payload: " + payload.toString() + ")";
}

}  // namespace communication
