/*
 * Checks how machine state becomes telemetry: raw ink pressure is converted to bar and percent,
 * the state is turned into a set of readings, a rule decides when they go out, and a reporter
 * sends them and records pressure and pairing events. The conversion and the rule are tested
 * directly, with times passed in. The reporter tests dispatch actions to a store, move a manual
 * clock, and read the outcome from a fake sink's reports, events and revisions. Because the gap,
 * the heartbeat and the pressure hold all depend on that clock, the order of dispatches and
 * advances decides the results.
 */
#include "settings/machine_telemetry_reporter.h"

#include <gtest/gtest.h>

#include "settings_fakes.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using namespace app_settings;
using namespace app_state;
using remote_db::Json;
using settings_test::FakeTelemetrySink;
using settings_test::settle;

namespace {

// Sets only the two coordinates; the other fields of the position keep their defaults.
shared_kernel::Position positionAt(double latitude, double longitude) {
  shared_kernel::Position p;
  p.latitude = latitude;
  p.longitude = longitude;
  return p;
}

// The expected values follow bar = raw * 0.069 and percent = (bar - 1.2) / 1.3 * 100. Raw 38 gives
// 2.622 bar, and 1.422 / 1.3 is 109.38 %. An empty system therefore reads about -92 %, not 0.
TEST(InkPressureReadingTest, RawValuesGiveBarPercentAndLimits) {
  struct Case {
    std::int64_t raw;
    double bar;
    double percent;
    bool plausible;
    bool aboveLimit;
  };
  // Plausibility and the working limit are separate questions: raw 112 is above the limit and yet
  // implausible, while a negative raw value still counts as plausible. Raw 36 and 38 lie on either
  // side of 100 %.
  const std::vector<Case> cases = {
      {0, 0.0, -92.307692, true, false},
      {38, 2.622, 109.384615, true, true},
      {36, 2.484, 98.769231, true, false},
      {112, 7.728, 502.153846, false, true},
      {-50, -3.45, -357.692308, true, false},
  };
  for (const auto& c : cases) {
    const InkPressureReading r(c.raw);
    EXPECT_NEAR(r.bar(), c.bar, 1e-9) << c.raw;
    EXPECT_NEAR(r.percent(), c.percent, 1e-6) << c.raw;
    EXPECT_EQ(r.isPlausible(), c.plausible) << c.raw;
    EXPECT_EQ(r.isAboveWorkingLimit(), c.aboveLimit) << c.raw;
  }
}

TEST(TelemetryReportRuleTest, SendsFirstAfterTheHeartbeatAndOnMovesAfterTheGap) {
  const Json base = {{"ink_pressure_percent", 50}, {"ink_pressure_bar", 1.85}, {"power_plane_active", true},
                     {"latitude", 60.0}, {"longitude", 17.0}, {"font", 1}};
  // Copies the base and replaces one key, so a case shows the effect of that key alone.
  const auto with = [&](const std::string& key, Json value) {
    Json j = base;
    j[key] = std::move(value);
    return j;
  };
  Json without = base;
  without.erase("ink_pressure_percent");
  Json extra = base;
  extra["marking_id"] = "7";

  TelemetryReportRule rule;
  using T = TelemetryReportRule::Time;
  EXPECT_TRUE(rule.shouldSend(base, T{})) << "nothing sent yet";
  // Time zero is the moment of the last send, so the times in the table are also the time passed
  // since it.
  rule.markSent(base, T{});

  struct Case {
    const char* what;
    Json readings;
    std::chrono::seconds at;
    bool send;
  };
  // Both time bounds are inclusive: 4 s is too soon and 5 s is enough, 299 s is no heartbeat and
  // 300 s is. Numbers need a minimum move, while other values, and keys that come or go, count on
  // any change. As doubles, 1.9 - 1.85 is slightly less than 0.05, so an exact comparison with
  // 0.05 would miss the case that has to send.
  const std::vector<Case> cases = {
      {"unchanged", base, 10s, false},
      {"unchanged at the heartbeat", base, 300s, true},
      {"a big move too soon", with("ink_pressure_percent", 90), 4s, false},
      {"percent +1", with("ink_pressure_percent", 51), 10s, false},
      {"percent +2", with("ink_pressure_percent", 52), 5s, true},
      {"percent -2", with("ink_pressure_percent", 48), 299s, true},
      {"bar +0.04", with("ink_pressure_bar", 1.89), 10s, false},
      {"bar +0.05", with("ink_pressure_bar", 1.9), 10s, true},
      {"latitude +0.0001", with("latitude", 60.0001), 10s, false},
      {"longitude -0.0003", with("longitude", 16.9997), 10s, true},
      {"power plane flips", with("power_plane_active", false), 5s, true},
      {"font changes", with("font", 2), 10s, true},
      {"percent no longer a number", with("ink_pressure_percent", "n/a"), 10s, true},
      {"a key disappears", without, 10s, true},
      {"a key appears", extra, 10s, true},
  };
  // The cases share one rule, and one at 299 s is followed by others at 10 s. This works only
  // because asking does not record a send; markSent does that.
  for (const auto& c : cases) EXPECT_EQ(rule.shouldSend(c.readings, c.at), c.send) << c.what;
}

TEST(TelemetryReportRuleTest, AfterAFailedAttemptTheNextWaitsForAMoveOrTheHeartbeat) {
  const Json base = {{"ink_pressure_percent", 50}, {"font", 1}};
  const auto percent = [&](int value) {
    Json j = base;
    j["ink_pressure_percent"] = value;
    return j;
  };
  using T = TelemetryReportRule::Time;
  struct Case {
    const char* what;
    Json readings;
    std::chrono::seconds at;
    bool send;
  };

  TelemetryReportRule neverSent;
  // With no send before it, the failure alone is what later readings are compared with. It holds
  // back unchanged readings for 300 s, but a real move may go at 0 s, since the 5 s gap counts
  // from a success.
  neverSent.markFailed(base, T{});
  const std::vector<Case> beforeAnySend = {
      {"the same readings", base, 1s, false},
      {"the same readings just before the heartbeat", base, 299s, false},
      {"the same readings at the heartbeat", base, 300s, true},
      {"a move below the threshold", percent(51), 10s, false},
      {"a move", percent(52), 0s, true},
  };
  for (const auto& c : beforeAnySend) EXPECT_EQ(neverSent.shouldSend(c.readings, c.at), c.send) << c.what;

  TelemetryReportRule sent;
  sent.markSent(base, T{});
  sent.markFailed(percent(52), T{10s});
  // After a send at 0 s and a failure at 10 s, readings must have moved against both to go before
  // the heartbeat, which counts from the failure: 310 s, not 300 s. At 12 s, 54 % is 2 away from
  // the failed 52 % and 4 away from the sent 50 %, so it goes. Back at 50 % it differs from the
  // failure only, and waits.
  const std::vector<Case> afterASend = {
      {"the failed readings", percent(52), 12s, false},
      {"the failed readings at the heartbeat of the send", percent(52), 300s, false},
      {"the failed readings at the heartbeat of the failure", percent(52), 310s, true},
      {"moved against the failure and the send", percent(54), 12s, true},
      {"moved against the failure, not the send", base, 12s, false},
  };
  for (const auto& c : afterASend) EXPECT_EQ(sent.shouldSend(c.readings, c.at), c.send) << c.what;
  sent.markSent(percent(52), T{20s});
  EXPECT_FALSE(sent.shouldSend(percent(54), T{22s})) << "a success ends the failure's hold; the gap applies";
  EXPECT_TRUE(sent.shouldSend(percent(54), T{25s}));
}

// Fixture that runs a real reporter on the store, with a fake sink, preferences in memory and the
// clock that the tests advance.
class ReporterTest : public settings_test::StoreTest {
 protected:
  // Tests choose when to call this: state dispatched before it is part of the first report, and
  // state dispatched after it reaches the reporter as changes.
  void start() {
    testing_support::runTask(reporter.start());
    settle();
  }
  // A connected module with the power plane on at this raw pressure.
  void runningAt(Int raw) {
    // These are three separate store changes, so a reporter already started can observe the states
    // in between.
    dispatch(PrinterConnectedAction{});
    dispatch(PrinterPowerPlaneSetStateAction{true});
    dispatch(app_state::InkPressureAction{raw});
  }
  // Needs at least one report in the sink, as back() on an empty list is undefined.
  const Json& lastReport() const { return sink.reports.back(); }

