// The machine-event outbox and its drain, and the direct telemetry calls.
#include <set>

#include <QTest>

#include "feature_fixture.h"
#include "quorvane_api/features/machine_telemetry/machine_event_log.h"
#include "quorvane_api/features/machine_telemetry/machine_telemetry_feature.h"
#include "remote_db/backend_errors.h"

using namespace quorvane_api;
using fake_backend::Fault;
using quorvane_api_test::FeatureTest;
using quorvane_api_test::Json;
using shared_kernel::DateTime;
using shared_kernel::MachineEventData;
using shared_kernel::MachineEventSeverity;
using shared_kernel::MachineEventSource;

// Drives machine events from recording, through a local outbox table, to the fake backend's
// machine_event table. Equal events merge into one waiting row, a drain sends the waiting rows in
// batches, and a row leaves the outbox once it is accepted or refused too often. The tests steer
// this with injected faults, a hand-moved clock and the availability state, which holds drains
// back after a lost connection. The telemetry feature has a fixture of its own, because its calls
// go to the backend without the outbox.
TEST(MachineEventMergeKeyTest, KeysAreSortedAndValuesTakenFromTheData) {
  // The two objects hold the same pairs, filled in opposite orders, and must give the same key;
  // otherwise equal events would wait as separate rows.
  MachineEventData ba = MachineEventData::object();
  ba["b"] = 2;
  ba["a"] = 1;
  MachineEventData ab = MachineEventData::object();
  ab["a"] = 1;
  ab["b"] = 2;
  MachineEventData started = MachineEventData::object();
  started["started_at"] = 12345;
  struct Case {
    std::string type;
    MachineEventSource source;
    MachineEventData data;
    std::optional<std::vector<std::string>> mergeOn;
    std::string expected;
  };
  // An empty list and no list differ. With {} the data is ignored, so resets with different
  // started_at values merge; with nullopt every key of the data takes part. A named key the data
  // lacks is written as null, as "z" is here.
  const std::vector<Case> cases = {
      {"module_watchdog_reset", MachineEventSource::module, started, std::vector<std::string>{},
       R"(["module_watchdog_reset","module"])"},
      {"t", MachineEventSource::app, ba, std::nullopt, R"(["t","app",["a",1],["b",2]])"},
      {"t", MachineEventSource::app, ab, std::nullopt, R"(["t","app",["a",1],["b",2]])"},
      {"t", MachineEventSource::app, ab, std::vector<std::string>{"z", "b"}, R"(["t","app",["b",2],["z",null]])"},
  };
  for (const auto& c : cases) EXPECT_EQ(MachineEventLog::mergeKey(c.type, c.source, c.data, c.mergeOn), c.expected);
}

// Gives each test an event log over the fixture's local store, fake backend, clock and
// availability state. Tests that restart the log build another one over the same store, so rows
// left waiting are found again.
class MachineEventLogTest : public FeatureTest {
 protected:
  void recordEvent(const std::string& type, int n = 1) {
    MachineEventData data = MachineEventData::object();
    data["n"] = n;
    run(events.record(data, MachineEventSeverity::warning, MachineEventSource::module, type));
  }

  // Records without starting a drain that could reach the fake.
  void recordQuietly(const std::string& type, int n = 1) {
    // While the backend counts as unreachable, recording stores the row but sends nothing. The
    // reset has to follow, or the test's own drain would also hold back.
    availability.markUnreachable();
    recordEvent(type, n);
    availability.reset();
  }

  std::vector<fake_backend::RecordedRequest> eventRequests() { return fake.requestsTo("/rest/v1/machine_event"); }
  std::int64_t outboxRows() { return count("SELECT COUNT(*) FROM machine_event_outbox"); }
  // SUM over an empty table is null, which COALESCE turns into 0. A dropped row takes its count
  // with it, so 0 can also mean that the row is gone.
  std::int64_t refusals() { return count("SELECT COALESCE(SUM(refusals), 0) FROM machine_event_outbox"); }

  MachineEventLog events{local, remote, availability, currentUser, clock, logs.logger()};
};

