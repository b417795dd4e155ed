#include "services/unique_logs/unique_log_distribution.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>

#include "../forwarding/stem_builder.h"
#include "services/forwarding/unique_log_calculator.h"
#include "shared_kernel/geo_distance.h"

using namespace services;
using forwarding_test::LogShape;
using forwarding_test::stemAt;

namespace {

LogShape shapeOf(std::int64_t length) {
  LogShape spec;
  spec.length = length;
  return spec;
}

std::vector<double> ratiosOf(const std::vector<UniqueLogsForLocation>& results) {
  std::vector<double> ratios;
  for (const auto& r : results) ratios.push_back(r.ratio);
  return ratios;
}

std::shared_ptr<const DistributionStems> shared(DistributionStems stems) {
  return std::make_shared<const DistributionStems>(std::move(stems));
}

bool sawComputing(const QSignalSpy& spy) {
  for (const auto& args : spy) {
    if (args.at(0).value<UniqueLogDistributionState>().computing) return true;
  }
  return false;
}

bool settle(UniqueLogDistributionBloc& bloc) {
  return QTest::qWaitFor([&] { return !bloc.current().computing; }, 30000);
}

// The distribution written out the long way: every neighbourhood's logs
// copied into one list, the unique ones from the calculator, the others
// found by value.
std::vector<UniqueLogsForLocation> byDefinition(const DistributionSettings& settings, const DistributionStems& stems) {
  std::vector<UniqueLogsForLocation> results;
  const auto minutes = [](const auto& a, const auto& b) {
    return (b.stem.harvestDate.microsecondsSinceEpoch() - a.stem.harvestDate.microsecondsSinceEpoch()) / 60'000'000;
  };
  const auto within = [&](const auto& centre, const auto& stem, bool later) {
    return !(shared_kernel::flatDistance(centre.position0, stem.position0) > static_cast<double>(settings.radius)) &&
           (later ? minutes(centre, stem) : minutes(stem, centre)) <= settings.timeRange;
  };
  for (std::size_t i = 0; i < stems.size(); ++i) {
    std::vector<services::HarvestedLog> logs;
    for (std::size_t j = i + 1; j < stems.size() && within(stems[i], stems[j], true); ++j) {
      for (const auto& entry : stems[j].logs) logs.push_back(entry.log);
    }
    for (std::size_t j = i; j-- > 0 && within(stems[i], stems[j], false);) {
      for (const auto& entry : stems[j].logs) logs.push_back(entry.log);
    }
    UniqueLogsForLocation result;
    result.location = stems[i].position0;
    const auto unique = UniqueLogCalculator::uniqueLogs(logs, settings.diameterTolerance, settings.lengthTolerance);
    std::vector<services::HarvestedLog> others;
    std::size_t markable = 0;
    for (const auto& log : logs) {
      if (!UniqueLogCalculator::isMarkable(log)) continue;
      ++markable;
      if (std::find(unique.begin(), unique.end(), log) == unique.end()) others.push_back(log);
    }
    result.unique = unique;
    result.others = std::move(others);
    result.ratio = markable == 0 ? 0.0 : static_cast<double>(result.unique.size()) / static_cast<double>(markable);
    results.push_back(std::move(result));
  }
  return results;
}

// A row of `count` stems 2 m and one minute apart whose logs vary with a
// fixed pseudo-random sequence: lengths around the markable bound,
// diameters close together or missing, two products.
DistributionStems mixedRow(int count, std::uint32_t seed) {
  DistributionStems stems;
  const auto next = [&seed](std::uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::int64_t>((seed >> 8) % range);
  };
  for (int n = 1; n <= count; ++n) {
    std::vector<LogShape> shapes;
    for (std::int64_t k = 0, logs = 1 + next(5); k < logs; ++k) {
      LogShape shape;
      shape.productKey = 1 + next(2);
      shape.length = 190 + 5 * next(6);
      shape.buttOb = next(6) == 0 ? std::nullopt : std::optional<std::int64_t>(280 + 10 * next(5));
      shape.midOb = next(6) == 0 ? std::nullopt : std::optional<std::int64_t>(240 + 10 * next(5));
      shape.topOb = 200 + 10 * next(5);
      shapes.push_back(shape);
    }
    stems.push_back(stemAt(n, 2.0 * n, shapes, n));
  }
  return stems;
}

}  // namespace

