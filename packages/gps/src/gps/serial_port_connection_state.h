#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QObject>

#include "foundation/serial_data_provider.h"
#include "gps/line_splitter.h"

namespace gps {

// The receiver's text lines while a connection stands. `finished` is
// emitted once, when the port's input ends; nothing follows it.
class LineStream : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Decodes one received chunk and hands out its complete lines.
  void feed(const foundation::Bytes& chunk);
  // The input has ended.
  void finish();
  bool isFinished() const { return _finished; }

 signals:
  void line(std::string_view line);
  // A problem with the data (an overlong line was dropped); lines go on.
  void error(const std::string& message);
  void finished();

 private:
  LineSplitter _splitter;
  bool _finished = false;
};

struct SerialPortConnectionState {
  enum class Kind { initial, connecting, connected, disconnected, closed, error };

  Kind kind = Kind::initial;
  int baudRate = 0;                    // connecting, connected
  std::string portName;                // connecting, connected
  std::string error;                   // error
  std::shared_ptr<LineStream> lines;   // connected

  static SerialPortConnectionState initial() { return {}; }
  static SerialPortConnectionState connecting(int rate, std::string port) {
    return {Kind::connecting, rate, std::move(port), {}, nullptr};
  }
  static SerialPortConnectionState connected(std::shared_ptr<LineStream> lines, int rate, std::string port) {
    return {Kind::connected, rate, std::move(port), {}, std::move(lines)};
  }
  static SerialPortConnectionState disconnected() { return {Kind::disconnected, 0, {}, {}, nullptr}; }
  static SerialPortConnectionState closed() { return {Kind::closed, 0, {}, {}, nullptr}; }
  static SerialPortConnectionState failed(std::string error) { return {Kind::error, 0, {}, std::move(error), nullptr}; }

  bool is(Kind k) const { return kind == k; }
  // "SerialPortConnected", "SerialPortClosed", ...
  std::string_view kindName() const;
  std::string toString() const;

  friend bool operator==(const SerialPortConnectionState&, const SerialPortConnectionState&) = default;
};

}  // namespace gps
