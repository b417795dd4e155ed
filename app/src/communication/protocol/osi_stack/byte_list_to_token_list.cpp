/*
 * Removes the escapes and cuts frames by their length field; the append step decides when a frame
 * is complete.
 */
#include "communication/protocol/osi_stack/byte_list_to_token_list.h"

#include "communication/protocol/osi_stack/physical_bytes.h"

namespace communication {

std::vector<Bytes> ByteListToTokenList::feed(const Bytes& chunk) {
  std::vector<Bytes> frames;
  feed(chunk, frames);
  return frames;
}

void ByteListToTokenList::feed(const Bytes& chunk, std::vector<Bytes>& frames) {
  for (std::uint8_t b : chunk) {
    // Tested first, so an escaped 0x12 is taken as data and does not restart the frame.
    if (_escape) {
      _escape = false;
      append(b, frames);
    } else if (b == kEscapeByte) {
      _escape = true;
    } else if (b == kStartByte) {
      _buffer.clear();
      _expectedLen = 0;
    } else {
      append(b, frames);
    }
  }
}

void ByteListToTokenList::append(std::uint8_t b, std::vector<Bytes>& frames) {
  if (_buffer.capacity() == 0) _buffer.reserve(kFrameRoom);
  _buffer.push_back(b);
  // LEN bytes 00 04 give 4, so the frame is complete at 4 + 3 = 7 bytes.
  if (_buffer.size() == 2) _expectedLen = (static_cast<std::size_t>(_buffer[0]) << 8) | _buffer[1];
  if (_buffer.size() >= 2 && _buffer.size() == _expectedLen + kOverhead) {
    _escape = false;
    frames.push_back(std::move(_buffer));
    _buffer = Bytes();
    _expectedLen = 0;
  }
}

}  // namespace communication
