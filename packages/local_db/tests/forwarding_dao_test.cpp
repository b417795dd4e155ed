// Forwarding: loads, claims, drops, tracks, landings and outbox settlement.
#include "dao_fixture.h"

#include <functional>
#include <memory>
#include <mutex>

#include <QThread>

#include "local_db/dao/forwarding_dao.h"

using namespace local_db;
using local_db_testing::DaoTest;
using shared_kernel::DateTime;

namespace {

// Drives the forwarding DAO against the fixture's database, with a clock the tests move by hand.
// Results are checked through the DAO itself and, for claims and landings, also in the stored
// rows, which two helpers read with plain SQL. Watches catch up with a write some time after it,
// so the tests wait for a first emission and then poll for up to 30 seconds. Much turns on the
// synced time: a row without one waits for upload, and a change made while an upload runs must
// leave the row waiting.
const LogRef kLog1{.logKey = 1, .machineId = 5, .objectKey = 7, .stemNumber = 1};
// Differs from kLog1 in the log key alone, so a match on the other three fields would take both
// logs for one.
const LogRef kLog2{.logKey = 2, .machineId = 5, .objectKey = 7, .stemNumber = 1};

// The time of receipt is also the synced time, so the row arrives with nothing to upload. Its
// position, 61.0 and 16.0, differs from those the tests give local landings, which shows whether a
// local row was overwritten.
LandingCompanion remoteLanding(std::string id, std::string name, DateTime receivedAt) {
  return LandingCompanion::insert({.id = std::move(id), .organizationId = 3, .harvestObjectId = 1, .latitude = 61.0,
                                   .longitude = 16.0, .name = std::move(name), .createdAt = receivedAt,
                                   .syncedAt = receivedAt, .outline = std::nullopt});
}

}  // namespace

class ForwardingDaoTest : public DaoTest {
 protected:
  // Two loads of harvest object 1: "A" started first, "B" a minute later.
  void twoLoads() {
    await(dao.insertLoad("[\"product:5:100\"]", 1, std::nullopt, "A", 3, clock.nowUtc()));
    await(dao.insertLoad("[\"g1\"]", 1, 10, "B", 3, clock.nowUtc().addSeconds(60)));
  }

  // Looks the log up by all four of its fields and whichever load holds it, so a test can see who
  // has the claim. No row gives nullopt, which is how a deleted claim shows.
  std::optional<ForwarderLoadLogData> claim(const LogRef& log) {
    return run([log](Session& s) {
      ResultSet rows = s.select(
          "SELECT * FROM forwarder_load_log WHERE machine_id = ? AND object_key = ? AND stem_number = ? AND log_key = ?",
          sqlArgs(log.machineId, log.objectKey, log.stemNumber, log.logKey));
      return rows.empty() ? std::nullopt : std::optional(ForwarderLoadLog::map(rows[0]));
    });
  }

  // Does not filter on deletion, so a landing that is only marked deleted would still be found.
  std::optional<LandingData> landing(const std::string& id) {
    return run([id](Session& s) {
      ResultSet rows = s.select("SELECT * FROM landing WHERE id = ?", sqlArgs(id));
      return rows.empty() ? std::nullopt : std::optional(LandingTable::map(rows[0]));
    });
  }

  ForwardingDao dao{database(), clock};
};

TEST_F(ForwardingDaoTest, TheActiveLoadIsTheNewestOnBoard) {
  twoLoads();
  auto active = dao.watchActiveLoad();
  waitForEmission(*active, 0);
  EXPECT_EQ((*active->value())->id, "B");
  EXPECT_EQ((*active->value())->harvestSubObjectId, 10);
  // Both loads are still on board, so there is no unloaded one to return.
  EXPECT_EQ(await(dao.getLastUnloadedLoad()), std::nullopt);

  await(dao.insertLanding(1, "L", 3, 60.5, 15.5));
  clock.advance(std::chrono::minutes(10));
  // The time goes in as local time and is expected back as the same moment in UTC.
  await(dao.unloadLoad("B", "L", clock.nowLocal()));
  // With B unloaded, A is the newest load left on board.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (*active->value())->id == "A"; }, 30000));
  auto unloaded = await(dao.getLastUnloadedLoad());
  ASSERT_TRUE(unloaded.has_value());
  EXPECT_EQ(unloaded->unloadedAt, clock.nowUtc());
  EXPECT_TRUE(unloaded->unloadedAt->isUtc()) << "written in UTC";
  EXPECT_EQ(unloaded->landingId, "L");
  // Load A is still stored, and a second load with its id is refused instead of replacing it.
  EXPECT_THROW(await(dao.insertLoad("[]", 1, std::nullopt, "A", 3, clock.nowUtc())), SqliteException);
}

