#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/logger.h"
#include "foundation/serial_data_provider.h"
#include "foundation/timer.h"
#include "serialport/usb_port_info.h"

struct sp_port;

namespace serialport {

using foundation::Bytes;

// The serial channel over libserialport. One provider serves one opening of
// one port: open, use, close; a new connection makes a new provider.
//
// Received bytes are read by the provider's own reader thread, which waits
// for receive events and hands each chunk to the provider's thread; closing
// (or destroying) the provider stops and joins it. Written chunks are
// gathered for a short batching period and written one at a time, in order,
// with a 1 ms gap between chunks, paced by a timer of the provider's timer
// factory.
class UsbSerialDataProvider : public foundation::SerialDataProvider {
  Q_OBJECT

 public:
  // How long written chunks are gathered before the first is sent. It adds
  // straight to the latency of every command, so a batch is what was written
  // during one turn of the event loop (the period is zero).
  static constexpr std::chrono::milliseconds kWriteBatchPeriod{0};
  // The gap between two written chunks.
  static constexpr std::chrono::milliseconds kWriteGap{1};
  // The longest single wait of the reader for receive events; it bounds how
  // long closing waits for the reader to stop.
  static constexpr int kReceiveWaitMs = 100;

  explicit UsbSerialDataProvider(foundation::Logger& log = foundation::logger(), QObject* parent = nullptr);
  // The write pacing runs on timers of `timers`.
  UsbSerialDataProvider(foundation::Logger& log, foundation::TimerFactory& timers, QObject* parent = nullptr);
  ~UsbSerialDataProvider() override;

  // Opens `portName` at `baudRate`, 8N1, no flow control. Gives false when
  // the port cannot be opened (the provider is then closed); throws
  // SerialPortException when libserialport cannot be loaded or cannot look
  // the name up.
  QCoro::Task<bool> open(std::string portName, int baudRate = 57600);
  // Stops reading and writing, ends the input and closes the port. Never
  // fails; a second call does nothing.
  QCoro::Task<> close();

  // Ignored once closing has begun.
  void write(Bytes chunk) override;
  bool isClosed() const override { return _inputClosed; }

  const std::string& portName() const { return _portName; }

  // The names of the machine's serial ports.
  static QCoro::Task<std::vector<std::string>> listPortsAsync();
  // Every listed port with its USB descriptors. Descriptors are looked up
  // once per port for as long as it stays listed; ports in `skip` (in use)
  // are not looked up and show empty texts unless already known.
  static QCoro::Task<PortInfoList> listPortsInfo(std::set<std::string> skip = {});

 private:
  void startReader();
  void stopReader();
  void joinReader();
  void onChunk(Bytes chunk);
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

  std::shared_ptr<std::atomic<bool>> _stopReader;
  std::thread _reader;
  std::shared_future<void> _readerDone;  // ready once the reader is about to end

  std::unique_ptr<foundation::Timer> _writeTimer;
  std::deque<Bytes> _outgoing;
};

// The port names listed under the SERIALCOMM registry key. Windows only:
// elsewhere there is no such list and the result is empty (absent).
std::optional<std::vector<std::string>> readSerialCommPortNames();

}  // namespace serialport
