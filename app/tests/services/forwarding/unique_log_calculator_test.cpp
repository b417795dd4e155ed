// The unique-log arithmetic: distances against a geodesic reference,
// margins, uniqueness, standouts, comparisons and the neighbourhood filters.
#include <cmath>
#include <limits>

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include "stem_builder.h"
#include "services/forwarding/unique_log_calculator.h"
#include "shared_kernel/geo_distance.h"

using services::Relative;
using services::Standout;
using services::UniqueLogCalculator;
using Calc = services::UniqueLogCalculator;
using forwarding_test::LogShape;
using forwarding_test::logOf;

namespace {

// The margin when no other log can be compared with this one. Infinity equals itself, so it can be
// tested exactly.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The key becomes the stem number, so different keys give different logs even when all measures
// agree. Butt comes before top here but after it in LogShape, so the two change places on the way.
services::HarvestedLog log(std::int64_t key, std::int64_t length, std::optional<std::int64_t> butt = 300,
                      std::optional<std::int64_t> top = 200, std::int64_t product = 1) {
  return logOf(3, 12, key, 1, LogShape{product, length, top, 250, butt});
}

}  // namespace

TEST(UniqueLogCalculator, FlatDistanceMatchesTheGeodesicUpToOneKilometre) {
  EXPECT_EQ(shared_kernel::flatDistance({60, 15}, {60, 15}), 0.0);
  EXPECT_NEAR(shared_kernel::flatDistance({59.5, 15}, {60.5, 15}), 111'400, 100);
  EXPECT_NEAR(shared_kernel::flatDistance({60, 14.5}, {60, 15.5}), 55'800, 100);

  const auto& geodesic = GeographicLib::Geodesic::WGS84();
  for (double latitude : {55.0, 60.0, 65.0, 70.0}) {
    for (double azimuth : {0.0, 37.0, 90.0, 145.0, 270.0}) {
      for (double metres : {1.0, 20.0, 100.0, 1000.0}) {
        double lat2 = 0, lon2 = 0;
        geodesic.Direct(latitude, 16.0, azimuth, metres, lat2, lon2);
        const double flat = shared_kernel::flatDistance({latitude, 16.0}, {lat2, lon2});
        // The tolerance grows with the distance: 1 mm at 1 m, 1 m at 1000 m.
        EXPECT_NEAR(flat, metres, metres * 0.001) << latitude << "° " << azimuth << "° " << metres << " m";
      }
    }
  }
}

TEST(UniqueLogCalculator, MarginsAndUniqueness) {
  const auto alone = log(1, 200);
  EXPECT_EQ(Calc::margin(alone, {alone}, 10, 10, nullptr), kInf);
  EXPECT_EQ(Calc::uniqueLogs({alone}, 10, 10).size(), 1u);
  // Length alone can rule a log out: at 200 cm a log without neighbours is unique, at 199 cm it is
  // not.
  EXPECT_TRUE(Calc::uniqueLogs({log(1, 199)}, 10, 10).empty());

  // Two rows equal in every field are one log: both unique.
  const auto twin = log(1, 400);
  EXPECT_EQ(Calc::uniqueLogs({twin, twin}, 10, 10).size(), 2u);

  struct Case {
    const char* what;
    services::HarvestedLog a, b;
    std::int64_t diameterTolerance, lengthTolerance;
    double expected;
  };
  // A part of the margin is a difference divided by its tolerance, and the largest part counts. In
  // the third case length gives 10 / 10 = 1 and butt 30 / 10 = 3, so the margin is 3. In the
  // fourth the butt drops out and length gives 5 / 10 = 0.5. With length tolerance 0, equal
  // lengths give 0 and a difference of 1 cm gives infinity.
  const Case cases[] = {
      {"length tolerance 0, equal lengths", log(1, 400), log(2, 400), 10, 0, 0.0},
      {"length tolerance 0, 1 cm apart", log(1, 400), log(2, 401), 10, 0, kInf},
      {"largest part wins", log(1, 400), log(2, 410, 330), 10, 10, 3.0},
      {"missing butt is no difference", log(1, 400, std::nullopt), log(2, 405, 500), 10, 10, 0.5},
      {"another product", log(1, 400), log(2, 400, 300, 200, 2), 10, 10, kInf},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Calc::margin(c.a, {c.a, c.b}, c.diameterTolerance, c.lengthTolerance, nullptr), c.expected) << c.what;
  }

  // A log whose product occurs once nearby is unique, however alike the
  // logs of other products are.
  const auto single = log(1, 400, 300, 200, 7);
  // Logs 2 and 3 share a product and lie 1 cm apart, a margin of 0.1, so they rule each other out.
  const auto unique = Calc::uniqueLogs({single, log(2, 400), log(3, 401)}, 10, 10);
  ASSERT_EQ(unique.size(), 1u);
  EXPECT_EQ(unique[0], single);
  // The eye margin ignores product and mid diameter.
  EXPECT_NEAR(Calc::eyeMargin(single, {single, log(2, 415)}, nullptr), 0.5, 1e-12);
}

TEST(UniqueLogCalculator, StandoutAndComparison) {
  // Keys from 100 up are a second species. The calculator is given the address of this lookup, so
  // it must outlive the calls.
  const Calc::SpeciesLookup species = [](const services::HarvestedLog& l) -> std::optional<std::int64_t> {
    return l.stemNumber >= 100 ? 2 : 1;
  };
  const auto subject = log(1, 500);
  EXPECT_EQ(Calc::standout(subject, {subject}, &species), Standout::alone);
  EXPECT_EQ(Calc::standout(subject, {subject, log(100, 500), log(101, 400)}, &species), Standout::onlySpecies);
  EXPECT_EQ(Calc::standout(subject, {subject, log(2, 400), log(3, 420)}, &species), Standout::longest);
  EXPECT_EQ(Calc::standout(log(1, 300), {log(1, 300), log(2, 400), log(3, 420)}, &species), Standout::shortest);
  // This log is also the shortest, but by only 5 cm, which is too little to stand out; its butt
  // leads by 180, and that decides.
  EXPECT_EQ(Calc::standout(log(1, 400, 500), {log(1, 400, 500), log(2, 410, 300), log(3, 405, 320)}, &species),
            Standout::thickestButt);
  EXPECT_EQ(Calc::standout(log(1, 400), {log(1, 400), log(2, 410), log(3, 405)}, &species), Standout::none);

  const auto peers = std::vector{log(2, 400), log(3, 420), log(4, 500)};
  auto with = [&](const services::HarvestedLog& l) {
    auto all = peers;
    all.push_back(l);
    return all;
  };
  const auto more = Calc::comparison(log(1, 436), with(log(1, 436)), &species);
  ASSERT_TRUE(more);
  EXPECT_EQ(more->medianLength, 420);
  EXPECT_EQ(more->lengthRelative, Relative::more);
  EXPECT_EQ(more->diameterRelative, Relative::typical);
  // The median of 400, 420 and 500 is 420: 435 lies 15 above it and is still typical, 436 lies 16
  // above and counts as more.
  EXPECT_EQ(Calc::comparison(log(1, 435), with(log(1, 435)), &species)->lengthRelative, Relative::typical);
  EXPECT_FALSE(Calc::comparison(subject, {subject, log(100, 400)}, &species));
}

TEST(UniqueLogCalculator, NeighbourhoodFilters) {
  using forwarding_test::stemAt;
  std::vector<services::HarvestedStem> stems{stemAt(1, 0, {{}}), stemAt(2, 19.9, {{}}),
                                                          stemAt(3, 20.5, {{}}), stemAt(4, -19.9, {{}})};
  // These point into stems, so the vector must not grow while they are in use; the harvest dates
  // set further down are seen through them.
  const auto all = Calc::pointersTo(stems);
  const auto near = Calc::distanceFromPoint(all, forwarding_test::kOrigin);
  // 19.9 m to either side is kept and 20.5 m is dropped; the given order stays.
  ASSERT_EQ(near.size(), 3u);
  EXPECT_EQ(near[1]->stem.stemNumber, 2);
  // Equal distances keep the earlier stem.
  EXPECT_EQ(Calc::closestLog({all[1], all[3], all[2]}, forwarding_test::kOrigin)->stem.stemNumber, 2);

  const auto at = forwarding_test::kHarvestStart;
  stems[0].stem.harvestDate = at.addSeconds(-(10 * 60 + 30));
  stems[1].stem.harvestDate = at.addSeconds(11 * 60);
  stems[2].stem.harvestDate = at.addSeconds(10 * 60 + 59);
  stems[3].stem.harvestDate = at.addSeconds(-11 * 60);
  // A difference of 10 min 59 s is still in range and a full 11 min is out.
  const auto inTime = Calc::timeRange(all, at);
  ASSERT_EQ(inTime.size(), 2u);
  EXPECT_EQ(inTime[0]->stem.stemNumber, 1);
  EXPECT_EQ(inTime[1]->stem.stemNumber, 3);
}

TEST(StemIndex, AnswersAsThePassesOverEveryStem) {
  // Stems on a 7 m lattice (many on cell borders, ties between them), two
  // at one place, one without a position; points among, beside and far
  // from them.
  std::vector<services::HarvestedStem> stems;
  std::int64_t number = 1;
  for (int i = 0; i < 12; ++i) {
    for (int k = 0; k < 12; ++k) stems.push_back(forwarding_test::stemAt(number++, k * 7.0, {}, 0, 3, 12, i * 7.0));
  }
  // Shares its place with the lattice stem of i = 2 and k = 2, so at(14, 14) is a tie at distance
  // zero that the earlier stem must win.
  stems.push_back(forwarding_test::stemAt(number++, 14.0, {}, 0, 3, 12, 14.0));
  stems.push_back(forwarding_test::stemAt(number++, 0, {}));
  stems.back().position0 = {std::nan(""), std::nan("")};
  const auto all = Calc::pointersTo(stems);
  const services::StemIndex index(all);
  const auto at = [](double north, double east) { return forwarding_test::offset(forwarding_test::kOrigin, north, east); };
  const shared_kernel::LatLng points[] = {
      at(0, 0),      at(3.5, 3.5),  at(14, 14),   at(20.0, 33.0), at(-30, -30), at(38.5, 10.5), at(77, 77),
      at(-400, 50), at(1500, -2000), at(10.49, 3.5), {std::nan(""), 17.0},      {89.5, 17.0},   {62.0, 1e12},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(point.toString());
    // Pointers are compared, so a tie has to go to the very same stem, and within must also keep
    // the order of the pass.
    EXPECT_EQ(index.closest(point), Calc::closestLog(all, point));
    EXPECT_EQ(index.within(point), Calc::distanceFromPoint(all, point));
  }
  // A first stem without a position is kept by the pass: so by the index.
  std::vector<const services::HarvestedStem*> oddFirst{all.back()};
  oddFirst.insert(oddFirst.end(), all.begin(), all.end() - 1);
  // A comparison with NaN is false, so no later stem counts as closer than the first.
  EXPECT_EQ(services::StemIndex(oddFirst).closest(at(3, 3)), all.back());
  EXPECT_EQ(services::StemIndex({}).closest(at(3, 3)), nullptr);
}
