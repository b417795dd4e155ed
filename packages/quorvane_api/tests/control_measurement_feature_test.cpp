// Markings, criteria and control measurements against the fake backend.
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include "feature_fixture.h"
#include "quorvane_api/features/control_measurement/control_measurement_feature.h"
#include "remote_db/backend_errors.h"

using namespace quorvane_api;
using quorvane_api_test::FeatureTest;
using quorvane_api_test::Json;
using shared_kernel::DateTime;
using shared_kernel::HarvestObjectId;
using shared_kernel::HarvestSubObjectId;
using shared_kernel::MarkingId;

// Drives ControlMeasurementFeature from local rows to backend calls and back. Markings, criteria
// and measurements wait in the local database with synced_at NULL; drainOutbox sends them, and a
// row leaves the outbox once its push succeeds. The fixture's RPC handlers store the parameters
// they receive, and the feature's log lines land in console, so a test can compare what was sent,
// what was logged and what is still pending. Tests that push call signIn first, then record or
// insert rows, then drain.
class ControlMeasurementFeatureTest : public FeatureTest {
 protected:
  void SetUp() override {
    sql("INSERT INTO harvest_object (id, object_user_id, contract_number, object_name) VALUES (1, 'OBJ-1', 'K-1', 'N');"
        "INSERT INTO harvest_sub_object (id, harvest_object_id, sub_object_user_id, sub_object_name) "
        "VALUES (10, 1, 'S-1', 'Del 1');");
    // The answer has to be text: a null, a number or an object makes the push fail and leaves the
    // row pending.
    fake.onRpc("create_printer_marking", [this](const fake_backend::RpcRequest& call) {
      markingCalls.push_back(call.params);
      return Json("marking stored");
    });
    fake.onRpc("create_control_measurement", [this](const fake_backend::RpcRequest& call) {
      measurementCalls.push_back(call.params);
      return Json("measurement stored");
    });
  }

  // Writes a marking of organization 3 on object 1 to the local database. Apart from the tag and
  // the optional arguments everything is fixed, so differences between two calls come from the
  // arguments alone.
  local_db::HarvestObjectUniquePrinterMarkData record(std::string tag, std::optional<std::string> assortment = {},
                                                      std::optional<std::string> load = {},
                                                      std::optional<HarvestSubObjectId> sub = {}) {
    return run(feature.recordMarking({.organizationId = 3,
                                      .harvestObjectId = HarvestObjectId{1},
                                      .harvestSubObjectId = sub,
                                      .markingRow1 = "OBJ-1",
                                      .markingRow2 = std::move(tag),
                                      .location = {60.5, 15.25},
                                      .markingInitiatedAt = DateTime::local(2025, 3, 1, 9, 30, 15, 250),
                                      .forwarderLoadId = std::move(load),
                                      .assortmentKey = std::move(assortment)}));
  }

  std::int64_t pendingMarkings() {
    return count("SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL");
  }

  // Keeps the order in which the parameters are iterated, without sorting, so comparing the result
  // checks the order as well as the names.
  static std::vector<std::string> keysOf(const Json& params) {
    std::vector<std::string> keys;
    for (const auto& [key, _] : params.items()) keys.push_back(key);
    return keys;
  }

  std::vector<std::string> console;
  std::vector<Json> markingCalls;
  std::vector<Json> measurementCalls;
  // Declared after console because its log callback writes there; members are destroyed in reverse
  // order, so the feature goes first. The manual clock is passed twice, and advancing it also runs
  // out the feature's time limits.
  ControlMeasurementFeature feature{remote, local, availability, currentUser, clock, clock,
                                    [this](const std::string& line) { console.push_back(line); }};
};

