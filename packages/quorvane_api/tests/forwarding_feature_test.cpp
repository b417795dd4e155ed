// The forwarding feature against the fake backend and a real database file:
// loads, claims, drops and landings written locally, and the outbox drain
// that pushes and settles them.
#include <gtest/gtest.h>

#include <QTest>

#include "backend_fixture.h"
#include "forwarding_backend.h"
#include "local_db/dao/dao_support.h"
#include "quorvane_api/features/forwarding/forwarding_feature.h"
#include "remote_db/client_logger.h"

using namespace quorvane_api;
using fake_backend::Fault;
using quorvane_api_test::Json;
using quorvane_api_test::LocalAndBackendTest;
using shared_kernel::DateTime;

namespace {

// The first two logs come from the same stem and differ only in logKey, while the third is from
// stem 2. A comparison that stopped at the stem would take the first two for one log.
const LogRef kLog1{.logKey = 1, .machineId = 5, .objectKey = 7, .stemNumber = 1};
const LogRef kLog2{.logKey = 2, .machineId = 5, .objectKey = 7, .stemNumber = 1};
const LogRef kLog3{.logKey = 3, .machineId = 5, .objectKey = 7, .stemNumber = 2};

// The tests with hand-written JSON and expected console text spell this object out as 11, so a
// change here has to be made there too.
constexpr std::int64_t kObject = 11;
constexpr std::int64_t kOrganization = 3;

// Puts the feature between a real local database and the fake backend, so a test can compare what
// was written here, what was sent and what the backend's tables then hold. A test queues changes
// by marking the backend unreachable, and availability.reset() lets the next drain send them.
class ForwardingFeatureTest : public LocalAndBackendTest {
 protected:
  // The creation time given here is an hour before the 08:00 at which the tests' clock stands, so
  // a backend time cannot pass for a local one.
  ForwardingFeatureTest() { quorvane_api_test::installForwardingProcedures(fake, "2025-03-01T07:00:00Z"); }

  // Keeps only procedure calls, in the order sent; plain table reads do not show up in the order
  // checks.
  std::vector<fake_backend::RecordedRequest> rpcCalls() const { return fake.requestsTo("/rest/v1/rpc/"); }
  std::vector<std::string> rpcNames() const {
    std::vector<std::string> names;
    for (const auto& r : rpcCalls()) names.push_back(r.path.substr(std::string("/rest/v1/rpc/").size()));
    return names;
  }

  // Reads the local tables directly rather than through the feature, so a test also sees columns
  // such as syncedAt. The SQL is captured by value because the work runs later on the database.
  template <typename Table>
  std::vector<typename Table::Row> rows(std::string sql) {
    return run(local.database().run([sql](local_db::Session& s) { return local_db::readRows<Table>(s, sql); }));
  }
  // An empty result means that the row is gone, which the deletion and sync tests tell apart from
  // a row still waiting to be sent.
  std::optional<local_db::LandingData> landingRow(const std::string& id) {
    auto found = rows<local_db::LandingTable>("SELECT * FROM landing WHERE id = '" + id + "'");
    return found.empty() ? std::nullopt : std::optional(found[0]);
  }
  std::optional<local_db::ForwarderLoadData> loadRow(const std::string& id) {
    return run(local.forwardingDao().getLoad(id));
  }

