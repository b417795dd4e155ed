// The system's own libserialport (no LIBSERIALPORT_PATH): it loads, lists
// the ports of this machine, and a port that does not exist fails clearly.
#include <cstdlib>

#include <gtest/gtest.h>

#include "serialport/lib_serial_port.h"
#include "serialport/usb_serial_data_provider.h"
#include "testing/run_task.h"

using serialport::UsbSerialDataProvider;
using testing_support::runTask;

TEST(SystemLibSerialPort, ListsPortsAndRefusesAPortThatDoesNotExist) {
  unsetenv("LIBSERIALPORT_PATH");
  EXPECT_NO_THROW(runTask(UsbSerialDataProvider::listPortsAsync()));
  EXPECT_NO_THROW(runTask(UsbSerialDataProvider::listPortsInfo()));

  UsbSerialDataProvider provider;
  bool opened = true;
  std::string error;
  try {
    opened = runTask(provider.open("/dev/brannoc-no-such-port"));
  } catch (const serialport::SerialPortException& e) {
    opened = false;
    error = e.what();
  }
  EXPECT_FALSE(opened);
  if (!error.empty()) {
    EXPECT_NE(error.find("/dev/brannoc-no-such-port"), std::string::npos) << error;
  }
  runTask(provider.close());
}
