/*
 * Drives SettingsBridge between a store and a fake backend and checks both directions. A state
 * change starts a pass that compares the state with the local catalog and records what differs; a
 * tick then renews the session, fetches proposals and pushes values. A value set in the catalog
 * travels back into the state, unless it cannot be applied or is a style value waiting for the
 * printer. Timers run on a manual clock, so the tests move time themselves and call settle to let
 * queued work finish before they look.
 */
#include "settings/settings_bridge.h"

#include <gtest/gtest.h>

#include "settings/printer_settings_catalog.h"
#include "settings_fakes.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using namespace app_settings;
using namespace app_state;
using settings_test::FakeSettingsBackend;
using settings_test::settle;

namespace {

class SettingsBridgeTest : public settings_test::StoreTest {
 protected:
  void start() {
    testing_support::runTask(bridge.start());
    settle();
  }
  void connectPrinter(bool connected) {
    dispatch(connected ? Action(PrinterConnectedAction{}) : Action(PrinterDisconnectedAction{}));
  }
  Int font() const { return store->state()->printer->style->textFormat->font; }
  int warnings(std::string_view text) const { return logs.count(foundation::Level::warning, text); }

  FakeSettingsBackend backend;
  // Declared after the backend, so it is destroyed first and never refers to a backend that is
  // gone. The one manual clock fills both clock parameters, so a single advance moves whatever is
  // measured by either.
  SettingsBridge bridge{*store, backend, clock, clock, logs.logger()};
};

TEST_F(SettingsBridgeTest, StartDeclaresTheCatalogRecordsTheStateAndTicksOnce) {
  start();
  ASSERT_EQ(backend.declared.size(), 1u);
  EXPECT_EQ(backend.declared[0], printerSettings());
  EXPECT_EQ(backend.initializations, 1);
  // Every value of the state, in reconciliation order.
  EXPECT_EQ(backend.updates, (std::vector<std::string>{
                                 "printer/print/auto_increment_id=false", "printer/sensor/pressure_active=false",
                                 "printer/arm/move_head_step_ms=1000", "printer/arm/move_head_count=3",
                                 "printer/style/bold_level=1", "printer/style/print_speed=200",
                                 "printer/style/pixel_width=800", "printer/style/space_width=3",
                                 "printer/style/column_width=2300", "printer/style/font=1",
                                 "printer/style/tilt_head=2"}));
  // One tick after the recording, one start-up tick that fetched proposals.
  EXPECT_EQ(backend.syncs, 2);
  EXPECT_EQ(backend.pushes, 2);

  // Only paths whose value differs are recorded: the marking id belongs to no setting, and the
  // action below gives just the count. Syncs rise from 2 to 3 over both dispatches, so the change
  // that recorded nothing cost no tick.
  backend.updates.clear();
  dispatch(SetMarkingIdAction{"17"});
  EXPECT_TRUE(backend.updates.empty()) << "nothing of the catalog changed";
  dispatch(PersistenceSetMoveHeadMultipleAction{.count = 5});
  EXPECT_EQ(backend.updates, std::vector<std::string>{"printer/arm/move_head_count=5"});
  EXPECT_EQ(backend.syncs, 3);
}

TEST_F(SettingsBridgeTest, AFailedDeclarationFailsTheStartWithNothingSetUp) {
  backend.failDeclare = true;
  EXPECT_THROW(testing_support::runTask(bridge.start()), std::runtime_error);
  dispatch(SetFontAction{2});
  advance(301s);
  EXPECT_TRUE(backend.updates.empty());
  EXPECT_EQ(backend.renewals, 0);
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(SettingsBridgeTest, CatalogValuesAreAppliedOnlyWhenTheStateCanTakeThem) {
  // Connected first, since a disconnected printer would hold the font values back and the checks
  // that it stays 1 would pass for the wrong reason.
  connectPrinter(true);
  start();
  backend.setValue("printer/style/font", "");
  settle();
  EXPECT_EQ(font(), 1) << "an empty value is never applied";

  backend.setValue("printer/style/font", "abc");
  settle();
  EXPECT_EQ(font(), 1);
  EXPECT_EQ(warnings("settings: printer/style/font = abc cannot be applied"), 1) << logs.dump();

  backend.setValue("printer/style/font", "7");
  settle();
  EXPECT_EQ(font(), 1) << "outside 1..3";

  backend.setValue("printer/arm/move_head_count", "abc");
  settle();
  EXPECT_EQ(store->state()->persistenceState->moveHeadCount, 3);
  EXPECT_EQ(warnings("settings: printer/arm/move_head_count = abc cannot be applied"), 1);

  backend.setValue("printer/style/font", "3");
  settle();
  EXPECT_EQ(font(), 3);
  backend.setValue("printer/arm/move_head_count", "6");
  settle();
  EXPECT_EQ(store->state()->persistenceState->moveHeadCount, 6);
  backend.setValue("printer/sensor/pressure_active", "TRUE");
  settle();
  EXPECT_TRUE(store->state()->persistenceState->pressureSensorActive);
}

TEST_F(SettingsBridgeTest, AStateChangeOfSeveralPathsIsRecordedWhole) {
  connectPrinter(true);
  start();
  // The module's own style, read at connect, differs on three paths; the
  // catalog lists published while the first is recorded must not undo the
  // other two.
  const auto& printer = store->state()->printer;
  // Bold goes from 1 to 5, font from 1 to 3 and tilt from 2 to 0. Bold is recorded first, and the
  // list published at that moment still has font 1 and tilt 2; applying it would set the state
  // back before those two were recorded.
  const auto format = printer->style->textFormat->copyWith({.font = 3, .boldLevel = 5, .tiltHead = 0});
  dispatch(PrinterInitialStateAction{printer->copyWith({.style = printer->style->copyWith(format)})});
  EXPECT_EQ(font(), 3);
  EXPECT_EQ(store->state()->printer->style->textFormat->tiltHead, 0);
  EXPECT_EQ(backend.valueOf("printer/style/bold_level"), "5");
  EXPECT_EQ(backend.valueOf("printer/style/font"), "3");
  EXPECT_EQ(backend.valueOf("printer/style/tilt_head"), "0");
}

TEST_F(SettingsBridgeTest, SwitchesApplyWhileDisconnected) {
  start();
  backend.setValue("printer/sensor/pressure_active", "true");
  settle();
  EXPECT_TRUE(store->state()->persistenceState->pressureSensorActive) << "not a style value: applied at once";
}

TEST_F(SettingsBridgeTest, AStyleValueWaitsForThePrinterAndIsNotOverwrittenMeanwhile) {
  start();
  backend.updates.clear();
  // P1 accepts font 2, but the state stays at 1 until the printer connects. That 1 must neither be
  // recorded over the catalog's value nor be judged a departure from the accepted 2.
  backend.accept("P1", "printer/style/font", "2");
  backend.setValue("printer/style/font", "2");
  settle();
  EXPECT_EQ(font(), 1) << "held while the printer is disconnected";
  backend.setValue("printer/style/font", "3");
  settle();

  // Other changes while disconnected neither record the old font over the
  // held one nor call the accepted proposal reverted.
  dispatch(SetMarkingIdAction{"5"});
  dispatch(SetBoldLevelAction{4});
  EXPECT_EQ(backend.updates, std::vector<std::string>{"printer/style/bold_level=4"});
  EXPECT_EQ(backend.valueOf("printer/style/font"), "3");
  EXPECT_TRUE(backend.reverted.empty());

  connectPrinter(true);
  // The held 3 differs from the accepted 2, yet P1 is not reported, since the value came from the
  // catalog itself.
  EXPECT_EQ(font(), 3) << "the latest held value";
  EXPECT_EQ(backend.valueOf("printer/style/font"), "3");
  EXPECT_TRUE(backend.reverted.empty());
  dispatch(SetMarkingIdAction{"6"});
  EXPECT_EQ(backend.updates, std::vector<std::string>{"printer/style/bold_level=4"}) << "both sides agree";
}

TEST_F(SettingsBridgeTest, HeldValuesAreWrittenInTheOrderTheyWereFirstHeld) {
  start();
  std::vector<std::string> writes;
  // Destroyed before writes, which drops the connection, so the lambda never touches a vector that
  // is gone.
  QObject context;
  QObject::connect(store.get(), &Store::stateChanged, &context, [&](const AppStatePtr& s) {
    writes.push_back(std::to_string(s->printer->style->textFormat->tiltHead) + "/" +
                     std::to_string(s->printer->style->textFormat->font));
  });
  backend.setValue("printer/style/tilt_head", "1");
  backend.setValue("printer/style/font", "2");
  // The second tilt value replaces the first but keeps its place ahead of the font. Entries read
  // tilt/font, so connecting gives 2/1, then 0/1, then 0/2.
  backend.setValue("printer/style/tilt_head", "0");
  settle();
  connectPrinter(true);
  // Connected, then tilt first, then the font.
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 3),
            (std::vector<std::string>{"2/1", "0/1", "0/2"}));
}