TEST_F(ForwardingDaoTest, ClaimsReleasesAndReopening) {
  twoLoads();
  // An empty list of claims is accepted and does nothing.
  await(dao.insertClaims("A", {}));
  await(dao.insertClaims("A", {{kLog1, "product:5:100"}, {kLog2, std::nullopt}}));
  await(dao.insertClaims("B", {{kLog1, "g1"}}));
  EXPECT_EQ(claim(kLog1)->forwarderLoadId, "A") << "a log held by another load stays there";

  // The first list holds the claims that were sent, the second those that were accepted. kLog1 is
  // in both, so it stays and gets its synced time.
  await(dao.settleClaims("A", {kLog1}, {kLog1}));
  const auto syncedAt = claim(kLog1)->syncedAt;
  ASSERT_TRUE(syncedAt.has_value());
  await(dao.releaseClaims("B", {kLog1}));
  EXPECT_EQ(claim(kLog1)->releasedAt, std::nullopt) << "not claimed in B";
  await(dao.releaseClaims("A", {kLog1}));
  EXPECT_TRUE(claim(kLog1)->releasedAt.has_value());
  // The released log keeps its row but no longer counts as claimed on the object.
  EXPECT_EQ(await(dao.claimedOnObject(1)), std::set<LogRef>{kLog2});

  // Claimed again before the release was uploaded: the release disappears.
  await(dao.insertClaims("A", {{kLog1, "other"}}));
  // Reopening clears the release and nothing else: the synced time stays, and so does the
  // assortment of the first claim, not the "other" given now.
  auto reopened = claim(kLog1);
  EXPECT_EQ(reopened->releasedAt, std::nullopt);
  EXPECT_EQ(reopened->syncedAt, syncedAt);
  EXPECT_EQ(reopened->assortmentKey, "product:5:100");
  EXPECT_EQ(await(dao.claimedOnObject(1)), (std::set<LogRef>{kLog1, kLog2}));

  auto logs = dao.watchLoadLogs("A");
  waitForEmission(*logs, 0);
  EXPECT_EQ(logs->value()->size(), 2u);
}

TEST_F(ForwardingDaoTest, ClaimSettlementAndReleaseSettlement) {
  twoLoads();
  await(dao.insertClaims("A", {{kLog1, std::nullopt}, {kLog2, std::nullopt}}));
  // Held by B, so that two loads have claims waiting and settling those of A must leave this one
  // alone.
  const LogRef other{.logKey = 9, .machineId = 5, .objectKey = 7, .stemNumber = 2};
  await(dao.insertClaims("B", {{other, std::nullopt}}));
  EXPECT_EQ(await(dao.loadsWithUnsyncedClaims()), (std::set<std::string>{"A", "B"}));
  EXPECT_EQ(await(dao.unsyncedClaims("A")).size(), 2u);

  // Both logs were sent and only kLog2 accepted, so kLog1 is deleted and kLog2 marked synced.
  await(dao.settleClaims("A", {kLog1, kLog2}, {kLog2}));
  EXPECT_EQ(claim(kLog1), std::nullopt) << "refused claims are deleted";
  EXPECT_TRUE(claim(kLog2)->syncedAt.has_value());
  // Nothing was accepted, so every claim sent for B is deleted. With kLog2 synced, no load has
  // claims left to upload.
  await(dao.settleClaims("B", {other}, {}));
  EXPECT_EQ(claim(other), std::nullopt);
  EXPECT_TRUE(await(dao.loadsWithUnsyncedClaims()).empty());

  await(dao.releaseClaims("A", {kLog2}));
  EXPECT_EQ(await(dao.unsyncedReleases()).size(), 1u);
  await(dao.insertClaims("A", {{kLog2, std::nullopt}}));  // re-opened before the drain ran
  // Settling deletes a claim only if it is still released at that moment. The log was claimed
  // again, so this late answer must not remove it; after the new release below, the same call
  // does.
  await(dao.settleReleases("A", {kLog2}));
  EXPECT_TRUE(claim(kLog2).has_value()) << "the release was taken back";
  await(dao.releaseClaims("A", {kLog2}));
  await(dao.settleReleases("A", {kLog2}));
  EXPECT_EQ(claim(kLog2), std::nullopt);
}