TEST_F(MachineEventLogTest, ARecordedEventIsSentWithItsDetailsAndLeavesTheOutbox) {
  signIn();
  events.setBuild(2705);
  recordQuietly("printer_not_responding");
  clock.advance(std::chrono::seconds(30));
  recordQuietly("printer_not_responding");  // merges: count 2
  recordQuietly("module_fault", 7);
  run(events.drain());

  const auto& rows = fake.table("machine_event");
  ASSERT_EQ(rows.size(), 2u);
  // The merged row keeps the time of the first occurrence, 08:00:00, as its own. The second one,
  // 30 seconds later, shows only in the count and in last_occurred_at, which is added to the
  // recorded details.
  const Json& merged = rows[0];
  EXPECT_EQ(merged["machine_system_user_id"], "u1");
  EXPECT_EQ(merged["type"], "printer_not_responding");
  EXPECT_EQ(merged["occurred_at"], "2025-03-01T08:00:00.000Z");
  EXPECT_EQ(merged["severity"], "warning");
  EXPECT_EQ(merged["source"], "module");
  EXPECT_TRUE(merged["value"].is_null());
  EXPECT_EQ(merged["count"], 2);
  EXPECT_EQ(merged["build"], 2705);
  EXPECT_EQ(merged["details"], (Json{{"n", 1}, {"last_occurred_at", "2025-03-01T08:00:30.000Z"}}));
  EXPECT_EQ(rows[1]["details"], (Json{{"n", 7}})) << "a single occurrence has no last_occurred_at";
  EXPECT_EQ(outboxRows(), 0);

  const auto requests = eventRequests();
  ASSERT_EQ(requests.size(), 1u) << "one batch";
  // This header makes the backend skip a row whose id it already has. Sending a row again after a
  // lost answer depends on it.
  EXPECT_EQ(requests[0].header("prefer").find("resolution=ignore-duplicates") != std::string::npos, true);
}

TEST_F(MachineEventLogTest, StopErrorsEndTheDrainWithoutRefusals) {
  signIn();
  recordQuietly("a");
  recordQuietly("b");
  struct Case {
    std::string name;
    Fault fault;
    // An expired token is refreshed once by the client and the batch sent
    // once more; it is still refused.
    std::size_t requests;
  };
  Fault expired = Fault::errorAnswer("/rest/v1/machine_event", 401, "PGRST301", "JWT expired");
  // Two refusals cover the first send and the repeat after the token refresh. With one, the repeat
  // would succeed and empty the outbox.
  expired.times = 2;
  // A count of -1 keeps the fault in force for every request, so the batch and both single rows
  // meet the same answer: three requests.
  const auto always = [](Fault fault) {
    fault.times = -1;
    return fault;
  };
  const std::vector<Case> cases = {
      {"token", expired, 2},
      {"401 code", Fault::errorAnswer("/rest/v1/machine_event", 403, "401", "no"), 1},
      // A backend that cannot serve now: the batch goes row by row once,
      // and the first two rows meeting the same answer end the drain; the
      // rows are tried again later, not counted as refused.
      {"server error", always(Fault::errorAnswer("/rest/v1/machine_event", 500, "XX000", "injected server error")), 3},
      {"gateway", always(Fault::errorAnswer("/rest/v1/machine_event", 502, "", "bad gateway")), 3},
      {"unavailable", always(Fault::errorAnswer("/rest/v1/machine_event", 503, "", "unavailable")), 3},
      {"too many requests", always(Fault::errorAnswer("/rest/v1/machine_event", 429, "", "slow down")), 3},
  };
  // The same two rows serve every case, which works because no case may send or drop them.
  // Requests, faults and availability are cleared so that one case cannot affect the next.
  for (const auto& c : cases) {
    fake.clearRequests();
    fake.clearFaults();
    availability.reset();
    fake.addFault(c.fault);
    run(events.drain());
    EXPECT_EQ(eventRequests().size(), c.requests) << c.name;
    EXPECT_EQ(outboxRows(), 2) << c.name;
    EXPECT_EQ(refusals(), 0) << c.name;
  }

  fake.clearRequests();
  fake.clearFaults();
  // A refused connection also marks the backend unreachable. Accepting connections again is not
  // enough: drains send nothing until the waiting window has passed on the test clock.
  fake.refuseConnections();
  run(events.drain());
  EXPECT_TRUE(availability.isUnreachable());
  EXPECT_EQ(outboxRows(), 2);
  EXPECT_EQ(refusals(), 0);
  fake.acceptConnections();
  run(events.drain());
  EXPECT_EQ(outboxRows(), 2) << "the window is still open";
  clock.advance(std::chrono::seconds(21));
  run(events.drain());
  EXPECT_EQ(outboxRows(), 0);
}

