/*
 * Wires a simulated module to the application's provider, over a pseudo-terminal or in memory.
 * `_usb` is set only on the terminal path, and the other methods use it to tell which path is in
 * force. The module is created last because it listens to the far end.
 */
#include "testing/module_rig.h"

#include <stdexcept>

#include "serialport/usb_serial_data_provider.h"
#include "testing/fake_serial_ports.h"
#include "testing/run_task.h"

namespace testing_support {

ModuleRig::ModuleRig(Path path, const std::string& portName) : _path(path), _portName(portName) {
  if (path == Path::memory) {
    _farEnd = std::make_unique<MemorySerialLink>();
  } else {
    auto& ports = FakeSerialPorts::use();
    _pty = std::make_unique<PtyPair>();
    // The port must be declared before `open` can find it by name.
    ports.declare(_portName, _pty->devicePath());
    _farEnd = std::make_unique<PtyEndpoint>(_pty->masterFd());
    _usb = std::make_unique<serialport::UsbSerialDataProvider>();
    if (!runTask(_usb->open(_portName))) throw std::runtime_error("could not open " + _portName);
  }
  _module = std::make_unique<SimulatedModule>(*_farEnd);
}

ModuleRig::~ModuleRig() {
  if (_usb) {
    runTask(_usb->close());
    FakeSerialPorts::use().remove(_portName);
  }
}

foundation::SerialDataProvider& ModuleRig::provider() {
  if (_usb) return *_usb;
  // Without `_usb` the far end was created as a `MemorySerialLink`, which makes this cast valid.
  return static_cast<MemorySerialLink&>(*_farEnd).provider();
}

void ModuleRig::unplug() {
  if (_usb) {
    FakeSerialPorts::use().unplug(_portName);
  } else {
    static_cast<MemorySerialLink&>(*_farEnd).unplug();
  }
}

}  // namespace testing_support
