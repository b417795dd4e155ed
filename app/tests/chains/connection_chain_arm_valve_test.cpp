// The arm valve as the program brings it into the module: the connection
// chain wired to the machine's backend client as the program wires it
// (takeFromBackend), the machine's feature row on the fake backend, a signed
// in machine, and a simulated module on a pseudo-terminal. Each connection
// reads the module's valve, writes the machine's setting when it differs, and
// the outcome reaches the backend as a machine event.
#include <gtest/gtest.h>

#include "chain_test_support.h"
#include "chains/connection_chain.h"
#include "chains/connection_chain_backend.h"
#include "client_fixture.h"
#include "communication/module_arm_valve.h"
#include "foundation/preferences.h"
#include "state/init_store.h"
#include "state/saved_state.h"
#include "testing/log_capture.h"

using namespace app_state;
using namespace app_chains;
using namespace chain_tests;
using communication::ModuleArmValve;
using communication::QuarnelCommandId;
using shared_kernel::ArmValveConfig;
using shared_kernel::MachineArmValve;

namespace {

// The office's setting for the machine, and what the module runs at first.
const MachineArmValve kOffice{true, ArmValveConfig{300, 450, 440, 100, 2500}};
const MachineArmValve kModuleDefault{false, ArmValveConfig{}};

// The module's 20-byte report of `valve`, kept in its memory.
foundation::Bytes reportOf(const MachineArmValve& valve) {
  foundation::Bytes report = ModuleArmValve::encode(valve);
  report.resize(20, 0);
  report[19] = 1;
  return report;
}

class ConnectionChainArmValveTest : public quorvane_api_test::ClientTest {
 protected:
  ConnectionChainArmValveTest() {
    testing_support::FakeSerialPorts::use().reset();
    options.protocol.answerTimeout = 150ms;
    options.xbeeGuardTime = 5ms;
    options.xbeeLineTimeout = 150ms;
    fake.table("machine_event");
    addAccount();
  }
  ~ConnectionChainArmValveTest() override {
    store.reset();
    actions->clear();
    EXPECT_TRUE(QTest::qWaitFor([] { return ConnectionChain::liveConnections() == 0; }, 30000));
    testing_support::FakeSerialPorts::use().reset();
  }

  void officeHolds(const MachineArmValve& valve) {
    fake.table("machine_feature")
        .push_back({{"id", 1},
                    {"machine_system_user_id", "user-7"},
                    {"feature", "arm_proportional_valve"},
                    {"enabled", valve.proportional},
                    {"config",
                     {{"start_ma", valve.config.startMa},
                      {"max_a_ma", valve.config.maxAMa},
                      {"max_b_ma", valve.config.maxBMa},
                      {"ramp_ms", valve.config.rampMs},
                      {"hold_ms", valve.config.holdMs}}}});
  }

  // The chain as the program makes it: its backend side from the client.
  void connect(const std::string& port) {
    auto state = AppState::initial(clock.nowLocal());
    state = state->copyWith({.persistenceState = state->persistenceState->copyWith({.lastConnectedPort = port})});
    preferences.setString(kSavedStateKey, state->toJson());
    ConnectionChainCollaborators c{.preferences = preferences, .clock = clock, .timers = clock, .log = log.logger()};
    takeFromBackend(c, *client);
    StoreSetup setup{preferences, clock, clock, log.logger(), {}};
    setup.chains.push_back(std::make_unique<ConnectionChain>(std::move(c), options));
    setup.chains.push_back(std::make_unique<ActionRecorder>(actions));
    store = createStore(std::move(setup));
    ASSERT_TRUE(driveUntil(clock, [&] { return countOf<ConnectionPrinterConnectedAction>(*actions) > 0; }))
        << log.dump();
  }

  // The machine events the backend holds once the outbox has drained.
  std::vector<remote_db::Json> backendEvents(std::size_t expected) {
    if (expected > 0) {
      EXPECT_TRUE(waitFor([&] { return fake.table("machine_event").size() >= expected; }));
    }
    run(client->machineEvents.drain());
    std::vector<remote_db::Json> events;
    for (const auto& row : fake.table("machine_event")) {
      if (row["type"].get<std::string>().rfind("arm_valve", 0) == 0) events.push_back(row);
    }
    return events;
  }

  foundation::MemoryPreferences preferences;
  testing_support::LogCapture log;
  ConnectionChainOptions options;
  std::shared_ptr<std::vector<Action>> actions = std::make_shared<std::vector<Action>>();
  std::unique_ptr<Store> store;
};

}  // namespace

