// The connection chain against a simulated module on a pseudo-terminal,
// listed and opened through the test libserialport.
#include <gtest/gtest.h>

#include "chain_test_support.h"
#include "chains/connection_chain.h"
#include "chains/machine_session_access.h"
#include "foundation/preferences.h"
#include "state/init_store.h"
#include "state/saved_state.h"
#include "testing/log_capture.h"

using namespace app_state;
using namespace app_chains;
using namespace chain_tests;
using communication::ModuleFirmwareUpdate;
using communication::QuarnelCommandId;
using foundation::Level;

namespace {

// Runs ConnectionChain in a real store against simulated modules, with a manual clock for the
// chain's timers and real time for the serial traffic. A test usually declares a ModuleOnPort,
// saves its name with savePort, calls startStore and then waitConnected. After that it unplugs,
// selects, sends module events or advances the clock, and checks the store's state, the recorded
// actions, the machine events and the frames the module received. The fixture's clock, preferences
// and event list outlive the store, so stopStore followed by startStore stands for a new program
// run.
class ConnectionChainTest : public ::testing::Test {
 protected:
  // The fake ports are reached through a static accessor and not owned by the fixture, hence the
  // reset before and after each test. The options are handed over in startStore, so changes have
  // to come before it.
  ConnectionChainTest() {
    testing_support::FakeSerialPorts::use().reset();
    options.protocol.answerTimeout = 150ms;
    options.xbeeGuardTime = 5ms;
    options.xbeeLineTimeout = 150ms;
    options.flasher.modeWait = 300ms;
    options.flasher.pollPause = 20ms;
  }
  ~ConnectionChainTest() override {
    stopStore();
    testing_support::FakeSerialPorts::use().reset();
  }

  // Ends the store; every connection is released soon after (the recorded
  // actions hold the announced services).
  void stopStore() {
    // The store goes first, so that its recorder adds nothing more. Clearing the actions then
    // drops the services they hold, without which the wait for zero live connections could not
    // succeed.
    store.reset();
    actions->clear();
    // Has to follow the cleared list. With an old value of 1, the first connection of the next run
    // would not count as new.
    connections0 = 0;
    EXPECT_TRUE(QTest::qWaitFor([] { return ConnectionChain::liveConnections() == 0; }, 30000));
  }

  // Replaces the whole saved state with an initial one that differs only in the port; other
  // preferences stay. Call it before startStore, which builds the store from these preferences.
  void savePort(const std::string& port) {
    auto state = AppState::initial(clock.nowLocal());
    state = state->copyWith({.persistenceState = state->persistenceState->copyWith({.lastConnectedPort = port})});
    preferences.setString(kSavedStateKey, state->toJson());
  }

  void startStore() {
    // The callbacks read the fixture's members when called, so `mirror` can still be changed after
    // the start.
    ConnectionChainCollaborators c{
        .preferences = preferences,
        .eventLog = &events,
        .armValveForThisMachine = {},
        .mirrorPorts = [this]() -> std::optional<std::set<std::string>> { return mirror; },
        .printerPortChanged = [this](std::optional<std::string> port) { printerPorts.push_back(port); },
        .firmwareUpdate = &update,
        .clock = clock,
        .timers = clock,
        .log = log.logger()};
    StoreSetup setup{preferences, clock, clock, log.logger(), {}};
    setup.chains.push_back(std::make_unique<ConnectionChain>(std::move(c), options));
    setup.chains.push_back(std::make_unique<ActionRecorder>(actions));
    store = createStore(std::move(setup));
  }

  PortConnectionState portState() const { return store->state()->connectionState->portConnectionState; }
  bool connected() const { return countOf<ConnectionPrinterConnectedAction>(*actions) > connections0; }
  // Waits for a connection beyond those already counted, then moves the baseline. The first call
  // needs one connected action and sets the baseline to 1, so the next call needs a second one. A
  // failed wait moves the baseline as well.
  bool waitConnected() {
    const bool done = driveUntil(clock, [&] { return connected(); });
    connections0 = countOf<ConnectionPrinterConnectedAction>(*actions);
    return done;
  }

  testing_support::ManualClock clock;
  foundation::MemoryPreferences preferences;
  testing_support::LogCapture log;
  RecordingEventLog events;
  std::optional<std::set<std::string>> mirror;
  // Each notice in order; nullopt stands for no printer port, as after an unplug.
  std::vector<std::optional<std::string>> printerPorts;
  // Looked up at each call of the update's collaborator; empty means there is no firmware to
  // offer.
  std::optional<communication::BundledFirmware> firmwareForMachine;
  // Declared before `update`, which keeps its address.
  app_chains::MachineSessionTypeAccess machineType{[] { return std::optional<std::string>("forwarder"); }};
  ModuleFirmwareUpdate update{
      &machineType, nullptr,
      ModuleFirmwareUpdate::Collaborators{
          [this](const std::string&) { return firmwareForMachine; },
          [](communication::PacketProtocol& p) { return std::make_unique<communication::ModuleFlasher>(p); }}};
  ConnectionChainOptions options;
  std::shared_ptr<std::vector<Action>> actions = std::make_shared<std::vector<Action>>();
  int connections0 = 0;
  std::unique_ptr<Store> store;
};

}  // namespace