// Begins each test with a connected printer and P1 just accepted for font 2, so the 60 s window
// and the one-second push delay both count from the end of SetUp.
class RevertTest : public SettingsBridgeTest {
 protected:
  void SetUp() override {
    connectPrinter(true);
    start();
    backend.reverted.clear();
    backend.accept("P1", "printer/style/font", "2");
    settle();
  }
};

TEST_F(RevertTest, AnotherValueWithinTheWindowReportsTheProposal) {
  // 59 s is inside the 60 s window and 3 is not the accepted 2, so P1 is reported. The later 1
  // differs as well, but the first judgement ended the watch.
  advance(59s);
  dispatch(SetFontAction{3});
  EXPECT_EQ(backend.reverted, std::vector<std::string>{"P1"});
  dispatch(SetFontAction{1});
  EXPECT_EQ(backend.reverted.size(), 1u) << "judged once";
}

TEST_F(RevertTest, AChangeAfterTheWindowOrToTheAcceptedValueIsNoRevert) {
  dispatch(SetFontAction{2});
  dispatch(SetFontAction{3});
  EXPECT_TRUE(backend.reverted.empty()) << "the accepted value itself ends the watch";

  backend.accept("P2", "printer/style/font", "1");
  advance(61s);
  dispatch(SetFontAction{2});
  EXPECT_TRUE(backend.reverted.empty());
  EXPECT_EQ(backend.valueOf("printer/style/font"), "2");
}

