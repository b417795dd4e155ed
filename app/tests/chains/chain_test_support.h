#pragma once

// What the chain tests share: a simulated module behind a pseudo-terminal
// listed by the test libserialport, a recording machine-event log, a chain
// that keeps every dispatched action, and a driver that moves the manual
// clock while the real serial traffic runs.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QTest>

#include "foundation/machine_event_log.h"
#include "state/store.h"
#include "testing/fake_serial_ports.h"
#include "testing/manual_clock.h"
#include "testing/module_link.h"
#include "testing/module_simulator.h"
#include "testing/pty_pair.h"
#include "testing/radio_simulator.h"

namespace chain_tests {

using namespace std::chrono_literals;

struct RecordedEvent {
  shared_kernel::MachineEventData data;
  shared_kernel::MachineEventSeverity severity;
  shared_kernel::MachineEventSource source;
  std::string type;
  std::optional<std::vector<std::string>> mergeOn;
  std::optional<shared_kernel::DateTime> occurredAt;
};

class RecordingEventLog final : public foundation::MachineEventLog {
 public:
  QCoro::Task<> record(shared_kernel::MachineEventData data, shared_kernel::MachineEventSeverity severity,
                       shared_kernel::MachineEventSource source, std::string type,
                       std::optional<std::vector<std::string>> mergeOn,
                       std::optional<shared_kernel::DateTime> occurredAt) override {
    events.push_back({std::move(data), severity, source, std::move(type), std::move(mergeOn), occurredAt});
    co_return;
  }
  int count(const std::string& type) const {
    int n = 0;
    for (const auto& e : events) n += e.type == type ? 1 : 0;
    return n;
  }
  std::vector<RecordedEvent> events;
};

// Keeps every action the store hands to the chains.
class ActionRecorder final : public app_state::Chain {
 public:
  explicit ActionRecorder(std::shared_ptr<std::vector<app_state::Action>> actions) : _actions(std::move(actions)) {}
  void start(app_state::Store&) override {}
  void onAction(const app_state::Action& action) override { _actions->push_back(action); }

 private:
  std::shared_ptr<std::vector<app_state::Action>> _actions;
};

template <typename A>
int countOf(const std::vector<app_state::Action>& actions, const std::function<bool(const A&)>& match = {}) {
  int n = 0;
  for (const auto& action : actions) {
    if (const auto* a = std::get_if<A>(&action)) n += (!match || match(*a)) ? 1 : 0;
  }
  return n;
}

// A simulated module (and radio) on the far end of a listed port.
struct ModuleOnPort {
  explicit ModuleOnPort(std::string portName, bool withRadio = true)
      : name(std::move(portName)), farEnd(pty.masterFd()), module(farEnd) {
    testing_support::FakeSerialPorts::use().declare(name, pty.devicePath(), {"Printer module", "Brannoc", "M1", "42"});
    if (withRadio) radio = std::make_unique<testing_support::SimulatedRadio>(farEnd);
  }
  ~ModuleOnPort() { testing_support::FakeSerialPorts::use().remove(name); }

  std::string name;
  testing_support::PtyPair pty;
  testing_support::PtyEndpoint farEnd;
  testing_support::SimulatedModule module;
  std::unique_ptr<testing_support::SimulatedRadio> radio;
};

// Moves the manual clock by `step` between short real waits until `done`
// holds or `bound` of real time has passed.
inline bool driveUntil(testing_support::ManualClock& clock, const std::function<bool()>& done,
                       std::chrono::milliseconds step = 250ms, std::chrono::milliseconds bound = 60s) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < bound.count()) {
    if (QTest::qWaitFor(done, 20)) return true;
    clock.advance(step);
  }
  return done();
}

// Runs the event loop for `duration`: the bound of a check that something
// does NOT happen (there is no event to wait for).
inline void letRun(std::chrono::milliseconds duration) {
  (void)QTest::qWaitFor([] { return false; }, static_cast<int>(duration.count()));
}

// A diagnostics block: layout 1, the given reset reason and uptime.
inline foundation::Bytes diagnosticsBlock(std::uint8_t reason, std::uint16_t uptimeSeconds) {
  foundation::Bytes b(36, 0);
  b[0] = 1;
  b[1] = reason;
  b[4] = static_cast<std::uint8_t>(uptimeSeconds >> 8);
  b[5] = static_cast<std::uint8_t>(uptimeSeconds & 0xFF);
  b[21] = 0x80;
  return b;
}

}  // namespace chain_tests
