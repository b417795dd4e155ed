#include "communication/protocol/osi_stack/physical_bytes.h"

#include <utility>

#include "communication/protocol/osi_stack/protocol_data_unit.h"
#include "communication/types/format_exception.h"

namespace communication {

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
  if (frame.empty() || !checksumValid(frame)) throw CrcErrorException();
  // LEN (2) + frame id + message type + network id + status + check byte.
  if (frame.size() < 7) {
    const int len = frame.size() >= 2 ? (frame[0] << 8) | frame[1] : -1;
    throw FormatException("module frame too short: LEN " + std::to_string(len) +
                          ", a module frame needs at least 4");
  }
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
  NetworkPacket packet;
  packet.id = 1;
  packet.data = command.serialize();
  DatalinkFrame frame;
  frame.id = frameId;
  frame.data = packet.serialize();
  return PhysicalBytes::getTransmitBytes(frame.data, frame.id);
}

QuarnelResponse parseResponseFrame(const Bytes& frame) {
  DatalinkFrame datalink;
  datalink.setData(PhysicalBytes::getReceivedBytes(frame));
  NetworkPacket packet;
  packet.setData(datalink.data);
  return QuarnelResponse::fromList(packet.data, datalink.id);
}

}  // namespace communication
