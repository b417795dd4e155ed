// A record the backend keeps answering with a server error does not hold
// back the others of its outbox: it waits for the next pass while they go,
// with the records that depend on it, in every outbox. Passes of one outbox
// never overlap, and a failed write to the outbox ends the pass.
#include <QTest>

#include <set>

#include "feature_fixture.h"
#include "forwarding_backend.h"
#include "quorvane_api/common/outbox_drain.h"
#include "quorvane_api/common/outbox_passes.h"
#include "quorvane_api/features/assortment_groups/assortment_groups_feature.h"
#include "quorvane_api/features/control_measurement/control_measurement_feature.h"
#include "quorvane_api/features/forwarding/forwarding_feature.h"
#include "quorvane_api/features/machine_telemetry/machine_event_log.h"

using namespace quorvane_api;
using fake_backend::Fault;
using quorvane_api_test::FeatureTest;
using quorvane_api_test::Json;
using shared_kernel::DateTime;
using shared_kernel::HarvestObjectId;

namespace {

constexpr std::int64_t kSetAsideObject = 1;
constexpr std::int64_t kSetAsideOrganization = 3;

class OutboxSetAsideTest;

// One outbox: four rows written without a drain (their ids in the order the
// drain reads them), its drain, and the rows still unsent.
struct OutboxCase {
  std::string name;
  std::function<std::vector<std::string>(OutboxSetAsideTest&)> write;
  std::function<QCoro::Task<>(OutboxSetAsideTest&)> drain;
  std::string unsent;
};


class OutboxSetAsideTest : public FeatureTest {
 protected:
  OutboxSetAsideTest() {
    quorvane_api_test::installForwardingProcedures(fake, "2025-03-01T07:00:00Z");
    fake.onRpc("create_printer_marking", [](const fake_backend::RpcRequest&) { return Json("marking stored"); });
    fake.onRpc("create_control_measurement", [](const fake_backend::RpcRequest&) { return Json("stored"); });
    controlMeasurement.passes = &passes;
    events.passes = &passes;
    forwarding.passes = &passes;
    assortmentGroups.passes = &passes;
    availability.onFailedTry = [this] { ++failedTries; };
  }

  void SetUp() override {
    sql("INSERT INTO harvest_object (id, object_user_id, contract_number, object_name) VALUES (1, 'OBJ-1', 'K-1', 'N');");
    signIn();
  }

  // Runs `write` without a drain reaching the fake.
  template <typename T>
  T quietly(QCoro::Task<T> write) {
    availability.markUnreachable();
    if constexpr (std::is_void_v<T>) {
      run(std::move(write));
      availability.reset();
    } else {
      T value = run(std::move(write));
      availability.reset();
      return value;
    }
  }

  std::string recordMarking(const std::string& tag, int second) {
    return quietly(controlMeasurement.recordMarking({.organizationId = kSetAsideOrganization,
                                                     .harvestObjectId = HarvestObjectId{kSetAsideObject},
                                                     .harvestSubObjectId = std::nullopt,
                                                     .markingRow1 = "OBJ-1",
                                                     .markingRow2 = tag,
                                                     .location = {60.5, 15.25},
                                                     .markingInitiatedAt = DateTime::utc(2025, 3, 1, 9, 30, second),
                                                     .forwarderLoadId = std::nullopt,
                                                     .assortmentKey = std::nullopt}))
        .id;
  }

  std::set<std::string> ids(const std::string& sqlText) {
    return run(local.database().run([sqlText](local_db::Session& s) {
      std::set<std::string> found;
      for (const auto& row : s.select(sqlText)) found.insert(local_db::readText(row.at(std::size_t{0})));
      return found;
    }));
  }

  // How many requests reached the fake with `record` in their body.
  std::size_t requestsWith(const std::string& record) const {
    std::size_t n = 0;
    for (const auto& request : fake.requests()) n += request.body.contains(QByteArrayView(record)) ? 1 : 0;
    return n;
  }

  static std::vector<OutboxCase> cases();

  // Whether the console told a failure of the row `id`.
  bool reported(const std::string& id) const {
    return std::any_of(console.begin(), console.end(), [&](const std::string& line) { return line.find(id) != std::string::npos; });
  }