TEST_F(RevertTest, AcceptancesPushOnceASecondAfterTheLast) {
  const int before = backend.pushes;
  // Each acceptance restarts the one-second wait, even one for an unknown path. P1 comes at 0 ms,
  // P2 at 400 and P3 at 800, so the single push falls due at 1800: nothing at 1799, one push a
  // millisecond later.
  advance(400ms);
  backend.accept("P2", "printer/arm/move_head_count", "4");
  advance(400ms);
  backend.accept("P3", "printer/unknown/path", "x");
  advance(999ms);
  EXPECT_EQ(backend.pushes, before);
  advance(1ms);
  EXPECT_EQ(backend.pushes, before + 1);
  advance(5s);
  EXPECT_EQ(backend.pushes, before + 1);
}

TEST_F(SettingsBridgeTest, WithoutASessionTwelveStartUpTicksThenOnlyThePoll) {
  backend.userId.reset();
  start();
  EXPECT_EQ(backend.renewals, 1);
  // Start-up ticks come at 0, 10 and so on to 110 s. Eleven have run by 109 s, the twelfth follows
  // at 110, and at 120 s the bridge logs that it leaves the rest to the poll, which is due 180 s
  // later at 300.
  advance(109s);
  EXPECT_EQ(backend.renewals, 11);
  advance(1s);
  EXPECT_EQ(backend.renewals, 12);
  EXPECT_EQ(logs.count(foundation::Level::debug, "no session in the first two minutes"), 0);
  advance(10s);
  EXPECT_EQ(logs.count(foundation::Level::debug,
                       "settings: no session in the first two minutes - the ordinary poll takes over"),
            1);
  EXPECT_EQ(backend.renewals, 12);
  advance(180s);
  EXPECT_EQ(backend.renewals, 13) << "the 300 s poll";
  EXPECT_EQ(backend.syncs, 0);
  EXPECT_TRUE(backend.updates.empty()) << "nothing is recorded while signed out";
}