TEST_F(ControlMeasurementFeatureTest, AMarkingGoesOutWithTheAlwaysSentParametersAndLeavesTheOutbox) {
  signIn();
  const auto marking = record("ABC");
  EXPECT_EQ(marking.systemUserId, "u1");
  run(feature.drainOutbox());

  ASSERT_EQ(markingCalls.size(), 1u);
  const Json& params = markingCalls[0];
  // These ten go out even for a marking with no sub-object and no completion time; those two are
  // sent as null instead of being left out.
  EXPECT_EQ(keysOf(params), (std::vector<std::string>{"p_id", "p_organization_id", "p_harvest_object_id",
                                                       "p_marking_row_1", "p_marking_row_2", "p_latitude",
                                                       "p_longitude", "p_marking_initiated_at",
                                                       "p_harvest_sub_object_id", "p_marking_completed_at"}));
  EXPECT_EQ(params["p_id"], marking.id);
  EXPECT_EQ(params["p_organization_id"], 3);
  EXPECT_EQ(params["p_harvest_object_id"], 1);
  EXPECT_EQ(params["p_marking_row_1"], "OBJ-1");
  EXPECT_EQ(params["p_marking_row_2"], "ABC");
  EXPECT_EQ(params["p_latitude"], 60.5);
  // The marking was made with a local time, but the parameter carries the same instant as ISO 8601
  // text in UTC.
  EXPECT_EQ(params["p_marking_initiated_at"],
            DateTime::local(2025, 3, 1, 9, 30, 15, 250).toUtc().toIso8601());
  EXPECT_TRUE(params["p_harvest_sub_object_id"].is_null());
  EXPECT_TRUE(params["p_marking_completed_at"].is_null());
  EXPECT_EQ(pendingMarkings(), 0);
  EXPECT_TRUE(console.empty());
}

TEST_F(ControlMeasurementFeatureTest, LoadAndAssortmentParametersFollowTheKey) {
  signIn();
  struct Case {
    std::optional<std::string> assortment;
    std::optional<std::string> load;
    std::vector<std::string> extra;
  };
  // A "product:" key is sent as p_assortment_key alone, any other key also as
  // p_assortment_group_id, and a load adds only p_forwarder_load_id.
  const std::vector<Case> cases = {
      {"product:3:41", {}, {"p_assortment_key"}},
      {"group-7", {}, {"p_assortment_group_id", "p_assortment_key"}},
      {{}, "load-1", {"p_forwarder_load_id"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The handler appends, so the calls of the previous case must go before the count of one can
    // hold.
    markingCalls.clear();
    record("T" + std::to_string(n++) + "X", c.assortment, c.load, HarvestSubObjectId{10});
    run(feature.drainOutbox());
    ASSERT_EQ(markingCalls.size(), 1u);
    auto keys = keysOf(markingCalls[0]);
    // The first ten keys are the ones sent for every marking, so whatever follows them belongs to
    // the case.
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 10, keys.end()), c.extra);
    EXPECT_EQ(markingCalls[0]["p_harvest_sub_object_id"], 10);
    if (c.assortment) {
      EXPECT_EQ(markingCalls[0]["p_assortment_key"], *c.assortment);
    }
    if (c.assortment && !c.assortment->starts_with("product:")) {
      EXPECT_EQ(markingCalls[0]["p_assortment_group_id"], *c.assortment);
    }
  }
}

TEST_F(ControlMeasurementFeatureTest, AnAnswerThatIsNotTextFailsThePushAndTheRowStays) {
  signIn();
  for (const Json& answer : {Json(), Json(42), Json::object({{"id", "x"}})}) {
    // Takes the place of the handler from SetUp, so these calls are not added to markingCalls.
    fake.onRpc("create_printer_marking", [answer](const fake_backend::RpcRequest&) { return answer; });
    console.clear();
    // Failed rows stay pending, so the count grows and gives a new tag each time: N0A, N1A, N2A.
    const auto marking = record("N" + std::to_string(pendingMarkings()) + "A");
    run(feature.drainOutbox());
    EXPECT_GE(pendingMarkings(), 1) << answer.dump();
    ASSERT_FALSE(console.empty());
    // Rows kept from earlier rounds may log lines of their own, so only the last line is examined.
    EXPECT_EQ(console.back().rfind("ControlMeasurementFeature: marking push failed for ", 0), 0u) << console.back();
    EXPECT_NE(console.back().find(" (kept in outbox): "), std::string::npos);
    EXPECT_FALSE(availability.isUnreachable()) << "the backend answered";
  }
}

