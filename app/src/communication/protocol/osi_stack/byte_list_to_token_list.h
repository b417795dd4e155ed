#pragma once

#include <cstddef>
#include <vector>

#include "foundation/serial_data_provider.h"

namespace communication {

using foundation::Bytes;

// The receive splitter: turns the received byte stream, fed in chunks of any
// size, into frames (each LEN through check byte, unstuffed, without the
// start byte). Its state survives chunk boundaries, so a frame may be split
// anywhere, also between an escape byte and the byte it escapes. A frame cut
// short by a new start byte, and bytes before the first start byte, are
// dropped silently.
class ByteListToTokenList {
 public:
  // Feeds one chunk; returns the frames it completed, in order.
  std::vector<Bytes> feed(const Bytes& chunk);
  // Feeds one chunk; appends the frames it completed to `frames`, in order
  // (a caller may reuse one vector for every chunk).
  void feed(const Bytes& chunk, std::vector<Bytes>& frames);

 private:
  void append(std::uint8_t b, std::vector<Bytes>& frames);

  static constexpr std::size_t kOverhead = 3;  // two LEN bytes and the check byte
  // Room taken for a new frame at once: a module answer fits, so it is
  // not grown byte by byte. Longer frames grow beyond it as they arrive.
  static constexpr std::size_t kFrameRoom = 64;

  Bytes _buffer;
  std::size_t _expectedLen = 0;
  bool _escape = false;
};

}  // namespace communication
