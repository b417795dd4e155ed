#include "gps/serial_port_connection_state.h"

namespace gps {

void LineStream::feed(const foundation::Bytes& chunk) {
  if (_finished) return;
  _splitter.feed(
      decodeUtf8Chunk(chunk), [this](std::string_view text) { emit line(text); },
      [this] { emit error("a line longer than " + std::to_string(LineSplitter::kMaxLineLength) +
                          " characters was dropped"); });
}

void LineStream::finish() {
  if (_finished) return;
  _splitter.finish([this](std::string_view text) { emit line(text); },
                   [this] { emit error("an overlong line was dropped"); });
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
    default: return std::string(kindName()) + "()";
  }
}

}  // namespace gps