TEST_F(ConnectionChainTest, SavedPortConnectsOnTheNextPassAndAnUnplugIsReportedOnce) {
  ModuleOnPort printer("ttyPRN0");
  printer.module.entities().firmwareVersion = 2801;
  printer.module.entities().diagnostics = diagnosticsBlock(0, 60);
  savePort("ttyPRN0");
  startStore();

  ASSERT_TRUE(waitConnected()) << log.dump();
  // The test selects nothing itself: the chain dispatches this action for the saved port, and does
  // so once.
  EXPECT_EQ(countOf<ConnectionUserSelectedPortAction>(*actions, [](const auto& a) { return a.portName == "ttyPRN0"; }),
            1);
  EXPECT_EQ(portState(), PortConnectionState::open);
  const auto& conn = *store->state()->connectionState;
  ASSERT_TRUE(conn.xbee.has_value());
  EXPECT_EQ(conn.xbee->label(), "1A2B");
  EXPECT_EQ(conn.moduleFirmware, communication::ModuleFirmware{2801});
  EXPECT_TRUE(conn.moduleDiagnostics.has_value());
  ASSERT_EQ(conn.availablePorts.size(), 1u);
  EXPECT_EQ(conn.availablePorts[0].second.description, "Printer module");
  EXPECT_EQ(store->state()->persistenceState->lastConnectedPort, "ttyPRN0");
  EXPECT_EQ(printerPorts.back(), "ttyPRN0");
  EXPECT_EQ(log.count(Level::info, "Connection: printer module firmware 2801"), 1);

  testing_support::FakeSerialPorts::use().unplug("ttyPRN0");
  ASSERT_TRUE(driveUntil(clock, [&] { return portState() == PortConnectionState::closed; })) << log.dump();
  ASSERT_EQ(events.count("printer_connection_lost"), 1);
  const auto& lost = events.events.back();
  EXPECT_EQ(lost.data["port"], "ttyPRN0");
  EXPECT_EQ(lost.data["module_firmware"], 2801);
  EXPECT_EQ(lost.mergeOn, (std::vector<std::string>{"port"}));
  EXPECT_EQ(lost.severity, shared_kernel::MachineEventSeverity::warning);
  EXPECT_EQ(printerPorts.back(), std::nullopt);
  // Polling goes on: the unplugged port is gone from the list.
  EXPECT_TRUE(driveUntil(clock, [&] { return store->state()->connectionState->availablePorts.empty(); }));
  // Counted again after further passes, so a loss reported on every pass would show here.
  EXPECT_EQ(events.count("printer_connection_lost"), 1);
}

TEST_F(ConnectionChainTest, SelectingAnotherPortClosesWithoutALostEventAndConnectsTheNewOne) {
  ModuleOnPort first("ttyPRN0");
  ModuleOnPort second("ttyPRN1");
  savePort("ttyPRN0");
  startStore();
  ASSERT_TRUE(waitConnected()) << log.dump();

  // The current port again: nothing happens.
  store->dispatch(ConnectionUserSelectedPortAction{"ttyPRN0"});
  store->dispatch(ConnectionUserSelectedPortAction{"ttyPRN1"});
  // Needs a second connected action, because the baseline already covers the first port.
  ASSERT_TRUE(waitConnected()) << log.dump();
  EXPECT_EQ(store->state()->persistenceState->lastConnectedPort, "ttyPRN1");
  // Closing a port on the user's choice is not a loss, unlike the unplug in the test above.
  EXPECT_EQ(events.count("printer_connection_lost"), 0);
  // The ping shows that the new connection really talks to the second module.
  EXPECT_FALSE(second.module.receivedWith(QuarnelCommandId::PING).empty());
}

