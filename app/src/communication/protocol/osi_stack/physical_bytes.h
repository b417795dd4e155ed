#pragma once

#include <cstdint>
#include <stdexcept>

#include "communication/types/quarnel_messages.h"

namespace communication {

// A received frame whose bytes do not XOR to zero.
class CrcErrorException : public std::runtime_error {
 public:
  CrcErrorException() : std::runtime_error("CrcErrorException") {}
};

constexpr std::uint8_t kStartByte = 0x12;
constexpr std::uint8_t kEscapeByte = 0x7D;

// Inserts the escape byte before every byte that must not appear bare on the
// wire: the start byte and the escape byte itself.
class ByteStuffer {
 public:
  Bytes stuff(const Bytes& bytes) const;
};

// The stateless byte functions of the frame format.
struct PhysicalBytes {
  // From the data of a DatalinkFrame ([network id, code, payload...]) and its
  // frame id, the complete bytes to write to the port.
  static Bytes getTransmitBytes(const Bytes& data, int frameId);
  // LEN, frame id, check byte, stuffing and start byte around a body.
  static Bytes addOverhead(const Bytes& body, int frameId);
  // XOR of all bytes (0 for none).
  static std::uint8_t calculateCrc(const Bytes& bytes);
  static bool checksumValid(const Bytes& bytes);
  // From one received frame (LEN through check byte, unstuffed): the data of
  // a DatalinkFrame, [frame id, network id, message type, status, payload...].
  // Throws CrcErrorException when the check fails and FormatException when
  // the frame is too short for its four header bytes.
  static Bytes getReceivedBytes(const Bytes& frame);
  static Bytes removeSizeBytes(const Bytes& bytes);
  static Bytes removeCrc(const Bytes& bytes);
};

// The transmit pipeline: command, network packet (id 1), data-link frame with
// `frameId`, wire bytes. Written in one pass with one allocation; the bytes
// are those of the layers above, one after the other.
Bytes commandFrameBytes(int frameId, const QuarnelCommand& command);

// The receive pipeline for one frame emitted by the splitter: check, layers,
// response. Throws CrcErrorException or FormatException. Reads the layers'
// fields in place, without the copies of the layer-by-layer path.
QuarnelResponse parseResponseFrame(const Bytes& frame);

}  // namespace communication