  OutboxPasses passes;
  int failedTries = 0;
  std::vector<std::string> console;
  ControlMeasurementFeature controlMeasurement{remote, local, availability, currentUser, clock, clock,
                                               [this](const std::string& line) { console.push_back(line); }};
  MachineEventLog events{local, remote, availability, currentUser, clock, logs.logger()};
  ForwardingFeature forwarding{remote.forwardingDao, local.forwardingDao(), availability, clock};
  AssortmentGroupsFeature assortmentGroups{remote.forwardingDao, local.assortmentGroupDao(), local.harvestMirrorDao(),
                                           availability};
};

// The outboxes, each with rows a b c d.
std::vector<OutboxCase> OutboxSetAsideTest::cases() {
    return {
        {"criteria",
         [](OutboxSetAsideTest& t) {
           std::vector<std::string> written;
           for (const char* id : {"crit-a", "crit-b", "crit-c", "crit-d"}) {
             t.sql(std::string("INSERT INTO log_match_criteria VALUES ('") + id + "', 3, NULL, 'Name " + id +
                   "', 'd', 10, 11, 12, 50, NULL);");
             written.push_back(id);
           }
           return written;
         },
         [](OutboxSetAsideTest& t) { return t.controlMeasurement.drainOutbox(); },
         "SELECT id FROM log_match_criteria WHERE synced_at IS NULL"},
        {"markings",
         [](OutboxSetAsideTest& t) {
           std::vector<std::string> written;
           for (int n = 0; n < 4; ++n) written.push_back(t.recordMarking(std::string{char('A' + n), 'Q', 'Z'}, n));
           return written;
         },
         [](OutboxSetAsideTest& t) { return t.controlMeasurement.drainOutbox(); },
         "SELECT id FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL"},
        {"control measurements",
         [](OutboxSetAsideTest& t) {
           std::vector<std::string> written;
           int n = 0;
           for (const char* id : {"meas-a", "meas-b", "meas-c", "meas-d"}) {
             ++n;
             t.sql(std::string("INSERT INTO control_measurement (id, organization_id, harvest_object_id, machine_id, "
                               "object_key, stem_number, log_key, marking_row_1, marking_row_2, top_ob, mid_ob, "
                               "butt_ob, length, system_user_id, measurement_date) VALUES ('") +
                   id + "', 3, 1, 5, 7, 1, " + std::to_string(n) + ", 'OBJ-1', 'T" + std::to_string(n) +
                   "', 180, 200, 220, 4300, 'u1', '2025-03-01T09:00:0" + std::to_string(n) + ".000Z');");
             written.push_back(id);
           }
           return written;
         },
         [](OutboxSetAsideTest& t) { return t.controlMeasurement.drainOutbox(); },
         "SELECT id FROM control_measurement WHERE synced_at IS NULL"},
        {"machine events (a batch, then row by row)",
         [](OutboxSetAsideTest& t) {
           for (const char* type : {"event_a", "event_b", "event_c", "event_d"}) {
             t.quietly(t.events.record(shared_kernel::MachineEventData::object(),
                                       shared_kernel::MachineEventSeverity::warning,
                                       shared_kernel::MachineEventSource::module, type));
             t.clock.advance(std::chrono::seconds(1));
           }
           std::vector<std::string> written;
           for (const char* type : {"event_a", "event_b", "event_c", "event_d"}) {
             written.push_back(
                 *t.ids(std::string("SELECT id FROM machine_event_outbox WHERE type = '") + type + "'").begin());
           }
           return written;
         },
         [](OutboxSetAsideTest& t) { return t.events.drain(); },
         "SELECT id FROM machine_event_outbox"},
        {"landings",
         [](OutboxSetAsideTest& t) {
           std::vector<std::string> written;
           for (int n = 0; n < 4; ++n) {
             written.push_back(
                 t.quietly(t.forwarding.createLanding(kSetAsideObject, kSetAsideOrganization, {{0, 0}, {0, 1}, {1, double(n)}}))
                     .id);
           }
           return written;
         },
         [](OutboxSetAsideTest& t) { return t.forwarding.drainOutbox(); },
         "SELECT id FROM landing WHERE synced_at IS NULL"},
        {"assortment groups",
         [](OutboxSetAsideTest& t) {
           std::vector<std::string> written;
           for (std::int64_t object : {21, 22, 23, 24}) {
             AssortmentGroup group = AssortmentGroup::create();
             group.name = "G" + std::to_string(object);
             group.products = {{.machineId = 5, .productKey = object}};
             t.quietly(t.assortmentGroups.saveGroups({group}, object, kSetAsideOrganization));
             written.push_back(group.id);
           }
           return written;
         },
         [](OutboxSetAsideTest& t) { return t.assortmentGroups.drainOutbox(); },
         "SELECT id FROM assortment_group WHERE harvest_object_id IN "
         "(SELECT harvest_object_id FROM assortment_group_outbox)"},
    };
}

}  // namespace

