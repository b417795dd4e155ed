// The remote forwarding procedures on the wire: parameters, select lists,
// answers that are read, and answers of the wrong shape.
#include <gtest/gtest.h>

#include "backend_fixture.h"
#include "remote_db/backend_errors.h"
#include "remote_db/dao/remote_forwarding_dao.h"

using fake_backend::Fault;
using quorvane_api_test::BackendTest;
using quorvane_api_test::Json;
using remote_db::LogKeyRow;
using shared_kernel::DateTime;

namespace {

// Drives RemoteForwardingDao against the fake backend and checks both directions: the JSON or
// query text that goes out, and how the answers are read back. Tests of remote procedures register
// a canned value with answer(), call the DAO through run() and then look at sent. Tests of table
// reads fill rows in fake.table() and look at the recorded requests. A registered answer stays in
// force, so a test calls answer() again before it expects a different one.
class RemoteForwardingDaoTest : public BackendTest {
 protected:
  // Answers `answer` for `function` and keeps the parameters it got.
  void answer(const std::string& function, Json value) {
    // The handler owns a copy of the value but writes to the fixture through this, so sent holds
    // the parameters of the latest call only.
    fake.onRpc(function, [this, value](const fake_backend::RpcRequest& r) {
      sent = r.params;
      return value;
    });
  }

  remote_db::RemoteForwardingDao& dao = remote.forwardingDao;
  Json sent;
};

// The comparison is on the dumped text, so it pins the key order and that absent optionals go out
// as null, not just the values.
TEST_F(RemoteForwardingDaoTest, LoadsAndDropsSendTheirTimesAsUtcText) {
  answer("upsert_forwarder_load", nullptr);
  run(dao.upsertLoad({"g1"}, 11, std::nullopt, "L1", std::nullopt, 3, DateTime::utc(2024, 5, 2, 7, 30), std::nullopt));
  EXPECT_EQ(
      sent.dump(),
      R"({"p_id":"L1","p_organization_id":3,"p_harvest_object_id":11,"p_started_at":"2024-05-02T07:30:00.000Z",)"
      R"("p_assortment_group_ids":["g1"],"p_harvest_sub_object_id":null,"p_unloaded_at":null,"p_landing_id":null})");

  // The same instant as 09:00:00 UTC plus 5 ms and 7 µs, but with the flag false, so not held as
  // UTC. The expected text still ends in Z and reads .005007: the DAO has to convert, and to keep
  // microseconds where there are some.
  const auto local =
      DateTime::fromMicrosecondsSinceEpoch(DateTime::utc(2024, 5, 2, 9, 0, 0, 5, 7).microsecondsSinceEpoch(), false);
  answer("drop_load_assortments", nullptr);
  run(dao.dropLoadAssortments({"product:5:100"}, local, "A", "L1"));
  EXPECT_EQ(sent.dump(), R"({"p_forwarder_load_id":"L1","p_assortment_keys":["product:5:100"],"p_landing_id":"A",)"
                         R"("p_dropped_at":"2024-05-02T09:00:00.005007Z"})");
}

TEST_F(RemoteForwardingDaoTest, EmptyClaimsAndReleasesSendNothing) {
  EXPECT_TRUE(run(dao.claimLoadLogs("L1", {})).empty());
  run(dao.releaseLoadLogs("L1", {}));
  EXPECT_TRUE(fake.requests().empty());

  // The assortment key "g1" is missing from the expected payload: a release names a log by its
  // four numbers alone.
  answer("release_load_logs", nullptr);
  run(dao.releaseLoadLogs("L1",
                          {{.machineId = 5, .objectKey = 7, .stemNumber = 1, .logKey = 2, .assortmentKey = "g1"}}));
  EXPECT_EQ(sent.at("p_logs").dump(), R"([{"machine_id":5,"object_key":7,"stem_number":1,"log_key":2}])");

  // machine_id comes as 5.0 and is still read as the integer 5. Two logs are claimed below and one
  // is answered, so the result shows what the backend accepted, not what was asked for.
  answer("claim_load_logs", Json::array({{{"machine_id", 5.0},
                                          {"object_key", 7},
                                          {"stem_number", 1},
                                          {"log_key", 2},
                                          {"assortment_key", "ignored"}}}));
  const auto accepted = run(dao.claimLoadLogs("L1", {{5, 7, 1, 2, "g1"}, {5, 7, 1, 3, std::nullopt}}));
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted.begin()->logKey, 2);
  // Checked on its own because comparing LogKeyRow values ignores the assortment key, so comparing
  // whole rows would not notice a key that was read back.
  EXPECT_EQ(accepted.begin()->assortmentKey, std::nullopt) << "the key is not read back";
  EXPECT_EQ((LogKeyRow{5, 7, 1, 2, "a"}), (LogKeyRow{5, 7, 1, 2, std::nullopt})) << "the key takes no part";