  // Shares availability and clock with the fixture: what the feature learns about the backend
  // shows in availability, and clock.advance() moves the times it writes.
  ForwardingFeature forwarding{remote.forwardingDao, local.forwardingDao(), availability, clock};
};

// Local work must succeed without the backend: the load and the landing are stored, and their
// empty syncedAt marks them as still to be sent.
TEST_F(ForwardingFeatureTest, UnreachableDrainAsksNothingAndChangesNothing) {
  signIn();
  markUnreachable();
  const auto load = run(forwarding.startLoad({"g1"}, kObject, std::nullopt, kOrganization));
  EXPECT_EQ(load.assortmentKeys, std::vector<std::string>{"g1"});
  const auto landing = run(forwarding.createLanding(kObject, kOrganization, {{0, 0}, {0, 1}, {1, 0}}));
  // Being signed in is not enough to send; the drain must also see that the backend is marked
  // unreachable and make no call.
  run(forwarding.drainOutbox());
  EXPECT_TRUE(rpcCalls().empty());
  EXPECT_EQ(loadRow(load.id)->syncedAt, std::nullopt);
  EXPECT_EQ(landingRow(landing.id)->syncedAt, std::nullopt);

  auto active = forwarding.watchActiveLoad();
  // A watched value is empty until its first query has answered, so the test lets the event loop
  // run, for at most 30 seconds, before reading it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return active->value().has_value(); }, 30000));
  EXPECT_EQ(*active->value(), load);
}

// Here the backend is reachable, so each change is sent as part of the call that makes it, with no
// explicit drain. The test follows one load through two drops at the same landing, the second of
// which empties it.
TEST_F(ForwardingFeatureTest, DroppedLandingIsCreatedThenRenamedAndTheLoadUnloaded) {
  signIn();
  // Both keys name products instead of groups. They stay with the load locally, but the backend's
  // list of group ids must come out empty.
  const auto load = run(forwarding.startLoad({"product:5:100", "product:5:200"}, kObject, 4, kOrganization));
  EXPECT_TRUE(loadRow(load.id)->syncedAt.has_value());
  const auto sentLoad = rpcCalls().back().json();
  EXPECT_EQ(sentLoad.at("p_assortment_group_ids"), Json::array()) << "product keys are not groups";
  EXPECT_EQ(sentLoad.at("p_harvest_sub_object_id"), 4);
  EXPECT_TRUE(sentLoad.at("p_unloaded_at").is_null());
  EXPECT_TRUE(sentLoad.at("p_landing_id").is_null());
  EXPECT_EQ(sentLoad.at("p_started_at"), "2025-03-01T08:00:00.000Z");

  // Clearing the requests limits the next order check to this drop, and the five minutes give it a
  // time of its own, 08:05.
  fake.clearRequests();
  clock.advance(std::chrono::minutes(5));
  const auto first =
      run(forwarding.dropAssortments({"product:5:100"}, {"Timmer"}, std::nullopt, 61.5, load, std::optional(16.25)));
  EXPECT_EQ(first.name, "Timmer");
  // The landing comes first because the drop refers to it. create_landing leaves an existing row
  // alone, so the name travels in a rename as well. The load is absent, since its row has not
  // changed since it was sent.
  EXPECT_EQ(rpcNames(), (std::vector<std::string>{"create_landing", "rename_landing", "drop_load_assortments"}));
  EXPECT_EQ(rpcCalls()[0].json().dump(), Json({{"p_id", first.id},
                                               {"p_organization_id", kOrganization},
                                               {"p_harvest_object_id", kObject},
                                               {"p_latitude", 61.5},
                                               {"p_longitude", 16.25},
                                               {"p_name", "Timmer"}})
                                             .dump());
  EXPECT_EQ(rpcCalls()[2].json().at("p_assortment_keys"), Json::array({"product:5:100"}));
  EXPECT_EQ(rpcCalls()[2].json().at("p_dropped_at"), "2025-03-01T08:05:00.000Z");
  EXPECT_TRUE(landingRow(first.id)->syncedAt.has_value());
  // The load held 100 and 200, and only 100 has been put down, so it must not count as unloaded
  // yet.
  EXPECT_EQ(loadRow(load.id)->unloadedAt, std::nullopt) << "one assortment is still on board";

  fake.clearRequests();
  clock.advance(std::chrono::minutes(5));
  // Using an existing landing needs no position. The new name is trimmed and joined to the one
  // already there, giving "Timmer + Massa".
  const auto second =
      run(forwarding.dropAssortments({"product:5:200"}, {" Massa "}, first.id, std::nullopt, load, std::nullopt));
  EXPECT_EQ(second.name, "Timmer + Massa");
  const auto unloaded = loadRow(load.id);
  // This drop takes the last key off the load, so the load gets the drop's own time and landing
  // rather than needing a separate unload call.
  EXPECT_EQ(unloaded->unloadedAt, clock.nowUtc()) << "unloaded at the drop time";
  EXPECT_EQ(unloaded->landingId, first.id);
  EXPECT_TRUE(unloaded->syncedAt.has_value());
  // The name change made the landing pending again, so both landing calls are repeated;
  // create_landing does nothing this time and the rename carries the change. The load now has to
  // go too, after the landing it names and before the drops.
  EXPECT_EQ(rpcNames(), (std::vector<std::string>{"create_landing", "rename_landing", "upsert_forwarder_load",
                                                  "drop_load_assortments"}));
  EXPECT_EQ(fake.table("landing")[0].at("name"), "Timmer + Massa");
  // The clock started at 08:00 and moved five minutes twice.
  EXPECT_EQ(fake.table("forwarder_load")[0].at("unloaded_at"), "2025-03-01T08:10:00.000Z");
  // The load that startLoad returned still compares equal after being unloaded, so callers can
  // keep using the value they hold.
  EXPECT_EQ(run(forwarding.getLastUnloadedLoad()), load);

  const auto drops = run(forwarding.getDrops(load.id));
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops.at("product:5:200").landingId, first.id);
}

