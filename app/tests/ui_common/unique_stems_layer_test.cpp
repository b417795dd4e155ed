// The unique-stems layer drawn by the map widget: lines from the finder's
// location to the first four logs' piles, the location's red circle, the
// logs' small circles and the numbered markers, checked with pixel probes.
#include "ui/workspace/card/layers/unique_stems_layer.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>
#include <QTest>

#include "forestry_map/map_widget.h"
#include "testing/manual_clock.h"

#include "clip_noting_layer.h"

using forestry_map::Camera;
using shared_kernel::LatLng;
using ui::workspace::UniqueStem;
using ui::workspace::UniqueStemsLayer;

namespace {

const QColor kGreen = QColor::fromRgba(0xFF29BC2E);
const QColor kAmber = QColor::fromRgba(0xFFFFC107);
const QColor kGrey = QColor::fromRgba(0xFF8A8A8A);
const QColor kLine = QColor::fromRgba(UniqueStemsLayer::kLineColour);

bool near(const QColor& a, const QColor& b, int tolerance = 30) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

services::UniqueLog uniqueLog(std::int64_t key, std::int64_t length, std::optional<std::int64_t> butt,
                              std::optional<std::int64_t> mid, std::optional<std::int64_t> top) {
  services::UniqueLog log;
  log.log.id.logKey = key;
  log.log.length = length;
  log.log.buttDiameter = butt;
  log.log.midDiameter = mid;
  log.log.topDiameter = top;
  return log;
}

class UniqueStemsLayerTest : public ::testing::Test {
 protected:
  UniqueStemsLayerTest() : map(clock, clock, Camera(LatLng{62.0, 17.0}, 19)) {
    map.resize(400, 300);
    map.show();
    layer = map.add(std::make_unique<UniqueStemsLayer>());
  }

  LatLng at(double x, double y) const { return map.camera().unproject(QPointF(x, y)); }
  UniqueStem stem(std::int64_t key, QPointF log, QColor colour, std::optional<QPointF> pile = std::nullopt,
                  bool pileShowsNumber = false) const {
    UniqueStem s{uniqueLog(key, 400 + key, 300, std::nullopt, 200), at(log.x(), log.y()), colour, std::nullopt,
                 pileShowsNumber};
    if (pile) s.pile = at(pile->x(), pile->y());
    return s;
  }
  QImage image() { return map.grab().toImage(); }

  testing_support::ManualClock clock;
  forestry_map::MapWidget map;
  UniqueStemsLayer* layer = nullptr;
};

}  // namespace

TEST_F(UniqueStemsLayerTest, LinesCirclesAndMarkersOfTheFirstFourLogs) {
  // Location in the middle; log 1 in a pile east, log 2 in a pile west
  // whose number the piles layer shows, logs 3 and 4 without a pile, a
  // fifth log that takes no part.
  layer->setStems(at(200, 150), {stem(1, {300, 220}, kGreen, QPointF(300, 150)),
                                 stem(2, {100, 220}, kAmber, QPointF(100, 150), true),
                                 stem(3, {200, 50}, kGrey), stem(4, {360, 60}, kGreen),
                                 stem(5, {40, 270}, kAmber)});
  const QImage shown = image();
  const QColor background = map.background();

  // The location: red inside, a white edge outside the radius of 8.
  EXPECT_TRUE(near(shown.pixelColor(200, 150), Qt::red));
  EXPECT_TRUE(near(shown.pixelColor(200, 139), Qt::white)) << "edge 8 to 12 px above the centre";

  // The line to pile 1: dark grey in the middle, the log's colour at its edge.
  EXPECT_TRUE(near(shown.pixelColor(250, 150), kLine));
  EXPECT_TRUE(near(shown.pixelColor(250, 153), kGreen));
  // Marker 1 at pile 1: its edge in the log's colour, beside the line.
  EXPECT_TRUE(near(shown.pixelColor(300, 144), kGreen));
  // Log 1 lies in the pile: a small circle at the log, a dotted line to it.
  EXPECT_TRUE(near(shown.pixelColor(300, 220), kGreen));
  int tinted = 0;
  for (int y = 160; y < 210; ++y) tinted += shown.pixelColor(300, y) != background ? 1 : 0;
  EXPECT_GT(tinted, 10) << "dots between pile and log";
  EXPECT_LT(tinted, 50) << "with gaps";

  // Pile 2 already carries its number: lines and circles, no marker.
  EXPECT_TRUE(near(shown.pixelColor(150, 153), kAmber));
  EXPECT_TRUE(near(shown.pixelColor(100, 220), kAmber));
  EXPECT_EQ(shown.pixelColor(100, 144), background);

  // Log 3 without a pile: the line ends at the log, the marker stands there,
  // and there is no small circle of its own.
  EXPECT_TRUE(near(shown.pixelColor(200, 100), kLine));
  EXPECT_TRUE(near(shown.pixelColor(206, 50), kGrey));
  EXPECT_TRUE(near(shown.pixelColor(360, 66), kGreen)) << "marker 4";

  // The fifth log is not drawn.
  EXPECT_EQ(shown.pixelColor(40, 270), background);
  EXPECT_EQ(shown.pixelColor(120, 210), background);

  const auto markers = layer->markers();
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers[0].index, 0);
  EXPECT_EQ(markers[1].index, 2);
  EXPECT_EQ(markers[2].index, 3);
}