TEST(UniqueLogDistributionTest, ResultsAreThoseOfTheDefinitionLogForLog) {
  const DistributionSettings standard;
  struct Case {
    const char* what;
    DistributionSettings settings;
    DistributionStems stems;
  };
  DistributionStems repeated = mixedRow(12, 7);
  // The same stem listed twice: its logs are equal in every field to
  // those of its copy and count as one log.
  repeated.insert(repeated.begin() + 6, repeated[3]);
  const Case cases[] = {
      {"a long mixed row", standard, mixedRow(80, 1)},
      {"another mixed row", standard, mixedRow(80, 2)},
      {"a stem listed twice", standard, repeated},
      {"tolerances of 0: any difference sets logs apart",
       standard.copyWith({.diameterTolerance = 0, .lengthTolerance = 0}), mixedRow(40, 3)},
      {"wide tolerances and a wide radius", standard.copyWith({.radius = 40, .diameterTolerance = 80, .lengthTolerance = 20}),
       mixedRow(60, 4)},
      {"a short time range", standard.copyWith({.timeRange = 2}), mixedRow(40, 5)},
      {"twins and a short log",
       standard,
       {stemAt(1, 0, {shapeOf(300)}), stemAt(2, 3, {shapeOf(400), shapeOf(400), shapeOf(150)})}},
      {"no stems", standard, {}},
  };
  std::size_t unique = 0, others = 0;
  for (const auto& test : cases) {
    const auto results = computeUniqueLogsForLocation(test.settings, shared(test.stems));
    const auto expected = byDefinition(test.settings, test.stems);
    ASSERT_EQ(results.size(), expected.size()) << test.what;
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i], expected[i]) << test.what << ", stem " << i;
      unique += results[i].unique.size();
      others += results[i].others.size();
    }
  }
  // The table has both kinds in numbers.
  EXPECT_GT(unique, 100u);
  EXPECT_GT(others, 100u);
}