TEST_F(ConnectionChainTest, FirmwareDecidesAcknowledgementAndDiagnostics) {
  struct Case {
    int firmware;
    bool acknowledged;
    int diagnosticsAtConnect;
  };
  // Each version sits at a boundary: 2700 has neither feature, 2701 is acknowledged, and 2702 is
  // also asked for diagnostics.
  for (const Case c : {Case{2700, false, 0}, Case{2701, true, 0}, Case{2702, true, 1}}) {
    SCOPED_TRACE(c.firmware);
    ModuleOnPort printer("ttyPRN0");
    printer.module.entities().firmwareVersion = c.firmware;
    printer.module.entities().diagnostics = diagnosticsBlock(0, 60);
    savePort("ttyPRN0");
    startStore();
    ASSERT_TRUE(waitConnected()) << log.dump();
    EXPECT_EQ(static_cast<int>(printer.module.receivedWith(QuarnelCommandId::GET_DIAGNOSTICS).size()),
              c.diagnosticsAtConnect);

    printer.module.sendEvent(7, communication::ResponseMessageType::warning, {0x02});
    // For 2700 the full 500 ms pass, since a missing acknowledgement gives nothing to wait for.
    const bool acked = QTest::qWaitFor(
        [&] { return !printer.module.receivedWith(QuarnelCommandId::ACKNOWLEDGE).empty(); }, 500);
    EXPECT_EQ(acked, c.acknowledged);

    // Reaches the next periodic read. Firmware 2702 then has two reads in all, one from connecting
    // and one from the timer, while the older versions stay at 0.
    clock.advance(1800s);
    if (c.diagnosticsAtConnect) {
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return printer.module.receivedWith(QuarnelCommandId::GET_DIAGNOSTICS).size() == 2; }, 30000));
    } else {
      letRun(300ms);
    }
    EXPECT_EQ(static_cast<int>(printer.module.receivedWith(QuarnelCommandId::GET_DIAGNOSTICS).size()),
              2 * c.diagnosticsAtConnect);
    // Ends the connection while `printer` still exists; the next case declares the same port name
    // anew.
    stopStore();
  }
}

TEST_F(ConnectionChainTest, OneRestartEventPerModuleStartAlsoAcrossProgramRuns) {
  ModuleOnPort printer("ttyPRN0");
  printer.module.entities().firmwareVersion = 2800;
  printer.module.entities().diagnostics = diagnosticsBlock(1, 600);  // watchdog, up 10 min
  savePort("ttyPRN0");
  startStore();
  ASSERT_TRUE(waitConnected()) << log.dump();
  ASSERT_EQ(events.count("module_watchdog_reset"), 1);
  ASSERT_TRUE(events.events.back().occurredAt.has_value());
  // occurredAt is the module's start, not the time of the read: 600 s of uptime puts it 600e6
  // microseconds back. The 5 s of tolerance leave room for clock steps made while connecting.
  EXPECT_NEAR(static_cast<double>(clock.nowUtc().microsecondsSince(*events.events.back().occurredAt)), 600e6, 5e6);
  EXPECT_EQ(events.events.back().data["module_firmware"], 2800);
  // The merge list is present but empty, whereas a lost connection merges on its port.
  EXPECT_EQ(events.events.back().mergeOn, std::vector<std::string>{});

  // The same start seen 30 min later, uptime 40 min (a few seconds off).
  clock.advance(1800s);
  // 600 s plus 1800 s would be 2400 s. The reported 2403 s moves the computed start by 3 s, which
  // must still count as the same start.
  printer.module.entities().diagnostics = diagnosticsBlock(1, 2403);
  ASSERT_TRUE(QTest::qWaitFor([&] { return printer.module.receivedWith(QuarnelCommandId::GET_DIAGNOSTICS).size() == 2; },
                              30000));
  // The wait above ends when the request arrives. This gives the answer time to be handled, as the
  // count could otherwise be checked too early.
  letRun(200ms);
  EXPECT_EQ(events.count("module_watchdog_reset"), 1);

  // A new program run sees the same start again: still one event.
  stopStore();
  // savePort is not called again: the port, like the knowledge of the reported start, has to come
  // from what outlived the first store.
  startStore();
  ASSERT_TRUE(waitConnected()) << log.dump();
  EXPECT_EQ(events.count("module_watchdog_reset"), 1);

  // A restart event from the module becomes a diagnostics read of a new start.
  printer.module.entities().diagnostics = diagnosticsBlock(1, 5);
  // An uptime of 5 s puts the start far from the known one, so the read that this event sets off
  // records a second restart.
  printer.module.sendEvent(9, communication::ResponseMessageType::error, {0x08});
  EXPECT_TRUE(QTest::qWaitFor([&] { return events.count("module_watchdog_reset") == 2; }, 30000)) << log.dump();

  // An external reset records nothing.
  printer.module.entities().diagnostics = diagnosticsBlock(0, 5);
  // The periodic read sees another short uptime, but with reason 0, so the count stays at 2.
  clock.advance(1800s);
  letRun(300ms);
  EXPECT_EQ(events.count("module_watchdog_reset"), 2);
}

