#include "services/unique_logs/unique_logs_bloc.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "../forwarding/stem_builder.h"

using namespace services;
using forwarding_test::kOrigin;
using forwarding_test::LogShape;
using forwarding_test::offset;
using forwarding_test::stemAt;

namespace {

shared_kernel::Position at(const shared_kernel::LatLng& point) {
  shared_kernel::Position p;
  p.latitude = point.latitude;
  p.longitude = point.longitude;
  return p;
}

// The machine `north` and `east` metres from the origin.
UniqueLogsAddPositionEvent moveTo(double north, double east = 0) { return {at(offset(kOrigin, north, east))}; }

std::vector<std::int64_t> lengthsOf(const std::vector<UniqueLog>& logs) {
  std::vector<std::int64_t> lengths;
  for (const auto& l : logs) lengths.push_back(l.log.length);
  return lengths;
}

LogShape shapeOf(std::int64_t length, std::optional<std::int64_t> butt = 300, std::int64_t product = 1) {
  LogShape spec;
  spec.length = length;
  spec.buttOb = butt;
  spec.productKey = product;
  return spec;
}

// Three stems at the origin, 1 m and 2 m east, with logs of lengths that
// tell them apart, and a pair of twins that cannot be told apart.
UniqueLogStems pileOfStems() {
  return {stemAt(1, 0, {shapeOf(300), shapeOf(420)}), stemAt(2, 1, {shapeOf(560), shapeOf(199)}),
          stemAt(3, 2, {shapeOf(640), shapeOf(640)})};
}

}  // namespace

TEST(UniqueLogsBlocTest, APositionFindsTheLogsThatStandOutThenSortsThem) {
  UniqueLogsBloc bloc;
  bloc.add(UniqueLogsLoadedEvent{pileOfStems(), std::nullopt, std::nullopt});
  QSignalSpy spy(&bloc, &UniqueLogsBloc::changed);

  bloc.add(moveTo(0));

  // The found list in candidate order, then sorted by eye margin descending.
  ASSERT_EQ(spy.count(), 2);
  const auto found = spy.at(0).at(0).value<UniqueLogsState>();
  EXPECT_EQ(lengthsOf(found.uniqueLogs), (std::vector<std::int64_t>{300, 420, 560}));  // no 199, no twins
  EXPECT_EQ(found.filteredLogsCount, 6);  // every log of the neighbourhood
  EXPECT_EQ(found.currentLocation, offset(kOrigin, 0, 0));
  EXPECT_FALSE(found.heading);
  const auto& state = bloc.current();
  // Eye margins (40 mm, 30 cm): 420 is 4 apart from 300, 300 is 3.4 from
  // 199, 560 is 2.7 from the twins.
  EXPECT_EQ(lengthsOf(state.uniqueLogs), (std::vector<std::int64_t>{420, 300, 560}));
  EXPECT_NEAR(state.uniqueLogs[0].eyeMargin, 4.0, 1e-9);
  EXPECT_EQ(state.uniqueLogs[0].log.id.stemId.objectDefinitionId.machineId.id, 3);
  EXPECT_EQ(state.uniqueLogs[0].speciesName, std::nullopt);
}

TEST(UniqueLogsBlocTest, TrackingPauseHeadingAndLogsBehindTheMachine) {
  UniqueLogsBloc bloc;
  // Stems 3 m and 1 m south of the point the machine reaches, and one 5 m
  // north of it.
  bloc.add(UniqueLogsLoadedEvent{{stemAt(1, 0, {shapeOf(300)}, 0, 3, 12, 7), stemAt(2, 0, {shapeOf(400)}, 0, 3, 12, 9),
                                  stemAt(3, 0, {shapeOf(500)}, 0, 3, 12, 15)},
                                 std::nullopt,
                                 std::nullopt});

  bloc.add(UniqueLogsPositionTrackingPausedEvent{true});
  QSignalSpy spy(&bloc, &UniqueLogsBloc::changed);
  bloc.add(moveTo(0));
  EXPECT_EQ(spy.count(), 0) << "a position while paused changes nothing";
  EXPECT_FALSE(bloc.current().currentLocation);

  bloc.add(UniqueLogsPositionTrackingPausedEvent{false});
  bloc.add(moveTo(0));
  EXPECT_FALSE(bloc.current().heading) << "the first evaluation sets no heading";
  bloc.add(moveTo(1.5));
  EXPECT_FALSE(bloc.current().heading) << "1.5 m from the last evaluation";
  EXPECT_EQ(lengthsOf(bloc.current().uniqueLogs).size(), 3u);

  // Heading north from 1.5 m to 10 m: the stem 3 m behind goes, the one 1 m
  // behind stays.
  bloc.add(moveTo(10));
  ASSERT_TRUE(bloc.current().heading);
  EXPECT_NEAR(*bloc.current().heading, 0.0, 0.01);
  auto lengths = lengthsOf(bloc.current().uniqueLogs);
  std::sort(lengths.begin(), lengths.end());
  EXPECT_EQ(lengths, (std::vector<std::int64_t>{400, 500}));
}

