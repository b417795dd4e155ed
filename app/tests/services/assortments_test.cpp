// Assortments of harvest objects: keys, names, merged lists and colours,
// and the stems of an object read from the harvest mirror.
#include <gtest/gtest.h>

#include "forwarding/forwarding_fixture.h"
#include "services/forwarding/assortments.h"
#include "services/forwarding/assortments_backend.h"

using services::AssortmentGroup;
using services::ProductRef;
using services::Assortment;
using services::Assortments;

namespace {

// The braces fill ObjectProduct in the order machine, product key, name, log count. The name is
// moved because the parameter is already this function's own copy.
services::ObjectProduct product(std::int64_t machine, std::int64_t key, std::optional<std::string> name,
                                std::int64_t count) {
  return {machine, key, std::move(name), count};
}

}  // namespace

// The group holds product 13 of machine 3, so product 12 of the same machine stays outside it and
// falls back to the key that productKey builds from machine and product key.
TEST(Assortments, ProductOutsideEveryGroupIsItsOwnAssortment) {
  EXPECT_EQ(Assortments::productKey(3, 12), "product:3:12");
  const Assortments assortments({AssortmentGroup{"g", "Timmer", {{3, 13}}}});
  EXPECT_EQ(assortments.keyOf(3, 12), "product:3:12");
  EXPECT_EQ(assortments.nameOf(3, 12, "Massa"), "Massa");
  // The name passed in is handed back as it is, so a product without a name stays without one. No
  // label is made up here; that is left to productDisplayName.
  EXPECT_EQ(assortments.nameOf(3, 12, std::nullopt), std::nullopt);
  EXPECT_EQ(Assortments::ungrouped().keyOf(3, 13), "product:3:13");

  // An ungrouped product still gets a full entry: its own key and name, itself as the one member,
  // and its log count of 4.
  const auto list = assortments.list({product(3, 12, "Massa", 4)});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (Assortment{"product:3:12", "Massa", {{3, 12}}, 4}));
}

// Product 3:13 stands in both groups. The later one in the vector takes it, which leaves the early
// group with 3:12 alone. The name of the group also replaces the product's own.
TEST(Assortments, GroupMergesItsProductsAndTheLaterGroupWins) {
  const Assortments assortments({AssortmentGroup{"early", "Early", {{3, 12}, {3, 13}}},
                                 AssortmentGroup{"late", "Late", {{3, 13}, {4, 1}}}});
  EXPECT_EQ(assortments.keyOf(3, 12), "early");
  EXPECT_EQ(assortments.keyOf(3, 13), "late");
  EXPECT_EQ(assortments.nameOf(3, 13, "Own name"), "Late");

  const auto list = assortments.list(
      {product(3, 12, "A", 5), product(3, 13, "B", 2), product(4, 1, "C", 7), product(9, 9, "Lone", 6)});
  // Four products give three entries. Late adds up 2 logs of 3:13 and 7 of 4:1, so 9 across two
  // machines; Lone has 6; Early has the 5 of 3:12, without the 2 that went to Late.
  ASSERT_EQ(list.size(), 3u);
  // Largest log count first.
  EXPECT_EQ(list[0], (Assortment{"late", "Late", {{3, 13}, {4, 1}}, 9}));
  EXPECT_EQ(list[1], (Assortment{"product:9:9", "Lone", {{9, 9}}, 6}));
  EXPECT_EQ(list[2], (Assortment{"early", "Early", {{3, 12}}, 5}));
}

