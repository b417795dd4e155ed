// Paged listings against a service that never lets them end: one that
// ignores the offset, one that answers new full pages forever. Each listing
// ends with a clear error instead of asking on while its rows pile up.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fake_backend_fixture.h"
#include "remote_db/dao/remote_organization_dao.h"

using fake_backend::Fault;
using remote_db::RemoteOrganizationDao;
using remote_db::ResponseFormatError;
using remote_db_test::FakeBackendTest;
using remote_db_test::Json;

namespace {

// The id makes each row unique, so two pages are equal only if the service sent the same one
// twice. harvester_organization_id lets the same rows serve the shared listing too.
Json listedObject(std::int64_t id) {
  return {{"harvest_object_id", id}, {"machine_id", 17},          {"object_key", id},     {"object_name", "o"},
          {"contract_number", "c"},  {"object_user_id", "u1"},    {"machine_name", nullptr}, {"machine_model", nullptr},
          {"start_date", "2024-05-01T00:00:00Z"}, {"end_date", nullptr}, {"stem_count", 1}, {"log_count", 1},
          {"latitude", nullptr},     {"longitude", nullptr},      {"harvester_organization_id", 5}};
}

Json stem(std::int64_t number) {
  return {{"stem_number", number}, {"species_group_key", 1}, {"harvest_date", "2024-05-02T07:00:00Z"},
          {"machine_lat", nullptr}, {"machine_lon", nullptr}, {"crane_lat", nullptr}, {"crane_lon", nullptr},
          {"log_count", 1}};
}

class PagedListingTest : public FakeBackendTest {
 protected:
  // The message of the ResponseFormatError `task` ends in.
  template <typename T>
  std::string formatError(QCoro::Task<T> task) {
    // The task was already started when it was made, so its requests may be under way before this
    // call. Other exception types pass through and fail the test.
    try {
      run(std::move(task));
    } catch (const ResponseFormatError& e) {
      EXPECT_EQ(e.code(), "backend.bad_answer");
      return e.what();
    }
    ADD_FAILURE() << "the listing ended without an error";
    // An empty text matches none of the expected messages, so the caller's comparison fails as
    // well.
    return {};
  }

