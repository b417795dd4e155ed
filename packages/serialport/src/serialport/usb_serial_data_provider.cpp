#include "serialport/usb_serial_data_provider.h"

#include <future>
#include <map>
#include <thread>

#include <QPointer>

#include "foundation/async.h"
#include "serialport/lib_serial_port.h"

namespace serialport {
namespace {

constexpr const char* kPrefix = "UsbSerialDataProvider";

// Descriptors of the ports listed so far, by name. Touched only on the
// thread that lists ports (the application's event loop).
std::map<std::string, UsbPortInfo>& infoCache() {
  static std::map<std::string, UsbPortInfo> cache;
  return cache;
}

std::string textOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// Runs `fn` on a worker; its failure comes back as a SerialPortException.
template <typename Fn, typename T = std::invoke_result_t<Fn&>>
QCoro::Task<T> onSerialWorker(Fn fn) {
  auto work = foundation::onWorker(std::move(fn));
  try {
    co_return co_await std::move(work);
  } catch (const SerialPortException&) {
    throw;
  } catch (const std::exception& e) {
    throw SerialPortException(e.what());
  }
}

std::vector<std::string> listPortNamesNow() {
  const auto& lib = LibSerialPort::get();
  sp_port** ports = nullptr;
  lib.check(lib.sp_list_ports(&ports), "listing the serial ports");
  std::vector<std::string> names;
  for (sp_port** p = ports; p && *p; ++p) names.push_back(textOrEmpty(lib.sp_get_port_name(*p)));
  lib.sp_free_port_list(ports);
  return names;
}

std::map<std::string, UsbPortInfo> lookUpInfoNow(const std::vector<std::string>& names) {
  const auto& lib = LibSerialPort::get();
  std::map<std::string, UsbPortInfo> result;
  for (const auto& name : names) {
    sp_port* port = nullptr;
    lib.check(lib.sp_get_port_by_name(name.c_str(), &port), "looking up " + name);
    UsbPortInfo info;
    info.description = textOrEmpty(lib.sp_get_port_description(port));
    info.manufacturer = textOrEmpty(lib.sp_get_port_usb_manufacturer(port));
    info.productName = textOrEmpty(lib.sp_get_port_usb_product(port));
    info.serialNumber = textOrEmpty(lib.sp_get_port_usb_serial(port));
    lib.sp_free_port(port);
    result.emplace(name, std::move(info));
  }
  return result;
}

}  // namespace

std::string UsbPortInfo::toString() const {
  return "UsbPortInfo(description: " + description + ", manufacturer: " + manufacturer +
         ", productName: " + productName + ", serialNumber: " + serialNumber + ")";
}

UsbSerialDataProvider::UsbSerialDataProvider(foundation::Logger& log, QObject* parent)
    : UsbSerialDataProvider(log, foundation::TimerFactory::system(), parent) {}

UsbSerialDataProvider::UsbSerialDataProvider(foundation::Logger& log, foundation::TimerFactory& timers,
                                             QObject* parent)
    : foundation::SerialDataProvider(parent), _log(log), _writeTimer(timers.createTimer()) {
  _writeTimer->setSingleShot(true);
  connect(_writeTimer.get(), &foundation::Timer::timeout, this, &UsbSerialDataProvider::writeNext);
}

UsbSerialDataProvider::~UsbSerialDataProvider() {
  _writeTimer->stop();
  stopReader();
  // Waits at most one receive wait of the reader.
  joinReader();
  if (_port) {
    const auto& lib = LibSerialPort::get();
    if (_open) lib.sp_close(_port);
    lib.sp_free_port(_port);
  }
}

QCoro::Task<bool> UsbSerialDataProvider::open(std::string portName, int baudRate) {
  _portName = std::move(portName);
  const auto& lib = LibSerialPort::get();
  lib.check(lib.sp_get_port_by_name(_portName.c_str(), &_port), "looking up " + _portName);
  _lookedUp = true;

  if (lib.sp_open(_port, SP_MODE_READ_WRITE) != SP_OK) {
    _log.e(std::string(kPrefix) + ": Port not opened: " + lib.lastError());
    auto closing = close();
    co_await std::move(closing);
    co_return false;
  }
  _open = true;

  try {
    sp_port_config* config = nullptr;
    lib.check(lib.sp_new_config(&config), "making a port configuration");
    std::unique_ptr<sp_port_config, decltype(lib.sp_free_config)> owned(config, lib.sp_free_config);
    lib.check(lib.sp_set_config_baudrate(config, baudRate), "setting the baud rate");
    lib.check(lib.sp_set_config_bits(config, 8), "setting the data bits");
    lib.check(lib.sp_set_config_stopbits(config, 1), "setting the stop bits");
    lib.check(lib.sp_set_config_parity(config, SP_PARITY_NONE), "setting the parity");
    lib.check(lib.sp_set_config_flowcontrol(config, SP_FLOWCONTROL_NONE), "setting the flow control");
    lib.check(lib.sp_set_config(_port, config), "configuring " + _portName);

    startReader();

    int actualBaud = baudRate;
    sp_port_config* readBack = nullptr;
    if (lib.sp_new_config(&readBack) == SP_OK) {
      if (lib.sp_get_config(_port, readBack) == SP_OK) lib.sp_get_config_baudrate(readBack, &actualBaud);
      lib.sp_free_config(readBack);
    }
    _log.i(std::string(kPrefix) + ": Port open:" + _portName + "@" + std::to_string(actualBaud) + "-8N1");
  } catch (const std::exception& e) {
    onFailure(e.what());
    _log.e(std::string(kPrefix) + ": could not open " + _portName + ": " + e.what());
    co_return false;
  }
  co_return true;
}

void UsbSerialDataProvider::startReader() {
  const auto& lib = LibSerialPort::get();
  // One opening has one reader; a reader left from before is ended first.
  stopReader();
  joinReader();
  _stopReader = std::make_shared<std::atomic<bool>>(false);
  auto stop = _stopReader;
  sp_port* port = _port;
  UsbSerialDataProvider* owner = this;
  std::promise<void> done;
  _readerDone = done.get_future().share();
  // The worker shares nothing with the provider but the port handle, which
  // the provider closes only after the worker has ended. Chunks and failure
  // texts go to the provider's thread as queued calls (dropped by Qt if the
  // provider is gone by then).
  _reader = std::thread([&lib, stop, port, owner, done = std::move(done)]() mutable {
    auto fail = [owner](std::string error) {
      QMetaObject::invokeMethod(owner, [owner, error] { owner->onFailure(error); }, Qt::QueuedConnection);
    };
    sp_event_set* events = nullptr;
    if (lib.sp_new_event_set(&events) != SP_OK || lib.sp_add_port_events(events, port, SP_EVENT_RX_READY) != SP_OK) {
      fail("could not wait for received bytes: " + lib.lastError());
    } else {
      std::vector<std::uint8_t> buffer(4096);
      while (!stop->load()) {
        if (lib.sp_wait(events, kReceiveWaitMs) != SP_OK) {
          fail("waiting for received bytes failed: " + lib.lastError());
          break;
        }
        if (stop->load()) break;
        // A pulled USB adapter leaves a hung-up terminal: it reports itself
        // ready at once and reads give nothing (end of file), so a read
        // alone would spin without noticing. Asking how much is waiting
        // fails on such a terminal.
        const int waiting = lib.sp_input_waiting(port);
        if (waiting < 0) {
          fail("the port is gone: " + lib.lastError());
          break;
        }
        if (waiting == 0) continue;
        const int n = lib.sp_nonblocking_read(port, buffer.data(), buffer.size());
        if (n < 0) {
          fail("read failed: " + lib.lastError());
          break;
        }
        if (n > 0) {
          Bytes chunk(buffer.begin(), buffer.begin() + n);
          QMetaObject::invokeMethod(
              owner, [owner, chunk = std::move(chunk)]() mutable { owner->onChunk(std::move(chunk)); },
              Qt::QueuedConnection);
        }
      }
    }
    if (events) lib.sp_free_event_set(events);
    done.set_value();
  });
}

void UsbSerialDataProvider::joinReader() {
  if (_reader.joinable()) _reader.join();
}

void UsbSerialDataProvider::stopReader() {
  if (_stopReader) _stopReader->store(true);
}

void UsbSerialDataProvider::onChunk(Bytes chunk) {
  if (_inputClosed || chunk.empty()) return;
  emit received(chunk);
}

void UsbSerialDataProvider::onFailure(const std::string& error) {
  // The reader and the writer may both fail on a pulled port; once closing
  // has begun, a later failure is no news.
  if (!_inputClosed && !_closeStarted) {
    _log.i(std::string(kPrefix) + ": port closed unexpectedly, closing inputStream");
  }
  _log.d(std::string(kPrefix) + ": " + _portName + ": " + error);
  foundation::startDetached(close(), std::string(kPrefix) + ": close");
}

void UsbSerialDataProvider::write(Bytes chunk) {
  if (_closeStarted || !_open || chunk.empty()) return;
  const bool idle = _outgoing.empty() && !_writeTimer->isActive();
  _outgoing.push_back(std::move(chunk));
  if (idle) _writeTimer->start(kWriteBatchPeriod);
}

void UsbSerialDataProvider::writeNext() {
  if (_outgoing.empty() || !_open || _closeStarted) return;
  const auto& lib = LibSerialPort::get();
  Bytes& chunk = _outgoing.front();
  const int written = lib.sp_nonblocking_write(_port, chunk.data(), chunk.size());
  if (written < 0) {
    const std::string error = "write failed: " + lib.lastError();
    _log.e(std::string(kPrefix) + ": outputStreamController error: " + error);
    _outgoing.clear();
    onFailure(error);
    return;
  }
  // A full output buffer takes only part of a chunk; the rest goes next.
  if (static_cast<std::size_t>(written) < chunk.size()) {
    chunk.erase(chunk.begin(), chunk.begin() + written);
  } else {
    _outgoing.pop_front();
  }
  if (!_outgoing.empty()) _writeTimer->start(kWriteGap);
}

void UsbSerialDataProvider::closeInput() {
  if (_inputClosed) return;
  _inputClosed = true;
  emit closed();
}

QCoro::Task<> UsbSerialDataProvider::close() {
  if (_closeStarted) co_return;
  _closeStarted = true;
  QPointer<UsbSerialDataProvider> self(this);

  _writeTimer->stop();
  if (!_outgoing.empty() || _open) _log.i(std::string(kPrefix) + ": outputStreamController done");
  _outgoing.clear();

  stopReader();
  if (_reader.joinable()) {
    // The reader stops within one receive wait; that wait happens off this
    // thread, and the join once it has ended takes no time.
    auto readerDone = _readerDone;
    auto ended = foundation::onWorker([readerDone] { readerDone.wait(); });
    co_await std::move(ended);
    if (!self) co_return;
    joinReader();
  }

  closeInput();

  if (_lookedUp && _port) {
    const auto& lib = LibSerialPort::get();
    if (_open) lib.sp_close(_port);
    _open = false;
    _log.i(std::string(kPrefix) + ": " + _portName + " closed");
  }
}

QCoro::Task<std::vector<std::string>> UsbSerialDataProvider::listPortsAsync() {
  if (auto names = readSerialCommPortNames()) co_return *names;
  auto listing = onSerialWorker(listPortNamesNow);
  co_return co_await std::move(listing);
}

QCoro::Task<PortInfoList> UsbSerialDataProvider::listPortsInfo(std::set<std::string> skip) {
  auto listing = listPortsAsync();
  const std::vector<std::string> names = co_await std::move(listing);
  auto& cache = infoCache();
  const std::set<std::string> listed(names.begin(), names.end());
  std::erase_if(cache, [&](const auto& entry) { return !listed.contains(entry.first); });

  std::vector<std::string> toFetch;
  for (const auto& name : names) {
    if (!cache.contains(name) && !skip.contains(name)) toFetch.push_back(name);
  }
  if (!toFetch.empty()) {
    auto lookup = onSerialWorker([toFetch] { return lookUpInfoNow(toFetch); });
    auto found = co_await std::move(lookup);
    for (auto& [name, info] : found) cache[name] = std::move(info);
  }

  PortInfoList list;
  list.reserve(names.size());
  for (const auto& name : names) {
    auto it = cache.find(name);
    list.emplace_back(name, it != cache.end() ? it->second : UsbPortInfo{});
  }
  co_return list;
}

}  // namespace serialport
