#include "serialport/usb_serial_data_provider.h"

namespace serialport {

// The SERIALCOMM registry key exists only on Windows; here there is no such
// list, so callers fall back to libserialport's own listing.
std::optional<std::vector<std::string>> readSerialCommPortNames() { return std::nullopt; }

}  // namespace serialport
