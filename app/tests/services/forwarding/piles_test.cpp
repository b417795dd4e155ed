// Estimated piles, the passed-pile detector, claims and volumes.
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "services/forwarding/piles.h"
#include "shared_kernel/geo_distance.h"
#include "stem_builder.h"

using forwarding_test::kHarvestStart;
using forwarding_test::kOrigin;
using forwarding_test::LogShape;
using forwarding_test::offset;
using forwarding_test::stemAt;
using services::Assortments;
using services::EstimatedPile;
using services::PassedPileDetector;
using services::PileEstimator;

namespace {

// The stem numbers in the order the pile lists them, for comparing with a plain list. A pile
// refers to its stems by pointer, so the tests keep their stems in a named vector while they look
// at piles.
std::vector<std::int64_t> stemNumbers(const EstimatedPile& pile) {
  std::vector<std::int64_t> numbers;
  for (const auto* stem : pile.stems) numbers.push_back(stem->stem.stemNumber);
  return numbers;
}

}  // namespace

TEST(PileEstimator, StopsAreCutFromTheirFirstStem) {
  // Harvested in the order 57, 58, 59, 60 along a line: 0, 4, 6 and 9 m.
  const std::vector<services::Stem> stems{stemAt(58, 4, {{}}, 1), stemAt(57, 0, {{}}, 0), stemAt(59, 6, {{}}, 2),
                                          stemAt(60, 9, {{}}, 3)};
  // Stem 59 is only 2 m from 58 but 6 m from 57, where the stop began, so it starts a new stop; 60
  // is 3 m from 59 and joins it. The stems are passed with 58 first, so the order must come from
  // the harvest dates.
  const auto piles = PileEstimator::estimate(stems, Assortments::ungrouped());
  ASSERT_EQ(piles.size(), 2u);
  EXPECT_EQ(stemNumbers(piles[0]), (std::vector<std::int64_t>{57, 58}));
  EXPECT_EQ(stemNumbers(piles[1]), (std::vector<std::int64_t>{59, 60}));
  // The key is made of machine 3, object 12, the stop's first stem 57 and the assortment key
  // product:3:1.
  EXPECT_EQ(piles[0].key(), "3:12:57:product:3:1");
  // The mean of the stems at 0 and 4 m east.
  EXPECT_NEAR(piles[0].position.longitude, offset(kOrigin, 0, 2).longitude, 1e-12);
}

TEST(PileEstimator, OnePilePerAssortmentAtAStopMostLogsFirst) {
  // Products 1 and 2 of machine 3 count as one assortment K; product 9 is in no group and keeps
  // its own product key.
  const Assortments assortments({services::AssortmentGroup{"K", "Timmer", {{3, 1}, {3, 2}}}});
  const std::vector<services::Stem> stems{
      stemAt(57, 0, {{.productKey = 1}, {.productKey = 9, .productName = "Massa"}}),
      stemAt(58, 1,
             {{.productKey = 2},
              {.productKey = 9, .length = 300, .topOb = 150, .midOb = std::nullopt, .buttOb = std::nullopt}}),
      stemAt(59, 2, {{.productKey = 9}}),
  };
  auto piles = PileEstimator::estimate(stems, assortments);
  ASSERT_EQ(piles.size(), 2u);
  // Product 9 has three logs at the stop and K has two, so it comes first although both piles
  // start at stem 57.
  EXPECT_EQ(piles[0].key(), "3:12:57:product:3:9");
  // Only the log on stem 57 carries a product name; the two others of product 9 have no
  // definition.
  EXPECT_EQ(piles[0].assortment.name, "Massa");
  EXPECT_EQ(piles[0].assortment.logCount, 3);
  // The log with only a top diameter counts but adds no volume.
  EXPECT_DOUBLE_EQ(piles[0].assortment.volumeM3, 2 * services::logVolume(stems[2].logs[0].log));
  EXPECT_EQ(piles[1].key(), "3:12:57:K");
  EXPECT_EQ(piles[1].assortment.name, "Timmer");
  EXPECT_EQ(stemNumbers(piles[1]), (std::vector<std::int64_t>{57, 58}));
  // Product 2 is looked up through its group, so it finds the K pile. Stem 59 has no log of that
  // group and gives null. The pointer goes into piles, so it must not be kept past the new
  // estimate below.
  EXPECT_EQ(PileEstimator::pileOf(piles, assortments, 3, 12, 2, 58), &piles[1]);
  EXPECT_EQ(PileEstimator::pileOf(piles, assortments, 3, 12, 2, 59), nullptr);

  // Excluding every log of the group at the stop removes its pile.
  std::unordered_set<services::LogRef> exclude{services::logRefOf(stems[0].logs[0].log),
                                               services::logRefOf(stems[1].logs[0].log)};
  // Stems 57 and 58 stay in the input with their product 9 logs; a pile goes away when no log of
  // its assortment is left.
  piles = PileEstimator::estimate(stems, assortments, exclude);
  ASSERT_EQ(piles.size(), 1u);
  EXPECT_EQ(piles[0].assortment.key, "product:3:9");
}

