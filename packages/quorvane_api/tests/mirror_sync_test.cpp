// The harvest mirror: listings in pages of 900, stems and detail pages of
// changed objects, shared objects and the prune, from the fake backend into
// the local database.

#include "client_fixture.h"
#include "harvest_detail_seed.h"
#include "local_db/dao/dao_support.h"

namespace quorvane_api_test {
namespace {

using quorvane_api::PublicHarvestObject;

// Builds a listing entry by hand, so a sync can be driven without asking for a listing first. The
// stem and log counts matter most: the syncs compare them with what the mirror holds to decide
// whether to fetch.
PublicHarvestObject object(std::int64_t harvestObjectId, std::int64_t machineId, std::int64_t objectKey,
                           std::int64_t stemCount, std::int64_t logCount) {
  PublicHarvestObject result;
  result.harvestObjectId = harvestObjectId;
  result.machineId = machineId;
  result.objectKey = objectKey;
  result.stemCount = stemCount;
  result.logCount = logCount;
  return result;
}

// Drives the organization client against RPC handlers of the fake backend and then looks at the
// local database. A test installs its handlers, runs a sync with hand-made or listed objects, and
// checks both the requests made and the rows stored. detailCalls collects the parameters of the
// detail requests, which shows how the cursor moved and which objects were skipped.
class MirrorSyncTest : public ClientTest {
 protected:
  // Every test starts signed in, so tests that count requests call clearRequests first.
  MirrorSyncTest() {
    addAccount();
    signIn();
  }

  // Serves the detail of machine object 17:4 in pages, keyed by the stem
  // number they follow.
  void serveDetail(std::map<std::int64_t, Json> pages) {
    // A later call takes the place of the earlier answers, which lets a test serve an old copy and
    // then a newer one. A cursor without a page gets a 400 error, so a wrongly followed cursor
    // fails its object instead of passing unnoticed.
    fake.onRpc("get_org_object_detail", [this, pages](const fake_backend::RpcRequest& request) {
      detailCalls.push_back(request.params);
      auto page = pages.find(request.params.at("p_after_stem_number").get<std::int64_t>());
      if (page == pages.end()) throw fake_backend::ErrorAnswer{400, "P0001", "no such page", ""};
      return page->second;
    });
  }

  std::vector<PublicHarvestObject> listed(std::int64_t organization = 1) {
    return run(client->organization.getOrgHarvestObjects(organization));
  }

  // Reads the stem table directly, past the client, to show what a sync really wrote. The ordering
  // lets tests compare with an exact list.
  std::vector<std::int64_t> stemNumbers(std::int64_t machineId = 17, std::int64_t objectKey = 4) {
    return run(local().database().run([machineId, objectKey](local_db::Session& s) {
      std::vector<std::int64_t> numbers;
      for (local_db::ResultRow row : s.select("SELECT stem_number FROM stem WHERE machine_id = ? AND object_key = ? "
                                              "ORDER BY stem_number",
                                              local_db::sqlArgs(machineId, objectKey))) {
        numbers.push_back(local_db::readInteger(row.at("stem_number")));
      }
      return numbers;
    }));
  }