  FakeTelemetrySink sink;
  foundation::MemoryPreferences preferences;
  std::optional<shared_kernel::Position> position;
  std::optional<std::string> gpsPort;
  // Declared last, so it is built after the members it refers to and destroyed before them. The
  // two lambdas read position and gpsPort when called, so a test can change these members while
  // the reporter runs.
  MachineTelemetryReporter reporter{*store,
                                    sink,
                                    {[this] { return position; }, [this] { return gpsPort; }},
                                    preferences,
                                    clock,
                                    clock,
                                    logs.logger()};
};

TEST_F(ReporterTest, ReadingsCarryEveryKnownValueInOrder) {
  using communication::XbeeIdentity;
  dispatch(SystemInformationAction{std::make_shared<SystemState>(SystemState{"Brannoc", "brannoc", "2.4.1", "57"})});
  dispatch(SetMarkingContractorAction{"Skog AB"});
  dispatch(SetMarkingIdAction{"17"});
  dispatch(PrinterHeadHomeAction{1});
  dispatch(PersistenceSetLastConnectedPortAction{"/dev/ttyUSB1"});
  // The DL is reported as hexadecimal text, the MY as a plain number.
  dispatch(ConnectionXbeeIdentityReadAction{XbeeIdentity{0x1A2B, 5}});
  dispatch(ConnectionModuleFirmwareReadAction{{2801}});
  dispatch(ConnectionModuleDiagnosticsReadAction{communication::ModuleDiagnostics{}});
  dispatch(ConnectionModuleArmValveReadAction{communication::ModuleArmValve{}});
  runningAt(38);
  position = positionAt(60.5, 17.25);
  gpsPort = "/dev/ttyUSB0";

  const Json readings = telemetryReadings(*store->state(), position, gpsPort);
  // Pressure is reported less finely than it is computed: 109.38 % becomes 109 and 2.622 bar
  // becomes 2.62. The font was never dispatched, so its 1 is the default.
  Json expected = {{"ink_pressure_percent", 109},
                   {"ink_pressure_bar", 2.62},
                   {"power_plane_active", true},
                   {"font", 1},
                   {"marking_contractor", "Skog AB"},
                   {"marking_id", "17"},
                   {"head_home", true},
                   {"radiator_active", false},
                   {"printer_port", "/dev/ttyUSB1"},
                   {"gps_port", "/dev/ttyUSB0"},
                   {"latitude", 60.5},
                   {"longitude", 17.25},
                   {"xbee_dl", "1A2B"},
                   {"xbee_my", 5},
                   {"module_firmware_version", 2801}};
  expected.update(communication::ModuleDiagnostics{}.toReadings());
  expected.update(communication::ModuleArmValve{}.toReadings());
  expected["app_version"] = "2.4.1+57";
  // Comparing the dumped text is stricter than comparing values, as the way a number is written
  // counts too.
  EXPECT_EQ(readings.dump(), expected.dump());

  // A port the user selected takes the place of the last connected one in the readings.
  dispatch(ConnectionUserSelectedPortAction{"/dev/ttyUSB2"});
  EXPECT_EQ(telemetryReadings(*store->state(), position, gpsPort)["printer_port"], "/dev/ttyUSB2");
}

TEST_F(ReporterTest, ReadingsOfAFreshMachineAndOfImplausiblePressure) {
  EXPECT_EQ(telemetryReadings(*store->state(), std::nullopt, std::nullopt).dump(),
            Json({{"font", 1}, {"head_home", false}, {"radiator_active", false}, {"app_version", "0.0.0+0"}}).dump())
      << "no module: nothing said of the power plane or the pressure";
  runningAt(0);
  auto readings = telemetryReadings(*store->state(), std::nullopt, std::nullopt);
  // A pressure of 0 is plausible and is reported as the negative percentage it gives, without
  // being raised to 0.
  EXPECT_EQ(readings["ink_pressure_percent"], -92);
  // The dumped text tells 0.0 from the integer 0, which a comparison of numbers would not.
  EXPECT_EQ(readings["ink_pressure_bar"].dump(), "0.0");
  dispatch(app_state::InkPressureAction{112});
  readings = telemetryReadings(*store->state(), std::nullopt, std::nullopt);
  // An implausible pressure removes both pressure keys rather than sending a null or a limit
  // value; the power plane is still reported.
  EXPECT_FALSE(readings.contains("ink_pressure_percent"));
  EXPECT_FALSE(readings.contains("ink_pressure_bar"));
  EXPECT_TRUE(readings.contains("power_plane_active"));
}

TEST_F(ReporterTest, ReportsFollowTheRule) {
  runningAt(30);  // 66.9 %
  start();
  ASSERT_EQ(sink.reports.size(), 1u) << "the first report goes out at once";
  // 6 s is past the 5 s gap, so from here the size of the move decides.
  advance(6s);
  dispatch(app_state::InkPressureAction{31});  // +5.3 %
  EXPECT_EQ(sink.reports.size(), 2u);
  EXPECT_EQ(lastReport()["ink_pressure_percent"], 72);

  position = positionAt(60.0, 17.0);
  // The position is not part of the store, so changing it triggers nothing by itself. The dispatch
  // that follows makes the reporter look again.
  advance(6s);
  dispatch(SetMarkingIdAction{"1"});
  ASSERT_EQ(sink.reports.size(), 3u) << "a position and a marking ID appeared";
  position->latitude += 0.0001;
  advance(6s);
  dispatch(SetMarkingIdAction{"1"});  // a store change with no other change
  EXPECT_EQ(sink.reports.size(), 3u) << "latitude moved less than its threshold";

  dispatch(PrinterPowerPlaneSetStateAction{false});
  EXPECT_EQ(sink.reports.size(), 4u);
  EXPECT_EQ(lastReport()["power_plane_active"], false);
  dispatch(PrinterPowerPlaneSetStateAction{true});
  EXPECT_EQ(sink.reports.size(), 4u) << "within 5 s of the last";
  // The change held back by the gap is not queued. The next observation compares the current
  // readings with the last report and finds the difference still there.
  advance(5s);
  dispatch(SetMarkingIdAction{"1"});
  EXPECT_EQ(sink.reports.size(), 5u) << "the power plane's change, once the gap has passed";

  // The fifth report went out 23 s after the start, so the tick at 300 s comes only 277 s after
  // it, short of the heartbeat. The tick at 600 s is the first one past it.
  advance(300s);
  EXPECT_EQ(sink.reports.size(), 5u) << "the tick at 300 s finds nothing moved";
  advance(300s);
  EXPECT_EQ(sink.reports.size(), 6u) << "the heartbeat, from the next tick";
}

TEST_F(ReporterTest, AFailedReportIsLoggedAndTheRuleKeepsTheLastSuccess) {
  runningAt(30);
  start();
  sink.failReports = true;
  advance(6s);
  dispatch(app_state::InkPressureAction{31});
  EXPECT_EQ(logs.count(foundation::Level::debug,
                       "telemetry: could not report readings: cannot report readings while signed out"),
            1)
      << logs.dump();
  sink.failReports = false;
  // The clock has not moved since the failure, but the last success is 6 s old, so the gap does
  // not block. The new marking ID differs from the failed readings, and the pressure differs from
  // the sent ones as well.
  dispatch(SetMarkingIdAction{"9"});
  ASSERT_EQ(sink.reports.size(), 2u) << "still moved against the last success";
  EXPECT_EQ(lastReport()["ink_pressure_percent"], 72);
}

// Signed out, with the state changing four times a second (the port poll of
// an unplugged module): one attempt, and one logged failure, per heartbeat.
TEST_F(ReporterTest, SignedOutItTriesOncePerHeartbeatWhileNothingMoves) {
  sink.failReports = true;
  start();
  // 4 * 3600 steps of 250 ms make one hour. An attempt at the start and one every 300 s give 13,
  // and the test accepts 12 in case the last one falls just outside the loop.
  for (int i = 0; i < 4 * 3600; ++i) {
    clock.advance(250ms);
    store->dispatch(ConnectionPortConnectionStateAction{i % 2 ? PortConnectionState::closed
                                                              : PortConnectionState::tryOpen});
    QCoreApplication::processEvents();
  }
  settle();
  const int failures = logs.count(foundation::Level::debug, "telemetry: could not report readings: ");
  EXPECT_GE(failures, 12) << logs.dump();
  EXPECT_LE(failures, 13) << logs.dump();

  sink.failReports = false;
  dispatch(app_state::InkPressureAction{31});
  // A saved pressure is left out of the readings while no module is connected, so connecting makes
  // it appear, and that counts as a move.
  dispatch(PrinterConnectedAction{});
  EXPECT_EQ(sink.reports.size(), 1u) << "readings that moved go out at once";
}

TEST_F(ReporterTest, ALongExcursionIsWrittenAtItsPeakThenRevised) {
  runningAt(30);
  start();
  // Taken before the dispatch with the clock standing still, so it equals the time at which the
  // reporter sees the first high value.
  const auto peakTime = clock.nowLocal();
  dispatch(app_state::InkPressureAction{38});  // 109 %
  advance(30s);
  dispatch(app_state::InkPressureAction{37});  // lower: the peak stands
  advance(30s);
  // The same height is reached again 60 s later. The event must still carry the first time, so an
  // equal value does not move the peak.
  dispatch(app_state::InkPressureAction{38});
  EXPECT_TRUE(sink.events.empty()) << "60 s is not more than the hold";
  advance(1s);
  const auto reportsBefore = sink.reports.size();
  // At 61 s the excursion has lasted longer than the hold, and this observation writes the event.
  // It carries the peak of 109.38 %, not the current 104 % of raw 37.
  dispatch(app_state::InkPressureAction{37});
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].type, "ink_pressure_high");
  EXPECT_EQ(sink.events[0].occurredAt, peakTime);
  EXPECT_NEAR(*sink.events[0].value, 109.3846, 1e-3);
  // The readings at 60 s had just been reported, so 1 s later the normal gap would have held this
  // one back.
  EXPECT_EQ(sink.reports.size(), reportsBefore + 1) << "a forced report right after the event";

  advance(1s);
  // A higher peak in an excursion already written changes that event's time and value instead of
  // adding a second event.
  dispatch(app_state::InkPressureAction{40});  // 120 %
  ASSERT_EQ(sink.revisions.size(), 1u);
  EXPECT_EQ(sink.revisions[0].id, "e1");
  EXPECT_EQ(sink.revisions[0].occurredAt, clock.nowLocal());
  EXPECT_NEAR(*sink.revisions[0].value, 120.0, 1e-9);
  EXPECT_EQ(sink.events.size(), 1u);

  // Raw 30 is 66.9 %, which ends the excursion. The next high value starts one with its own peak
  // and its own 60 s hold.
  dispatch(app_state::InkPressureAction{30});
  dispatch(app_state::InkPressureAction{38});
  advance(61s);
  dispatch(app_state::InkPressureAction{37});
  EXPECT_EQ(sink.events.size(), 2u) << "a new excursion gets its own event";
}

