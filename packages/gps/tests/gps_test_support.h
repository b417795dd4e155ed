#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTest>

#include "foundation/logger.h"
#include "gps/port_listening.h"
#include "gps/port_preferences.h"
#include "testing/gps_receiver_simulator.h"
#include "testing/manual_clock.h"

namespace gps_testing {

// Console lines written by the code under test.
struct Console {
  std::vector<std::string> lines;
  foundation::ConsoleWriter writer() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
  int count(const std::string& text) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  std::string dump() const {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }
};

// A preference store in memory; `failing` makes every call throw.
class MemoryPreferences : public gps::PortPreferences {
 public:
  std::map<std::string, std::string> strings;
  std::map<std::string, int> ints;
  bool failing = false;

  std::optional<std::string> getString(const std::string& key) override {
    check();
    auto it = strings.find(key);
    return it == strings.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<int> getInt(const std::string& key) override {
    check();
    auto it = ints.find(key);
    return it == ints.end() ? std::nullopt : std::optional(it->second);
  }
  void setString(const std::string& key, const std::string& value) override {
    check();
    strings[key] = value;
  }
  void setInt(const std::string& key, int value) override {
    check();
    ints[key] = value;
  }
  void remove(const std::string& key) override {
    check();
    strings.erase(key);
    ints.erase(key);
  }

 private:
  void check() const {
    if (failing) throw std::runtime_error("store unavailable");
  }
};

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  return QTest::qWaitFor(done, static_cast<int>(bound.count()));
}

// Runs the event loop until `done`, moving the manual clock past the
// listening time whenever a port is opened at a rate its receiver does not
// answer at (so a probe there ends as it would after its real wait).
class Driver {
 public:
  Driver(testing_support::ManualClock& clock, std::vector<testing_support::SimulatedGpsReceiver*> receivers)
      : _clock(clock), _receivers(std::move(receivers)) {
    for (auto* r : _receivers) _seen.push_back(r->openings().size());
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds listen = std::chrono::seconds(2)) {
    for (int rounds = 0; rounds < 200; ++rounds) {
      if (done()) return true;
      if (!waitUntil([&] { return done() || hasNewOpening(); })) return false;
      for (std::size_t i = 0; i < _receivers.size(); ++i) {
        const auto& openings = _receivers[i]->openings();
        for (; _seen[i] < openings.size(); ++_seen[i]) {
          if (!openings[_seen[i]].answered) _clock.advance(listen);
        }
      }
    }
    return done();
  }

 private:
  bool hasNewOpening() const {
    for (std::size_t i = 0; i < _receivers.size(); ++i) {
      if (_receivers[i]->openings().size() > _seen[i]) return true;
    }
    return false;
  }

  testing_support::ManualClock& _clock;
  std::vector<testing_support::SimulatedGpsReceiver*> _receivers;
  std::vector<std::size_t> _seen;
};

// Lets providers that are still closing finish before a test ends.
inline void drainCloses() { waitUntil([] { return gps::providersClosing() == 0; }); }

}  // namespace gps_testing