TEST(UniqueLogDistributionTest, RatiosComeFromTheNeighboursInTheListWithinRadiusAndTime) {
  DistributionSettings settings;  // 10 m, 10 minutes, 30 mm, 5 cm
  struct Case {
    const char* what;
    DistributionStems stems;
    std::vector<double> ratios;
  };
  const Case cases[] = {
      {"two neighbours that tell each other apart",
       {stemAt(1, 0, {shapeOf(300)}), stemAt(2, 3, {shapeOf(400)})},
       {1.0, 1.0}},
      {"twins in the neighbour and a short log",
       {stemAt(1, 0, {shapeOf(300)}), stemAt(2, 3, {shapeOf(400), shapeOf(400), shapeOf(150)})},
       {0.0, 1.0}},
      {"no neighbour within the radius", {stemAt(1, 0, {shapeOf(300)}), stemAt(2, 30, {shapeOf(400)})}, {0.0, 0.0}},
      // Right beside each other, but harvested half an hour apart: neither
      // scan takes the other, and the scan stops there.
      {"half an hour apart",
       {stemAt(1, 0, {shapeOf(300)}), stemAt(2, 1, {shapeOf(400)}, 30), stemAt(3, 2, {shapeOf(500)}, 30)},
       {0.0, 1.0, 1.0}},
      // The scan ends at the first stem outside the radius even when a
      // later one is inside again.
      {"a gap ends the scan",
       {stemAt(1, 0, {shapeOf(300)}), stemAt(2, 50, {shapeOf(400)}), stemAt(3, 1, {shapeOf(500)})},
       {0.0, 0.0, 0.0}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(ratiosOf(computeUniqueLogsForLocation(settings, shared(test.stems))), test.ratios) << test.what;
  }

  // Unique and others by value; a stem never counts itself. The results
  // keep the rows they point to: the stem list here goes with the call.
  const auto twins = computeUniqueLogsForLocation(
      settings, shared({stemAt(1, 0, {shapeOf(300)}), stemAt(2, 3, {shapeOf(400), shapeOf(400), shapeOf(150)})}));
  EXPECT_TRUE(twins[0].unique.empty());
  EXPECT_EQ(twins[0].others.size(), 2u);
  EXPECT_EQ(twins[1].unique.size(), 1u);
  EXPECT_EQ(twins[1].unique[0].length, 300);
  EXPECT_EQ(twins[0].location, stemAt(1, 0, {}).position0);
}

TEST(UniqueLogDistributionTest, NoStemsNoWorkerAndAThresholdChangeAloneKeepsTheResults) {
  UniqueLogDistributionBloc bloc;
  QSignalSpy spy(&bloc, &UniqueLogDistributionBloc::changed);
  bloc.add(UniqueLogDistributionLoadedEvent{{}});
  EXPECT_FALSE(bloc.current().computing);
  EXPECT_TRUE(bloc.current().results.empty());
  for (const auto& args : spy) EXPECT_FALSE(args.at(0).value<UniqueLogDistributionState>().computing) << "no worker";

  bloc.add(UniqueLogDistributionLoadedEvent{{stemAt(1, 0, {shapeOf(300)}), stemAt(2, 3, {shapeOf(400)})}});
  ASSERT_TRUE(settle(bloc));
  EXPECT_TRUE(sawComputing(spy));
  ASSERT_EQ(bloc.current().results.size(), 2u);

  // A new threshold: new settings, the same results, nothing computed.
  spy.clear();
  auto settings = bloc.current().settings.copyWith({.uniqueLogsThreshold = 0.7});
  bloc.add(UniqueLogDistributionSettingsChangedEvent{settings});
  ASSERT_EQ(spy.count(), 1);
  EXPECT_FALSE(bloc.current().computing);
  EXPECT_EQ(bloc.current().results.size(), 2u);
  EXPECT_EQ(bloc.current().settings.uniqueLogsThreshold, 0.7);

  EXPECT_FALSE(sawComputing(spy));

  // A new radius computes again.
  spy.clear();
  bloc.add(UniqueLogDistributionSettingsChangedEvent{settings.copyWith({.radius = 2})});
  ASSERT_TRUE(settle(bloc));
  EXPECT_TRUE(sawComputing(spy));
  EXPECT_EQ(ratiosOf(bloc.current().results), (std::vector<double>{0.0, 0.0}));
}

TEST(UniqueLogDistributionTest, OnlyTheNewestComputationLandsAndNothingAfterClose) {
  UniqueLogDistributionBloc bloc;
  bloc.add(UniqueLogDistributionLoadedEvent{{stemAt(1, 0, {shapeOf(300)}), stemAt(2, 3, {shapeOf(400)})}});
  const auto base = bloc.current().settings;
  bloc.add(UniqueLogDistributionSettingsChangedEvent{base.copyWith({.radius = 2})});
  bloc.add(UniqueLogDistributionSettingsChangedEvent{base.copyWith({.radius = 20})});
  // Every computation's result that lands is the radius-20 one.
  QObject::connect(&bloc, &UniqueLogDistributionBloc::changed, [](const UniqueLogDistributionState& state) {
    if (!state.computing) {
      EXPECT_EQ(ratiosOf(state.results), (std::vector<double>{1.0, 1.0}));
    }
  });
  ASSERT_TRUE(settle(bloc));
  EXPECT_EQ(bloc.current().settings.radius, 20);

  UniqueLogDistributionBloc closed;
  closed.add(UniqueLogDistributionLoadedEvent{{stemAt(1, 0, {shapeOf(300)}), stemAt(2, 3, {shapeOf(400)})}});
  QSignalSpy spy(&closed, &UniqueLogDistributionBloc::changed);
  closed.close();
  // A worker still running finishes, and its result is dropped.
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 0);
}