TEST_F(ReporterTest, AShortExcursionIsWrittenWhenThePressureFalls) {
  runningAt(30);
  start();
  advance(10s);
  const auto peakTime = clock.nowLocal();
  dispatch(app_state::InkPressureAction{38});
  advance(20s);
  // The fall ends the excursion after 20 s, and it is written then without waiting for the hold. A
  // later low value finds no open excursion and adds nothing.
  dispatch(app_state::InkPressureAction{32});  // 78 %
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].occurredAt, peakTime);
  dispatch(app_state::InkPressureAction{31});
  EXPECT_EQ(sink.events.size(), 1u);
}

TEST_F(ReporterTest, NoEventWhenThePowerPlaneGoesOffOrTheModuleIsGone) {
  start();
  runningAt(38);
  advance(30s);
  // Unlike a fall in pressure, switching the power plane off drops the open excursion without an
  // event. High values seen while it is off do not start another.
  dispatch(PrinterPowerPlaneSetStateAction{false});
  advance(31s);
  dispatch(app_state::InkPressureAction{39});
  advance(61s);
  dispatch(app_state::InkPressureAction{38});
  EXPECT_TRUE(sink.events.empty());

  // The saved power plane and pressure outlive the module.
  dispatch(PrinterPowerPlaneSetStateAction{true});
  // Switching the plane back on brings the saved high pressure back into view, and the
  // disconnection follows at the same clock time. Long waits and higher values after that must not
  // produce an event.
  dispatch(PrinterDisconnectedAction{});
  advance(61s);
  dispatch(app_state::InkPressureAction{40});
  advance(61s);
  dispatch(SetMarkingIdAction{"3"});
  EXPECT_TRUE(sink.events.empty());
  EXPECT_FALSE(lastReport().contains("ink_pressure_percent"));
  EXPECT_FALSE(lastReport().contains("power_plane_active"));
}