TEST_F(ControlMeasurementFeatureTest, ARefusalGoesOnWithTheNextRowANetworkFailureEndsThePass) {
  signIn();
  record("AAA");
  record("BBB");
  // The fault hits one request: AAA gets the 400 and stays in the outbox, while BBB reaches the
  // handler and is marked as synced.
  fake.addFault(fake_backend::Fault::errorAnswer("/rest/v1/rpc/create_printer_marking", 400, "P0001"));
  run(feature.drainOutbox());
  EXPECT_EQ(markingCalls.size(), 1u) << "the second row went on after the first was refused";
  EXPECT_EQ(pendingMarkings(), 1);

  record("CCC");
  console.clear();
  fake.clearRequests();
  fake.refuseConnections();
  run(feature.drainOutbox());
  // Two rows are pending here, the refused one and CCC. A single log line shows that the second
  // was not tried once the connection failed.
  ASSERT_EQ(console.size(), 1u) << "the pass ends at the first network failure";
  EXPECT_NE(console[0].find("marking push failed for "), std::string::npos);
  EXPECT_TRUE(availability.isUnreachable());

  // With the window open the next drain reads nothing.
  console.clear();
  run(feature.drainOutbox());
  EXPECT_TRUE(console.empty());
  fake.acceptConnections();
  // One second past the guard's 20 s window, so calls are let through again and both waiting rows
  // go out.
  clock.advance(std::chrono::seconds(21));
  run(feature.drainOutbox());
  EXPECT_EQ(pendingMarkings(), 0);
}