// The cases of a connection: the module takes the setting, takes it on the
// packet engine's second attempt, refuses it, never answers the write, runs
// it already, or has firmware too old for a proportional valve.
TEST_F(ConnectionChainArmValveTest, TheOfficeSettingReachesTheModuleAndItsOutcomeTheBackend) {
  struct Case {
    const char* name;
    int firmware;
    MachineArmValve moduleRuns;
    bool accepts;
    int writesUnanswered;
    std::size_t writes;             // SET_ARM_VALVE_CONFIG frames the module saw
    std::string event;              // the machine event's type, empty for none
    std::string severity;
    std::string details;
    std::optional<MachineArmValve> shown;  // the valve the connection state shows
    std::string logged;
  };
  const std::string configured =
      R"({"mode":"proportional","start_ma":300,"max_a_ma":450,"max_b_ma":440,"ramp_ms":100,"hold_ms":2500})";
  const Case cases[] = {
      {"accepted", 2801, kModuleDefault, true, 0, 1, "arm_valve_configured", "info", configured, kOffice,
       "Arm valve: the module now runs " + kOffice.toString()},
      {"accepted on the second attempt", 2801, kModuleDefault, true, 1, 2, "arm_valve_configured", "info",
       configured, kOffice, "Arm valve: the module now runs " + kOffice.toString()},
      {"refused", 2801, kModuleDefault, false, 0, 1, "arm_valve_refused", "warning", R"({"mode":"proportional"})",
       kModuleDefault, "Arm valve: the module refused " + kOffice.toString()},
      {"never answered", 2801, kModuleDefault, true, 3, 3, "", "", "", kModuleDefault,
       "Arm valve: could not send the setting: "},
      {"runs it already", 2801, kOffice, true, 0, 0, "", "", "", kOffice, ""},
      {"firmware too old", 2703, kModuleDefault, true, 0, 0, "arm_valve_needs_firmware", "warning",
       R"({"firmware":2703})", std::nullopt, "Arm valve: this machine has the proportional valve, firmware 2703"},
  };
  officeHolds(kOffice);
  ASSERT_TRUE(signIn());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.table("machine_event").clear();
    log.clear();
    ModuleOnPort printer("ttyPRN0");
    printer.module.entities().firmwareVersion = c.firmware;
    printer.module.entities().diagnostics = diagnosticsBlock(0, 60);
    printer.module.entities().armValve = reportOf(c.moduleRuns);
    printer.module.entities().acceptArmValve = c.accepts;
    printer.module.entities().armValveWritesUnanswered = c.writesUnanswered;
    connect("ttyPRN0");

    const auto writes = printer.module.receivedWith(QuarnelCommandId::SET_ARM_VALVE_CONFIG);
    ASSERT_EQ(writes.size(), c.writes);
    for (const auto& write : writes) EXPECT_EQ(write.payload, ModuleArmValve::encode(kOffice));
    if (c.firmware < 2704) {
      EXPECT_TRUE(printer.module.receivedWith(QuarnelCommandId::GET_ARM_VALVE_CONFIG).empty()) << "the module was asked";
    }

    const auto events = backendEvents(c.event.empty() ? 0 : 1);
    if (c.event.empty()) {
      EXPECT_TRUE(events.empty()) << events.front().dump();
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0]["type"], c.event);
      EXPECT_EQ(events[0]["source"], "app");
      EXPECT_EQ(events[0]["severity"], c.severity);
      EXPECT_EQ(events[0]["details"].dump(), c.details);
    }

    const auto& shown = store->state()->connectionState->moduleArmValve;
    ASSERT_EQ(shown.has_value(), c.shown.has_value());
    if (shown) {
      EXPECT_TRUE(shown->runs(*c.shown)) << shown->toString();
    }
    if (!c.logged.empty()) {
      EXPECT_GE(log.count(c.logged), 1) << log.dump();
    }

    store.reset();
    actions->clear();
    ASSERT_TRUE(QTest::qWaitFor([] { return ConnectionChain::liveConnections() == 0; }, 30000));
  }
}

// Signed out, the machine's setting cannot be asked for: the module keeps
// what it runs and is not written.
TEST_F(ConnectionChainArmValveTest, SignedOutTheModuleKeepsWhatItRuns) {
  officeHolds(kOffice);
  ModuleOnPort printer("ttyPRN0");
  printer.module.entities().diagnostics = diagnosticsBlock(0, 60);
  printer.module.entities().armValve = reportOf(kModuleDefault);
  connect("ttyPRN0");
  EXPECT_TRUE(printer.module.receivedWith(QuarnelCommandId::SET_ARM_VALVE_CONFIG).empty());
  EXPECT_EQ(log.count(foundation::Level::info, "Arm valve: could not ask the office ("), 1) << log.dump();
  EXPECT_EQ(log.count("cannot ask about the arm valve while signed out"), 1) << log.dump();
  EXPECT_TRUE(store->state()->connectionState->moduleArmValve == std::nullopt);
  store.reset();
}