TEST(UniqueLogsBlocTest, LoadAssortmentsAndHauledLogsAreLeftOutButCounted) {
  UniqueLogsBloc bloc;
  bloc.add(UniqueLogsLoadedEvent{{stemAt(1, 0, {shapeOf(300, 300, 1), shapeOf(420, 300, 2), shapeOf(560, 300, 1)})},
                                 std::nullopt,
                                 std::nullopt});
  bloc.add(moveTo(0));
  ASSERT_EQ(bloc.current().uniqueLogs.size(), 3u);

  const std::string a = Assortments::productKey(3, 1);
  bloc.add(UniqueLogsForwardingChangedEvent{Assortments{}, {a}, {shared_kernel::LogRef{3, 3, 12, 1}}});
  // Log 2 is another assortment, log 3 is hauled.
  ASSERT_EQ(bloc.current().uniqueLogs.size(), 1u);
  EXPECT_EQ(bloc.current().uniqueLogs[0].log.id.logKey, 1);
  EXPECT_EQ(bloc.current().filteredLogsCount, 3);
}

TEST(UniqueLogsBlocTest, HoldingKeepsALogFirstUntilReleased) {
  UniqueLogsBloc bloc;
  UniqueLogStems stems = pileOfStems();
  stems.push_back(stemAt(9, 200, {shapeOf(350)}));  // far away: another neighbourhood
  bloc.add(UniqueLogsLoadedEvent{stems, std::nullopt, std::nullopt});
  bloc.add(moveTo(0));
  bloc.add(UniqueLogsSortEvent{UniqueLogsSortDimension::length, true});
  EXPECT_EQ(lengthsOf(bloc.current().uniqueLogs), (std::vector<std::int64_t>{300, 420, 560}));

  const UniqueLog held = bloc.current().uniqueLogs[2];
  bloc.add(UniqueLogsHoldEvent{held});
  EXPECT_EQ(lengthsOf(bloc.current().uniqueLogs), (std::vector<std::int64_t>{560, 300, 420}));

  // Out of the neighbourhood, the held log stays first with its old record.
  bloc.add(moveTo(0, 200));
  EXPECT_EQ(lengthsOf(bloc.current().uniqueLogs), (std::vector<std::int64_t>{560, 350}));
  EXPECT_EQ(bloc.current().uniqueLogs[0], held);

  // Holding it again releases it; releasing with nothing held emits nothing.
  bloc.add(UniqueLogsHoldEvent{held});
  EXPECT_FALSE(bloc.current().held);
  EXPECT_EQ(lengthsOf(bloc.current().uniqueLogs), (std::vector<std::int64_t>{350}));
  QSignalSpy spy(&bloc, &UniqueLogsBloc::changed);
  bloc.add(UniqueLogsReleaseEvent{});
  EXPECT_EQ(spy.count(), 0);
}