TEST(PileEstimator, ClaimsAndVolumes) {
  const std::vector<services::Stem> stems{stemAt(1, 0, {{.productKey = 1}, {.productKey = 2}}),
                                          stemAt(2, 1, {{.productKey = 1}})};
  const auto piles = PileEstimator::estimate(stems, Assortments::ungrouped());
  const EstimatedPile& pile = piles[0];
  ASSERT_EQ(pile.assortment.key, "product:3:1");
  const auto first = services::logRefOf(stems[0].logs[0].log);
  const auto second = services::logRefOf(stems[1].logs[0].log);

  // The pile has two logs of product 1. The first is already taken, so only the second is claimed,
  // under the assortment key it is loaded as.
  auto claim = services::logsToClaim(pile, Assortments::ungrouped(), {first}, {"product:3:1"});
  ASSERT_EQ(claim.size(), 1u);
  EXPECT_EQ(claim.begin()->first, second);
  EXPECT_EQ(claim.begin()->second, "product:3:1");
  // A load that collects only product 2 claims nothing from a pile of product 1.
  EXPECT_TRUE(services::logsToClaim(pile, Assortments::ungrouped(), {}, {"product:3:2"}).empty());

  EXPECT_EQ(services::volumeOf({}, stems), 0.0);
  // 250 mm over 4 m.
  EXPECT_NEAR(services::volumeOf({first}, stems), 0.125 * 0.125 * 3.14159265358979 * 4, 1e-9);
  services::HarvestedLog halves = stems[0].logs[0].log;
  halves.midOb.reset();
  // The mean is 250.5 and the division in whole millimetres drops the half. With the usual 200 at
  // the top the mean would be exactly 250 and the rounding would go untested.
  halves.topOb = 201;
  halves.buttOb = 300;  // (201 + 300) / 2 = 250
  EXPECT_DOUBLE_EQ(services::logVolume(halves), services::logVolume(stems[0].logs[0].log));
}

namespace {

struct Visit {
  double metresFromPile;
  int seconds;  // one sample a second
};

}  // namespace

TEST(PassedPileDetector, TenSecondsOfCreditBesideAPileReportItOnce) {
  const std::map<std::string, shared_kernel::LatLng> piles{{"near", kOrigin}, {"far", offset(kOrigin, 20, 0)}};
  PassedPileDetector detector;
  auto t = kHarvestStart;
  int sample = 0;
  std::vector<std::pair<int, std::string>> reported;
  // Notes the sample's number with each report, then moves on a second, so a report can be tied to
  // the exact sample that caused it.
  auto feed = [&](const shared_kernel::LatLng& at) {
    for (const auto& key : detector.add(at, t, piles)) reported.emplace_back(sample, key);
    ++sample;
    t = t.addSeconds(1);
  };
  // 6 s beside the pile (8 m away, 12 m from the other), a drive away and
  // back, then 4 s more.
  const auto beside = offset(kOrigin, 8, 0);
  // Seven samples give 6 s of credit, since the first has no earlier sample to count from.
  for (int i = 0; i <= 6; ++i) feed(beside);
  // feed has already moved the time on by one second, so the next sample comes 11 s after the
  // last.
  t = t.addSeconds(10);  // gone for a while: the gap restarts the window
  feed(offset(kOrigin, 8, 0.1));
  // Sample 7 came after the gap and earned nothing; samples 8 to 11 earn a second each. With the 6
  // s from before, which the gap did not take away, the credit reaches 10 s at sample 11.
  for (int i = 1; i <= 4; ++i) feed(offset(kOrigin, 8, 0.1 + 0.1 * i));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], (std::pair<int, std::string>{11, "near"}));
  // Never again for this detector.
  for (int i = 0; i < 20; ++i) feed(beside);
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_TRUE(detector.isReported("near"));
  EXPECT_FALSE(detector.isReported("far"));
}

