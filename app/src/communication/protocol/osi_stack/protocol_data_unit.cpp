/*
 * Joins a layer's id and data into bytes, splits them again, and prints network data in hex and
 * data-link data in decimal.
 */
#include "communication/protocol/osi_stack/protocol_data_unit.h"

#include <cstdio>

#include "communication/types/quarnel_messages.h"

namespace communication {

Bytes ProtocolDataUnit::serialize() const {
  Bytes bytes;
  bytes.reserve(data.size() + 1);
  // Only the low byte of the id is kept: 257 is written as 1.
  bytes.push_back(static_cast<std::uint8_t>(id));
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

void ProtocolDataUnit::setData(const Bytes& bytes) {
  if (bytes.empty()) return;
  id = bytes.front();
  data.assign(bytes.begin() + 1, bytes.end());
}

std::string NetworkPacket::toString() const {
  std::string list = "[";
  for (std::size_t i = 0; i < data.size(); ++i) {
    char hex[8];
    // A byte prints as four characters, such as 0x0a, so the buffer has room to spare.
    std::snprintf(hex, sizeof hex, "0x%02x", data[i]);
    if (i > 0) list += ", ";
    list += hex;
  }
  return "NetworkPacket(deviceId: " + std::to_string(id) + ", data: " + list + "])";
}

std::string DatalinkFrame::toString() const {
  return "DatalinkFrame(frameId: " + std::to_string(id) + ", data: " + decimalList(data) + ")";
}

}  // namespace communication