  // An object instead of a list is refused, and so is a list with a null among the four numbers.
  // One bad row fails the whole call here, unlike getLandings, which sets bad rows aside.
  answer("claim_load_logs", Json::object());
  EXPECT_THROW(run(dao.claimLoadLogs("L1", {{5, 7, 1, 2, "g1"}})), remote_db::ResponseFormatError);
  answer("claim_load_logs",
         Json::array({{{"machine_id", 5}, {"object_key", 7}, {"stem_number", nullptr}, {"log_key", 2}}}));
  EXPECT_THROW(run(dao.claimLoadLogs("L1", {{5, 7, 1, 2, "g1"}})), remote_db::ResponseFormatError);
}

TEST_F(RemoteForwardingDaoTest, DeletionIsTrueOnlyForTrue) {
  // None of these answers throws. The text "true" and the number 1 give false, so an answer of an
  // unexpected type counts as not deleted.
  for (const auto& [value, expected] : std::vector<std::pair<Json, bool>>{
           {true, true}, {false, false}, {nullptr, false}, {"true", false}, {1, false}}) {
    SCOPED_TRACE(value.dump());
    answer("delete_landing", value);
    EXPECT_EQ(run(dao.deleteLanding(11, "A", 3)), expected);
  }
  EXPECT_EQ(sent.dump(), R"({"p_id":"A","p_organization_id":3,"p_harvest_object_id":11})");
}

TEST_F(RemoteForwardingDaoTest, LandingsAreReadOldestFirstWithTheirOutlines) {
  // A reference into the fake's own table, so rows pushed later in the test show up in the next
  // query.
  auto& landings = fake.table("landing");
  auto landing = [](std::string id, std::string created, Json outline) {
    return Json{{"id", std::move(id)}, {"harvest_object_id", 11}, {"latitude", 61},    {"longitude", 16.5},
                {"name", nullptr},     {"created_at", created},   {"outline", outline}};
  };
  // Inserted out of order, so only sorting by created_at gives early (09:00), text (09:30), late
  // (10:00).
  landings.push_back(landing("late", "2025-03-01T10:00:00Z", nullptr));
  landings.push_back(landing("early", "2025-03-01T09:00:00Z", Json::array({{61, 16, 3}, {61.1, 16.0}})));
  landings.push_back(landing("text", "2025-03-01T09:30:00Z", "[[1,2]]"));
  const auto listing = run(dao.getLandings(11));
  EXPECT_TRUE(listing.refused.empty());
  const auto& rows = listing.rows;
  EXPECT_EQ(fake.requests().back().queryText(),
            "select=id,harvest_object_id,latitude,longitude,name,created_at,outline&harvest_object_id=eq.11"
            "&order=created_at.asc.nullslast");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "early");
  EXPECT_EQ(rows[0].outline, (std::vector<std::vector<double>>{{61, 16, 3}, {61.1, 16.0}}));
  EXPECT_EQ(rows[0].createdAt, DateTime::utc(2025, 3, 1, 9));
  EXPECT_EQ(rows[1].outline, std::nullopt) << "a text is no outline";
  EXPECT_EQ(rows[2].outline, std::nullopt);

  // A landing that cannot be read is refused alone, with the reason.
  landings.push_back(landing("bad", "2025-03-01T11:00:00Z", Json::array({{61, "16"}})));
  // The id is replaced afterwards because the helper takes only text. With the number 7 the row is
  // refused, and the refusal has no id to report.
  Json unnamed = landing("", "2025-03-01T12:00:00Z", nullptr);
  unnamed["id"] = 7;
  landings.push_back(unnamed);
  const auto refusing = run(dao.getLandings(11));
  EXPECT_EQ(refusing.rows.size(), 3u);
  ASSERT_EQ(refusing.refused.size(), 2u);
  EXPECT_EQ(refusing.refused[0].id, "bad");
  EXPECT_EQ(refusing.refused[0].reason, "a landing outline corner holds something other than finite numbers");
  EXPECT_EQ(refusing.refused[1].id, std::nullopt) << "an id that is not text names no landing";
  // Status 200 with an object instead of a list: there is no single row to refuse, so the call
  // throws instead of filling refused.
  fake.addFault(Fault::rawAnswer("/rest/v1/landing", 200, R"({"id":"x"})"));
  EXPECT_THROW(run(dao.getLandings(11)), remote_db::ResponseFormatError) << "an answer that is not a list";
}