// The arguments must be checked before the first write. Otherwise a failed drop could leave behind
// a landing that nothing was put down at.
TEST_F(ForwardingFeatureTest, DropsFailBeforeWritingOnBadArguments) {
  markUnreachable();
  const auto load = run(forwarding.startLoad({"g1"}, kObject, std::nullopt, kOrganization));
  // The three refusals are a drop with no keys, a new landing with a latitude but no longitude,
  // and a landing id that is not known here. Note that the load sits between latitude and
  // longitude in the argument list.
  EXPECT_THROW(run(forwarding.dropAssortments({}, {"x"}, std::nullopt, 1.0, load, 2.0)), std::invalid_argument);
  EXPECT_THROW(run(forwarding.dropAssortments({"g1"}, {"x"}, std::nullopt, 1.0, load, std::nullopt)),
               std::invalid_argument);
  EXPECT_THROW(run(forwarding.dropAssortments({"g1"}, {"x"}, "nowhere", std::nullopt, load, std::nullopt)),
               std::invalid_argument);
  // Neither a landing nor a drop may remain from the three failed calls.
  EXPECT_TRUE(rows<local_db::LandingTable>("SELECT * FROM landing").empty());
  EXPECT_TRUE(run(forwarding.getDrops(load.id)).empty());

  // An existing landing whose name already holds the names keeps it.
  const auto landing = run(forwarding.dropAssortments({"g1"}, {"Timmer"}, std::nullopt, 1.0, load, 2.0));
  // "Timmer" is already part of the landing's name, so it is not appended a second time.
  const auto again = run(forwarding.dropAssortments({"g1"}, {"Timmer"}, landing.id, std::nullopt, load, std::nullopt));
  EXPECT_EQ(again.name, "Timmer");
  EXPECT_EQ(run(forwarding.getDrops(load.id)).size(), 1u) << "a repeated drop replaces the earlier one";
}

// A landing with an outline goes out through save_landing alone. That call carries position, name
// and outline together, so neither create_landing nor a rename is needed.
TEST_F(ForwardingFeatureTest, DrawnLandingIsSavedWithItsOutlineOnly) {
  signIn();
  const std::vector<GeoPoint> outline = {{61.0, 16.0}, {61.0, 16.3}, {61.3, 16.0}};
  const auto landing = run(forwarding.createLanding(kObject, kOrganization, outline));
  // The position is the mean of the corners: (61.0 + 61.0 + 61.3) / 3 = 61.1 and (16.0 + 16.3 +
  // 16.0) / 3 = 16.1.
  EXPECT_DOUBLE_EQ(landing.latitude, 61.1);
  EXPECT_DOUBLE_EQ(landing.longitude, 16.1);
  EXPECT_EQ(rpcNames(), std::vector<std::string>{"save_landing"});
  // Each corner is sent as a latitude and longitude pair, in the order drawn and without repeating
  // the first corner at the end.
  EXPECT_EQ(rpcCalls()[0].json().at("p_outline").dump(), "[[61.0,16.0],[61.0,16.3],[61.3,16.0]]");
  EXPECT_TRUE(rpcCalls()[0].json().at("p_name").is_null());
  EXPECT_TRUE(landingRow(landing.id)->syncedAt.has_value());

  // An outline needs at least three corners, so two are refused on an existing landing and none on
  // a new one.
  EXPECT_THROW(run(forwarding.setLandingOutline(landing.id, {{0, 0}, {1, 1}})), std::invalid_argument);
  EXPECT_THROW(run(forwarding.createLanding(kObject, kOrganization, {})), std::invalid_argument);
  // The refused creation must not have stored anything; only the first landing is left.
  EXPECT_EQ(rows<local_db::LandingTable>("SELECT * FROM landing").size(), 1u);
}

// A broken connection says nothing about the single row, so the drain gives up at once instead of
// trying the rest against a backend that does not answer.
TEST_F(ForwardingFeatureTest, NetworkFailureOnTheFirstLandingEndsTheDrainBeforeLoads) {
  signIn();
  // Marking the backend unreachable leaves the load, the landing and the drop queued, so that one
  // later drain has all three to send.
  markUnreachable();
  const auto load = run(forwarding.startLoad({"g1"}, kObject, std::nullopt, kOrganization));
  run(forwarding.dropAssortments({"g1"}, {"Timmer"}, std::nullopt, 61.0, load, 16.0));
  availability.reset();

  fake.addFault(Fault::brokenAnswer("/rest/v1/rpc/create_landing"));
  run(forwarding.drainOutbox());
  // The failed landing call is the only one made, and the drain itself marks the backend
  // unreachable. The load keeps its empty syncedAt and waits for a later drain.
  EXPECT_EQ(rpcNames(), std::vector<std::string>{"create_landing"});
  EXPECT_TRUE(availability.isUnreachable());
  EXPECT_EQ(loadRow(load.id)->syncedAt, std::nullopt);
}