TEST_F(MachineEventLogTest, AnAnswerCutShortEndsTheDrainAsUnreachableAndKeepsTheRows) {
  signIn();
  recordQuietly("a");
  recordQuietly("b");
  fake.clearRequests();
  // A cut-off answer leaves open whether the rows were stored, so they must stay in the outbox and
  // must not count as refused.
  fake.addFault(Fault::truncatedAnswer("/rest/v1/machine_event"));
  run(events.drain());
  EXPECT_EQ(eventRequests().size(), 1u) << "no row-by-row retry";
  EXPECT_TRUE(availability.isUnreachable());
  EXPECT_EQ(outboxRows(), 2);
  EXPECT_EQ(refusals(), 0);
  // Sent again once the window has passed; the backend ignores the copies.
  clock.advance(std::chrono::seconds(21));
  run(events.drain());
  EXPECT_EQ(outboxRows(), 0);
  // Two rows, not four: the second send used the same ids.
  EXPECT_EQ(fake.table("machine_event").size(), 2u);
}

TEST_F(MachineEventLogTest, ARefusedBatchGoesRowByRowAndCountsRefusals) {
  signIn();
  recordQuietly("first");
  recordQuietly("second");
  // The batch, then the first row alone, are refused; the second row goes.
  Fault refusal = Fault::errorAnswer("/rest/v1/machine_event", 400, "23502", "null value violates not-null");
  refusal.times = 2;
  fake.addFault(refusal);
  run(events.drain());

  // One request for the batch and one for each of the two rows.
  EXPECT_EQ(eventRequests().size(), 3u);
  ASSERT_EQ(fake.table("machine_event").size(), 1u);
  EXPECT_EQ(fake.table("machine_event")[0]["type"], "second");
  EXPECT_EQ(outboxRows(), 1);
  // The refused batch does not count against its rows, since it does not tell which row is at
  // fault. The first row's count comes from its own request.
  EXPECT_EQ(refusals(), 1);
  const auto warnings = logMessages(foundation::Level::warning);
  ASSERT_EQ(warnings.size(), 1u);
  // rfind with position 0 tests for a prefix; the rest of the message is left free.
  EXPECT_EQ(warnings[0].rfind("MachineEventLog: first refused, kept: ", 0), 0u) << warnings[0];

  // The fifth refusal drops the row.
  for (int i = 0; i < 4; ++i) {
    // One row left still goes as a batch first and then alone, so each drain needs two faults.
    // Each adds one refusal: 1 from before plus 4 makes 5.
    fake.addFault(Fault::errorAnswer("/rest/v1/machine_event", 400, "23502", "still null"));
    fake.addFault(Fault::errorAnswer("/rest/v1/machine_event", 400, "23502", "still null"));
    run(events.drain());
  }
  // Empty because the row was given up, not sent; the error log entry is what tells the two apart.
  EXPECT_EQ(outboxRows(), 0);
  const auto errors = logMessages(foundation::Level::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("MachineEventLog: first dropped after repeated refusals: ", 0), 0u) << errors[0];
}

TEST_F(MachineEventLogTest, TwoDrainsAtOnceMakeOneSetOfRequests) {
  signIn();
  recordQuietly("a");
  // A QCoro task starts when it is called, so the first drain is under way when the second is
  // asked for. The second must share that work, and both tasks must finish, whichever is awaited
  // first.
  auto first = events.drain();
  auto second = events.drain();
  run(std::move(second));
  run(std::move(first));
  EXPECT_EQ(eventRequests().size(), 1u);
  EXPECT_EQ(outboxRows(), 0);

  // Once done, a new call runs a new drain.
  recordQuietly("b");
  run(events.drain());
  EXPECT_EQ(eventRequests().size(), 2u);
}