// Rows a b c d with b always answered 500: the first pass sends a, c and d
// and keeps b; once the service takes b, the next pass sends it.
TEST_F(OutboxSetAsideTest, ARowTheBackendCannotTakeWaitsWhileTheOthersGo) {
  for (const OutboxCase& c : cases()) {
    SCOPED_TRACE(c.name);
    fake.clearFaults();
    fake.clearRequests();
    failedTries = 0;
    const std::vector<std::string> rows = c.write(*this);
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(ids(c.unsent).size(), 4u);
    fake.addFault(Fault::errorForRecord(rows[1], 500));

    run(c.drain(*this));
    EXPECT_EQ(ids(c.unsent), std::set<std::string>{rows[1]}) << "a, c and d are sent, b waits";
    EXPECT_GE(requestsWith(rows[1]), 1u);
    for (const std::string& other : {rows[0], rows[2], rows[3]}) EXPECT_GE(requestsWith(other), 1u) << other;
    EXPECT_EQ(failedTries, 1) << "the row set aside is tried again later";
    EXPECT_FALSE(availability.isUnreachable());

    // Still refused: still kept (never dropped, never counted as refused).
    run(c.drain(*this));
    EXPECT_EQ(ids(c.unsent), std::set<std::string>{rows[1]});

    fake.clearFaults();
    run(c.drain(*this));
    EXPECT_TRUE(ids(c.unsent).empty()) << "b goes once the service takes it";
  }
}

// When the next row meets a server error too, the backend cannot serve now:
// the pass ends as a failed try and no row after it is tried; the rows
// already on their way are stamped as the backend took them.
TEST_F(OutboxSetAsideTest, TheNextRowFailingTooEndsThePassAsAFailedTry) {
  const std::string path = "/rest/v1/rpc/create_printer_marking";
  const std::size_t window = ControlMeasurementFeature::kUploadsInFlight;
  std::vector<std::string> rows;
  for (std::size_t n = 0; n < window + 4; ++n) rows.push_back(recordMarking("X" + std::to_string(n), int(n)));
  fake.setTimers(clock);
  fake.addFault(Fault::errorForRecord(rows[0], 503));
  fake.addFault(Fault::errorForRecord(rows[1], 500));
  // Every other answer waits, so the window stays full of them.
  Fault held = Fault::lateAnswer(path, std::chrono::seconds(1));
  held.times = -1;
  fake.addFault(held);
  auto draining = foundation::startPending(controlMeasurement.drainOutbox());
  // The first window; and as the first two failed, two more rows took
  // their places before the pass ended.
  const std::size_t tried = window + 2;
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requestsTo(path).size() >= tried; }, 10000))
      << fake.requestsTo(path).size() << " upload(s)";
  fake.clearFaults();
  clock.advance(std::chrono::seconds(1));
  QTRY_VERIFY_WITH_TIMEOUT(draining->done(), 20000);
  EXPECT_EQ(requestsWith(rows[0]), 1u);
  EXPECT_EQ(requestsWith(rows[1]), 1u);
  std::set<std::string> unsent{rows[0], rows[1]};
  for (std::size_t n = 2; n < rows.size(); ++n) {
    SCOPED_TRACE(n);
    if (n < tried) {
      EXPECT_EQ(requestsWith(rows[n]), 1u) << "on its way when the pass ended";
    } else {
      EXPECT_EQ(requestsWith(rows[n]), 0u) << "not tried after the pass ended";
      unsent.insert(rows[n]);
    }
  }
  EXPECT_EQ(failedTries, 1);
  EXPECT_EQ(ids("SELECT id FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL"), unsent);
}

