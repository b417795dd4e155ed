#pragma once

// A GPS component over the test libserialport, steered by a manual clock,
// and the GPS page's services around it, for the GPS page tests.

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QTest>

#include "gps/gps.h"
#include "gps/port_listening.h"
#include "gps/port_preferences.h"
#include "testing/fake_serial_ports.h"
#include "testing/gps_receiver_simulator.h"
#include "testing/manual_clock.h"
#include "ui/pages/gps/gps_provide_scope.h"

namespace gps_page_tests {

using namespace std::chrono_literals;

class MemoryPreferences : public gps::PortPreferences {
 public:
  std::map<std::string, std::string> strings;
  std::map<std::string, int> ints;

  std::optional<std::string> getString(const std::string& key) override {
    auto it = strings.find(key);
    return it == strings.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<int> getInt(const std::string& key) override {
    auto it = ints.find(key);
    return it == ints.end() ? std::nullopt : std::optional(it->second);
  }
  void setString(const std::string& key, const std::string& value) override { strings[key] = value; }
  void setInt(const std::string& key, int value) override { ints[key] = value; }
  void remove(const std::string& key) override {
    strings.erase(key);
    ints.erase(key);
  }
};

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
  return QTest::qWaitFor(done, static_cast<int>(bound.count()));
}

// The GPS component with simulated receivers (made after the rig, which
// clears the test libserialport's ports). It never probes a port on its
// own (every port counts as in use elsewhere and none is saved), so what
// connects is what the test does.
class GpsRig {
 public:
  GpsRig() { testing_support::FakeSerialPorts::use().reset(); }
  ~GpsRig() {
    gps.reset();
    waitUntil([] { return gps::providersClosing() == 0; });
  }

  void start() {
    gps = std::make_unique<gps::Gps>([this] { return inUse; },
                                     gps::Gps::Collaborators{.preferences = preferences,
                                                             .mirrorPorts = {},
                                                             .clock = clock,
                                                             .timers = clock,
                                                             .console = [this](const std::string& line) {
                                                               console.push_back(line);
                                                             }});
  }

  // Moves the clock on until the first listing has come.
  void listed() {
    clock.advance(1s);
    waitUntil([this] { return gps->portEnumeratorRepository().ports().has_value(); });
  }
  // Lists once more (the enumeration runs while no connection stands).
  void listAgain() {
    bool done = false;
    auto c = QObject::connect(&gps->portEnumeratorRepository(), &gps::PortEnumeratorRepository::portsChanged,
                              [&] { done = true; });
    clock.advance(1s);
    waitUntil([&] { return done; });
    QObject::disconnect(c);
  }

  // Runs the event loop until `done`. Whenever a receiver is opened at a
  // rate it does not answer at (or is silent), moves the clock past the
  // connection's 2 s of listening; when the listening had not begun yet (the
  // port was still opening), moves it once more after a short wait.
  bool until(const std::function<bool()>& done, std::vector<testing_support::SimulatedGpsReceiver*> receivers) {
    auto fresh = [&] {
      return std::any_of(receivers.begin(), receivers.end(),
                         [&](auto* r) { return r->openings().size() > _handled[r]; });
    };
    bool listening = false;
    for (int rounds = 0; rounds < 100; ++rounds) {
      if (done()) return true;
      if (listening) {
        clock.advance(2s);
        if (!waitUntil([&] { return done() || fresh(); }, 500ms)) continue;
      } else if (!waitUntil([&] { return done() || fresh(); })) {
        return false;
      }
      listening = false;
      for (auto* r : receivers) {
        const auto& openings = r->openings();
        for (auto& handled = _handled[r]; handled < openings.size(); ++handled) {
          listening = listening || !openings[handled].answered || r->silent;
        }
      }
    }
    return done();
  }

  gps::SerialPortConnectionState::Kind state() const { return gps->serialPortConnectionCubit().current().kind; }

  testing_support::ManualClock clock;
  MemoryPreferences preferences;
  std::set<std::string> inUse;
  std::vector<std::string> console;
  std::unique_ptr<gps::Gps> gps;

 private:
  // The openings of each receiver that until() has dealt with.
  std::map<testing_support::SimulatedGpsReceiver*, std::size_t> _handled;
};

}  // namespace gps_page_tests
