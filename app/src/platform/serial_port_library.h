#pragma once

#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform {

// The serial-port library the printer and GPS ports go through.
class SerialPortLibrary {
 public:
  virtual ~SerialPortLibrary() = default;
  // The names of the ports present now.
  virtual QCoro::Task<std::vector<std::string>> listPorts() = 0;
};

// libserialport (or the library LIBSERIALPORT_PATH names), loaded when the
// service is registered: a library that does not load fails the registration.
class LibSerialPortLibrary final : public SerialPortLibrary {
 public:
  LibSerialPortLibrary();
  QCoro::Task<std::vector<std::string>> listPorts() override;
};

}  // namespace platform