// A backlog of markings keeps several uploads on their way at once: the
// backend has the next rows before it answers the first; every row still
// reaches it once and is stamped once taken.
TEST_F(OutboxSetAsideTest, SeveralMarkingUploadsAreOnTheirWayAtOnce) {
  const std::string path = "/rest/v1/rpc/create_printer_marking";
  const std::size_t window = ControlMeasurementFeature::kUploadsInFlight;
  ASSERT_GE(window, 4u);
  std::vector<std::string> rows;
  for (std::size_t n = 0; n < 2 * window + 1; ++n) rows.push_back(recordMarking("W" + std::to_string(n), int(n)));
  fake.setTimers(clock);
  Fault held = Fault::lateAnswer(path, std::chrono::seconds(1));
  held.times = -1;
  fake.addFault(held);

  auto draining = foundation::startPending(controlMeasurement.drainOutbox());
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake.requestsTo(path).size() >= window; }, 10000))
      << fake.requestsTo(path).size() << " upload(s) reached the backend before its first answer";
  EXPECT_EQ(fake.requestsTo(path).size(), window) << "no more than the window at once";
  // The answers held so far go out; the later ones at once.
  fake.clearFaults();
  clock.advance(std::chrono::seconds(1));
  QTRY_VERIFY_WITH_TIMEOUT(draining->done(), 20000);

  for (const std::string& row : rows) EXPECT_EQ(requestsWith(row), 1u) << row;
  EXPECT_TRUE(ids("SELECT id FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL").empty());
  EXPECT_EQ(failedTries, 0);
}

// A slow answer does not hold back the rows behind it: while the first
// row's answer waits, the rows after it go as the others are answered; the
// answers are still handled in row order, so nothing is stamped before it.
TEST_F(OutboxSetAsideTest, ASlowAnswerDoesNotHoldBackTheUploadsBehindIt) {
  const std::string path = "/rest/v1/rpc/create_printer_marking";
  const std::size_t window = ControlMeasurementFeature::kUploadsInFlight;
  std::vector<std::string> rows;
  for (std::size_t n = 0; n < 2 * window; ++n) rows.push_back(recordMarking("S" + std::to_string(n), int(n)));
  fake.setTimers(clock);
  Fault slow = Fault::lateAnswer(path, std::chrono::seconds(1));
  slow.bodyContains = rows[0];
  fake.addFault(slow);

  auto draining = foundation::startPending(controlMeasurement.drainOutbox());
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake.requestsTo(path).size() >= rows.size(); }, 10000))
      << fake.requestsTo(path).size() << " of " << rows.size() << " uploads went while the first answer waited";
  EXPECT_FALSE(draining->done());
  EXPECT_EQ(ids("SELECT id FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL").size(), rows.size())
      << "nothing is settled before the first row";
  clock.advance(std::chrono::seconds(1));
  QTRY_VERIFY_WITH_TIMEOUT(draining->done(), 20000);
  for (const std::string& row : rows) EXPECT_EQ(requestsWith(row), 1u) << row;
  EXPECT_TRUE(ids("SELECT id FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL").empty());
}

// A server failure inside the window keeps the set-aside rule: with rows
// a b c d on their way at once and b answered 500 before a is answered, a,
// c and d are taken and stamped and b waits for the next pass.
TEST_F(OutboxSetAsideTest, AServerFailureInsideTheWindowSetsOnlyThatRowAside) {
  const std::string path = "/rest/v1/rpc/create_printer_marking";
  std::vector<std::string> rows;
  for (int n = 0; n < 4; ++n) rows.push_back(recordMarking(std::string{char('A' + n), 'W', 'F'}, n));
  fake.setTimers(clock);
  fake.addFault(Fault::errorForRecord(rows[1], 500));
  Fault held = Fault::lateAnswer(path, std::chrono::seconds(1));
  held.times = -1;
  fake.addFault(held);

  auto draining = foundation::startPending(controlMeasurement.drainOutbox());
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake.requestsTo(path).size() >= 4; }, 10000))
      << fake.requestsTo(path).size() << " upload(s) on their way at once";
  clock.advance(std::chrono::seconds(1));
  QTRY_VERIFY_WITH_TIMEOUT(draining->done(), 20000);

  EXPECT_EQ(ids("SELECT id FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL"),
            std::set<std::string>{rows[1]});
  for (const std::string& row : rows) EXPECT_EQ(requestsWith(row), 1u) << row;
  EXPECT_EQ(failedTries, 1) << "b is tried again later";
  EXPECT_FALSE(availability.isUnreachable());

  fake.clearFaults();
  run(controlMeasurement.drainOutbox());
  EXPECT_TRUE(ids("SELECT id FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL").empty());
  EXPECT_EQ(requestsWith(rows[0]), 1u) << "a taken row is not sent again";
}

