#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/pty_pair.h"

namespace testing_support {

// An NMEA receiver on the far end of a pseudo-terminal, listed as a serial
// port by the test libserialport. It talks only at its own baud rate: each
// time the port is configured at that rate it sends `greeting`; at any other
// rate it sends a few bytes of line noise, as a receiver heard at the wrong
// rate does. Tests send further text with `send`.
class SimulatedGpsReceiver {
 public:
  struct Opening {
    int baud;
    bool answered;
  };

  SimulatedGpsReceiver(std::string portName, int baudRate);
  ~SimulatedGpsReceiver();
  SimulatedGpsReceiver(const SimulatedGpsReceiver&) = delete;
  SimulatedGpsReceiver& operator=(const SimulatedGpsReceiver&) = delete;

  // "$" + body + "*" + its checksum.
  static std::string sentence(const std::string& body);
  // A valid fix (59°30' N, 17°45' E, 1 May 2024 12:34:56.5 UTC) and the
  // matching GGA with 8 satellites, hdop 0.9, height 31.5 m.
  static std::string fixRmc();
  static std::string fixGga();

  const std::string& portName() const { return _portName; }
  int baudRate() const { return _baudRate; }
  // Every configuration of the port so far, in order.
  const std::vector<Opening>& openings() const { return _openings; }

  // Writes `text` to the line as it is.
  void send(const std::string& text);
  // Writes each line followed by CR LF.
  void sendLines(const std::vector<std::string>& lines);
  // The adapter is pulled (the port ends for its user and is no longer
  // listed) or put back (listed again under the same name).
  void unplug();
  void replug();

  bool silent = false;
  std::vector<std::string> greeting;

 private:
  void onConfigured(int baud);

  std::string _portName;
  int _baudRate;
  std::unique_ptr<PtyPair> _pty;
  std::vector<Opening> _openings;
};

}  // namespace testing_support
