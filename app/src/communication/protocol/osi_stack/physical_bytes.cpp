#include "communication/protocol/osi_stack/physical_bytes.h"

#include <cstring>
#include <utility>

#include "communication/types/format_exception.h"

namespace communication {

namespace {

bool mustBeEscaped(std::uint8_t b) { return b == kStartByte || b == kEscapeByte; }

// The checks of a received frame, before any of its fields is read.
void checkReceivedFrame(const Bytes& frame) {
  if (frame.empty() || !PhysicalBytes::checksumValid(frame)) throw CrcErrorException();
  // LEN (2) + frame id + message type + network id + status + check byte.
  if (frame.size() < 7) {
    const int len = frame.size() >= 2 ? (frame[0] << 8) | frame[1] : -1;
    throw FormatException("module frame too short: LEN " + std::to_string(len) +
                          ", a module frame needs at least 4");
  }
}

}  // namespace

Bytes ByteStuffer::stuff(const Bytes& bytes) const {
  Bytes out;
  out.reserve(bytes.size() + bytes.size() / 8 + 2);
  for (std::uint8_t b : bytes) {
    if (b == kStartByte || b == kEscapeByte) out.push_back(kEscapeByte);
    out.push_back(b);
  }
  return out;
}

Bytes PhysicalBytes::getTransmitBytes(const Bytes& data, int frameId) {
  Bytes body = data;
  if (body.size() >= 2) std::swap(body[0], body[1]);
  return addOverhead(body, frameId);
}

Bytes PhysicalBytes::addOverhead(const Bytes& body, int frameId) {
  const std::size_t len = body.size() + 1;
  Bytes frame;
  frame.reserve(body.size() + 4);
  frame.push_back(static_cast<std::uint8_t>((len >> 8) & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(len & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(frameId));
  frame.insert(frame.end(), body.begin(), body.end());
  frame.push_back(calculateCrc(frame));
  Bytes wire = ByteStuffer().stuff(frame);
  wire.insert(wire.begin(), kStartByte);
  return wire;
}

std::uint8_t PhysicalBytes::calculateCrc(const Bytes& bytes) {
  std::uint8_t crc = 0;
  for (std::uint8_t b : bytes) crc ^= b;
  return crc;
}

bool PhysicalBytes::checksumValid(const Bytes& bytes) { return calculateCrc(bytes) == 0; }

Bytes PhysicalBytes::getReceivedBytes(const Bytes& frame) {
  checkReceivedFrame(frame);
  Bytes data = removeCrc(removeSizeBytes(frame));
  std::swap(data[1], data[2]);
  return data;
}

Bytes PhysicalBytes::removeSizeBytes(const Bytes& bytes) {
  if (bytes.size() <= 2) return {};
  return Bytes(bytes.begin() + 2, bytes.end());
}

Bytes PhysicalBytes::removeCrc(const Bytes& bytes) {
  if (bytes.empty()) return {};
  return Bytes(bytes.begin(), bytes.end() - 1);
}

Bytes commandFrameBytes(int frameId, const QuarnelCommand& command) {
  // The layers' bytes written in one pass: LEN, the frame id, the command
  // code and the network id 1 (the data link's swap of the network packet's
  // first two bytes), the payload and the check byte, each escaped where
  // needed, after the start byte.
  const Bytes& payload = command.payload;
  const std::size_t len = payload.size() + 3;
  const std::uint8_t header[5] = {static_cast<std::uint8_t>((len >> 8) & 0xFF), static_cast<std::uint8_t>(len & 0xFF),
                                  static_cast<std::uint8_t>(frameId),
                                  static_cast<std::uint8_t>(command.commandId.code()), 1};
  std::uint8_t crc = 0;
  std::size_t escapes = 0;
  for (std::uint8_t b : header) {
    crc ^= b;
    escapes += mustBeEscaped(b) ? 1 : 0;
  }
  for (std::uint8_t b : payload) {
    crc ^= b;
    escapes += mustBeEscaped(b) ? 1 : 0;
  }
  escapes += mustBeEscaped(crc) ? 1 : 0;

  Bytes wire(1 + sizeof header + payload.size() + 1 + escapes);
  std::uint8_t* out = wire.data();
  *out++ = kStartByte;
  // Copies [from, to) with escapes: runs between escaped bytes in one go.
  const auto put = [&out](const std::uint8_t* from, const std::uint8_t* to) {
    while (from < to) {
      const std::uint8_t* run = from;
      while (from < to && !mustBeEscaped(*from)) ++from;
      std::memcpy(out, run, static_cast<std::size_t>(from - run));
      out += from - run;
      if (from < to) {
        *out++ = kEscapeByte;
        *out++ = *from++;
      }
    }
  };
  put(header, header + sizeof header);
  put(payload.data(), payload.data() + payload.size());
  put(&crc, &crc + 1);
  return wire;
}

QuarnelResponse parseResponseFrame(const Bytes& frame) {
  // The layers read in place: [LEN (2), frame id, message type, network id,
  // status, payload..., check byte].
  checkReceivedFrame(frame);
  QuarnelResponse response;
  response.frameId = frame[2];
  response.msgType = ResponseMessageType::getByCode(frame[3]);
  response.status = ResponseStatus::getByCode(frame[5]);
  response.payload.payload.assign(frame.begin() + 6, frame.end() - 1);
  return response;
}

}  // namespace communication