// Forwarding: a landing the backend cannot take holds the load unloaded at
// it and the load's drop (they are not even tried); another landing, its
// load and drop go.
TEST_F(OutboxSetAsideTest, ForwardingRowsThatDependOnASetAsideLandingWaitWithIt) {
  availability.markUnreachable();
  const auto heldLoad = run(forwarding.startLoad({"g1"}, kSetAsideObject, std::nullopt, kSetAsideOrganization));
  const auto heldLanding = run(forwarding.dropAssortments({"g1"}, {"Timmer"}, std::nullopt, 61.0, heldLoad, 16.0));
  const auto load = run(forwarding.startLoad({"g2"}, kSetAsideObject, std::nullopt, kSetAsideOrganization));
  const auto landing = run(forwarding.dropAssortments({"g2"}, {"Massa"}, std::nullopt, 62.0, load, 17.0));
  availability.reset();
  fake.addFault(Fault::errorForRecord(heldLanding.id, 500));

  run(forwarding.drainOutbox());
  EXPECT_EQ(ids("SELECT id FROM landing WHERE synced_at IS NULL"), std::set<std::string>{heldLanding.id});
  EXPECT_EQ(ids("SELECT id FROM forwarder_load WHERE synced_at IS NULL"), std::set<std::string>{heldLoad.id});
  EXPECT_EQ(ids("SELECT forwarder_load_id FROM forwarder_load_drop WHERE synced_at IS NULL"),
            std::set<std::string>{heldLoad.id});
  EXPECT_EQ(requestsWith(heldLoad.id), 0u) << "the load at the landing set aside waits untried";
  EXPECT_GE(requestsWith(load.id), 1u);
  EXPECT_GE(requestsWith(landing.id), 1u);

  fake.clearFaults();
  run(forwarding.drainOutbox());
  EXPECT_TRUE(ids("SELECT id FROM landing WHERE synced_at IS NULL").empty());
  EXPECT_TRUE(ids("SELECT id FROM forwarder_load WHERE synced_at IS NULL").empty());
  EXPECT_TRUE(ids("SELECT forwarder_load_id FROM forwarder_load_drop WHERE synced_at IS NULL").empty());
}

// A record held on several passes while others went is told once, with how
// the operator knows it; taken at last, it is told as taken.
TEST_F(OutboxSetAsideTest, ARecordHeldPassAfterPassIsToldOnceAndTakenAtLast) {
  std::vector<StuckRows::Row> stuck;
  std::vector<StuckRows::Row> taken;
  passes.stuckRows().onStuck = [&](const StuckRows::Row& row) { stuck.push_back(row); };
  passes.stuckRows().onTaken = [&](const StuckRows::Row& row) { taken.push_back(row); };
  const std::string held = recordMarking("HLD", 0);
  fake.addFault(Fault::errorForRecord(held, 500));
  for (int pass = 1; pass <= StuckRows::kPasses + 1; ++pass) {
    SCOPED_TRACE(pass);
    recordMarking(std::string{char('A' + pass), 'Q', 'Q'}, pass);
    run(controlMeasurement.drainOutbox());
    EXPECT_EQ(stuck.size(), pass < StuckRows::kPasses ? 0u : 1u);
  }
  // A pass in which nothing else went does not count.
  run(controlMeasurement.drainOutbox());
  ASSERT_EQ(stuck.size(), 1u);
  EXPECT_EQ(stuck[0].outbox, "marking");
  EXPECT_EQ(stuck[0].id, held);
  EXPECT_EQ(stuck[0].label, "OBJ-1 HLD");
  EXPECT_TRUE(taken.empty());

  fake.clearFaults();
  run(controlMeasurement.drainOutbox());
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].id, held);
}