TEST_F(ForwardingDaoTest, DropsAreReplacedAndSettledOnlyWhenUnchanged) {
  twoLoads();
  await(dao.insertLanding(1, "L1", 3, 60.0, 15.0));
  await(dao.insertLanding(1, "L2", 3, 60.1, 15.1));
  auto drops = dao.watchDrops("A");
  waitForEmission(*drops, 0);
  const DateTime first = clock.nowLocal();
  await(dao.insertDrops({"g1", "g2"}, first, "L1", "A"));
  // A drop is marked by load, assortment and drop time together. The time matches, so g1 is
  // settled and only g2 waits.
  await(dao.markDropSynced("A", "g1", first));
  EXPECT_EQ(await(dao.unsyncedDrops()).size(), 1u);

  clock.advance(std::chrono::minutes(1));
  const DateTime second = clock.nowLocal();
  // Dropping g1 again replaces its row instead of adding one: two drops remain, and g1 now has the
  // new landing, the new time and no synced time.
  await(dao.insertDrops({"g1"}, second, "L2", "A"));
  await(dao.markDropSynced("A", "g1", first));  // the upload of the earlier drop
  auto stored = await(dao.getDrops("A"));
  ASSERT_EQ(stored.size(), 2u);
  for (const auto& drop : stored) {
    if (drop.assortmentKey != "g1") continue;
    EXPECT_EQ(drop.landingId, "L2");
    EXPECT_EQ(drop.droppedAt, second.toUtc());
    EXPECT_EQ(drop.syncedAt, std::nullopt) << "dropped again while the upload ran";
  }
  await(dao.markDropSynced("A", "g1", second));
  EXPECT_EQ(await(dao.unsyncedDrops()).size(), 1u) << "only g2 waits";
  ASSERT_TRUE(QTest::qWaitFor([&] { return drops->value()->size() == 2; }, 30000));
}

TEST_F(ForwardingDaoTest, TracksAreReplacedAsAWhole) {
  auto tracks = dao.watchLoadTracks(1);
  waitForEmission(*tracks, 0);
  // With no tracks the watch still emits, and its value is an empty map.
  EXPECT_TRUE(tracks->value()->empty());
  twoLoads();
  EXPECT_EQ(await(dao.getLoadTrack("A")), std::nullopt);
  await(dao.saveLoadTrack("A", "[[60,15]]"));
  // The second save replaces the first, so the load keeps a single row with the longer track.
  await(dao.saveLoadTrack("A", "[[60,15],[60.1,15.1]]"));
  EXPECT_EQ(count("forwarder_load_track"), 1);
  EXPECT_EQ(await(dao.getLoadTrack("A")), "[[60,15],[60.1,15.1]]");
  ASSERT_TRUE(QTest::qWaitFor([&] { return tracks->value()->size() == 1; }, 30000));
  EXPECT_EQ(tracks->value()->at("A"), "[[60,15],[60.1,15.1]]");
}

