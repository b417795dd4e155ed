#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/logger.h"
#include "foundation/serial_data_provider.h"
#include "foundation/timer.h"
#include "serialport/usb_port_info.h"

struct sp_port;
struct sp_event_set;
class QSocketNotifier;

namespace serialport {

using foundation::Bytes;

// The serial channel over libserialport. One provider serves one opening of
// one port: open, use, close; a new connection makes a new provider.
//
// Received bytes are read on the provider's thread as soon as its event loop
// sees the port's receive events; closing (or destroying) the provider stops
// watching them. A chunk written while nothing is waiting goes out at once;
// chunks written meanwhile follow one at a time, in order, with a 1 ms gap
// between chunks, paced by a timer of the provider's timer factory.
class UsbSerialDataProvider : public foundation::SerialDataProvider {
  Q_OBJECT

 public:
  // The gap between two written chunks.
  static constexpr std::chrono::milliseconds kWriteGap{1};
  // The most bytes one read takes.
  static constexpr std::size_t kReadLimit = 4096;

  explicit UsbSerialDataProvider(foundation::Logger& log = foundation::logger(), QObject* parent = nullptr);
  // The write pacing runs on timers of `timers`.
  UsbSerialDataProvider(foundation::Logger& log, foundation::TimerFactory& timers, QObject* parent = nullptr);
  ~UsbSerialDataProvider() override;

  // Opens `portName` at `baudRate`, 8N1, no flow control, for this program
  // alone. Gives false when the port cannot be opened (the provider is then
  // closed); throws SerialPortException when libserialport cannot be loaded
  // or cannot look the name up, and with code kBusy (the provider closed)
  // when another program holds the port.
  QCoro::Task<bool> open(std::string portName, int baudRate = 57600);
  // Stops reading and writing, ends the input and closes the port. Never
  // fails; a second call does nothing.
  QCoro::Task<> close();

  // Ignored once closing has begun.
  void write(Bytes chunk) override;
  bool isClosed() const override { return _inputClosed; }
  bool closedByOwner() const override { return _closeStarted && !_portFailed; }

  const std::string& portName() const { return _portName; }

  // The names of the machine's serial ports.
  static QCoro::Task<std::vector<std::string>> listPortsAsync();
  // Every listed port with its USB descriptors. Descriptors are looked up
  // once per port for as long as it stays listed; ports in `skip` (in use)
  // are not looked up and show empty texts unless already known.
  static QCoro::Task<PortInfoList> listPortsInfo(std::set<std::string> skip = {});

 private:
  void startReader();
  void readAvailable();
  void stopReader();
  void onChunk(const Bytes& chunk);
  void onFailure(const std::string& error);
  void writeNext();
  void closeInput();

  foundation::Logger& _log;
  std::string _portName;
  sp_port* _port = nullptr;
  bool _lookedUp = false;
  bool _open = false;
  bool _inputClosed = false;
  bool _closeStarted = false;
  // The port failed under it (pulled, gone) before its owner closed it.
  bool _portFailed = false;

  sp_event_set* _events = nullptr;
  std::vector<QSocketNotifier*> _notifiers;  // children of the provider
  Bytes _spareChunk;  // the last chunk read, kept for its room

  std::unique_ptr<foundation::Timer> _writeTimer;
  std::deque<Bytes> _outgoing;
};

// The port names listed under the SERIALCOMM registry key. Windows only:
// elsewhere there is no such list and the result is empty (absent).
std::optional<std::vector<std::string>> readSerialCommPortNames();

}  // namespace serialport
