#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/logger.h"
#include "foundation/timer.h"
#include "gps/port_listening.h"
#include "gps/serial_port_connection_state.h"
#include "foundation/lifetime.h"
#include "foundation/waiter.h"

namespace gps {

// Opens the receiver's port: finds a baud rate at which whole sentences
// arrive, then keeps the port open and hands its text on as lines until
// the input ends or the operator disconnects.
class SerialPortConnectionCubit : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kFirstSentenceWait{2000};
  static const std::vector<int> kConnectionRates;  // 4800 ... 115200

  explicit SerialPortConnectionCubit(foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                                     foundation::ConsoleWriter console = foundation::stdoutConsole(),
                                     QObject* parent = nullptr);
  ~SerialPortConnectionCubit() override;

  // The connection's state; changed() tells each different one.
  const SerialPortConnectionState& current() const { return _state; }

  // The rates a connection tries, in order: the given one first, then (when
  // `tryOtherRates`) the other connection rates; all of them without one.
  static std::vector<int> rateOrder(std::optional<int> baudRate, bool tryOtherRates);

  // Searches the rate, opens the port and holds it until its input ends.
  // Returns when the attempt has ended. Only one runs at a time.
  QCoro::Task<> connect(std::optional<int> baudRate, std::string portName, bool tryOtherRates = true);
  // Closes the port and publishes Closed. A running rate search ends with
  // it: nothing connects after a disconnect.
  void disconnect();
  // Writes the call stack to the console, disconnects and publishes no
  // further state.
  void close();

 signals:
  void changed(const gps::SerialPortConnectionState& state);

 private:
  void publish(SerialPortConnectionState state);
  void dropProbe();

  foundation::TimerFactory& _timers;
  foundation::ConsoleWriter _console;
  SerialPortConnectionState _state;
  std::shared_ptr<Provider> _provider;  // the last connection's
  std::shared_ptr<Provider> _probe;     // the rate search's current one
  std::uint64_t _attempt = 0;           // moves on with every connect and disconnect
  bool _attempted = false;
  bool _ended = false;
  foundation::Lifetime _lifetime;
};

}  // namespace gps