TEST_F(MachineEventLogTest, RecordingDrainsAndTheStoredIdentityAloneSendsNothing) {
  // A stored id is enough to record an event but not to send it, which needs a real sign-in. The
  // row waits in the outbox.
  currentUser.storedId = "u1";
  recordEvent("a");
  run(events.drain());
  EXPECT_TRUE(eventRequests().empty());
  EXPECT_EQ(outboxRows(), 1);

  signIn();
  recordEvent("b");  // starts a drain of its own
  // Nobody holds the drain that recording started, so the test runs the event loop until the
  // outbox is empty. That drain also takes along the row that waited from before.
  ASSERT_TRUE(QTest::qWaitFor([&] { return outboxRows() == 0; }, 30000));
  EXPECT_EQ(fake.table("machine_event").size(), 2u);
}

TEST_F(MachineEventLogTest, DataThatIsNotAnObjectIsLoggedNotRecorded) {
  signIn();
  // The call must end normally: bad data is reported in the error log, not thrown at the caller.
  run(events.record(Json::array({1}), MachineEventSeverity::info, MachineEventSource::app, "odd"));
  EXPECT_EQ(outboxRows(), 0);
  const auto errors = logMessages(foundation::Level::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("MachineEventLog: odd not recorded", 0), 0u);
}

// The feature is given the remote database and the clock but no local store, so what it is handed
// cannot wait in the outbox.
class MachineTelemetryFeatureTest : public FeatureTest {
 protected:
  MachineTelemetryFeature telemetry{remote, clock};
};

TEST_F(MachineTelemetryFeatureTest, ReadingsAndSingleEventsGoStraightToTheBackend) {
  signIn();
  run(telemetry.reportReadings(Json{{"ink_level", 71}}));
  clock.advance(std::chrono::seconds(300));
  // The second report replaces the first instead of adding a row, and its time is 300 seconds
  // later, 08:05.
  run(telemetry.reportReadings(Json{{"ink_level", 70}}));
  ASSERT_EQ(fake.table("machine_status").size(), 1u) << "one row per machine";
  EXPECT_EQ(fake.table("machine_status")[0]["readings"], (Json{{"ink_level", 70}}));
  EXPECT_EQ(fake.table("machine_status")[0]["updated_at"], "2025-03-01T08:05:00.000Z");

  const std::string id = run(telemetry.recordEvent(DateTime::utc(2025, 3, 1, 8, 1), "ink_pressure_high", 3.5));
  ASSERT_EQ(fake.table("machine_event").size(), 1u);
  // The whole row is compared: an event sent this way has no severity, source, count or details,
  // unlike one from the outbox.
  EXPECT_EQ(fake.table("machine_event")[0],
            (Json{{"id", id}, {"machine_system_user_id", "u1"}, {"type", "ink_pressure_high"},
                  {"occurred_at", "2025-03-01T08:01:00.000Z"}, {"value", 3.5}}));
  // The returned id is the handle for later changes; revising overwrites time and value in the
  // same row.
  run(telemetry.reviseEvent(id, DateTime::utc(2025, 3, 1, 8, 2), 4.0));
  EXPECT_EQ(fake.table("machine_event")[0]["occurred_at"], "2025-03-01T08:02:00.000Z");
  EXPECT_EQ(fake.table("machine_event")[0]["value"], 4.0);
}

