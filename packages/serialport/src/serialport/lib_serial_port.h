#pragma once

#include <stdexcept>
#include <string>

#include <libserialport.h>

#include "foundation/error.h"

namespace serialport {

// libserialport could not be loaded (code kLibrary), one of its calls
// failed (kPort), or the port is held by another program (kBusy).
class SerialPortException : public foundation::CodedError {
 public:
  static constexpr const char* kPort = "serial.port";
  static constexpr const char* kLibrary = "serial.library";
  static constexpr const char* kBusy = "serial.port_busy";
  explicit SerialPortException(const std::string& message, const char* code = kPort) : CodedError(code, message) {}
};

// The libserialport functions the program uses, loaded at run time: from
// the path in the environment variable LIBSERIALPORT_PATH when it is set,
// else from the system library named "serialport".
struct LibSerialPort {
#define SERIALPORT_FN(name) decltype(&::name) name = nullptr
  SERIALPORT_FN(sp_get_port_by_name);
  SERIALPORT_FN(sp_free_port);
  SERIALPORT_FN(sp_list_ports);
  SERIALPORT_FN(sp_free_port_list);
  SERIALPORT_FN(sp_open);
  SERIALPORT_FN(sp_close);
  SERIALPORT_FN(sp_get_port_handle);
  SERIALPORT_FN(sp_flush);
  SERIALPORT_FN(sp_get_port_name);
  SERIALPORT_FN(sp_get_port_description);
  SERIALPORT_FN(sp_get_port_usb_manufacturer);
  SERIALPORT_FN(sp_get_port_usb_product);
  SERIALPORT_FN(sp_get_port_usb_serial);
  SERIALPORT_FN(sp_new_config);
  SERIALPORT_FN(sp_free_config);
  SERIALPORT_FN(sp_get_config);
  SERIALPORT_FN(sp_set_config);
  SERIALPORT_FN(sp_get_config_baudrate);
  SERIALPORT_FN(sp_set_config_baudrate);
  SERIALPORT_FN(sp_set_config_bits);
  SERIALPORT_FN(sp_set_config_parity);
  SERIALPORT_FN(sp_set_config_stopbits);
  SERIALPORT_FN(sp_set_config_flowcontrol);
  SERIALPORT_FN(sp_nonblocking_read);
  SERIALPORT_FN(sp_input_waiting);
  SERIALPORT_FN(sp_nonblocking_write);
  SERIALPORT_FN(sp_new_event_set);
  SERIALPORT_FN(sp_add_port_events);
  SERIALPORT_FN(sp_wait);
  SERIALPORT_FN(sp_free_event_set);
  SERIALPORT_FN(sp_last_error_code);
  SERIALPORT_FN(sp_last_error_message);
  SERIALPORT_FN(sp_free_error_message);
#undef SERIALPORT_FN

  // The process-wide instance, loaded at first use. Throws
  // SerialPortException naming what was tried when no library loads.
  static const LibSerialPort& get();

  // libserialport's last error as text ("" when there is none).
  std::string lastError() const;
  // Throws SerialPortException with `what` and the last error unless `result` is SP_OK.
  void check(sp_return result, const std::string& what) const;
};

}  // namespace serialport