// The counterpart of the broken connection: a backend that answers with an error is still
// reachable, so only the refused row stays behind and the drain goes on.
TEST_F(ForwardingFeatureTest, RefusedLandingLetsTheLoadsGo) {
  signIn();
  markUnreachable();
  // Only g1 of the two keys is dropped, so the load stays under way and names no landing. That is
  // why the backend can accept it although the landing was refused.
  const auto load = run(forwarding.startLoad({"g1", "g2"}, kObject, std::nullopt, kOrganization));
  const auto landing = run(forwarding.dropAssortments({"g1"}, {"Timmer"}, std::nullopt, 61.0, load, 16.0));
  availability.reset();

  fake.addFault(Fault::errorAnswer("/rest/v1/rpc/create_landing", 400, "P0001", "landing refused"));
  run(forwarding.drainOutbox());
  // The drop goes too, and the backend refuses it for want of its landing.
  EXPECT_EQ(rpcNames(), (std::vector<std::string>{"create_landing", "upsert_forwarder_load", "drop_load_assortments"}));
  // The landing and its drop both stay pending for another try, while the load is settled.
  EXPECT_EQ(landingRow(landing.id)->syncedAt, std::nullopt);
  EXPECT_TRUE(loadRow(load.id)->syncedAt.has_value());
  EXPECT_EQ(rows<local_db::ForwarderLoadDrop>("SELECT * FROM forwarder_load_drop WHERE synced_at IS NULL").size(), 1u);
  EXPECT_FALSE(availability.isUnreachable());
}

// Checks two races: two drains running at once, and a row that changes while its upload is in
// progress. A row may be marked as sent only if what was sent is still what is held.
TEST_F(ForwardingFeatureTest, OverlappingDrainsAndChangesDuringAnUploadLoseNothing) {
  signIn();
  markUnreachable();
  const auto load = run(forwarding.startLoad({"g1", "g2"}, kObject, std::nullopt, kOrganization));
  const auto landing = run(forwarding.dropAssortments({"g1"}, {"Timmer"}, std::nullopt, 61.0, load, 16.0));
  availability.reset();

  // While the first upload of the load is under way, the load is unloaded here.
  int uploads = 0;
  // Replaces the installed handler so that the first upload can start a local unload in the middle
  // of the request. The counter keeps later uploads from starting it again.
  fake.onRpc("upsert_forwarder_load", [&](const fake_backend::RpcRequest& r) {
    if (uploads++ == 0) {
      foundation::startDetached(local.forwardingDao().unloadLoad(load.id, landing.id, clock.nowUtc()), "test");
    }
    // Each upload adds a row instead of replacing one, so back() is the state sent last. It also
    // lets the drop find its load.
    fake.table("forwarder_load").push_back({{"id", load.id}, {"unloaded_at", r.params.at("p_unloaded_at")}});
    return Json(nullptr);
  });
  // Both drains are started before either is waited for, so they can overlap.
  auto first = forwarding.drainOutbox();
  auto second = forwarding.drainOutbox();
  run(std::move(first));
  run(std::move(second));
  EXPECT_TRUE(landingRow(landing.id)->syncedAt.has_value());
  const auto unloaded = loadRow(load.id);
  ASSERT_TRUE(unloaded->unloadedAt.has_value());
  // Which write lands first is left open. If the load is still pending, the last upload must have
  // been the old state with no unload time, and one more drain has to send the new one. If it is
  // already settled, one of the two drains sent the unload.
  if (!unloaded->syncedAt) {
    EXPECT_EQ(fake.table("forwarder_load").back().at("unloaded_at"), nullptr) << "what was sent is not what is held";
    run(forwarding.drainOutbox());
  }
  EXPECT_TRUE(loadRow(load.id)->syncedAt.has_value());
  // Whichever way it went, the unload must reach the backend in the end. The clock was not moved,
  // hence 08:00.
  EXPECT_EQ(fake.table("forwarder_load").back().at("unloaded_at"), "2025-03-01T08:00:00.000Z");
  EXPECT_TRUE(rows<local_db::ForwarderLoadDrop>("SELECT * FROM forwarder_load_drop WHERE synced_at IS NULL").empty());
}