// Triggers while a pass runs bring one more pass after it, not passes side
// by side: every row is uploaded once.
TEST_F(OutboxSetAsideTest, OverlappingTriggersGiveOnePassAtATime) {
  for (int n = 0; n < 5; ++n) {
    recordMarking(std::string{char('A' + n), 'O', 'P'}, n);
    quietly(forwarding.createLanding(kSetAsideObject, kSetAsideOrganization, {{0, 0}, {0, 1}, {1, double(n)}}));
    AssortmentGroup group = AssortmentGroup::create();
    group.name = "G" + std::to_string(n);
    group.products = {{.machineId = 5, .productKey = n}};
    quietly(assortmentGroups.saveGroups({group}, 40 + n, kSetAsideOrganization));
  }
  struct Case {
    std::string name;
    std::function<QCoro::Task<>()> drain;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"markings", [this] { return controlMeasurement.drainOutbox(); }, "/rest/v1/rpc/create_printer_marking"},
      {"forwarding", [this] { return forwarding.drainOutbox(); }, "/rest/v1/rpc/save_landing"},
      {"assortment groups", [this] { return assortmentGroups.drainOutbox(); }, "/rest/v1/rpc/save_assortment_groups"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearRequests();
    // Four triggers at once: the first starts a pass, the others come while
    // it runs.
    std::vector<std::shared_ptr<foundation::Pending<void>>> triggers;
    for (int n = 0; n < 4; ++n) triggers.push_back(foundation::startPending(c.drain()));
    for (auto& trigger : triggers) QTRY_VERIFY_WITH_TIMEOUT(trigger->done(), 20000);
    EXPECT_EQ(fake.requestsTo(c.path).size(), 5u) << "every row once";
    EXPECT_EQ(passes.running(), 0u);
  }
}

// A stamp that cannot be written (a full disk) ends the pass: no row after
// the uploads already on their way is uploaded, and they all go with a
// later pass.
TEST_F(OutboxSetAsideTest, AFailedStampEndsThePass) {
  const std::size_t window = ControlMeasurementFeature::kUploadsInFlight;
  // The most a pass starts before it handles the first answer.
  const std::size_t ahead = window * kUploadsAheadPerSlot;
  const std::size_t rows = ahead + window + 2;
  for (std::size_t n = 0; n < rows; ++n) {
    sql("INSERT INTO control_measurement (id, organization_id, harvest_object_id, machine_id, object_key, "
        "stem_number, log_key, marking_row_1, marking_row_2, top_ob, mid_ob, butt_ob, length, system_user_id, "
        "measurement_date) VALUES ('stamp-" + std::to_string(n) + "', 3, 1, 5, 7, 1, " + std::to_string(n) +
        ", 'OBJ-1', 'S', 180, 200, 220, 4300, 'u1', '2025-03-01T09:" + (n < 600 ? "0" : "") +
        std::to_string(n / 60) + ":" + (n % 60 < 10 ? "0" : "") + std::to_string(n % 60) + ".000Z');");
  }
  // The stamp's write fails as on a full disk.
  sql("CREATE TRIGGER full_disk BEFORE UPDATE OF synced_at ON control_measurement "
      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
  std::size_t uploads = 0;
  bool held = false;
  fake.onRpc("create_control_measurement", [&](const fake_backend::RpcRequest& request) {
    ++uploads;
    // Another row's upload (whichever arrives first: they come over several
    // connections) is answered once the first row's stamp has failed.
    if (!held && request.params.value("p_id", std::string()) != "stamp-0") {
      held = true;
      EXPECT_TRUE(QTest::qWaitFor([&] { return reported("stamp-0"); }, 10000));
    }
    return Json("stored");
  });
  run(controlMeasurement.drainOutbox());
  // The uploads started before the first answer was handled, and at most
  // one started after the first row was taken (before its stamp failed).
  EXPECT_LE(uploads, ahead + 1) << "the pass ended at the failed stamp";
  EXPECT_EQ(ids("SELECT id FROM control_measurement WHERE synced_at IS NULL").size(), rows);

  sql("DROP TRIGGER full_disk;");
  run(controlMeasurement.drainOutbox());
  EXPECT_TRUE(ids("SELECT id FROM control_measurement WHERE synced_at IS NULL").empty());
}