TEST_F(RemoteForwardingDaoTest, ClaimedLogsOfAnObjectWithoutLoadsTakeOneQuery) {
  fake.table("forwarder_load");
  // With no load ids there is nothing to look up in forwarder_load_log, so the second query is
  // left out.
  EXPECT_TRUE(run(dao.getClaimedLogs(11)).empty());
  EXPECT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].queryText(), "select=id&harvest_object_id=eq.11");

  // Now both steps run: first the load ids of object 11, then the logs whose load is among them.
  // The row of load L9, with log key 3, must not come back.
  fake.table("forwarder_load").push_back({{"id", "L1"}, {"harvest_object_id", 11}});
  fake.table("forwarder_load_log")
      .push_back(
          {{"forwarder_load_id", "L1"}, {"machine_id", 5}, {"object_key", 7}, {"stem_number", 1}, {"log_key", 2}});
  fake.table("forwarder_load_log")
      .push_back(
          {{"forwarder_load_id", "L9"}, {"machine_id", 5}, {"object_key", 7}, {"stem_number", 1}, {"log_key", 3}});
  EXPECT_EQ(run(dao.getClaimedLogs(11)), (std::set<LogKeyRow>{{5, 7, 1, 2, std::nullopt}}));
  EXPECT_EQ(fake.requests().back().queryText(),
            "select=machine_id,object_key,stem_number,log_key&forwarder_load_id=in.(\"L1\")");
}

TEST_F(RemoteForwardingDaoTest, SummaryLinesAreReadStrictly) {
  Json line = {{"landing_id", "A"},
               {"latitude", 61},
               {"longitude", 16},
               {"landing_name", "Timmer"},
               {"assortment_key", nullptr},
               {"assortment_group_id", nullptr},
               {"assortment_name", nullptr},
               {"log_count", 3.9},
               {"volume_m3", 2},
               {"marking_count", 1}};
  answer("landing_summary", Json::array({line}));
  const auto rows = run(dao.landingSummary(11));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].logCount, 3) << "integers by truncation";
  EXPECT_DOUBLE_EQ(rows[0].volumeM3, 2.0);
  // Each pass breaks one field on a fresh copy of the valid line, so the exception can only come
  // from that field. The null assortment fields were accepted above.
  for (const char* key : {"log_count", "landing_id", "volume_m3"}) {
    SCOPED_TRACE(key);
    Json broken = line;
    broken[key] = nullptr;
    answer("landing_summary", Json::array({broken}));
    EXPECT_THROW(run(dao.landingSummary(11)), remote_db::ResponseFormatError);
  }
  // Optional does not mean untyped: assortment_group_id may be null, as in the first answer, but a
  // number in its place is refused.
  line["assortment_group_id"] = 7;
  answer("landing_summary", Json::array({line}));
  EXPECT_THROW(run(dao.landingSummary(11)), remote_db::ResponseFormatError);
}

}  // namespace