// Follows claims from the local write to the backend's answer, then the release of one of them. A
// claim sends its assortment key when it has one; a release sends only the log's own key.
TEST_F(ForwardingFeatureTest, ClaimsCarryTheirKeyReleasesNever) {
  signIn();
  const auto load = run(forwarding.startLoad({"g1"}, kObject, std::nullopt, kOrganization));
  // kLog3 is already held by another machine's load.
  fake.table("forwarder_load").push_back({{"id", "other"}, {"harvest_object_id", kObject}});
  fake.table("forwarder_load_log")
      .push_back(
          {{"machine_id", 5}, {"object_key", 7}, {"stem_number", 2}, {"log_key", 3}, {"forwarder_load_id", "other"}});

  // All three claims are accepted locally, since only the backend knows that the third log is
  // taken.
  run(forwarding.claimLogs(load.id, {{kLog1, "g1"}, {kLog2, std::nullopt}, {kLog3, "g1"}}));
  // Clearing after the claims have been written shows that it is the explicit drain that sends
  // them, all three in a single call.
  fake.clearRequests();
  run(forwarding.drainOutbox());
  ASSERT_EQ(rpcNames(), std::vector<std::string>{"claim_load_logs"});
  const Json sent = rpcCalls()[0].json().at("p_logs");
  ASSERT_EQ(sent.size(), 3u);
  // The claim with a key sends assortment_key, while the one without leaves the field out rather
  // than sending null.
  EXPECT_EQ(sent[0].dump(), R"({"machine_id":5,"object_key":7,"stem_number":1,"log_key":1,"assortment_key":"g1"})");
  EXPECT_EQ(sent[1].dump(), R"({"machine_id":5,"object_key":7,"stem_number":1,"log_key":2})");
  auto logs = forwarding.watchLoadLogs(load.id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return logs->value().has_value(); }, 30000));
  // The backend's answer lists only the first two logs, and a claim missing from it is removed
  // locally.
  EXPECT_EQ(logs->value()->size(), 2u) << "the refused claim is gone";
  EXPECT_EQ(logs->value()->at(kLog1), "g1");

  run(forwarding.refreshClaimed(kObject));
  // The refreshed set covers the claims of every load on the object. That brings kLog3 back, as a
  // log that is taken by the other load.
  EXPECT_EQ(run(forwarding.claimedOnObject(kObject)), (std::set<LogRef>{kLog1, kLog2, kLog3}));

  markUnreachable();
  // The refreshed set still lists kLog1 at this point, so the pending release has to be taken off
  // it when the claimed logs are read.
  run(forwarding.releaseLogs(load, {kLog1}));
  EXPECT_EQ(run(forwarding.claimedOnObject(kObject)), (std::set<LogRef>{kLog2, kLog3}))
      << "released here, release not yet sent";
  availability.reset();
  fake.clearRequests();
  run(forwarding.drainOutbox());
  ASSERT_EQ(rpcNames(), std::vector<std::string>{"release_load_logs"});
  EXPECT_EQ(rpcCalls()[0].json().at("p_logs").dump(),
            R"([{"machine_id":5,"object_key":7,"stem_number":1,"log_key":1}])");
  // Once the backend has confirmed the release, the local row is deleted, and the next refresh no
  // longer finds the log there either.
  EXPECT_TRUE(rows<local_db::ForwarderLoadLog>("SELECT * FROM forwarder_load_log WHERE log_key = 1").empty());
  run(forwarding.refreshClaimed(kObject));
  EXPECT_EQ(run(forwarding.claimedOnObject(kObject)), (std::set<LogRef>{kLog2, kLog3}));
}

// Claims and drops refer to a load on the backend, so when the load is refused they are held back
// rather than sent to fail as well.
TEST_F(ForwardingFeatureTest, RowsOfALoadTheBackendRefusedWaitOrSettleLocally) {
  markUnreachable();
  const auto load = run(forwarding.startLoad({"g1", "g2"}, kObject, std::nullopt, kOrganization));
  run(forwarding.claimLogs(load.id, {{kLog1, "g1"}, {kLog2, "g1"}}));
  // This claim is released before it was ever sent, so neither the claim nor the release needs a
  // call.
  run(forwarding.releaseLogs(load, {kLog1}));
  // No names are given, so the new landing is unnamed and create_landing is not followed by a
  // rename.
  run(forwarding.dropAssortments({"g1"}, {}, std::nullopt, 61.0, load, 16.0));
  availability.reset();
  fake.addFault(Fault::errorAnswer("/rest/v1/rpc/upsert_forwarder_load", 400, "P0001", "no"));
  signIn();
  run(forwarding.drainOutbox());
  // The drop and the claim wait for their load; the release of a claim the
  // backend never got is settled here.
  EXPECT_EQ(rpcNames(), (std::vector<std::string>{"create_landing", "upsert_forwarder_load"}));
  EXPECT_EQ(rows<local_db::ForwarderLoadDrop>("SELECT * FROM forwarder_load_drop WHERE synced_at IS NULL").size(), 1u);
  const auto claims = rows<local_db::ForwarderLoadLog>("SELECT * FROM forwarder_load_log");
  // Only the second claim is left, still pending behind its load.
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].logKey, 2);
  EXPECT_EQ(claims[0].syncedAt, std::nullopt);
}