TEST_F(UniqueStemsLayerTest, AMarkerTellsTheLogsMeasuresAndANumberedPileNothing) {
  layer->setStems(at(200, 150), {stem(1, {300, 220}, kGreen, QPointF(300, 150)),
                                 stem(2, {100, 220}, kAmber, QPointF(100, 150), true)});
  const Camera camera = map.camera();
  EXPECT_EQ(layer->toolTip({301, 151}, camera),
            std::optional<QString>(QStringLiteral("Length: 401\nButt: 300\nMid: null\nTop: 200")));
  EXPECT_TRUE(layer->hitTest({301, 151}, camera));
  EXPECT_EQ(layer->toolTip({100, 150}, camera), std::nullopt);
  EXPECT_EQ(layer->toolTip({250, 150}, camera), std::nullopt) << "the lines have no tooltip";
}

TEST_F(UniqueStemsLayerTest, NothingWithoutALocationOrWithoutAUniqueLog) {
  const QImage empty = image();
  layer->setStems(std::nullopt, {stem(1, {300, 220}, kGreen, QPointF(300, 150))});
  EXPECT_EQ(image(), empty);
  EXPECT_TRUE(layer->markers().empty());
  layer->setStems(at(200, 150), {});
  EXPECT_EQ(image(), empty);
}

TEST(UniqueStemsLayerInput, EveryLogInItsFindabilityColourAndPilesOnlyForTheFirstFour) {
  std::vector<services::UniqueLog> logs;
  for (double eye : {2.0, 1.5, 1.0, 3.0, 2.5}) {
    auto log = uniqueLog(static_cast<std::int64_t>(logs.size()) + 1, 400, 300, 250, 200);
    log.eyeMargin = eye;
    log.position = {62.0 + 0.001 * static_cast<double>(logs.size()), 17.0};
    logs.push_back(log);
  }
  std::vector<int> asked;
  const auto stems = UniqueStemsLayer::stemsOf(
      logs, [](const services::UniqueLog& log) { return std::optional(log.position); },
      [&](const services::UniqueLog&, int index) {
        asked.push_back(index);
        return index == 1;
      });
  ASSERT_EQ(stems.size(), 5u);
  EXPECT_EQ(stems[0].colour, kGreen);
  EXPECT_EQ(stems[1].colour, kAmber);
  EXPECT_EQ(stems[2].colour, kGrey);
  EXPECT_EQ(stems[4].position, logs[4].position);
  EXPECT_TRUE(stems[3].pile.has_value());
  EXPECT_FALSE(stems[4].pile.has_value()) << "the fifth takes no part";
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(stems[1].pileShowsNumber);
  EXPECT_FALSE(stems[0].pileShowsNumber);
}

using ClipNotingStems = ClipNoting<UniqueStemsLayer>;

TEST(UniqueStemsOnMap, AMovedLocationRepaintsOnlyWhereTheLinesAndMarkersWereAndAre) {
  testing_support::ManualClock clock;
  forestry_map::MapWidget map(clock, clock, Camera(LatLng{62.0, 17.0}, 19));
  map.resize(400, 300);
  map.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  auto* layer = map.add(std::make_unique<ClipNotingStems>());
  const auto at = [&](double x, double y) { return map.camera().unproject(QPointF(x, y)); };
  const auto stems = [&](double shift) {
    std::vector<UniqueStem> s;
    s.push_back({uniqueLog(1, 410, 300, std::nullopt, 200), at(90 + shift, 200), kGreen, at(100, 180), false});
    s.push_back({uniqueLog(2, 420, 300, std::nullopt, 200), at(150, 230), kAmber, std::nullopt, false});
    return s;
  };
  map.repaint();

  struct Step {
    const char* what;
    QPointF location;
    double shift;
    bool whole;
  };
  // Everything drawn lies left of x = 200 and below y = 120.
  const std::vector<Step> steps = {
      {"the first stems: the map keeps the rest as pictures", {120, 160}, 0, true},
      {"the location moves", {126, 164}, 0, false},
      {"a log moves", {126, 164}, 6, false},
      {"the location moves again", {118, 170}, 6, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    layer->setStems(at(step.location.x(), step.location.y()), stems(step.shift));
    QCoreApplication::processEvents();
    if (step.whole) {
      EXPECT_TRUE(layer->clip.isEmpty() || layer->clip.contains(map.rect()));
    } else {
      ASSERT_FALSE(layer->clip.isEmpty());
      EXPECT_TRUE(layer->clip.contains(QPoint(static_cast<int>(step.location.x()), static_cast<int>(step.location.y()))));
      EXPECT_FALSE(layer->clip.intersects(QRect(200, 0, 200, 300)));
      EXPECT_FALSE(layer->clip.intersects(QRect(0, 0, 400, 110)));
    }
    const QImage shown = map.screen()->grabWindow(map.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = map.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == full);
  }
}