TEST_F(ReporterTest, AFailedEventWriteIsRetriedAtALaterObservation) {
  start();
  runningAt(38);
  sink.failEvents = true;
  advance(61s);
  dispatch(app_state::InkPressureAction{37});
  EXPECT_EQ(logs.count(foundation::Level::debug,
                       "telemetry: could not record the event: cannot record an event while signed out"),
            1);
  sink.failEvents = false;
  // The failed event stays pending, and the next observation writes it, here with the clock
  // unmoved and the pressure unchanged.
  dispatch(app_state::InkPressureAction{37});
  EXPECT_EQ(sink.events.size(), 1u);
}

TEST_F(ReporterTest, ThePairingIsRememberedAndAChangeRecorded) {
  using communication::XbeeIdentity;
  start();
  EXPECT_FALSE(preferences.getString("machine-telemetry-last-xbee-dl")) << "no identity: nothing stored";

  dispatch(ConnectionXbeeIdentityReadAction{XbeeIdentity{0x00AB, 1}});
  advance(300s);
  // The DL is stored as hexadecimal without leading zeros, so 0x00AB becomes "AB".
  EXPECT_EQ(preferences.getString("machine-telemetry-last-xbee-dl"), "AB");
  EXPECT_TRUE(sink.events.empty()) << "the first DL is stored silently";
  advance(300s);
  // The second tick finds the same DL and writes nothing, so the count stays at one.
  EXPECT_EQ(preferences.writes(), 1);

  // A later start with the modem pointed elsewhere.
  FakeTelemetrySink otherSink;
  auto otherStore = settings_test::makeStore(clock.nowLocal());
  otherStore->dispatch(ConnectionXbeeIdentityReadAction{XbeeIdentity{0x1F, 1}});
  settle();
  // Shares only the preferences and the clock with the first reporter, so the old DL can reach it
  // only through the stored value. Its position and port sources are left empty.
  MachineTelemetryReporter restarted{*otherStore, otherSink, {}, preferences, clock, clock, logs.logger()};
  testing_support::runTask(restarted.start());
  // With a stored value to compare with, the check made at the start is enough to record the
  // change, without waiting for a tick.
  ASSERT_EQ(otherSink.events.size(), 1u);
  EXPECT_EQ(otherSink.events[0].type, "xbee_pairing_changed");
  EXPECT_EQ(otherSink.events[0].value, std::nullopt);
  EXPECT_EQ(otherSink.events[0].occurredAt, clock.nowLocal());
  EXPECT_EQ(preferences.getString("machine-telemetry-last-xbee-dl"), "1F");
}

