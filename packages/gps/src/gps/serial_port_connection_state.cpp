/*
 * Turns a receiver's byte chunks into line signals, and gives connection states their text form.
 * Chunks pass through feed until finish lets the splitter hand over its remainder and emits
 * finished, once.
 */
#include "gps/serial_port_connection_state.h"

namespace gps {

void LineStream::feed(const foundation::Bytes& chunk) {
  if (_finished) return;
  // The text may view the chunk's own bytes, so it must not be kept beyond the call.
  const auto onLine = [this](std::string_view text) { emit line(text); };
  const auto onOverlong = [this] {
    emit error("a line longer than " + std::to_string(LineSplitter::kMaxLineLength) + " characters was dropped");
  };
  // A receiver sends ASCII: such a chunk is its own text, split where it
  // lies; only a chunk with other bytes is decoded first.
  if (isAsciiChunk(chunk)) {
    _splitter.feed(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()), onLine, onOverlong);
  } else {
    // The decoded temporary lives until feed returns, which covers the views handed to onLine.
    _splitter.feed(decodeUtf8Chunk(chunk), onLine, onOverlong);
  }
}

void LineStream::finish() {
  if (_finished) return;
  _splitter.finish([this](std::string_view text) { emit line(text); },
                   [this] { emit error("an overlong line was dropped"); });
  // Set after the splitter's last output but before the signal, so a listener that calls feed or
  // finish again causes nothing further.
  _finished = true;
  emit finished();
}

std::string_view SerialPortConnectionState::kindName() const {
  switch (kind) {
    case Kind::initial: return "SerialPortConnectionInitialState";
    case Kind::connecting: return "SerialPortConnecting";
    case Kind::connected: return "SerialPortConnected";
    case Kind::disconnected: return "SerialPortDisconnected";
    case Kind::closed: return "SerialPortClosed";
    case Kind::error: return "SerialPortConnectionError";
  }
  return {};
}

std::string SerialPortConnectionState::toString() const {
  switch (kind) {
    case Kind::connecting:
      return "SerialPortConnecting(baudRate: " + std::to_string(baudRate) + ", portName: " + portName + ")";
    case Kind::connected:
      return "SerialPortConnected(baudRate: " + std::to_string(baudRate) + ", portName: " + portName + ")";
    case Kind::error: return "SerialPortConnectionError(error: " + error + ")";
    // Initial, disconnected and closed carry no details, giving for example "SerialPortClosed()".
    default: return std::string(kindName()) + "()";
  }
}

}  // namespace gps