TEST(PassedPileDetector, SpeedGapsAndRepeatedTimes) {
  const std::map<std::string, shared_kernel::LatLng> piles{{"p", kOrigin}};
  {
    // Creeping past at 2.5 km/h (0.694 m a second).
    PassedPileDetector detector;
    // The walk goes from 9.7 m on one side to 9.7 m on the other, 28 s beside the pile and far
    // more than the 10 s a report takes, so only the speed can keep the detector silent.
    for (int i = 0; i <= 28; ++i) {
      EXPECT_TRUE(detector.add(offset(kOrigin, 0, -9.7 + i * 0.694), kHarvestStart.addSeconds(i), piles).empty());
    }
  }
  {
    // Equal time stamps: the later sample is dropped and credits nothing;
    // a 6 s gap credits nothing either.
    PassedPileDetector detector;
    auto t = kHarvestStart;
    detector.add(kOrigin, t, piles);
    for (int i = 0; i < 9; ++i) {
      t = t.addSeconds(1);
      // Earns one second; the repeated sample after it has the same time and is dropped. After
      // nine rounds the credit is 9 s.
      detector.add(kOrigin, t, piles);
      EXPECT_TRUE(detector.add(kOrigin, t, piles).empty());
    }
    t = t.addSeconds(6);
    // Had the 6 s gap counted, the credit would be 15 s and the pile reported here. It stays at 9
    // s, and the ordinary second that follows brings it to 10.
    EXPECT_TRUE(detector.add(kOrigin, t, piles).empty());
    t = t.addSeconds(1);
    EXPECT_EQ(detector.add(kOrigin, t, piles), std::vector<std::string>{"p"});
  }
  {
    // A pile handed back keeps its credit and is reported on the next
    // sample that earns any.
    PassedPileDetector detector;
    for (int i = 0; i <= 10; ++i) detector.add(kOrigin, kHarvestStart.addSeconds(i), piles);
    ASSERT_TRUE(detector.isReported("p"));
    // Takes back the reported mark but not the 10 s of credit, so a single further second is
    // enough and not ten.
    detector.handBack("p");
    EXPECT_EQ(detector.add(kOrigin, kHarvestStart.addSeconds(11), piles), std::vector<std::string>{"p"});
  }
}

namespace {

// The detector's piles as one list looked through at every sample: what the
// grid of pile positions must answer the same as.
class ScanningDetector {
 public:
  // Returns the piles whose credit reaches the dwell time at this sample, in key order because
  // piles is a sorted map; the comparison with the detector covers that order too.
  std::vector<std::string> add(const shared_kernel::LatLng& at, std::int64_t second,
                               const std::map<std::string, shared_kernel::LatLng>& piles) {
    const std::int64_t now = second * 1'000'000;
    // Checked before the sample is stored, so a repeated or earlier time changes neither the
    // window nor any credit.
    if (!samples.empty() && now <= samples.back().second) return {};
    const bool first = samples.empty();
    const std::int64_t previous = first ? 0 : samples.back().second;
    samples.emplace_back(at, now);
    // After too long a gap only the new sample is kept: speed is measured afresh from here and the
    // gap earns no credit, while credit from before stays.
    if (!first && now - previous > PassedPileDetector::kMaximumGapMicros) {
      samples.erase(samples.begin(), samples.end() - 1);
      return {};
    }
    // Drops the oldest sample as long as the next one is itself old enough to start the window. At
    // least two are kept, so the time divided by below is never zero.
    while (samples.size() > 2 && now - samples[1].second >= PassedPileDetector::kMaximumGapMicros) {
      samples.erase(samples.begin());
    }
    if (first) return {};
    // Metres per millisecond, times 1000 for a second and 3.6 for km/h: 0.39 m in one second gives
    // 1.4 km/h. It is the straight line from the window's first sample, not the path walked.
    const double speed = shared_kernel::flatDistance(samples.front().first, at) /
                         static_cast<double>((now - samples.front().second) / 1000) * 1000.0 * 3.6;
    if (speed > PassedPileDetector::kMaximumSpeedKmh) return {};
    std::vector<std::string> passed;
    for (const auto& [key, position] : piles) {
      if (reported.contains(key)) continue;
      // Written as "greater than, then skip", so a distance that is not a number does not skip the
      // pile. The odd pile in the test below depends on the grid answering the same way.
      if (shared_kernel::flatDistance(position, at) > PassedPileDetector::kRadiusMetres) continue;
      // Only the time since the previous sample is added, so the credit builds up over separate
      // visits.
      credit[key] += now - previous;
      if (credit[key] >= PassedPileDetector::kDwellMicros) {
        reported.insert(key);
        passed.push_back(key);
      }
    }
    return passed;
  }