  // Counts since the last clearRequests(), so a test clears the record before the listing it wants
  // to measure.
  std::size_t requestsTo(const std::string& function) { return fake.requestsTo("/rest/v1/rpc/" + function).size(); }
};

TEST_F(PagedListingTest, AServiceThatIgnoresTheOffsetEndsEachListingAtItsSecondPage) {
  // Two and a half pages of each listing.
  const auto rows = [](auto make) {
    Json list = Json::array();
    // With 900 rows to a page this makes 2250 rows: two full pages and a last one of 450.
    for (std::int64_t i = 1; i <= RemoteOrganizationDao::kListingPage * 5 / 2; ++i) list.push_back(make(i));
    return list;
  };
  const Json objects = rows(listedObject);
  const Json stems = rows(stem);
  // The handlers return the whole list and the fake applies the offset and page size. They hold
  // the lists by reference, so the lists must outlive the calls.
  fake.onRpc("list_org_harvest_objects", [&](const fake_backend::RpcRequest&) { return objects; });
  fake.onRpc("get_org_object_stems", [&](const fake_backend::RpcRequest&) { return stems; });
  fake.onRpc("list_shared_harvest_objects", [&](const fake_backend::RpcRequest&) { return objects; });
  RemoteOrganizationDao dao(client());

  // As the service should answer: every row once.
  EXPECT_EQ(run(dao.getOrgHarvestObjects(5)).size(), objects.size());
  EXPECT_EQ(run(dao.getObjectStems(17, 4)).size(), stems.size());
  EXPECT_EQ(run(dao.listSharedHarvestObjects()).size(), objects.size());

  // The path is a prefix that covers all three functions. Unlike a raw answer this fault stays in
  // force, so it is added once for the whole loop.
  fake.addFault(Fault::offsetIgnored("/rest/v1/rpc/"));
  struct Case {
    std::string function;
    std::function<std::string()> list;
  };
  // The calls are wrapped in lambdas because a task starts when it is made; a listing must not
  // start before clearRequests() has run for its case.
  const std::vector<Case> cases = {
      {"list_org_harvest_objects", [&] { return formatError(dao.getOrgHarvestObjects(5)); }},
      {"get_org_object_stems", [&] { return formatError(dao.getObjectStems(17, 4)); }},
      {"list_shared_harvest_objects", [&] { return formatError(dao.listSharedHarvestObjects()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    fake.clearRequests();
    EXPECT_EQ(c.list(), c.function + ": page 2 repeats the rows of the page before it (the offset is not taken)");
    // The second page is enough to notice the repeat; no third one is asked for.
    EXPECT_EQ(requestsTo(c.function), 2u);
  }
}

TEST_F(PagedListingTest, FullPagesPastTheBoundEndTheListing) {
  auto options = testOptions();
  options.maxListingPages = 3;
  auto bounded = makeClient(options);
  // Every page full and new, whatever the offset.
  std::int64_t next = 0;
  // `next` runs on across requests: the pages hold stems 1 to 900, 901 to 1800 and so on. No page
  // repeats the one before, so the repeat check stays quiet and only the page bound can end the
  // listing.
  fake.onRpc("get_org_object_stems", [&](const fake_backend::RpcRequest&) {
    Json page = Json::array();
    for (std::int64_t i = 0; i < RemoteOrganizationDao::kListingPage; ++i) page.push_back(stem(++next));
    return page;
  });
  // Makes the fake send the handler's rows as they are. If it applied the offset to these 900
  // rows, the second page would be empty and the listing would end normally.
  fake.addFault(Fault::offsetIgnored("/rest/v1/rpc/get_org_object_stems"));
  RemoteOrganizationDao dao(*bounded);
  EXPECT_EQ(formatError(dao.getObjectStems(17, 4)), "get_org_object_stems: still full after 3 pages");
  // The bound is checked before a fourth page is requested.
  EXPECT_EQ(requestsTo("get_org_object_stems"), 3u);

  // A listing that ends within the bound is whole.
  fake.clearFaults();
  fake.clearRequests();
  Json stems = Json::array();
  // 1805 rows are pages of 900, 900 and 5. The third page is the last one allowed, but it is
  // short, so the listing is complete and raises no error.
  for (std::int64_t i = 1; i <= RemoteOrganizationDao::kListingPage * 2 + 5; ++i) stems.push_back(stem(i));
  fake.onRpc("get_org_object_stems", [&](const fake_backend::RpcRequest&) { return stems; });
  EXPECT_EQ(run(dao.getObjectStems(17, 4)).size(), stems.size());
  EXPECT_EQ(requestsTo("get_org_object_stems"), 3u);
}

TEST_F(PagedListingTest, TheOrganizationsOfAnAdminEndWhenTheOffsetIsIgnored) {
  signIn();
  // With this permission the DAO reads the organization table itself, page by page.
  fake.onRpc("has_global_permission", [](const fake_backend::RpcRequest&) { return Json(true); });
  auto& organizations = fake.table("organization");
  // Ten rows more than one page, so a second request is needed and an ignored offset has an
  // effect.
  for (std::int64_t id = 1; id <= RemoteOrganizationDao::kOrganizationPage + 10; ++id) {
    organizations.push_back({{"id", id}, {"created_at", "2024-01-01T00:00:00Z"}, {"updated_at", "2024-01-01T00:00:00Z"},
                             {"business_name", "b"}, {"business_id", "1"}});
  }
  RemoteOrganizationDao dao(client());
  // Stops the test if the normal listing is wrong, since the errors checked below would then mean
  // little.
  ASSERT_EQ(run(dao.getOrganizationsForCurrentUser()).size(), organizations.size());
  fake.addFault(Fault::offsetIgnored("/rest/v1/organization"));
  fake.clearRequests();
  EXPECT_EQ(formatError(dao.getOrganizationsForCurrentUser()),
            "organization: page 2 repeats the rows of the page before it (the offset is not taken)");
  EXPECT_EQ(fake.requestsTo("/rest/v1/organization").size(), 2u);
}

}  // namespace