TEST_F(SettingsBridgeTest, StartUpTicksStopOnceProposalsWereFetched) {
  // A failed fetch keeps the start-up ticks going every 10 s. start fails twice, after the
  // recording and in the first start-up tick, and the tick at 10 s adds the third log line. The
  // one at 20 s succeeds and ends the series; the last 100 s stop short of the 300 s poll.
  backend.failSync = true;
  start();
  const int ticks = backend.renewals;
  advance(10s);
  EXPECT_EQ(backend.renewals, ticks + 1);
  backend.failSync = false;
  advance(10s);
  EXPECT_EQ(backend.renewals, ticks + 2);
  advance(100s);
  EXPECT_EQ(backend.renewals, ticks + 2);
  EXPECT_EQ(logs.count(foundation::Level::debug, "settings: could not fetch proposals: proposals unreachable"), 3)
      << logs.dump();
}

TEST_F(SettingsBridgeTest, TickFailuresAreLoggedAndSignedOutMachinesKeepTheirValues) {
  backend.failRenew = true;
  backend.failPush = true;
  backend.waitingProposals = 2;
  // The steps of a tick fail separately: with renewal and push both refused, the two proposals are
  // still fetched and reported.
  start();
  EXPECT_GE(logs.count(foundation::Level::debug, "settings: could not renew the session: renewal refused"), 1);
  EXPECT_GE(logs.count(foundation::Level::debug, "settings: could not push values: push refused"), 1);
  EXPECT_GE(logs.count(foundation::Level::debug, "settings: 2 proposal(s) waiting"), 1);

  backend.storedIdentityOnly = true;
  const int syncs = backend.syncs;
  advance(300s);
  EXPECT_EQ(backend.syncs, syncs);
  EXPECT_EQ(warnings("settings: the machine is signed out - values stay in the outbox until it is paired again"), 1);
}

TEST_F(SettingsBridgeTest, ReconciliationWarnsAboutMissingPathsRefusalsAndAnEmptyCatalog) {
  start();
  backend.removeSetting("printer/style/tilt_head");
  dispatch(SetTiltHeadAction{1});
  EXPECT_EQ(warnings("settings: printer/style/tilt_head is not in the catalog - the path may have been renamed"), 1);

  backend.clearSettings();
  dispatch(SetFontAction{2});
  EXPECT_EQ(warnings("settings: the local catalog is empty - nothing can be recorded until it is declared again"),
            1);
}

TEST_F(SettingsBridgeTest, ARefusedValueIsLoggedWithTheDeclaredBounds) {
  start();
  dispatch(SetFontAction{9});  // the module's own range is wider than the catalog's
  EXPECT_EQ(warnings("settings: printer/style/font = 9 was refused - it is outside the declared 1-3"), 1)
      << logs.dump();
  EXPECT_EQ(backend.valueOf("printer/style/font"), "1");
}

TEST_F(SettingsBridgeTest, AnotherUserReloadsAndDeclaresAgain) {
  start();
  backend.userChanged = true;
  // The pass started by this change notices the other user and declares the catalog a second time.
  // The 2 must be there afterwards, so it has to be written to the reloaded catalog.
  dispatch(SetFontAction{2});
  EXPECT_EQ(backend.declared.size(), 2u);
  EXPECT_EQ(backend.valueOf("printer/style/font"), "2");
}

