// Assortment groups against the fake backend and a real database file:
// saves through the outbox, pulls that never overwrite a pending save, and
// products from the mirror or the backend.
#include <gtest/gtest.h>

#include <QTest>

#include "../../local_db/tests/mirror_seed.h"
#include "backend_fixture.h"
#include "forwarding_backend.h"
#include "quorvane_api/features/assortment_groups/assortment_groups_feature.h"

using namespace quorvane_api;
using fake_backend::Fault;
using quorvane_api_test::Json;
using quorvane_api_test::LocalAndBackendTest;

namespace {

// The object most tests save, pull and read groups for. The products test uses object 2 as well,
// for the case the backend answers.
constexpr std::int64_t kObject = 1;
constexpr std::int64_t kOrganization = 3;

class AssortmentGroupsFeatureTest : public LocalAndBackendTest {
 protected:
  // The fake must know the forwarding procedures before a test body saves, as each save is a call
  // to one of them.
  AssortmentGroupsFeatureTest() { quorvane_api_test::installForwardingProcedures(fake, "2025-03-01T07:00:00Z"); }

  // Save calls the fake has recorded so far. The list is read afresh at each use, so a test can
  // compare its size before and after a step.
  std::vector<fake_backend::RecordedRequest> saves() const {
    return fake.requestsTo("/rest/v1/rpc/save_assortment_groups");
  }
  bool pending() { return run(local.assortmentGroupDao().isPending(kObject)); }

  static AssortmentGroup group(std::string id, std::string name, std::vector<ProductRef> products) {
    return {.id = std::move(id), .name = std::move(name), .products = std::move(products)};
  }

  // Built on the base fixture's database, backend and availability, which exist before this member
  // and outlive it. Marking the backend unreachable in a test therefore reaches the feature too.
  AssortmentGroupsFeature groups{remote.forwardingDao, local.assortmentGroupDao(), local.harvestMirrorDao(),
                                 availability};
};

TEST_F(AssortmentGroupsFeatureTest, SavedGroupsGoAsOneWholeSet) {
  signIn();
  const auto fresh = AssortmentGroup::create();
  EXPECT_EQ(fresh.id.size(), 36u);
  EXPECT_EQ(fresh.name, "");
  EXPECT_TRUE(fresh.products.empty());
  // The parentheses keep the preprocessor from splitting the macro's arguments at the comma inside
  // the braces.
  EXPECT_EQ((ProductRef{5, 100}).toString(), "ProductRef(5:100)");

  // The input is deliberately untidy: g2 comes before g1, product 5:100 is listed twice in g2, and
  // g3 has no products.
  run(groups.saveGroups(
      {group("g2", "Timmer", {{5, 100}, {5, 101}, {5, 100}}), group("g1", "Massa", {{6, 1}}), group("g3", "Tom", {})},
      kObject, kOrganization));
  ASSERT_EQ(saves().size(), 1u);
  // Comparing the dumped text pins the order as well: g1 (Massa) goes before g2 (Timmer), 5:100 is
  // sent once and g3 is left out.
  EXPECT_EQ(
      saves()[0].json().dump(),
      R"({"p_organization_id":3,"p_harvest_object_id":1,"p_groups":[)"
      R"({"id":"g1","name":"Massa","products":[{"machine_id":6,"product_key":1}]},)"
      R"({"id":"g2","name":"Timmer","products":[{"machine_id":5,"product_key":100},{"machine_id":5,"product_key":101}]}]})");
  EXPECT_FALSE(pending());
  const auto local = run(groups.getGroups(kObject));
  ASSERT_EQ(local.size(), 2u) << "the empty group is not kept";
  EXPECT_EQ(local[0], group("g1", "Massa", {{6, 1}}));
}

TEST_F(AssortmentGroupsFeatureTest, SavingOnlyEmptyGroupsRemovesThemAndSendsAnEmptySet) {
  signIn();
  // This save reaches the backend, so there is a stored group for the later empty set to remove.
  run(groups.saveGroups({group("g1", "Massa", {{6, 1}})}, kObject, kOrganization));
  markUnreachable();
  run(groups.saveGroups({group("g1", "Massa", {})}, kObject, kOrganization));
  EXPECT_TRUE(run(groups.getGroups(kObject)).empty());
  EXPECT_TRUE(pending()) << "kept for the next drain";
  // Still the one call from the first save: while the backend is marked unreachable the second is
  // only written locally.
  EXPECT_EQ(saves().size(), 1u);

  availability.reset();
  run(groups.drainOutbox());
  ASSERT_EQ(saves().size(), 2u);
  // The empty set is sent as an empty array rather than skipped; that call is what removes g1 from
  // the backend's table.
  EXPECT_EQ(saves()[1].json().at("p_groups"), Json::array());
  EXPECT_FALSE(pending());
  EXPECT_TRUE(fake.table("assortment_group").empty());
}

TEST_F(AssortmentGroupsFeatureTest, SyncWithAPendingSavePullsNothing) {
  signIn();
  // A group that exists only at the backend; a pull would bring it in and replace the local one.
  fake.table("assortment_group").push_back({{"id", "remote"}, {"harvest_object_id", kObject}, {"name", "Remote"}});
  fake.addFault(Fault::errorAnswer("/rest/v1/rpc/save_assortment_groups", 400, "P0001", "refused"));
  run(groups.saveGroups({group("g1", "Local", {{5, 100}})}, kObject, kOrganization));
  EXPECT_TRUE(pending());

  // One fault answers one request, so a second is needed: should the sync try the waiting save
  // again, it is refused too and stays pending.
  fake.addFault(Fault::errorAnswer("/rest/v1/rpc/save_assortment_groups", 400, "P0001", "refused"));
  fake.clearRequests();
  run(groups.syncGroups(kObject, kOrganization));
  EXPECT_TRUE(fake.requestsTo("/rest/v1/assortment_group").empty()) << "nothing pulled";
  const auto local = run(groups.getGroups(kObject));
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].name, "Local");
}