// A track's text can be made and read where the database works, off the
// calling thread, and saves issued one after another land in that order.
TEST_F(ForwardingDaoTest, ATrackTextIsMadeAndReadOnTheDatabasesWorkerInTheOrderOfTheSaves) {
  twoLoads();
  // Noted from the worker; a late run of the watch may outlive the test.
  struct Seen {
    // The worker adds to the list while the test's thread may read it, so both sides take the
    // lock.
    std::mutex mutex;
    std::vector<const QThread*> threads;
    void note() {
      const std::lock_guard lock(mutex);
      threads.push_back(QThread::currentThread());
    }
  };
  // Shared with the callbacks by value, so a late run of the watch still finds it alive.
  const auto seen = std::make_shared<Seen>();
  auto tracks = dao.watchLoadTracks<std::size_t>(1, [seen](const std::string& text) {
    seen->note();
    return text.size();
  });
  waitForEmission(*tracks, 0);
  const auto text = [seen](std::string made) {
    return std::function<std::string()>([seen, made] {
      seen->note();
      return made;
    });
  };
  // Both saves are issued before either is awaited, so the second text can only be sure to win if
  // the order of issue is kept.
  auto first = dao.saveLoadTrack("A", text("[[60,15]]"));
  auto second = dao.saveLoadTrack("A", text("[[60,15],[60.1,15.1]]"));
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(await(dao.getLoadTrack("A")), "[[60,15],[60.1,15.1]]");
  // The watch maps each text to its length: 21 characters for the second track, where the first
  // has 9.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tracks->value()->size() == 1 && tracks->value()->at("A") == 21u; }, 30000));
  const std::lock_guard lock(seen->mutex);
  // At least two texts made for the saves and one read by the watch.
  ASSERT_GE(seen->threads.size(), 3u);
  for (const QThread* thread : seen->threads) EXPECT_NE(thread, QThread::currentThread());
}

TEST_F(ForwardingDaoTest, LandingsSoftDeleteAndUse) {
  twoLoads();
  await(dao.insertLanding(1, "L1", 3, 60.0, 15.0, "Vid vägen"));
  await(dao.insertLanding(1, "L2", 3, 60.1, 15.1));
  await(dao.insertLanding(1, "L3", 3, 60.2, 15.2));
  auto landings = dao.watchLandings(1);
  waitForEmission(*landings, 0);
  EXPECT_EQ(landings->value()->size(), 3u);

  await(dao.markLandingDeleted("L3"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return landings->value()->size() == 2; }, 30000));
  EXPECT_EQ(await(dao.getLandings(1)).size(), 2u);
  // None of the three has been uploaded yet, so the deleted L3 waits along with L1 and L2.
  EXPECT_EQ(await(dao.unsyncedLandings()).size(), 3u) << "the deletion waits for upload";
  await(dao.restoreLanding("L3"));
  EXPECT_EQ(await(dao.getLandings(1)).size(), 3u);
  EXPECT_TRUE(landing("L3")->syncedAt.has_value());

  // A load is unloaded at L1 and a drop made at L2, so each kind of use is tested without the
  // other, and L3 has neither.
  await(dao.unloadLoad("A", "L1", clock.nowUtc()));
  await(dao.insertDrops({"g1"}, clock.nowUtc(), "L2", "B"));
  EXPECT_TRUE(await(dao.landingInUse("L1"))) << "a load only";
  EXPECT_TRUE(await(dao.landingInUse("L2"))) << "a drop only";
  EXPECT_FALSE(await(dao.landingInUse("L3")));

  await(dao.removeLanding("L2"));
  EXPECT_TRUE(await(dao.getDrops("B")).empty()) << "its drops go with it";
}