TEST_F(SettingsBridgeTest, ChangesDuringAPassCostExactlyOneMorePass) {
  start();
  const int passes = backend.reloadChecks;
  // The closed gate halts a pass after its reload check, which lets reloadChecks count passes. The
  // five bold changes from 2 to 6 leave a single request behind, and the pass that follows reads
  // the state as it is by then, so it records 6.
  backend.gate.closed = true;
  dispatch(SetFontAction{2});
  EXPECT_EQ(backend.reloadChecks, passes + 1);
  for (Int bold = 2; bold < 7; ++bold) dispatch(SetBoldLevelAction{bold});
  EXPECT_EQ(backend.reloadChecks, passes + 1) << "still the first pass";
  backend.gate.open();
  settle();
  EXPECT_EQ(backend.reloadChecks, passes + 2);
  EXPECT_EQ(backend.valueOf("printer/style/font"), "2");
  EXPECT_EQ(backend.valueOf("printer/style/bold_level"), "6");
  dispatch(SetFontAction{3});
  EXPECT_EQ(backend.reloadChecks, passes + 3) << "a new pass afterwards";
}

// Shutting down waits for the pass under way, which records its value
// while the local catalog is still open, and starts nothing afterwards.
TEST_F(SettingsBridgeTest, ShuttingDownWaitsForThePassUnderWayAndStartsNoOther) {
  start();
  const int passes = backend.reloadChecks;
  backend.gate.closed = true;
  dispatch(SetFontAction{2});
  ASSERT_EQ(backend.reloadChecks, passes + 1);
  auto stopping = foundation::startPending(bridge.shutDown());
  settle();
  EXPECT_FALSE(stopping->done()) << "the pass is still under way";
  dispatch(SetBoldLevelAction{4});
  backend.gate.open();
  settle();
  ASSERT_TRUE(stopping->done());
  stopping->take();
  EXPECT_EQ(backend.valueOf("printer/style/font"), "2");
  EXPECT_EQ(backend.reloadChecks, passes + 1) << "no pass for the change made while shutting down";
  const int syncs = backend.syncs;
  dispatch(SetFontAction{3});
  // Two poll intervals, so a poll timer that survived the shut-down would have fired.
  clock.advance(SettingsBridge::kPollInterval * 2);
  settle();
  EXPECT_EQ(backend.reloadChecks, passes + 1);
  EXPECT_EQ(backend.syncs, syncs) << "no poll after the shut-down";
  EXPECT_EQ(warnings("settings:"), 0);
}

// A pass that does not end holds the shut-down up for kShutDownWait only.
TEST_F(SettingsBridgeTest, AShutDownWaitsForAStuckPassOnlyFiveSeconds) {
  start();
  backend.gate.closed = true;
  dispatch(SetFontAction{2});
  auto stopping = foundation::startPending(bridge.shutDown());
  // The limit is tried from both sides: one millisecond short of it the shut-down is still
  // pending, and at the full time it ends although the pass has not.
  clock.advance(SettingsBridge::kShutDownWait - 1ms);
  settle();
  EXPECT_FALSE(stopping->done());
  clock.advance(1ms);
  settle();
  ASSERT_TRUE(stopping->done());
  stopping->take();
  // The abandoned pass now gets to finish, and must do so without a warning.
  backend.gate.open();
  settle();
  EXPECT_EQ(warnings("settings:"), 0);
}

TEST(AcceptedChangeWatchTest, JudgesOncePerAcceptanceWithinTheWindow) {
  using T = AcceptedChangeWatch::Time;
  AcceptedChangeWatch watch;
  EXPECT_EQ(watch.judge(T{}, "a", "1"), std::nullopt);
  watch.record(T{}, "a", "P1", "2");
  watch.record(T{}, "a", "P2", "3");
  // P2 has replaced P1 on path a, so the 2 that P1 accepted now departs from P2's 3, and P2 is
  // returned.
  EXPECT_EQ(watch.judge(std::chrono::seconds(60), "a", "2"), std::optional<std::string>("P2")) << "replaced; 60 s is in";
  EXPECT_EQ(watch.judge(std::chrono::seconds(60), "a", "2"), std::nullopt) << "removed once judged";
  watch.record(T{}, "b", "P3", "1");
  EXPECT_EQ(watch.judge(std::chrono::milliseconds(60001), "b", "2"), std::nullopt);
  // Time goes back to zero, well within the window, so an empty answer shows that the judgement at
  // 60001 ms removed P3.
  EXPECT_EQ(watch.judge(T{}, "b", "2"), std::nullopt) << "removed when too old";
}

}  // namespace