// The claimed logs are remembered locally between refreshes. A refresh that cannot reach the
// backend must keep the last known set, because an empty one would make taken logs look free.
TEST_F(ForwardingFeatureTest, RefreshWhileUnreachableKeepsTheRememberedSet) {
  signIn();
  fake.table("forwarder_load").push_back({{"id", "other"}, {"harvest_object_id", kObject}});
  fake.table("forwarder_load_log")
      .push_back(
          {{"machine_id", 5}, {"object_key", 7}, {"stem_number", 2}, {"log_key", 3}, {"forwarder_load_id", "other"}});
  EXPECT_TRUE(run(forwarding.claimedOnObject(kObject)).empty());
  run(forwarding.refreshClaimed(kObject));
  EXPECT_EQ(run(forwarding.claimedOnObject(kObject)), std::set<LogRef>{kLog3});
  markUnreachable();
  // The backend's claims are emptied so that a refresh that did get through would give a different
  // result.
  fake.table("forwarder_load_log").clear();
  run(forwarding.refreshClaimed(kObject));
  EXPECT_EQ(run(forwarding.claimedOnObject(kObject)), std::set<LogRef>{kLog3});
}

// Syncing must treat two kinds of local landing differently: one with an unsent change is kept as
// it is here, while one already sent follows the backend and goes when it is no longer listed.
TEST_F(ForwardingFeatureTest, SyncLandingsKeepsPendingChangesAndDropsWhatIsGone) {
  signIn();
  const auto kept = run(forwarding.createLanding(kObject, kOrganization, {{0, 0}, {0, 1}, {1, 0}}));
  // The row has two details to convert: the creation time carries a +01:00 offset, so 10:00
  // becomes 09:00 UTC, and the first corner has a third number, which is dropped.
  fake.table("landing").push_back({{"id", "remote"},
                                   {"harvest_object_id", kObject},
                                   {"latitude", 60},
                                   {"longitude", 15},
                                   {"name", "Väg 3"},
                                   {"created_at", "2025-02-01T10:00:00+01:00"},
                                   {"outline", {{60, 15, 7}, {60.1, 15}, {60, 15.1}}}});
  run(forwarding.syncLandings(kObject, kOrganization));
  auto landings = run(forwarding.getLandings(kObject));
  ASSERT_EQ(landings.size(), 2u);
  const auto remoteLanding = *std::find_if(landings.begin(), landings.end(), [](auto& l) { return l.id == "remote"; });
  EXPECT_EQ(remoteLanding.name, "Väg 3");
  EXPECT_EQ(remoteLanding.createdAt, DateTime::utc(2025, 2, 1, 9));
  EXPECT_EQ(remoteLanding.outline, (std::vector<GeoPoint>{{60, 15}, {60.1, 15}, {60, 15.1}}));

  // A local change waits; the backend's copy of it does not overwrite it.
  markUnreachable();
  run(forwarding.setLandingOutline("remote", {{1, 1}, {1, 2}, {2, 1}}));
  availability.reset();
  // The upload is refused during the sync, so the change is still pending when the backend's older
  // outline for the same landing arrives.
  fake.addFault(Fault::errorAnswer("/rest/v1/rpc/save_landing", 400, "P0001", "not now"));
  // This landing was sent earlier and has no pending change, so its absence from the backend's
  // list counts as a deletion.
  std::erase_if(fake.table("landing"), [&](const Json& row) { return row.at("id") == kept.id; });
  run(forwarding.syncLandings(kObject, kOrganization));
  landings = run(forwarding.getLandings(kObject));
  ASSERT_EQ(landings.size(), 1u) << "the synced landing the backend no longer lists is gone";
  // The remaining landing shows the outline drawn here, not the backend's three corners around 60,
  // 15.
  EXPECT_EQ(landings[0].outline, (std::vector<GeoPoint>{{1, 1}, {1, 2}, {2, 1}}));
}