TEST_F(MachineTelemetryFeatureTest, SignedOutCallsFailAndAnEmptyBatchSendsNothing) {
  // The calls are kept as functions so that each starts inside the try block below. The vector
  // also keeps the lambdas alive while their coroutines run, which the one with co_await needs for
  // its captures.
  const std::vector<std::pair<std::function<QCoro::Task<>()>, std::string>> calls = {
      {[&] { return telemetry.reportReadings(Json::object()); }, "cannot report readings while signed out"},
      {[&]() -> QCoro::Task<> { co_await telemetry.recordEvent(clock.nowUtc(), "x"); },
       "cannot record an event while signed out"},
      {[&] {
         remote_db::MachineEventInsert event;
         event.id = "e";
         return remote.machineTelemetryDao.recordEvents({event});
       },
       "cannot record events while signed out"},
  };
  for (const auto& [call, message] : calls) {
    try {
      run(call());
      ADD_FAILURE() << message;
    } catch (const remote_db::StateError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // Still signed out, yet no error: an empty batch returns before the sign-in matters. The check
  // after it also shows that the refused calls above sent nothing.
  run(remote.machineTelemetryDao.recordEvents({}));
  EXPECT_TRUE(fake.requests().empty());
}

// Occurrences merged while a row is on its way are not lost when the
// program dies after the backend took the row and before it was settled:
// the row goes again under its id (the backend keeps its first copy) and
// what occurred meanwhile goes as a row of its own.
TEST_F(MachineEventLogTest, OccurrencesMergedDuringASendSurviveAKillBeforeTheStamp) {
  signIn();
  // Ties the fake's delays to the test clock, so the late answer is held until the clock is moved
  // by hand.
  fake.setTimers(clock);
  // The backend stores the batch at once and answers a second later.
  fake.addFault(Fault::lateAnswer("/rest/v1/machine_event", std::chrono::seconds(1)));
  // Held by pointer so that the log can be destroyed in the middle of its drain.
  auto dying = std::make_unique<MachineEventLog>(local, remote, availability, currentUser, clock, logs.logger());
  availability.markUnreachable();
  run(dying->record(MachineEventData::object(), MachineEventSeverity::warning, MachineEventSource::module, "jam"));
  availability.reset();
  // Started without waiting for it: the answer comes only after the clock moves, so awaiting the
  // drain here would block the test.
  auto draining = foundation::startPending(dying->drain());
  QTRY_COMPARE_WITH_TIMEOUT(fake.table("machine_event").size(), 1u, 10000);

  // Occurs again while the row is on its way, then the program dies before
  // the answer.
  availability.markUnreachable();
  // Same type, source and data as the row being sent, so without the special care for a row on its
  // way this would simply merge into it.
  run(dying->record(MachineEventData::object(), MachineEventSeverity::warning, MachineEventSource::module, "jam"));
  availability.reset();
  dying.reset();
  clock.advance(std::chrono::seconds(2));
  // The drain has to come to an end even though the log that started it no longer exists.
  QTRY_VERIFY_WITH_TIMEOUT(draining->done(), 10000);

  // Started again: what waits goes out.
  MachineEventLog restarted{local, remote, availability, currentUser, clock, logs.logger()};
  run(restarted.drain());
  std::int64_t occurrences = 0;
  for (const Json& row : fake.table("machine_event")) occurrences += row.value("count", std::int64_t{1});
  // If the first row were sent again with count 2 under its old id, the backend would ignore the
  // copy and the sum would stay 1. A separate row brings it to 2.
  EXPECT_EQ(occurrences, 2) << "both occurrences reached the backend";
  EXPECT_EQ(outboxRows(), 0);
}

// A long outbox goes in several batches at once: the next batch is read and
// sent while the earlier ones wait for their answers, and no row goes in two
// of them.
TEST_F(MachineEventLogTest, BatchesGoWhileEarlierOnesAwaitTheirAnswersAndNoRowGoesTwice) {
  signIn();
  // Each event gets its own type, since equal ones would merge into a single row.
  for (int i = 0; i < 250; ++i) recordQuietly("kind" + std::to_string(i));
  fake.clearRequests();
  fake.setTimers(clock);
  // The backend stores each batch at once and answers a second later.
  Fault late = Fault::lateAnswer("/rest/v1/machine_event", std::chrono::seconds(1));
  late.times = -1;
  fake.addFault(late);
  auto draining = foundation::startPending(events.drain());
  // The clock stands still, so no answer has arrived yet. That 250 rows are stored shows that
  // later batches did not wait for earlier ones.
  QTRY_COMPARE_WITH_TIMEOUT(fake.table("machine_event").size(), 250u, 10000);
  EXPECT_FALSE(draining->done());
  EXPECT_EQ(eventRequests().size(), 3u);

  clock.advance(std::chrono::seconds(2));
  QTRY_VERIFY_WITH_TIMEOUT(draining->done(), 10000);
  EXPECT_EQ(outboxRows(), 0);
  EXPECT_EQ(fake.table("machine_event").size(), 250u);
  // The table cannot show a row sent twice, because the backend ignores repeated ids. The ids are
  // therefore taken from the request bodies: 250 in total and 250 distinct means none repeated and
  // none left out.
  std::vector<std::string> sent;
  for (const auto& request : eventRequests()) {
    for (const Json& row : Json::parse(request.body.toStdString())) sent.push_back(row.at("id").get<std::string>());
  }
  EXPECT_EQ(sent.size(), 250u);
  EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), 250u) << "each row in one batch";
}