TEST(Assortments, ColoursCycleThroughSevenLargestFirst) {
  std::vector<services::ObjectProduct> products;
  // The counts fall from 99 to 92 as the key rises, so product i comes out at position i - 1 and
  // its colour can be told from its key.
  for (int i = 1; i <= 8; ++i) products.push_back(product(1, i, std::nullopt, 100 - i));
  const auto list = Assortments::ungrouped().list(products);
  const auto colors = services::assortmentColors(list);
  ASSERT_EQ(colors.size(), 8u);
  EXPECT_EQ(colors.at("product:1:1"), 0xFFFFB300u);
  EXPECT_EQ(colors.at("product:1:2"), 0xFFEC407Au);
  EXPECT_EQ(colors.at("product:1:7"), 0xFFEEFF41u);
  // The eighth entry wraps round: index 7 modulo 7 is 0, the colour of the first.
  EXPECT_EQ(colors.at("product:1:8"), 0xFFFFB300u);
}

TEST(Assortments, ProductNoLongerOnTheObjectShowsAsUnclassifiedWithItsKey) {
  const std::vector<services::ObjectProduct> products{product(3, 12, "Timmer", 4), product(3, 14, std::nullopt, 1)};
  EXPECT_EQ(services::productDisplayName(products, ProductRef{3, 12}, "Unclassified"), "Timmer");
  // Without a name, the caller's label and the product key form the text. The next case gives the
  // same form for a product that is missing from the list altogether.
  EXPECT_EQ(services::productDisplayName(products, ProductRef{3, 14}, "Oklassat"), "Oklassat 14");
  EXPECT_EQ(services::productDisplayName(products, ProductRef{3, 99}, "Unclassified"), "Unclassified 99");
  EXPECT_EQ(services::findObjectProduct(products, ProductRef{3, 99}), nullptr);
}

class ObjectStemsTest : public forwarding_test::MirrorTest {};

TEST_F(ObjectStemsTest, SubObjectTakesWholeMachineObjectsThatHoldIt) {
  // Harvest object 1: machine object 5:7 holds sub-objects 10 and 11 (a row
  // each), machine object 6:2 holds only sub-object 11.
  addMachineObject(5, 7, 1, 1, 10);
  sql("INSERT INTO sub_object VALUES (5, 7, 2, 11, 'S2', 'Sub 2')");
  addMachineObject(6, 2, 1, 1, 11);
  // The three stems of 5:7 differ in sub-object key: 1, 2 and none. A filter on the stem's own key
  // would separate them, so they show that the sub-object picks machine objects and not stems.
  addStem(5, 7, 1, 60.0, 15.0, {{}}, "2025-03-01T07:00:00.000Z", 1);
  addStem(5, 7, 2, 60.0, 15.0, {{}}, "2025-03-01T07:00:00.000Z", 2);
  addStem(5, 7, 3, 60.0, 15.0, {{}});
  addStem(6, 2, 1, 60.0, 15.0, {{}}, "2025-03-01T07:00:00.000Z", 1);

  auto numbers = [](const std::vector<services::HarvestedStem>& stems) {
    std::vector<std::int64_t> result;
    for (const auto& stem : stems) result.push_back(stem.stem.stemNumber);
    return result;
  };
  const auto all = run(services::loadObjectStems(client->organization, 1, std::nullopt));
  // The result has one inner list per machine object, here 5:7 before 6:2. Stem numbers repeat
  // between machine objects, so the lists can't be joined on the number alone.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(numbers(all[0]), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(numbers(all[1]), (std::vector<std::int64_t>{1}));

  // Sub-object 10 stands for key 1 of 5:7, yet stems 2 and 3 come along too. 6:2 has no row for 10
  // and drops out.
  const auto ofSub10 = run(services::loadObjectStems(client->organization, 1, 10));
  ASSERT_EQ(ofSub10.size(), 1u);
  EXPECT_EQ(numbers(ofSub10[0]), (std::vector<std::int64_t>{1, 2, 3}));

  const auto ofSub11 = run(services::loadObjectStems(client->organization, 1, 11));
  ASSERT_EQ(ofSub11.size(), 2u);
  EXPECT_EQ(numbers(ofSub11[0]), (std::vector<std::int64_t>{1, 2, 3}));

  // A harvest object without any rows gives an empty result, not an error.
  EXPECT_TRUE(run(services::loadObjectStems(client->organization, 2, std::nullopt)).empty());
}
