// Assortment groups and their save outbox.
#include "dao_fixture.h"
#include "local_db/dao/assortment_group_dao.h"

using namespace local_db;
using local_db_testing::DaoTest;

namespace {

AssortmentGroupWithProducts group(std::string id, std::string name,
                                  std::vector<std::pair<std::int64_t, std::int64_t>> products) {
  // Both ids are left 0 because the replace fills them in from its own arguments. `id` is copied,
  // not moved, since each product below needs it too.
  AssortmentGroupWithProducts g{{.id = id, .organizationId = 0, .harvestObjectId = 0, .name = std::move(name)}, {}};
  for (auto [machine, product] : products) {
    g.products.push_back({.assortmentGroupId = id, .harvestObjectId = 0, .machineId = machine, .productKey = product});
  }
  return g;
}

}  // namespace

class AssortmentGroupDaoTest : public DaoTest {
 protected:
  // Shares the fixture's clock, so a test can predict the changedAt stamp of a save.
  AssortmentGroupDao dao{database(), clock};
};

TEST_F(AssortmentGroupDaoTest, GroupsAreReplacedAndReadByName) {
  auto watch = dao.watchGroups(1);
  waitForEmission(*watch, 0);
  EXPECT_TRUE(watch->value()->empty());

  // Passed in the order Timmer, Massa, Björk, so the alphabetical result below comes from the read
  // and not from the insertion.
  await(dao.replaceGroups({group("g2", "Timmer", {{5, 100}, {5, 101}}), group("g1", "Massa", {}),
                           group("g3", "Björk", {{5, 102}})},
                          1, 3, true));
  // Product (5, 100) is also in object 1's "Timmer": a product may be in only one group per
  // object, not overall. The final false keeps this replace out of the outbox, as the last check
  // shows.
  await(dao.replaceGroups({group("other", "Annat", {{5, 100}})}, 2, 3, false));
  auto groups = await(dao.getGroups(1));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].group.name, "Björk");
  EXPECT_EQ(groups[1].group.name, "Massa");
  EXPECT_TRUE(groups[1].products.empty());
  EXPECT_EQ(groups[2].products.size(), 2u);
  EXPECT_EQ(groups[2].group.organizationId, 3) << "the organization comes from the call";
  EXPECT_EQ(groups[2].products[0].harvestObjectId, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch->value()->size() == 3; }, 30000));

  // A product in two groups fails the replace and changes nothing.
  EXPECT_THROW(await(dao.replaceGroups({group("x", "X", {{5, 100}}), group("y", "Y", {{5, 100}})}, 1, 3, true)),
               SqliteException);
  EXPECT_EQ(await(dao.getGroups(1)).size(), 3u);

  // An empty list removes the groups of object 1 alone and still counts as a save to send.
  await(dao.replaceGroups({}, 1, 3, true));
  EXPECT_TRUE(await(dao.getGroups(1)).empty());
  EXPECT_EQ(await(dao.getGroups(2)).size(), 1u);
  EXPECT_TRUE(await(dao.isPending(1)));
  EXPECT_FALSE(await(dao.isPending(2)));
}

TEST_F(AssortmentGroupDaoTest, TheWatchFollowsAChangeToTheProductsAlone) {
  await(dao.replaceGroups({group("g1", "Timmer", {{5, 100}})}, 1, 3, true));
  auto watch = dao.watchGroups(1);
  waitForEmission(*watch, 0);
  ASSERT_EQ(watch->value()->size(), 1u);
  ASSERT_EQ(watch->value()->front().products.size(), 1u);
  // Inserts straight into the product table, leaving the group table untouched, so only a watch
  // that also follows products emits again.
  run([](Session& s) {
    s.insert(forInsert(AssortmentGroupProductCompanion::insert(
        {.assortmentGroupId = "g1", .harvestObjectId = 1, .machineId = 5, .productKey = 101})));
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch->value()->front().products.size() == 2; }, 30000))
      << "the watch missed the new product";
}

TEST_F(AssortmentGroupDaoTest, ASaveDuringTheUploadKeepsTheOutboxRow) {
  await(dao.replaceGroups({group("g", "G", {})}, 1, 3, true));
  const auto sent = await(dao.pending());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].changedAt, clock.nowUtc());

  // Gives the second save a stamp 1 ms later than the one already read for sending, so the two can
  // be told apart.
  clock.advance(std::chrono::milliseconds(1));
  await(dao.replaceGroups({group("g", "G2", {})}, 1, 3, true));
  EXPECT_EQ(await(dao.pending()).size(), 1u) << "one row per object";
  // Confirms the upload with the first save's stamp. The row now carries the later one, so it
  // stays until that stamp is confirmed too.
  await(dao.markSaved(1, sent[0].changedAt));
  EXPECT_TRUE(await(dao.isPending(1))) << "a later save stays";
  await(dao.markSaved(1, clock.nowUtc()));
  EXPECT_FALSE(await(dao.isPending(1)));

  // Puts a row in each of the three tables first, so the zero counts prove that the clearing
  // emptied them, the unsent outbox row included.
  await(dao.replaceGroups({group("g", "G3", {{5, 1}})}, 1, 3, true));
  await(dao.clearLocalCache());
  for (const char* table : {"assortment_group", "assortment_group_product", "assortment_group_outbox"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
}