TEST(UniqueLogsBlocTest, SortKeysAndMissingDiameters) {
  UniqueLog a, b, c;
  a.log.length = 300, a.log.buttDiameter = 250, a.eyeMargin = 2, a.margin = 5, a.log.id.logKey = 3;
  b.log.length = 400, b.log.buttDiameter = std::nullopt, b.eyeMargin = 2, b.margin = 9, b.log.id.logKey = 1;
  c.log.length = 500, c.log.buttDiameter = 350, c.eyeMargin = 1, c.margin = 1, c.log.id.logKey = 2;
  struct Case {
    UniqueLogsSortDimension dimension;
    bool ascending;
    std::vector<std::int64_t> lengths;
  };
  const Case cases[] = {
      {UniqueLogsSortDimension::buttDiameter, false, {400, 500, 300}},  // without a butt first
      {UniqueLogsSortDimension::buttDiameter, true, {300, 500, 400}},
      {UniqueLogsSortDimension::eyeMargin, false, {400, 300, 500}},  // ties: the larger margin first
      {UniqueLogsSortDimension::logKey, true, {400, 500, 300}},
      {UniqueLogsSortDimension::length, false, {500, 400, 300}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(lengthsOf(UniqueLogsBloc::sorted({a, b, c}, test.dimension, test.ascending, std::nullopt)), test.lengths)
        << static_cast<int>(test.dimension) << (test.ascending ? " ascending" : " descending");
  }
}

TEST(UniqueLogsBlocTest, NewStemsWaitForTheNextPositionAndFarAwayStillFindsTheNearestStem) {
  UniqueLogsBloc bloc;
  bloc.add(UniqueLogsLoadedEvent{pileOfStems(), 40, 10});
  EXPECT_EQ(bloc.current().diameterTolerance, 40);
  EXPECT_EQ(bloc.current().lengthTolerance, 10);
  bloc.add(moveTo(0));
  const auto before = bloc.current().uniqueLogs;

  bloc.add(UniqueLogsLoadedEvent{{stemAt(7, 0, {shapeOf(700)})}, std::nullopt, std::nullopt});
  EXPECT_EQ(bloc.current().uniqueLogs, before);
  EXPECT_EQ(bloc.current().diameterTolerance, 40) << "an absent tolerance keeps the current one";

  bloc.add(moveTo(0, 1));
  EXPECT_EQ(lengthsOf(bloc.current().uniqueLogs), (std::vector<std::int64_t>{700}));

  // Two kilometres from every stem, the nearest one is still the centre.
  UniqueLogsBloc far;
  far.add(UniqueLogsLoadedEvent{pileOfStems(), std::nullopt, std::nullopt});
  far.add(moveTo(2000));
  ASSERT_EQ(far.current().uniqueLogs.size(), 3u);
  EXPECT_EQ(far.current().uniqueLogs[1].distance, 0);  // 300, on the centre stem
}

TEST(UniqueLogsBlocTest, AnEventAddedByAListenerWaitsForTheOneBeingHandled) {
  UniqueLogsBloc bloc;
  bloc.add(UniqueLogsLoadedEvent{pileOfStems(), std::nullopt, std::nullopt});
  std::vector<UniqueLogsSortDimension> dimensions;
  bool sent = false;
  QObject::connect(&bloc, &UniqueLogsBloc::changed, [&](const UniqueLogsState& state) {
    dimensions.push_back(state.sortDimension);
    if (!sent && !state.uniqueLogs.empty()) {
      sent = true;
      bloc.add(UniqueLogsSortEvent{UniqueLogsSortDimension::length, true});
    }
  });
  bloc.add(moveTo(0));
  // The position's states (found, sorted) all come before the listener's sort.
  ASSERT_GE(dimensions.size(), 2u);
  EXPECT_EQ(dimensions.back(), UniqueLogsSortDimension::length);
  for (std::size_t i = 0; i + 1 < dimensions.size(); ++i) EXPECT_EQ(dimensions[i], UniqueLogsSortDimension::eyeMargin);
  EXPECT_EQ(lengthsOf(bloc.current().uniqueLogs), (std::vector<std::int64_t>{300, 420, 560}));
}

TEST(UniqueLogsBlocTest, SettledTellsTheLastStateOnceTheEventsInHandAreHandled) {
  UniqueLogsBloc bloc;
  bloc.add(UniqueLogsLoadedEvent{pileOfStems(), std::nullopt, std::nullopt});
  std::vector<std::vector<std::int64_t>> settled;
  bool sent = false;
  QObject::connect(&bloc, &UniqueLogsBloc::settled, [&](const UniqueLogsState& state) {
    settled.push_back(lengthsOf(state.uniqueLogs));
    // An event a listener adds is handled, and settles in turn.
    if (!sent) {
      sent = true;
      bloc.add(UniqueLogsSortEvent{UniqueLogsSortDimension::length, true});
    }
  });

  // A position changes the state twice (found, sorted): settled once, with
  // the sorted list; then the listener's sort.
  bloc.add(moveTo(0));
  ASSERT_EQ(settled.size(), 2u);
  EXPECT_EQ(settled[0], (std::vector<std::int64_t>{420, 300, 560}));
  EXPECT_EQ(settled[1], (std::vector<std::int64_t>{300, 420, 560}));

  // Nothing changed: nothing to tell.
  bloc.add(UniqueLogsSortEvent{UniqueLogsSortDimension::length, true});
  bloc.add(UniqueLogsReleaseEvent{});
  EXPECT_EQ(settled.size(), 2u);
}