TEST_F(ForwardingDaoTest, ChangesDuringAnUploadStayPending) {
  await(dao.insertLanding(1, "L1", 3, 60.0, 15.0, "Första"));
  await(dao.insertLanding(1, "L2", 3, 60.0, 15.0, "Andra"));
  // These copies stand for what the upload sends. Marking a landing synced compares the copy with
  // the stored row and leaves the row waiting if it has changed since.
  auto sent = await(dao.unsyncedLandings());
  ASSERT_EQ(sent.size(), 2u);
  // While the upload runs, L1 is renamed and L2 gets an outline.
  await(dao.setLandingName("L1", "Omdöpt"));
  await(dao.setLandingOutline("L2", "[[60,15],[60.1,15],[60.1,15.1]]", 60.05, 15.05));
  for (const LandingData& landingSent : sent) await(dao.markLandingSynced(landingSent));
  EXPECT_EQ(await(dao.unsyncedLandings()).size(), 2u);

  // Read again after the changes, the copies match the stored rows and both landings are settled.
  for (const LandingData& again : await(dao.unsyncedLandings())) await(dao.markLandingSynced(again));
  EXPECT_TRUE(await(dao.unsyncedLandings()).empty());

  // A deletion during an upload of the same landing stays pending too.
  await(dao.setLandingName("L1", "Sista"));
  // Everything was synced just before, so the renamed L1 is the only landing in the list and
  // front() is certain to be it.
  auto renamed = await(dao.unsyncedLandings());
  await(dao.markLandingDeleted("L1"));
  await(dao.markLandingSynced(renamed.front()));
  EXPECT_EQ(await(dao.unsyncedLandings()).size(), 1u);

  // Loads are marked synced only with the unloading that was sent.
  await(dao.insertLoad("[]", 1, std::nullopt, "A", 3, clock.nowUtc()));
  await(dao.markLoadSynced("A", std::nullopt));
  EXPECT_TRUE(await(dao.unsyncedLoads()).empty()) << "both none";
  await(dao.unloadLoad("A", "L2", clock.nowUtc()));
  await(dao.markLoadSynced("A", std::nullopt));
  EXPECT_EQ(await(dao.unsyncedLoads()).size(), 1u) << "unloaded since the upload";
  // The clock has not been moved since the unloading, so this is the same time and the load is
  // settled.
  await(dao.markLoadSynced("A", clock.nowUtc()));
  EXPECT_TRUE(await(dao.unsyncedLoads()).empty());
}

TEST_F(ForwardingDaoTest, LandingsFromTheBackendNeverOverwriteAPendingChange) {
  await(dao.insertLanding(1, "pending", 3, 60.0, 15.0, "Lokal"));
  await(dao.upsertLandingsFromRemote({remoteLanding("synced", "Före", clock.nowUtc())}));
  clock.advance(std::chrono::minutes(1));
  // Three cases in one call: a local landing not yet uploaded is left as it is, a synced one is
  // updated, and an unknown one is added.
  await(dao.upsertLandingsFromRemote({remoteLanding("pending", "Från servern", clock.nowUtc()),
                                      remoteLanding("synced", "Efter", clock.nowUtc()),
                                      remoteLanding("new", "Ny", clock.nowUtc())}));
  auto pending = landing("pending");
  EXPECT_EQ(pending->name, "Lokal");
  EXPECT_EQ(pending->syncedAt, std::nullopt);
  // Still the local position; the backend's landing has 61.0.
  EXPECT_EQ(pending->latitude, 60.0);
  auto synced = landing("synced");
  EXPECT_EQ(synced->name, "Efter");
  EXPECT_EQ(synced->syncedAt, clock.nowUtc());
  EXPECT_EQ(landing("new")->deletedAt, std::nullopt);
  EXPECT_EQ(await(dao.getLandings(1)).size(), 3u);

  // The backend lists nothing: its synced landings go, with their drops; pending ones stay.
  await(dao.insertLoad("[]", 1, std::nullopt, "A", 3, clock.nowUtc()));
  await(dao.insertDrops({"g1"}, clock.nowUtc(), "synced", "A"));
  // An empty list means the backend has no landings for object 1. Both "synced" and "new" are
  // removed, and the drop made at "synced" goes too.
  await(dao.removeLandingsGoneFromRemote(1, {}));
  auto left = await(dao.getLandings(1));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, "pending");
  EXPECT_TRUE(await(dao.getDrops("A")).empty());
}

TEST_F(ForwardingDaoTest, ClearingEmptiesEveryForwardingTable) {
  // The steps up to the clearing put at least one row in each of the five tables, since a count of
  // zero would prove nothing for a table that was never filled.
  twoLoads();
  await(dao.insertLanding(1, "L", 3, 60.0, 15.0));
  await(dao.insertClaims("A", {{kLog1, std::nullopt}}));
  await(dao.insertDrops({"g"}, clock.nowUtc(), "L", "A"));
  await(dao.saveLoadTrack("A", "[]"));
  await(dao.clearLocalCache());
  for (const char* table : {"forwarder_load_track", "forwarder_load_drop", "forwarder_load_log", "forwarder_load", "landing"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
}
