/*
 * Loads libserialport with dlopen at run time and fills a table of function pointers that callers
 * share. get() runs load() under a mutex; load() opens the first candidate library that loads and
 * binds the table's pointers by name, and a failure on the way throws with code kLibrary. Later
 * calls reach the library through that table, and check() and lastError() turn its return codes
 * and messages into exceptions and text.
 */
#include "serialport/lib_serial_port.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace serialport {
namespace {

void* openLibrary(std::string& tried) {
  std::vector<std::string> candidates;
  // An empty variable counts as unset. A path given here is tried first, but the system names
  // still follow if it does not load.
  if (const char* path = std::getenv("LIBSERIALPORT_PATH"); path && *path) candidates.emplace_back(path);
  candidates.emplace_back("libserialport.so.0");
  candidates.emplace_back("libserialport.so");
  for (const auto& name : candidates) {
    // RTLD_NOW resolves the library's own symbols here, so a broken one fails over to the next
    // candidate instead of failing in a later call.
    if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    // dlerror() clears the message it returns, so it is called once and the result kept.
    const char* why = dlerror();
    if (!tried.empty()) tried += "; ";
    tried += name + " (" + (why ? why : "not found") + ")";
  }
  return nullptr;
}

template <typename Fn>
void bind(void* handle, Fn& fn, const char* name) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  // One missing symbol fails the whole load, so users of the table need no null test before a
  // call.
  if (!fn) throw SerialPortException(std::string("libserialport: the loaded library lacks ") + name,
                                   SerialPortException::kLibrary);
}

LibSerialPort load() {
  std::string tried;
  void* handle = openLibrary(tried);
  if (!handle) {
    throw SerialPortException("libserialport could not be loaded: set LIBSERIALPORT_PATH or install the "
                              "serialport library; tried " + tried,
                              SerialPortException::kLibrary);
  }
  LibSerialPort lib;
// #name passes the member's own spelling to dlsym. A member added to the struct without a line
// below would stay null.
#define SERIALPORT_BIND(name) bind(handle, lib.name, #name)
  SERIALPORT_BIND(sp_get_port_by_name);
  SERIALPORT_BIND(sp_free_port);
  SERIALPORT_BIND(sp_list_ports);
  SERIALPORT_BIND(sp_free_port_list);
  SERIALPORT_BIND(sp_open);
  SERIALPORT_BIND(sp_close);
  SERIALPORT_BIND(sp_get_port_handle);
  SERIALPORT_BIND(sp_flush);
  SERIALPORT_BIND(sp_get_port_name);
  SERIALPORT_BIND(sp_get_port_description);
  SERIALPORT_BIND(sp_get_port_usb_manufacturer);
  SERIALPORT_BIND(sp_get_port_usb_product);
  SERIALPORT_BIND(sp_get_port_usb_serial);
  SERIALPORT_BIND(sp_new_config);
  SERIALPORT_BIND(sp_free_config);
  SERIALPORT_BIND(sp_get_config);
  SERIALPORT_BIND(sp_set_config);
  SERIALPORT_BIND(sp_get_config_baudrate);
  SERIALPORT_BIND(sp_set_config_baudrate);
  SERIALPORT_BIND(sp_set_config_bits);
  SERIALPORT_BIND(sp_set_config_parity);
  SERIALPORT_BIND(sp_set_config_stopbits);
  SERIALPORT_BIND(sp_set_config_flowcontrol);
  SERIALPORT_BIND(sp_nonblocking_read);
  SERIALPORT_BIND(sp_input_waiting);
  SERIALPORT_BIND(sp_nonblocking_write);
  SERIALPORT_BIND(sp_new_event_set);
  SERIALPORT_BIND(sp_add_port_events);
  SERIALPORT_BIND(sp_wait);
  SERIALPORT_BIND(sp_free_event_set);
  SERIALPORT_BIND(sp_last_error_code);
  SERIALPORT_BIND(sp_last_error_message);
  SERIALPORT_BIND(sp_free_error_message);
#undef SERIALPORT_BIND
  return lib;
}

}  // namespace

const LibSerialPort& LibSerialPort::get() {
  // A failed load is not remembered, so a later call may succeed once the
  // library has been installed.
  // Never destroyed: a port's reader thread may still be waiting in the
  // library while the process exits (a port whose provider was not closed),
  // and must not find the functions gone under it.
  static std::mutex mutex;
  static LibSerialPort* instance = nullptr;
  std::lock_guard lock(mutex);
  if (!instance) instance = new LibSerialPort(load());
  return *instance;
}

std::string LibSerialPort::lastError() const {
  char* message = sp_last_error_message();
  if (!message) return {};
  std::string text(message);
  // The message belongs to the library's allocator; it is freed here, after the copy into text.
  sp_free_error_message(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

void LibSerialPort::check(sp_return result, const std::string& what) const {
  if (result == SP_OK) return;
  std::string text = what + " failed (" + std::to_string(static_cast<int>(result)) + ")";
  // Only SP_ERR_FAIL comes with a system error to ask for; with another code the last error could
  // be a stale one. A lookup returning SP_ERR_ARG thus reads "looking up ttyX failed (-1)" and no
  // more.
  if (result == SP_ERR_FAIL) {
    const std::string last = lastError();
    if (!last.empty()) text += ": " + last;
  }
  throw SerialPortException(text);
}

}  // namespace serialport
