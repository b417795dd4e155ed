// The module simulator program as scripts/run.sh starts it: another process
// finds it as a USB serial port through the test libserialport.
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/serial_port_library.h"
#include "simulator_process.h"
#include "serialport/lib_serial_port.h"
#include "testing/run_task.h"
#include "build_paths.h"

namespace {

using runner_tests::startModuleSimulator;

TEST(SimulatedModuleProgram, IsOfferedAsAUsbSerialPortThroughTheTestLibrary) {
  QProcess simulator;
  const QByteArray device = startModuleSimulator(simulator);
  ASSERT_TRUE(device.startsWith("/dev/")) << simulator.readAll().toStdString();

  // Before anything in this process loads libserialport.
  qputenv("LIBSERIALPORT_PATH", build_paths::fakeSerialport);
  qputenv("BRANNOC_FAKE_SERIAL_PORTS", "ttyUSB0|" + device + "|USB Serial Port|FTDI|FT232R USB UART|SIM00001");

  platform::LibSerialPortLibrary library;
  const auto ports = testing_support::runTask(library.listPorts());
  EXPECT_EQ(ports, std::vector<std::string>{"ttyUSB0"});

  const auto& sp = serialport::LibSerialPort::get();
  sp_port* port = nullptr;
  ASSERT_EQ(sp.sp_get_port_by_name("ttyUSB0", &port), SP_OK);
  EXPECT_STREQ(sp.sp_get_port_usb_manufacturer(port), "FTDI");
  EXPECT_EQ(sp.sp_open(port, SP_MODE_READ_WRITE), SP_OK) << sp.lastError();
  sp.sp_close(port);
  sp.sp_free_port(port);

  simulator.terminate();
  ASSERT_TRUE(simulator.waitForFinished(30000));
  EXPECT_EQ(simulator.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(simulator.exitCode(), 0);
}

}  // namespace
