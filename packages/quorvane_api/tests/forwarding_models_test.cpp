// The forwarding feature's text formats and pure rules: landing names,
// coordinate lists, assortment keys, outline centres and landing summaries.
#include <gtest/gtest.h>

#include <limits>

#include "quorvane_api/features/forwarding/forwarding_models.h"

using namespace quorvane_api;

namespace {

// Checks free functions that turn text and rows into forwarding values, by calling them on literal
// input and comparing the results. Decoders are fed both well-formed text and malformed text,
// which must end in std::invalid_argument. The summary tests build rows or assortments by hand and
// read the totals back through the summary's methods. The tests share no state, so their order
// does not matter.
TEST(LandingNamedAfter, JoinsNewNamesInTheOrderTheyCame) {
  struct Case {
    std::optional<std::string> existing;
    std::vector<std::string> names;
    std::optional<std::string> expected;
  };
  // A name ends at " + " with its spaces, so "Timmer+Massa" is one name and Massa is added after
  // it. Blank pieces fall away: " + Timmer +  + " holds just Timmer. Case counts, so timmer is a
  // new name beside Timmer. With nothing to join the result is nullopt, not an empty text.
  const std::vector<Case> cases = {
      {std::nullopt, {"Timmer", "Massa"}, "Timmer + Massa"},
      {"Timmer + Massa", {"Massa", " Energi "}, "Timmer + Massa + Energi"},
      {"Timmer+Massa", {"Massa"}, "Timmer+Massa + Massa"},
      {std::nullopt, {}, std::nullopt},
      {std::nullopt, {" ", "\t"}, std::nullopt},
      {"Timmer + Massa", {"Timmer"}, "Timmer + Massa"},
      {" + Timmer +  + ", {"timmer"}, "Timmer + timmer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing.value_or("(none)"));
    EXPECT_EQ(landingNamedAfter(c.existing, c.names), c.expected);
  }
}

TEST(CoordinateList, WritesCompactPairsAndReadsThemBackExactly) {
  // Long fractions and a tiny value show whether the writer keeps enough digits: the decoded
  // points are compared for exact equality, so rounding while writing would fail.
  const std::vector<GeoPoint> points = {{61.123456789012345, 16.5}, {-0.1, 1e-9}};
  const std::string text = encodeCoordinates(points);
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(encodeCoordinates({{61.5, 16.25}}), "[[61.5,16.25]]");
  EXPECT_EQ(decodeCoordinates(text), points);
  // Absent and empty stay apart: no text gives no list, while "[]" gives a list without points.
  EXPECT_EQ(decodeCoordinates(std::nullopt), std::nullopt);
  EXPECT_EQ(decodeCoordinates("[]"), std::vector<GeoPoint>{});
  EXPECT_EQ(decodeCoordinates("[[1, 2, 3], [4, 5]]"), (std::vector<GeoPoint>{{1, 2}, {4, 5}}));
  // Whatever is wrong, be it the syntax, the shape, the number type or the nesting depth, the
  // caller gets one exception type. An error type of the JSON parser's own escaping here would
  // fail the test.
  for (const char* bad : {"[[1]]", "[[1,\"2\"]]", "[1,2]", "{}", "not json", "[[[1,2]]]",
                          "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(decodeCoordinates(std::string(bad)), std::invalid_argument);
  }
}

TEST(AssortmentKeys, AreAJsonArrayOfTexts) {
  const std::vector<std::string> keys = {"g1", "product:5:100"};
  EXPECT_EQ(encodeAssortmentKeys(keys), R"(["g1","product:5:100"])");
  EXPECT_EQ(decodeAssortmentKeys(R"(["g1","product:5:100"])"), keys);
  EXPECT_EQ(decodeAssortmentKeys("[]"), std::vector<std::string>{});
  // One element of the wrong type refuses the whole list; the good keys before it are not
  // returned.
  EXPECT_THROW(decodeAssortmentKeys(R"(["g1", 2])"), std::invalid_argument);
  EXPECT_THROW(decodeAssortmentKeys(R"("g1")"), std::invalid_argument);
}

TEST(OutlineMiddle, IsThePlainMeanOfTheCorners) {
  // Both coordinates sum to 9 over five corners, giving 1.8. The repeated corner counts twice; the
  // centre of the square's area would be 1.5.
  EXPECT_EQ(outlineMiddle({{0, 0}, {0, 3}, {3, 0}, {3, 3}, {3, 3}}), (GeoPoint{1.8, 1.8}));
  try {
    outlineMiddle({{0, 0}, {1, 1}});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "a landing outline needs at least three corners");
  }
}

TEST(SummariseLandings, GroupsByLandingAndSortsKeyedByVolume) {
  // Each row carries two logs and one marking, so the totals reveal how many rows were grouped:
  // landing A's three rows give 6 and 3.
  auto row = [](std::string landing, std::optional<std::string> key, double volume) {
    return remote_db::LandingSummaryRow{.landingId = std::move(landing),
                                        .latitude = 61,
                                        .longitude = 16,
                                        .landingName = "L",
                                        .assortmentKey = key,
                                        .assortmentName = key,
                                        .logCount = 2,
                                        .volumeM3 = volume,
                                        .markingCount = 1};
  };
  const auto summaries =
      summariseLandings({row("A", "g1", 1.0), row("B", "g2", 3.0), row("A", std::nullopt, 9.0), row("A", "g3", 2.5)});
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0].landingId, "A");
  EXPECT_EQ(summaries[1].landingId, "B");
  ASSERT_EQ(summaries[0].assortments.size(), 3u);
  EXPECT_EQ(summaries[0].assortments[0].assortmentKey, "g3");
  EXPECT_EQ(summaries[0].assortments[1].assortmentKey, "g1");
  EXPECT_EQ(summaries[0].assortments[2].assortmentKey, std::nullopt) << "unkeyed last, even with the most volume";
  EXPECT_EQ(summaries[0].logCount(), 6);
  EXPECT_EQ(summaries[0].markingCount(), 3);
  EXPECT_DOUBLE_EQ(summaries[0].volumeM3(), 12.5);
  EXPECT_EQ(summariseLandings({}).size(), 0u);
}

TEST(SummariseLandings, TotalsStopAtTheLimitsInsteadOfOverflowing) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::vector<std::int64_t> counts;
    std::int64_t total;
  };
  // The limit applies to the exact sum, not to each step. Clamping a running total would turn
  // {kMax, kMax, -kMax} into 0 and {kMax, 1, -1} into kMax - 1, yet both must give kMax. A sum
  // that fits is left alone: kMax + kMin is -1.
  const std::vector<Case> cases = {
      {{kMax, kMax}, kMax},
      {{kMax, 1, 5}, kMax},
      {{kMax - 1, 1}, kMax},
      {{kMin, kMin}, kMin},
      {{kMax, kMax, -kMax}, kMax},
      {{kMax, 1, -1}, kMax},
      {{kMax, kMin}, -1},
  };
  for (const Case& c : cases) {
    LandingSummary summary{.landingId = "A", .assortments = {}};
    for (const std::int64_t count : c.counts) {
      summary.assortments.push_back(
          {.assortmentKey = "g", .name = "g", .logCount = count, .volumeM3 = 1, .markingCount = count});
    }
    SCOPED_TRACE(::testing::PrintToString(c.counts));
    EXPECT_EQ(summary.logCount(), c.total);
    EXPECT_EQ(summary.markingCount(), c.total);
  }
}

}  // namespace