  std::vector<Json> detailCalls;
};

TEST_F(MirrorSyncTest, ListingsAreReadInPagesOf900) {
  // 899 rows make a short page, which ends the listing after one request. 900 rows fill the page
  // exactly, so a second request at offset 900 is needed to learn that nothing follows.
  for (int rows : {899, 900}) {
    fake.onRpc("list_org_harvest_objects", [rows](const fake_backend::RpcRequest& request) {
      // The parameters must match exactly: offset and limit travel in the query text, not among
      // the function's parameters.
      EXPECT_EQ(request.params, (Json{{"p_organization_id", 1}}));
      Json all = Json::array();
      for (int i = 0; i < rows; ++i) all.push_back(listedObject(100 + i, 17, i, 1, 1));
      return all;
    });
    fake.clearRequests();
    EXPECT_EQ(listed().size(), static_cast<std::size_t>(rows));
    const auto pages = fake.requestsTo("/rest/v1/rpc/list_org_harvest_objects");
    ASSERT_EQ(pages.size(), rows == 900 ? 2u : 1u) << rows;
    EXPECT_EQ(pages[0].queryText(), "offset=0&limit=900");
    if (rows == 900) {
      EXPECT_EQ(pages[1].queryText(), "offset=900&limit=900");
    }
  }
  // The second round lists ids 100 to 999, which include the 899 of the first round, so the cache
  // holds 900 objects and no duplicates.
  EXPECT_EQ(run(client->organization.getAllCachedHarvestObjects()).size(), 900u);
}

TEST_F(MirrorSyncTest, ListingsOfAServiceThatIgnoresTheOffsetFailAndWriteNothing) {
  Json objects = Json::array();
  Json stems = Json::array();
  // 1000 rows are more than one page of 900, so the client has to ask for a second page. With the
  // offset ignored, that page repeats the first.
  for (int i = 0; i < 1000; ++i) {
    Json row = listedObject(100 + i, 17, i, 1, 1);
    row["harvester_organization_id"] = 6;
    objects.push_back(row);
    stems.push_back({{"stem_number", i + 1}, {"species_group_key", 1}, {"harvest_date", "2024-05-02T07:00:00Z"},
                     {"machine_lat", nullptr}, {"machine_lon", nullptr}, {"crane_lat", nullptr},
                     {"crane_lon", nullptr}, {"log_count", 1}});
  }
  fake.onRpc("list_org_harvest_objects", [objects](const fake_backend::RpcRequest&) { return objects; });
  fake.onRpc("list_shared_harvest_objects", [objects](const fake_backend::RpcRequest&) { return objects; });
  fake.onRpc("get_org_object_stems", [stems](const fake_backend::RpcRequest&) { return stems; });
  fake.addFault(fake_backend::Fault::offsetIgnored("/rest/v1/rpc/"));

  EXPECT_THROW(listed(), remote_db::ResponseFormatError);
  EXPECT_THROW(run(client->organization.syncSharedHarvestObjects({})), remote_db::ResponseFormatError);
  EXPECT_THROW(run(client->organization.getObjectStems(17, 4)), remote_db::ResponseFormatError);
  // Unlike getObjectStems above, the sync does not throw for a failing object. The empty stem
  // table below is what shows that the repeated page was refused.
  run(client->organization.syncObjectStems({object(500, 17, 4, 1000, 0)}));

  EXPECT_TRUE(run(client->organization.getAllCachedHarvestObjects()).empty());
  const auto storedStems = run(local().database().run([](local_db::Session& s) {
    // Starting at -1 keeps a query that returned no row from passing as a count of zero.
    std::int64_t n = -1;
    for (local_db::ResultRow row : s.select("SELECT COUNT(*) AS n FROM org_harvest_object_stem")) {
      n = local_db::readInteger(row.at("n"));
    }
    return n;
  }));
  EXPECT_EQ(storedStems, 0);
  EXPECT_FALSE(client->backendAvailability.isUnreachable()) << "the backend answered";
}

TEST_F(MirrorSyncTest, ADetailCursorThatDoesNotMoveFailsOnlyItsObject) {
  // Object 17:4 answers its first page whatever the cursor asked for.
  fake.onRpc("get_org_object_detail", [&](const fake_backend::RpcRequest& request) {
    detailCalls.push_back(request.params);
    const auto machine = request.params.at("p_machine_id").get<std::int64_t>();
    // Machine 17 always answers with stems 1 and 2 and the cursor 2. The first request moves from
    // 0 to 2, the second gets 2 again and is stuck; the single page of machine 18 makes the third
    // call.
    return machine == 17 ? detailPage(17, 4, 500, 1, 2, 1, 2) : detailPage(18, 4, 501, 1, 2, 1, nullptr);
  });
  run(client->organization.syncObjectDetail({object(500, 17, 4, 0, 9), object(501, 18, 4, 0, 2)}));
  ASSERT_EQ(detailCalls.size(), 3u);
  EXPECT_EQ(detailCalls[1]["p_after_stem_number"], 2);
  EXPECT_EQ(stemNumbers(17, 4), (std::vector<std::int64_t>{1, 2})) << "the pages before the stuck one";
  EXPECT_EQ(stemNumbers(18, 4), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(MirrorSyncTest, DetailFollowsTheCursorAndOnlyTheFirstPageReplacesStems) {
  // An older copy of the object holds stem 99, which the backend no longer has.
  serveDetail({{0, detailPage(17, 4, 500, 99, 1, 1, nullptr)}});
  // The object announces 7 logs while the mirror has none, so its detail is fetched. The page
  // served holds one stem with one log.
  run(client->organization.syncObjectDetail({object(500, 17, 4, 0, 7)}));
  ASSERT_EQ(stemNumbers(), (std::vector<std::int64_t>{99}));

  detailCalls.clear();
  // The first page holds stems 1 to 3 and points to 1500, the second holds 1501 and 1502 and ends
  // the object. If every page replaced the stems, 1 to 3 would be lost; if none did, stem 99 would
  // stay.
  serveDetail({{0, detailPage(17, 4, 500, 1, 3, 2, 1500)}, {1500, detailPage(17, 4, 500, 1501, 2, 2, nullptr)}});
  fake.onRpc("list_org_harvest_objects",
             [](const fake_backend::RpcRequest&) { return Json::array({listedObject(500, 17, 4, 5, 10)}); });
  run(client->organization.syncObjectDetail(listed()));

  ASSERT_EQ(detailCalls.size(), 2u);
  EXPECT_EQ(detailCalls[0], (Json{{"p_machine_id", 17}, {"p_object_key", 4}, {"p_after_stem_number", 0}, {"p_limit", 2000}}));
  EXPECT_EQ(detailCalls[1]["p_after_stem_number"], 1500);
  EXPECT_EQ(stemNumbers(), (std::vector<std::int64_t>{1, 2, 3, 1501, 1502}));
  auto stems = run(client->organization.getCachedStemsWithDetail(17, 4));
  ASSERT_EQ(stems.size(), 5u);
  EXPECT_EQ(stems[0].logs.size(), 2u);

  // Unchanged now: the log count matches, nothing is fetched.
  detailCalls.clear();
  run(client->organization.syncObjectDetail(listed()));
  EXPECT_TRUE(detailCalls.empty());
}

TEST_F(MirrorSyncTest, AMalformedPageFailsOnlyItsObject) {
  Json bad = detailPage(17, 4, 500, 1, 2, 1, nullptr);
  // One log with text for its length is enough to refuse the page, although its stems are well
  // formed.
  bad["logs"][0]["length"] = "long";
  fake.onRpc("get_org_object_detail", [&](const fake_backend::RpcRequest& request) {
    detailCalls.push_back(request.params);
    const auto machine = request.params.at("p_machine_id").get<std::int64_t>();
    return machine == 17 ? bad : detailPage(18, 4, 501, 1, 2, 1, nullptr);
  });
  run(client->organization.syncObjectDetail(
      {object(500, 17, 4, 0, 2),
       object(501, 18, 4, 0, 2)}));
  // The second call is the one for machine 18, so the loop went on after the failure of machine
  // 17.
  EXPECT_EQ(detailCalls.size(), 2u);
  EXPECT_TRUE(stemNumbers(17, 4).empty());
  EXPECT_EQ(stemNumbers(18, 4), (std::vector<std::int64_t>{1, 2}));
}

// A page's stems, coordinates and logs are read from its text where they
// are written: whatever order the text holds them in, stems reach the table
// before their logs; a bad row late in the page leaves the object as it was.
TEST_F(MirrorSyncTest, LongPagesAreWrittenWholeOrNotAtAll) {
  // Replaces the default time limit of run for the steps that handle the 600-stem pages.
  constexpr std::chrono::seconds kLongPageBound{60};
  serveDetail({{0, detailPage(17, 4, 500, 99, 1, 1, nullptr)}});
  run(client->organization.syncObjectDetail({object(500, 17, 4, 0, 7)}));
  ASSERT_EQ(stemNumbers(), (std::vector<std::int64_t>{99}));

  // 600 stems with 4 logs and 2 coordinates each.
  Json bad = detailPage(17, 4, 500, 1, 600, 4, nullptr);
  // The page has 600 times 4, so 2400 logs, and index 2390 is among the last ten. Nearly
  // everything before it is valid, so a writer that kept rows as it read them would leave stems
  // behind.
  bad["logs"][2390]["length"] = "long";
  serveDetail({{0, bad}});
  run(client->organization.syncObjectDetail({object(500, 17, 4, 0, 2400)}), kLongPageBound);
  EXPECT_EQ(stemNumbers(), (std::vector<std::int64_t>{99}));

  // The lists in the reverse order of their writing.
  const Json page = detailPage(17, 4, 500, 1, 600, 4, nullptr);
  Json reversed = Json::object();
  // The key list puts logs and stem_coordinates ahead of the stems they belong to.
  for (const char* key : {"logs", "stem_coordinates", "next_after_stem_number", "stems", "machine", "harvest_object",
                          "object_definition", "species_group_definitions", "classified_product_definitions"}) {
    reversed[key] = page.at(key);
  }
  serveDetail({{0, reversed}});
  run(client->organization.syncObjectDetail({object(500, 17, 4, 0, 2400)}), kLongPageBound);
  EXPECT_EQ(stemNumbers().size(), 600u);
  // The key joins machine id and object key. All 2400 logs must be counted, not just the stems,
  // since logs without their stem would be the first to go missing.
  EXPECT_EQ(run(client->localDatabase().harvestMirrorDao().loadObjectLogCounts(), kLongPageBound).at("17:4"), 2400);
}

TEST_F(MirrorSyncTest, AnUnreachableBackendEndsTheLoopWithoutAnError) {
  serveDetail({{0, detailPage(17, 4, 500, 1, 1, 1, nullptr)}});
  fake.addFault(fake_backend::Fault::brokenAnswer("/rest/v1/rpc/get_org_object_detail"));
  fake.clearRequests();
  // Two objects are handed in but one request is made: after the broken answer the second object
  // is not tried, and run returns normally.
  run(client->organization.syncObjectDetail(
      {object(500, 17, 4, 0, 1),
       object(501, 18, 4, 0, 1)}));
  EXPECT_EQ(fake.requestsTo("/rest/v1/rpc/get_org_object_detail").size(), 1u);
  EXPECT_TRUE(client->backendAvailability.isUnreachable());
}

TEST_F(MirrorSyncTest, StemsAreFetchedOnlyForObjectsWhoseCountDiffers) {
  int calls = 0;
  fake.onRpc("get_org_object_stems", [&](const fake_backend::RpcRequest& request) {
    ++calls;
    EXPECT_EQ(request.params, (Json{{"p_machine_id", 17}, {"p_object_key", 4}}));
    // The one row matches the stem count of 1 in the object, so the second sync finds nothing to
    // fetch. Its log_count of 3 differs from the object's 0 and still causes no new request.
    return Json::array({{{"stem_number", 1}, {"species_group_key", 1}, {"harvest_date", "2024-05-02T07:00:00Z"},
                         {"machine_lat", 62.1}, {"machine_lon", 17.1}, {"crane_lat", nullptr}, {"crane_lon", nullptr},
                         {"log_count", 3}}});
  });
  const std::vector<PublicHarvestObject> objects{
      object(500, 17, 4, 1, 0)};
  run(client->organization.syncObjectStems(objects));
  run(client->organization.syncObjectStems(objects));
  EXPECT_EQ(calls, 1);
}

TEST_F(MirrorSyncTest, SharedObjectsOfExcludedOrganizationsAreIgnored) {
  fake.onRpc("list_shared_harvest_objects", [](const fake_backend::RpcRequest&) {
    Json rows = Json::array();
    // The pairs are object id and harvester organization. Organization 1 is excluded by the call
    // below, which removes object 1 only.
    for (auto [object, organization] : std::vector<std::pair<int, int>>{{1, 1}, {2, 6}, {3, 5}, {4, 6}}) {
      Json row = listedObject(object, 17, object, 1, 1);
      // A missing start date and a null stem count must not fail the row: they become the clock's
      // current time and 0.
      row.erase("start_date");
      row["harvester_organization_id"] = organization;
      row["stem_count"] = nullptr;
      rows.push_back(row);
    }
    return rows;
  });
  const auto shared = run(client->organization.syncSharedHarvestObjects({1}));
  std::vector<std::int64_t> ids;
  for (const auto& object : shared) ids.push_back(object.harvestObjectId);
  // The result is not in listing order: both objects of organization 6 come before the one of
  // organization 5.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 4, 3}));
  EXPECT_EQ(shared[0].startDate, clock.nowUtc());
  EXPECT_EQ(shared[0].stemCount, 0);
  // The owner can be looked up for a stored object, while the excluded object 1 has left no trace.
  EXPECT_EQ(run(client->organization.getOrganizationIdForHarvestObject(3)), 5);
  EXPECT_EQ(run(client->organization.getOrganizationIdForHarvestObject(1)), std::nullopt);
}

TEST_F(MirrorSyncTest, PruneRemovesObjectsNoLongerListed) {
  serveDetail({{0, detailPage(17, 4, 500, 1, 1, 1, nullptr)}});
  // No listing runs in this test, so the object found in the cache on the next line was stored by
  // the detail sync itself.
  run(client->organization.syncObjectDetail({object(500, 17, 4, 0, 1)}));
  ASSERT_TRUE(run(client->organization.getCachedHarvestObject(500, std::nullopt)));
  // The argument names the objects still listed. An empty list therefore removes every mirrored
  // object, not none.
  run(client->organization.pruneMirror({}));
  EXPECT_FALSE(run(client->organization.getCachedHarvestObject(500, std::nullopt)));
}

}  // namespace
}  // namespace quorvane_api_test