TEST_F(ReporterTest, AFailedPairingCheckKeepsTheOldValueAndTriesAgain) {
  using communication::XbeeIdentity;
  preferences.setString("machine-telemetry-last-xbee-dl", "AB");
  dispatch(ConnectionXbeeIdentityReadAction{XbeeIdentity{0x1F, 1}});
  sink.failEvents = true;
  start();
  EXPECT_EQ(logs.count(foundation::Level::debug, "telemetry: could not check the pairing: "), 1) << logs.dump();
  // The event comes before the new value is stored. If the value were stored first, a failed event
  // would be lost, because the next check would see no change.
  EXPECT_EQ(preferences.getString("machine-telemetry-last-xbee-dl"), "AB");
  sink.failEvents = false;
  // Now the event succeeds and storing the DL fails. The old value remains, so the next tick sees
  // the change again and records a second event: a change may be recorded twice, but is not lost.
  preferences.setFailWrites(true);
  advance(300s);
  EXPECT_EQ(logs.count(foundation::Level::debug, "telemetry: could not check the pairing: "), 2);
  preferences.setFailWrites(false);
  advance(300s);
  EXPECT_EQ(preferences.getString("machine-telemetry-last-xbee-dl"), "1F");
  EXPECT_EQ(sink.events.size(), 2u) << "a try at each tick until the new DL was stored";
}

}  // namespace
