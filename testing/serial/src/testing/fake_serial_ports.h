#pragma once

#include <functional>
#include <string>

namespace testing_support {

// The configuration the test libserialport was last given for a port.
struct FakePortConfig {
  int baud = -1;
  int bits = -1;
  int parity = -1;
  int stopbits = -1;
  int flow = -1;
};

struct FakePortDescriptors {
  std::string description;
  std::string manufacturer;
  std::string product;
  std::string serial;
};

// Steers the test libserialport (loaded by the code under test through
// LIBSERIALPORT_PATH, which `use()` sets before the first load).
class FakeSerialPorts {
 public:
  // Points LIBSERIALPORT_PATH at the test library and binds its controls.
  // Call before anything loads libserialport; later calls are cheap.
  static FakeSerialPorts& use();

  // Lists `name` as a port whose terminal is `device`.
  void declare(const std::string& name, const std::string& device, const FakePortDescriptors& descriptors = {});
  // The port no longer appears in the listing (still usable when open).
  void remove(const std::string& name);
  // The adapter is pulled: the port stays ready to read but gives nothing
  // (end of file), counting its waiting bytes and writing fail, and it is
  // no longer listed.
  void unplug(const std::string& name);
  FakePortConfig config(const std::string& name) const;
  // How many times a port's descriptors were read.
  int descriptorReads() const;
  // Called with the port's name and baud rate each time an open port is
  // configured (on the thread that configures it); an empty function stops
  // the calls.
  void onConfigured(std::function<void(const std::string& name, int baud)> listener);
  // Forgets every port and resets the counters.
  void reset();

 private:
  FakeSerialPorts();
  void* _handle = nullptr;
  std::function<void(const std::string&, int)> _configured;
};

}  // namespace testing_support
