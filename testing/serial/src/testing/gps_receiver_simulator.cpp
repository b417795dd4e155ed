/*
 * Plays a GPS receiver on the master side of a pseudo-terminal whose device path is declared as a
 * port of the test libserialport. When a port is configured, the library's hook reaches one shared
 * listener, which passes the baud rate to the live receivers with that port name. The receiver
 * records the opening and then writes its greeting, noise or nothing to the line. The list of live
 * receivers is shared by all instances without a lock, so creation, destruction and configuration
 * must not overlap across threads.
 */
#include "testing/gps_receiver_simulator.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "testing/fake_serial_ports.h"

namespace testing_support {
namespace {

// The receivers alive now; the test libserialport tells each of them about
// its port's configurations.
std::vector<SimulatedGpsReceiver*>& receivers() {
  static std::vector<SimulatedGpsReceiver*> list;
  return list;
}

// How the receiver's USB adapter describes itself.
const FakePortDescriptors kReceiverDescriptors{"GNSS receiver", "u-blox AG", "u-blox GNSS receiver", "GPS1"};

}  // namespace

SimulatedGpsReceiver::SimulatedGpsReceiver(std::string portName, int baudRate)
    : greeting{fixRmc(), fixGga()},
      _portName(std::move(portName)),
      _baudRate(baudRate),
      _pty(std::make_unique<PtyPair>()) {
  auto& ports = FakeSerialPorts::use();
  ports.declare(_portName, _pty->devicePath(), kReceiverDescriptors);
  receivers().push_back(this);
  // There is room for one listener only, so each new receiver installs the same one, which
  // searches the whole list instead of capturing `this`.
  ports.onConfigured([](const std::string& name, int baud) {
    for (auto* r : receivers()) {
      if (r->_portName == name) r->onConfigured(baud);
    }
  });
}

SimulatedGpsReceiver::~SimulatedGpsReceiver() {
  auto& list = receivers();
  // Leaving the list first keeps later configurations from reaching a destroyed receiver; the last
  // one to go also stops the calls.
  std::erase(list, this);
  auto& ports = FakeSerialPorts::use();
  if (list.empty()) ports.onConfigured({});
  ports.remove(_portName);
}

std::string SimulatedGpsReceiver::sentence(const std::string& body) {
  unsigned sum = 0;
  // The checksum is the XOR of the characters between "$" and "*": for "AB", 0x41 ^ 0x42 = 0x03,
  // giving "$AB*03".
  for (unsigned char c : body) sum ^= c;
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
  return "$" + body + "*" + digits;
}

std::string SimulatedGpsReceiver::fixRmc() {
  return sentence("GPRMC,123456.5,A,5930.0000,N,01745.0000,E,0.5,54.7,010524,,,A");
}

std::string SimulatedGpsReceiver::fixGga() {
  return sentence("GPGGA,123456.5,5930.0000,N,01745.0000,E,1,08,0.9,31.5,M,22.1,M,,");
}

void SimulatedGpsReceiver::send(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(_pty->masterFd(), text.data() + done, text.size() - done);
    if (n <= 0) break;  // the line is full: the rest is lost, as on a real line
    done += static_cast<std::size_t>(n);
  }
}

void SimulatedGpsReceiver::sendLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  send(text);
}

void SimulatedGpsReceiver::unplug() { FakeSerialPorts::use().unplug(_portName); }

void SimulatedGpsReceiver::replug() {
  // A fresh pair has nothing left over from the old line; its device path must be declared again
  // under the same name. `_openings` is kept across the change.
  _pty = std::make_unique<PtyPair>();
  FakeSerialPorts::use().declare(_portName, _pty->devicePath(), kReceiverDescriptors);
}

void SimulatedGpsReceiver::onConfigured(int baud) {
  const bool answers = baud == _baudRate && !silent;
  // Recorded before the silence check, so a silent receiver still shows the attempt, as not
  // answered.
  _openings.push_back({baud, answers});
  if (silent) return;
  if (answers) {
    sendLines(greeting);
  } else {
    send("\xF8\x80\x1E\xE6\x98\x7F");
  }
}

}  // namespace testing_support