// One bad landing must not block the others in the same answer, nor cost this machine its stored
// copy. The answers are written as raw text so that they can hold shapes the fake's tables would
// not normally contain.
TEST_F(ForwardingFeatureTest, SyncLandingsRefusesALandingWithAMalformedOutlineAndTakesTheRest) {
  signIn();
  const std::string sound = "[[60.1,15.1],[60.2,15.1],[60.1,15.2]]";
  // The id is inserted as raw JSON, quotes included, so that the last step can pass a bare number.
  const auto landing = [](const std::string& id, const std::string& outline) {
    return R"({"id":)" + id + R"(,"harvest_object_id":11,"latitude":60.1,"longitude":15.1,"name":null,)" +
           R"("created_at":"2025-02-01T10:00:00Z","outline":)" + outline + "}";
  };
  // "kept" came from the backend earlier with a sound outline.
  fake.addFault(Fault::rawAnswer("/rest/v1/landing", 200, QByteArray::fromStdString("[" + landing(R"("kept")", sound) + "]")));
  run(forwarding.syncLandings(kObject, kOrganization));
  ASSERT_TRUE(landingRow("kept"));

  struct Case {
    const char* name;
    std::string outline;
    // The corners taken; none: the landing is refused.
    std::optional<std::vector<GeoPoint>> taken;
  };
  // The first six outlines each spoil one corner in a different way, and one bad corner refuses
  // the landing. The last has a corner with a surplus number, which is ignored: [60.3, 15.3, 7] is
  // taken as 60.3, 15.3.
  const std::vector<Case> cases = {
      {"one number", "[[60.1],[60.2,15.1],[60.1,15.2]]", std::nullopt},
      {"an empty corner", "[[],[60.2,15.1],[60.1,15.2]]", std::nullopt},
      {"numbers as text", R"([["60.1","15.1"],[60.2,15.1],[60.1,15.2]])", std::nullopt},
      {"a nested corner", "[[[60.1,15.1],[60.2,15.1]],[60.2,15.1],[60.1,15.2]]", std::nullopt},
      {"a corner that is an object", R"([{"lat":60.1,"lon":15.1},[60.2,15.1],[60.1,15.2]])", std::nullopt},
      {"a corner that is null", "[null,[60.2,15.1],[60.1,15.2]]", std::nullopt},
      {"three numbers", "[[60.3,15.3,7],[60.2,15.1],[60.1,15.2]]",
       std::vector<GeoPoint>{{60.3, 15.3}, {60.2, 15.1}, {60.1, 15.2}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round uses new ids on both sides of "kept", so finding them proves that the rows before
    // and after the refused one were taken in this round.
    const std::string first = "first-" + std::to_string(n);
    const std::string last = "last-" + std::to_string(n++);
    const std::string answer = "[" + landing('"' + first + '"', sound) + "," + landing(R"("kept")", c.outline) + "," +
                               landing('"' + last + '"', sound) + "]";
    fake.addFault(Fault::rawAnswer("/rest/v1/landing", 200, QByteArray::fromStdString(answer)));
    // Read before the sync, so that the whole row can be compared afterwards and not just its
    // outline.
    const auto before = landingRow("kept");
    testing::internal::CaptureStdout();
    run(forwarding.syncLandings(kObject, kOrganization));
    // The log must be flushed before the capture ends; otherwise the refusal could be written too
    // late to be found in the text.
    remote_db::clientLogger().flush();
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(landingRow(first)) << console;
    EXPECT_TRUE(landingRow(last)) << console;
    const auto kept = landingRow("kept");
    // A refused landing still counts as listed. Treating it as missing would delete a landing that
    // the backend does have.
    ASSERT_TRUE(kept) << "a refused landing is not removed";
    if (c.taken) {
      EXPECT_EQ(decodeCoordinates(kept->outline), c.taken);
      EXPECT_EQ(console.find("refused"), std::string::npos) << console;
    } else {
      EXPECT_EQ(*kept, *before) << "what this machine holds of a refused landing stays";
      EXPECT_NE(console.find("ForwardingFeature: landings for 11: landing kept refused: a landing outline corner"),
                std::string::npos)
          << console;
    }
  }

  // A landing without an id could be any of them: nothing is removed then.
  const std::string answer = "[" + landing(R"("other")", sound) + "," + landing("7", sound) + "]";
  // The second landing has the number 7 as its id, which is refused because an id must be text.
  // Neither "kept" nor "last-6", taken in the seventh round, is in this answer, so both would
  // normally be removed.
  fake.addFault(Fault::rawAnswer("/rest/v1/landing", 200, QByteArray::fromStdString(answer)));
  testing::internal::CaptureStdout();
  run(forwarding.syncLandings(kObject, kOrganization));
  remote_db::clientLogger().flush();
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(landingRow("other"));
  EXPECT_TRUE(landingRow("kept"));
  EXPECT_TRUE(landingRow("last-6"));
  EXPECT_NE(console.find("landing without an id refused: a landing: \"id\" must be text"), std::string::npos)
      << console;
}

// Two checks guard a deletion. A drop known here refuses it at once; a drop known only to the
// backend lets it through locally and then has the landing restored.
TEST_F(ForwardingFeatureTest, DeletingALandingInUseOrRefusedByTheBackend) {
  signIn();
  const auto load = run(forwarding.startLoad({"g1", "g2"}, kObject, std::nullopt, kOrganization));
  const auto used = run(forwarding.dropAssortments({"g1"}, {"Timmer"}, std::nullopt, 61.0, load, 16.0));
  // False comes from the local drop that was just made there, and the landing stays listed.
  EXPECT_FALSE(run(forwarding.deleteLanding(used.id)));
  EXPECT_EQ(run(forwarding.getLandings(kObject)).size(), 1u);

  const auto drawn = run(forwarding.createLanding(kObject, kOrganization, {{0, 0}, {0, 1}, {1, 0}}));
  // The backend knows of a drop there that this machine does not.
  fake.table("forwarder_load_drop")
      .push_back({{"forwarder_load_id", "other"}, {"assortment_key", "g1"}, {"landing_id", drawn.id}});
  auto watched = forwarding.watchLandings(kObject);
  // True means only that nothing here stood in the way. The backend then answers that it keeps the
  // landing, and the local deletion is undone.
  EXPECT_TRUE(run(forwarding.deleteLanding(drawn.id)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return watched->value() && watched->value()->size() == 2; }, 30000))
      << "restored once the backend keeps it";
  // The restored landing matches the backend again, so it has nothing left to send.
  EXPECT_TRUE(landingRow(drawn.id)->syncedAt.has_value());

  fake.table("forwarder_load_drop").clear();
  // Marks the landing through the DAO, leaving the backend call to the explicit drain below. With
  // no drop left on the backend, the deletion is confirmed and the row disappears.
  run(local.forwardingDao().markLandingDeleted(drawn.id));
  run(forwarding.drainOutbox());
  EXPECT_EQ(landingRow(drawn.id), std::nullopt);
}

// Covers tracks, which are stored and read without the backend, the landing summary, which is
// available only from it, and a load that started without keys.
TEST_F(ForwardingFeatureTest, TracksAndSummary) {
  markUnreachable();
  const auto load = run(forwarding.startLoad({}, kObject, std::nullopt, kOrganization));
  // A load without a track and one saved with an empty track both read as empty, so callers need
  // not tell them apart.
  EXPECT_TRUE(run(forwarding.getLoadTrack(load.id)).empty());
  run(forwarding.saveLoadTrack(load.id, {}));
  EXPECT_TRUE(run(forwarding.getLoadTrack(load.id)).empty());
  run(forwarding.saveLoadTrack(load.id, {{61.25, 16.5}, {61.26, 16.51}}));
  EXPECT_EQ(run(forwarding.getLoadTrack(load.id)), (std::vector<GeoPoint>{{61.25, 16.5}, {61.26, 16.51}}));
  auto tracks = forwarding.watchLoadTracks(kObject);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tracks->value().has_value(); }, 30000));
  EXPECT_EQ(tracks->value()->at(load.id)->size(), 2u);
  EXPECT_GE(tracks->value()->at(load.id).use_count(), 2) << "the stream shares the list the query read";

  // The summary has no local copy to fall back on, so the call throws when the backend is
  // unreachable instead of answering an empty list that could be taken for a result.
  EXPECT_THROW(run(forwarding.landingSummary(kObject)), remote_db::BackendUnreachable);
  availability.reset();
  fake.onRpc("landing_summary", [](const fake_backend::RpcRequest& r) {
    EXPECT_EQ(r.params.dump(), R"({"p_harvest_object_id":11})");
    // The answer mixes whole and decimal numbers on purpose: latitude arrives as 61 without
    // decimals, and a marking_count of 2.0 must still be read as the whole number 2.
    return Json::array({{{"landing_id", "A"},
                         {"latitude", 61},
                         {"longitude", 16},
                         {"landing_name", nullptr},
                         {"assortment_key", "g1"},
                         {"assortment_group_id", "g1"},
                         {"assortment_name", "Timmer"},
                         {"log_count", 4},
                         {"volume_m3", 1.5},
                         {"marking_count", 2.0}}});
  });
  const auto summary = run(forwarding.landingSummary(kObject));
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0].assortmentName, "Timmer");
  EXPECT_EQ(summary[0].markingCount, 2);

  // A load started with no keys is unloaded by its first drop.
  markUnreachable();
  // With no keys to wait for, nothing is left on board after any drop, so the first one sets the
  // unload time, even for a key the load did not list.
  run(forwarding.dropAssortments({"g9"}, {}, std::nullopt, 1.0, load, 2.0));
  EXPECT_TRUE(loadRow(load.id)->unloadedAt.has_value());
}

}  // namespace