TEST_F(AssortmentGroupsFeatureTest, SyncTakesOverTheBackendsGroupsByName) {
  signIn();
  // Timmer is put in before Massa, so the order by name found below cannot come from insertion.
  // The row of object 99 must be kept out by the query's filter.
  auto& remoteGroups = fake.table("assortment_group");
  remoteGroups.push_back({{"id", "b"}, {"harvest_object_id", kObject}, {"name", "Timmer"}});
  remoteGroups.push_back({{"id", "a"}, {"harvest_object_id", kObject}, {"name", "Massa"}});
  remoteGroups.push_back({{"id", "x"}, {"harvest_object_id", 99}, {"name", "Other object"}});
  auto& products = fake.table("assortment_group_product");
  products.push_back(
      {{"assortment_group_id", "b"}, {"harvest_object_id", kObject}, {"machine_id", 5}, {"product_key", 100}});
  // A product whose group is not among those pulled; it must not turn up in any stored group.
  products.push_back(
      {{"assortment_group_id", "gone"}, {"harvest_object_id", kObject}, {"machine_id", 5}, {"product_key", 7}});

  // Opened before the sync, so the watch has to report the change by itself.
  auto watched = groups.watchGroups(kObject);
  run(groups.syncGroups(kObject, kOrganization));
  const auto reads = fake.requestsTo("/rest/v1/assortment_group");
  // The second request has the columns of assortment_group_product: the lookup by path also finds
  // longer paths that contain the one given.
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].queryText(), "select=id,name&harvest_object_id=eq.1&order=name.asc.nullslast");
  EXPECT_EQ(reads[1].queryText(), "select=assortment_group_id,machine_id,product_key&harvest_object_id=eq.1");
  EXPECT_FALSE(pending());
  // The watch delivers through the event loop, so the test keeps it turning for up to 30 seconds.
  // The value is tested first because none may have arrived yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return watched->value() && watched->value()->size() == 2; }, 30000));
  EXPECT_EQ((*watched->value())[0], group("a", "Massa", {})) << "groups without products are stored too";
  EXPECT_EQ((*watched->value())[1], group("b", "Timmer", {{5, 100}}));

  markUnreachable();
  // With the backend's rows gone, a failed pull mistaken for an empty answer would wipe both local
  // groups.
  remoteGroups.clear();
  run(groups.syncGroups(kObject, kOrganization));
  EXPECT_EQ(run(groups.getGroups(kObject)).size(), 2u) << "a failed pull changes nothing";
}

TEST_F(AssortmentGroupsFeatureTest, ProductsFromTheMirrorOrTheBackend) {
  signIn();
  // The mirror is not seeded yet, so object 2 has to be asked of the backend. The null name must
  // become no name, and 12.0 the whole number 12.
  fake.onRpc("object_products", [](const fake_backend::RpcRequest& r) {
    EXPECT_EQ(r.params.dump(), R"({"p_harvest_object_id":2})");
    return Json::array({{{"machine_id", 8}, {"product_key", 3}, {"product_name", nullptr}, {"log_count", 12.0}}});
  });
  EXPECT_EQ(run(groups.productsForObject(2)),
            (std::vector<local_db::ObjectProduct>{
                {.machineId = 8, .productKey = 3, .productName = std::nullopt, .logCount = 12}}));

  run(local.database().run([](local_db::Session& s) { local_db_testing::seedMirror(s); }));
  // Forgets the call made for object 2, so that any request recorded from here on belongs to the
  // mirrored read.
  fake.clearRequests();
  const auto mirrored = run(groups.productsForObject(kObject));
  ASSERT_EQ(mirrored.size(), 1u);
  EXPECT_EQ(mirrored[0].productName, "Timmer");
  EXPECT_TRUE(fake.requests().empty()) << "no backend call";

  // An object where a list of rows is expected.
  fake.onRpc("object_products", [](const fake_backend::RpcRequest&) { return Json::object(); });
  EXPECT_TRUE(run(groups.productsForObject(2)).empty()) << "an answer of the wrong shape gives none";
}

}  // namespace