 private:
  std::vector<std::pair<shared_kernel::LatLng, std::int64_t>> samples;
  // Microseconds beside each pile, never set back, neither by a gap nor by driving away.
  std::map<std::string, std::int64_t> credit;
  std::set<std::string> reported;
};

}  // namespace

TEST(PassedPileDetector, PilePositionsAnswerAsAScanOfEveryPile) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    shared_kernel::LatLng origin;
    double spacing;  // metres between piles on a square field of 10 × 10
    std::optional<shared_kernel::LatLng> oddPile;
  };
  const Case cases[] = {
      {"62° N, piles 3 m apart", kOrigin, 3.0, std::nullopt},
      {"62° N, piles 9.7 m apart (a pile near every cell border)", kOrigin, 9.7, std::nullopt},
      {"equator across zero", {-0.0004, -0.0004}, 4.1, std::nullopt},
      {"79.9° S", {-79.9, -120.0}, 5.3, std::nullopt},
      {"85° N (no grid)", {85.0, 10.0}, 5.3, std::nullopt},
      {"a pile without a position", kOrigin, 6.0, shared_kernel::LatLng{nan, nan}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, shared_kernel::LatLng> piles;
    for (int i = 0; i < 10; ++i) {
      for (int k = 0; k < 10; ++k) {
        piles.emplace("p" + std::to_string(i) + ":" + std::to_string(k), offset(c.origin, i * c.spacing, k * c.spacing));
      }
    }
    if (c.oddPile) piles.emplace("odd", *c.oddPile);
    // The same piles in the form the detector looks up by position. Map and positions must hold
    // the same piles at every sample, or the two answers differ for reasons that are not the
    // detector's.
    services::PilePositions positions;
    for (const auto& [key, position] : piles) positions.set(key, position);
    PassedPileDetector detector;
    ScanningDetector scanning;
    // Creeping through the field at 1.4 km/h in rows, standing 12 s at every
    // third step, with a gap now and then; a few piles moved on the way.
    std::int64_t second = 0;
    int reports = 0;
    const double extent = 9 * c.spacing;
    for (int step = 0; step < 450; ++step) {
      // Each row runs from 5 m before the field to 5 m past it, at 0.39 m a step.
      const double along = std::fmod(step * 0.39, extent + 10) - 5;
      const double across = std::floor(step * 0.39 / (extent + 10)) * 2.3 - 3;
      // The direction follows across cut to whole metres: rows at -3, 1.6 and 3.9 run back, those
      // at -0.7 and 6.2 forward. Between two rows that run the same way the position jumps the
      // length of a row, which also tries the speed limit.
      const auto at = offset(c.origin, across, (static_cast<int>(across) % 2 == 0) ? along : extent - along);
      const int dwell = step % 3 == 0 ? 12 : 1;
      for (int s = 0; s < dwell; ++s) {
        // The time moves on before each sample, by 7 s at steps 96, 193 and so on, which is a gap
        // too long to earn credit.
        second += (step % 97 == 96 && s == 0) ? 7 : 1;
        const auto expected = scanning.add(at, second, piles);
        EXPECT_EQ(detector.add(at, kHarvestStart.addMicroseconds(second * 1'000'000), positions), expected)
            << "step " << step;
        reports += static_cast<int>(expected.size());
      }
      // Changes map and positions together between two samples, so the grid must forget the old
      // place of a moved pile and the whole of an erased one.
      if (step == 200) {
        const std::string moved = "p3:3";
        piles[moved] = offset(c.origin, 40, 40);
        positions.set(moved, piles[moved]);
        piles.erase("p4:4");
        positions.erase("p4:4");
      }
    }
    // Without some reports the comparison would also hold for two detectors that stay silent.
    EXPECT_GE(reports, 5);
  }
}
