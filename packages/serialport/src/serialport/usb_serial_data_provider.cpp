#include "serialport/usb_serial_data_provider.h"

#include <cerrno>
#include <algorithm>
#include <map>

#include <sys/file.h>

#include <QPointer>
#include <QSocketNotifier>

#include "foundation/async.h"
#include "foundation/worker.h"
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

// Takes an advisory lock on the opened device, so that one program at a time
// uses a port (the lock holds for root as well). False when another open
// description of the device holds it; true also when the device has no
// descriptor or does not take locks.
bool lockExclusively(const LibSerialPort& lib, sp_port* port) {
  int fd = -1;
  if (lib.sp_get_port_handle(port, &fd) != SP_OK || fd < 0) return true;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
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
  if (!lockExclusively(lib, _port)) {
    _log.e(std::string(kPrefix) + ": Port busy: " + _portName + " is held by another program");
    auto closing = close();
    co_await std::move(closing);
    throw SerialPortException(_portName + ": port busy, held by another program", SerialPortException::kBusy);
  }

  // Bytes left in the port from before this opening (another program, or
  // an earlier opening at another rate) are no answer to this one.
  if (lib.sp_flush(_port, SP_BUF_INPUT) != SP_OK) {
    _log.d(std::string(kPrefix) + ": " + _portName + ": could not drop old input: " + lib.lastError());
  }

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
  if (lib.sp_new_event_set(&_events) != SP_OK || lib.sp_add_port_events(_events, _port, SP_EVENT_RX_READY) != SP_OK) {
    throw SerialPortException("could not wait for received bytes: " + lib.lastError());
  }
  // The receive events are descriptors (the terminal, and whatever else the
  // library watches for the port), watched by this thread's event loop: a
  // received chunk is read and handed on in the same turn that learns of it,
  // with no thread in between.
  const auto* handles = static_cast<const int*>(_events->handles);
  for (unsigned int i = 0; i < _events->count; ++i) {
    auto* notifier = new QSocketNotifier(handles[i], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &UsbSerialDataProvider::readAvailable);
    _notifiers.push_back(notifier);
  }
}

void UsbSerialDataProvider::readAvailable() {
  if (_closeStarted || !_open) return;
  const auto& lib = LibSerialPort::get();
  std::uint8_t buffer[kReadLimit];
  const int n = lib.sp_nonblocking_read(_port, buffer, sizeof buffer);
  if (n < 0) {
    stopReader();
    onFailure("read failed: " + lib.lastError());
    return;
  }
  if (n > 0) {
    // The chunk reuses the room of the last one; a read nested in the
    // handling of this chunk finds none and makes its own. A listener may
    // destroy the provider while it handles the chunk.
    Bytes chunk = std::move(_spareChunk);
    chunk.assign(buffer, buffer + n);
    const QPointer<UsbSerialDataProvider> alive(this);
    onChunk(chunk);
    if (!alive) return;
    chunk.clear();
    _spareChunk = std::move(chunk);
    return;
  }
  // Ready, yet nothing read. A pulled USB adapter leaves a hung-up terminal:
  // it reports itself ready at once and reads give nothing (end of file),
  // so reading alone would spin without noticing. Asking how much is
  // waiting fails on such a terminal.
  if (lib.sp_input_waiting(_port) < 0) {
    stopReader();
    onFailure("the port is gone: " + lib.lastError());
  }
}

void UsbSerialDataProvider::stopReader() {
  // A notifier may be the one whose signal is being handled: it is switched
  // off now and deleted once that has returned.
  for (auto* notifier : _notifiers) {
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
  _notifiers.clear();
  if (_events) {
    LibSerialPort::get().sp_free_event_set(_events);
    _events = nullptr;
  }
}

void UsbSerialDataProvider::onChunk(const Bytes& chunk) {
  if (_inputClosed || chunk.empty()) return;
  emit received(chunk);
}

void UsbSerialDataProvider::onFailure(const std::string& error) {
  // The reader and the writer may both fail on a pulled port; once closing
  // has begun, a later failure is no news.
  if (!_inputClosed && !_closeStarted) {
    _portFailed = true;
    _log.i(std::string(kPrefix) + ": port closed unexpectedly, closing inputStream");
  }
  _log.d(std::string(kPrefix) + ": " + _portName + ": " + error);
  foundation::startDetached(close(), std::string(kPrefix) + ": close");
}

void UsbSerialDataProvider::write(Bytes chunk) {
  if (_closeStarted || !_open || chunk.empty()) return;
  const bool idle = _outgoing.empty() && !_writeTimer->isActive();
  _outgoing.push_back(std::move(chunk));
  if (idle) writeNext();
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
    // Told on the next turn: the writer may be the caller of write(), in
    // the middle of its own work.
    QMetaObject::invokeMethod(this, [this, error] { onFailure(error); }, Qt::QueuedConnection);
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
  _writeTimer->stop();
  if (!_outgoing.empty() || _open) _log.i(std::string(kPrefix) + ": outputStreamController done");
  _outgoing.clear();

  stopReader();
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
