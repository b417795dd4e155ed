/*
 * Passes port listing on to the serialport module and awaits its result; constructing the library
 * calls LibSerialPort::get() first.
 */
#include "platform/serial_port_library.h"

#include "serialport/lib_serial_port.h"
#include "serialport/usb_serial_data_provider.h"

namespace platform {

LibSerialPortLibrary::LibSerialPortLibrary() { serialport::LibSerialPort::get(); }

QCoro::Task<std::vector<std::string>> LibSerialPortLibrary::listPorts() {
  co_return co_await serialport::UsbSerialDataProvider::listPortsAsync();
}

}  // namespace platform