TEST_F(ConnectionChainTest, WithoutAUsablePortEveryPassReportsWhy) {
  ModuleOnPort mirrored("ttyGPS0");
  mirror = std::set<std::string>{"ttyGPS0"};
  startStore();
  // Three reports show that the error is dispatched again on later passes and not only when it
  // first appears.
  ASSERT_TRUE(driveUntil(clock, [&] {
    return countOf<ConnectionPortErrorStateAction>(*actions, [](const auto& a) {
             return a.portErrorState == PortErrorState::noSavedPort;
           }) >= 3;
  }));
  // The mirror's port is never listed, even when selected.
  store->dispatch(ConnectionUserSelectedPortAction{"ttyGPS0"});
  // The count is cumulative, so reaching six takes passes after the selection, and these still
  // find no saved port.
  ASSERT_TRUE(driveUntil(clock, [&] {
    return countOf<ConnectionPortErrorStateAction>(*actions, [](const auto& a) {
             return a.portErrorState == PortErrorState::noSavedPort;
           }) >= 6;
  }));
  EXPECT_TRUE(store->state()->connectionState->availablePorts.empty());
  // The mirror's device must not receive a single frame, and the check below shows that opening
  // was not even tried.
  EXPECT_TRUE(mirrored.module.received().empty());
  EXPECT_EQ(countOf<ConnectionPortConnectionStateAction>(*actions, [](const auto& a) {
              return a.portConnectionState == PortConnectionState::tryOpen;
            }),
            0);
}

TEST_F(ConnectionChainTest, ASavedPortThatIsNotListedIsNotAvailable) {
  // No ModuleOnPort declares this name, so there is a saved port but no match in the list. That is
  // a different error from having no saved port.
  savePort("ttyGONE");
  startStore();
  EXPECT_TRUE(driveUntil(clock, [&] {
    return countOf<ConnectionPortErrorStateAction>(*actions, [](const auto& a) {
             return a.portErrorState == PortErrorState::portNotAvailable;
           }) >= 3;
  }));
}

TEST_F(ConnectionChainTest, AModuleThatDoesNotAnswerGivesNoResponseAndIsTriedAgain) {
  ModuleOnPort printer("ttyPRN0");
  printer.module.setSilent(true);
  savePort("ttyPRN0");
  startStore();
  // The second noResponse can only come from another attempt after the first one failed.
  ASSERT_TRUE(driveUntil(clock, [&] {
    return countOf<ConnectionPortErrorStateAction>(*actions, [](const auto& a) {
             return a.portErrorState == PortErrorState::noResponse;
           }) >= 2;
  })) << log.dump();
  // The port was opened but never became a connection, so there is nothing to report as lost.
  EXPECT_EQ(events.count("printer_connection_lost"), 0);
}

TEST_F(ConnectionChainTest, AModuleStuckInItsBootloaderWithADeclinedFlashIsClosedAndPollingGoesOn) {
  ModuleOnPort printer("ttyPRN0");
  printer.module.entities().inBootloader = true;
  // The module leaves PING unanswered, as a silent one would; the bootloader flag is what has to
  // lead to moduleInBootloader instead of noResponse.
  printer.module.setResponder(QuarnelCommandId::PING, [](const auto&) { return std::nullopt; });
  firmwareForMachine = communication::BundledFirmware{};
  firmwareForMachine->version = 2900;
  savePort("ttyPRN0");
  startStore();

  ASSERT_TRUE(driveUntil(clock, [&] {
    return store->state()->connectionState->portErrorState == PortErrorState::moduleInBootloader;
  })) << log.dump();
  // This wait does not move the manual clock, so none of the 30 s below pass while the offer is
  // awaited.
  ASSERT_TRUE(QTest::qWaitFor([&] { return update.current().stage == communication::ModuleUpdateStage::offered; }, 30000));
  update.dismiss();
  // Declining the offer does not close the port by itself; the timeout does.
  EXPECT_EQ(portState(), PortConnectionState::open);

  // Nobody takes the offer: 30 s later the port is closed and tried again.
  clock.advance(30s);
  // The error state is already set from the first attempt, so the actions are counted: a second
  // one shows that the port was tried again.
  ASSERT_TRUE(driveUntil(clock, [&] {
    return countOf<ConnectionPortErrorStateAction>(*actions, [](const auto& a) {
             return a.portErrorState == PortErrorState::moduleInBootloader;
           }) >= 2;
  }, 250ms)) << log.dump();
  // One warning for each attempt, not one for each polling pass in between.
  EXPECT_EQ(log.count(Level::warning, "Connection: the printer module waits in its bootloader"), 2);
  EXPECT_EQ(events.count("printer_connection_lost"), 0);
}
