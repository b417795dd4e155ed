#include "services/unique_logs/unique_log_distribution.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>

#include "../forwarding/stem_builder.h"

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

bool sawComputing(const QSignalSpy& spy) {
  for (const auto& args : spy) {
    if (args.at(0).value<UniqueLogDistributionState>().computing) return true;
  }
  return false;
}

bool settle(UniqueLogDistributionBloc& bloc) {
  return QTest::qWaitFor([&] { return !bloc.current().computing; }, 10000);
}

}  // namespace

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
    EXPECT_EQ(ratiosOf(computeUniqueLogsForLocation(settings, test.stems)), test.ratios) << test.what;
  }

  // Unique and others by value; a stem never counts itself.
  const auto twins = computeUniqueLogsForLocation(
      settings, {stemAt(1, 0, {shapeOf(300)}), stemAt(2, 3, {shapeOf(400), shapeOf(400), shapeOf(150)})});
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
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 0);
}