TEST_F(ControlMeasurementFeatureTest, AMeasurementCarriesAllParametersAndCriteriaAreUpserted) {
  signIn();
  // The criteria inserts name no columns, so their values must follow the table's column order.
  // The last value is radius_meters, NULL for C1 and 25 for C2.
  sql("INSERT INTO log_match_criteria VALUES ('C1', 3, NULL, 'Standard', 'd', 10, 11, 12, 50, NULL);"
      "INSERT INTO log_match_criteria VALUES ('C2', 4, NULL, 'Other', '', 1, 2, 3, 4, 25);"
      "INSERT INTO control_measurement (id, organization_id, harvest_object_id, log_match_criteria_id, machine_id, "
      "object_key, stem_number, log_key, marking_row_1, marking_row_2, top_ob, mid_ob, butt_ob, length, "
      "system_user_id, measurement_date, butt_log) VALUES ('M1', 3, 1, 'C1', 5, 7, 1, 1, 'OBJ-1', 'ABC', 180, "
      "200, 220, 4300, 'u1', '2025-03-01T09:00:00.000Z', 1);");
  run(feature.drainOutbox());

  ASSERT_EQ(fake.table("log_match_criteria").size(), 2u);
  EXPECT_EQ(fake.table("log_match_criteria")[1]["radius_meters"], 25);
  // synced_at is local bookkeeping and must not be part of the row sent to the backend.
  EXPECT_FALSE(fake.table("log_match_criteria")[0].contains("synced_at"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM log_match_criteria WHERE synced_at IS NULL"), 0);

  ASSERT_EQ(measurementCalls.size(), 1u);
  const Json& p = measurementCalls[0];
  // Parameters without a value still count: p_image_ids and p_printer_mark_id are present as null,
  // not dropped.
  EXPECT_EQ(keysOf(p).size(), 23u);
  EXPECT_EQ(keysOf(p).front(), "p_id");
  EXPECT_EQ(keysOf(p).back(), "p_runner_up_margin");
  EXPECT_TRUE(p.contains("p_image_ids") && p["p_image_ids"].is_null());
  EXPECT_EQ(p["p_measurement_date"], "2025-03-01T09:00:00.000Z");
  EXPECT_EQ(p["p_log_match_criteria_id"], "C1");
  // The column holds the integer 1, which has to reach the backend as a JSON boolean.
  EXPECT_EQ(p["p_butt_log"], true);
  EXPECT_TRUE(p["p_printer_mark_id"].is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM control_measurement WHERE synced_at IS NULL"), 0);

  // Criteria are read by organization: 4 owns only C2, and an organization without criteria gives
  // an empty list, not an error.
  const auto criteria = run(feature.getCriteria(4));
  ASSERT_EQ(criteria.size(), 1u);
  EXPECT_EQ(criteria[0].id, "C2");
  EXPECT_TRUE(run(feature.getCriteria(99)).empty());
}

TEST_F(ControlMeasurementFeatureTest, ALaterAssortmentSendsTheUploadedMarkingAgainUnderItsId) {
  signIn();
  const auto marking = record("ABC");
  // Completed before the first drain, so one call carries both the marking and its completion
  // time.
  run(feature.completeMarking(DateTime::utc(2025, 3, 1, 9, 31), MarkingId{marking.id}));
  run(feature.drainOutbox());
  ASSERT_EQ(markingCalls.size(), 1u);
  EXPECT_EQ(markingCalls[0]["p_marking_completed_at"], "2025-03-01T09:31:00.000Z");

  // No drain follows: setMarkingAssortment itself sends the marking again. Reusing the id lets the
  // backend tie the second call to the marking it already has.
  run(feature.setMarkingAssortment("group-1", MarkingId{marking.id}));
  ASSERT_EQ(markingCalls.size(), 2u);
  EXPECT_EQ(markingCalls[1]["p_id"], marking.id);
  EXPECT_EQ(markingCalls[1]["p_assortment_group_id"], "group-1");
  EXPECT_EQ(pendingMarkings(), 0);
}

TEST_F(ControlMeasurementFeatureTest, SignedOutNothingIsRecordedAndTheMarkingTextReplays) {
  try {
    record("ABC");
    // Reached only if record did not throw; the count below then confirms that the refusal left no
    // row behind.
    ADD_FAILURE() << "recorded while signed out";
  } catch (const remote_db::StateError& e) {
    EXPECT_STREQ(e.what(), "cannot record a marking while signed out");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM harvest_object_unique_printer_mark"), 0);

  // The stored identity alone is enough to record.
  currentUser.storedId = "u1";
  addLocalUser("u1");
  EXPECT_EQ(record("ABC").systemUserId, "u1");

  // The stream starts without a value and keeps the last text set, so a later reader still gets
  // it.
  EXPECT_FALSE(feature.markingTextStream().hasValue());
  feature.setMarkingText("OBJ-1", "XYZ");
  ASSERT_TRUE(feature.markingTextStream().hasValue());
  EXPECT_EQ(*feature.markingTextStream().latest(), (shared_kernel::MarkingText{"OBJ-1", "XYZ"}));
  // ABC is already used on this object under OBJ-1, so the proposed tag must differ from it.
  const std::string tag = run(feature.nextTagForHarvestObject(HarvestObjectId{1}, std::nullopt, "OBJ-1"));
  EXPECT_EQ(tag.size(), 3u);
  EXPECT_NE(tag, "ABC");
}

TEST_F(ControlMeasurementFeatureTest, ADatabaseThatDoesNotAnswerGivesNoCriteriaAndEndsEachPass) {
  // A second store whose folder (and so every statement) waits for the gate.
  QTimer gate;
  gate.setSingleShot(true);
  // The gate runs on real time, not on the manual clock, so an hour keeps it shut while the clock
  // below is advanced. It is captured by reference and therefore declared before the database that
  // waits on it.
  gate.start(std::chrono::hours(1));
  local_db::LocalDatabaseOptions options;
  options.databaseDirectory = [&gate, folder = dir.file("stalled").string()]()
      -> QCoro::Task<std::optional<std::string>> {
    co_await gate;
    co_return folder;
  };
  local_db::LocalDatabase stalled(options, clock, protection);
  ControlMeasurementFeature slow{remote, stalled, availability, currentUser, clock, clock,
                                 [this](const std::string& line) { console.push_back(line); }};

  auto criteria = slow.getCriteria(3);
  // Lets the read get as far as it can before the manual clock moves, so that its time limit is
  // already running.
  QCoreApplication::processEvents();
  // The limit is checked to the millisecond: at 1999 ms the task still waits, at 2000 ms it ends
  // with an empty list.
  clock.advance(std::chrono::milliseconds(1999));
  EXPECT_FALSE(criteria.isReady()) << "still waiting before 2 s";
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(run(std::move(criteria)).empty());

  auto draining = slow.drainOutbox();
  // The drain reads the criteria, marking and measurement outboxes one after another, each under
  // its own time limit. One advance ends one read, so three are needed, with events processed
  // between them to let the next read start.
  for (int pass = 0; pass < 3; ++pass) {
    QCoreApplication::processEvents();
    clock.advance(ControlMeasurementFeature::kOutboxReadTimeout);
  }
  run(std::move(draining));
  EXPECT_EQ(console, (std::vector<std::string>{
                         "ControlMeasurementFeature: criteria outbox read failed: outbox read timed out",
                         "ControlMeasurementFeature: marking outbox read failed: outbox read timed out",
                         "ControlMeasurementFeature: outbox read failed (ignored): outbox read timed out"}));

  // Opens the gate so that the folder lookup can finish; otherwise the close could be left waiting
  // on the stalled start.
  gate.start(0);
  run(stalled.close());
}
