#pragma once

#include <string>

#include "foundation/serial_data_provider.h"

namespace communication {

using foundation::Bytes;

// The unit of one layer of the frame stack: a one-byte id and its data.
struct ProtocolDataUnit {
  int id = 0;
  Bytes data;

  // `id` followed by `data`.
  Bytes serialize() const;
  // `id` becomes the first byte, `data` the rest (nothing changes for no bytes).
  void setData(const Bytes& bytes);
};

// The network layer: `id` is the device id, 1 on every command.
struct NetworkPacket : ProtocolDataUnit {
  // "NetworkPacket(deviceId: 1, data: [0x33, 0x0a])"
  std::string toString() const;
};

// The data-link layer: `id` is the frame id.
struct DatalinkFrame : ProtocolDataUnit {
  // "DatalinkFrame(frameId: 2, data: [1, 1, 0])"
  std::string toString() const;
};

}  // namespace communication
