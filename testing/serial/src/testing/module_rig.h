#pragma once

#include <memory>
#include <string>

#include "foundation/serial_data_provider.h"
#include "testing/module_link.h"
#include "testing/module_simulator.h"
#include "testing/pty_pair.h"

namespace serialport {
class UsbSerialDataProvider;
}

namespace testing_support {

// A simulated printer module and the application's open provider to it:
// over a pseudo-terminal through UsbSerialDataProvider and the test
// libserialport, or in memory.
class ModuleRig {
 public:
  enum class Path { pseudoTerminal, memory };

  explicit ModuleRig(Path path, const std::string& portName = "ttyRIG0");
  ~ModuleRig();

  foundation::SerialDataProvider& provider();
  SimulatedModule& module() { return *_module; }
  ModuleLink& farEnd() { return *_farEnd; }
  // The port goes away under the application.
  void unplug();

 private:
  Path _path;
  std::string _portName;
  std::unique_ptr<PtyPair> _pty;
  std::unique_ptr<ModuleLink> _farEnd;
  std::unique_ptr<serialport::UsbSerialDataProvider> _usb;
  std::unique_ptr<SimulatedModule> _module;
};

}  // namespace testing_support
