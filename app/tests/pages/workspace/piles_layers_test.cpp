// The estimated-piles and forwarder-track layers, painted on a real map
// widget offscreen and probed pixel by pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include "forestry_map/map_widget.h"
#include "foundation/preferences.h"
#include "i18n/locale_settings.h"
#include "services/preferences/lightweight_mode.h"
#include "testing/manual_clock.h"
#include "ui/workspace/card/layers/estimated_piles_layer.h"
#include "ui/map/layers/forwarder_track_layer.h"

namespace {

using services::EstimatedPile;
using services::PileAssortment;
using shared_kernel::LatLng;
using ui::workspace::EstimatedPilesLayer;
using ui::ForwarderTrackLayer;
using ui::workspace::PileMark;
using ui::workspace::PileMarks;
using ui::workspace::PlaceDot;

// A pile without a name is listed as Unclassified in the tooltip. The last two values are what its
// line prints: 12 logs and 3.04 m³ become "12, ≈ 3.0 m³".
EstimatedPile pile(LatLng at, std::string key, std::optional<std::string> name, std::int64_t logs, double m3) {
  EstimatedPile p;
  p.position = at;
  p.assortment = PileAssortment{std::move(key), std::move(name), logs, m3};
  return p;
}

const LatLng kStopA{61.0, 15.0};
// About 14 m north and 13 m east of the first stop, far enough for the two dots to be probed
// separately at the map's zoom of 19.
const LatLng kStopB{61.000125, 15.00025};

// A black map of 400 x 300 pixels centred midway between the two stops, so both are in view and a
// pixel that no layer paints stays black. Tests add layers to it, take a picture with shot() and
// probe it at the places at() gives.
class PilesLayersTest : public ::testing::Test {
 protected:
  // The language and lightweight mode are shared by the whole process and tests here switch them,
  // so both are set anew: a leftover value would change tooltips or opacities.
  PilesLayersTest() {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    services::LightweightMode::set(false, prefs);
    map.setBackground(Qt::black);
    map.resize(400, 300);
    map.show();
    QCoreApplication::processEvents();
  }
  ~PilesLayersTest() override { services::LightweightMode::set(false, prefs); }

  // Waiting events are handled first, so that a repaint asked for by an added or changed layer is
  // in the picture.
  QImage shot() {
    QCoreApplication::processEvents();
    return map.grab().toImage();
  }
  // Projects through the widget's own camera and rounds to a whole pixel, so a probe lands where
  // the layers draw that position.
  QPoint at(const LatLng& point) const { return map.camera().project(point).toPoint(); }

  foundation::MemoryPreferences prefs;
  testing_support::ManualClock clock;
  // Built with the clock, so it has to be declared after it; it is then also destroyed first.
  forestry_map::MapWidget map{clock, clock, forestry_map::Camera({61.0000625, 15.000125}, 19)};
};

TEST_F(PilesLayersTest, PilesAtOneStopShareADotWithOneTooltipLineEach) {
  // Two of the three piles lie at stop A, so they share a dot. Their 3.04 and 0.96 m³ are rounded
  // to 3.0 and 1.0 in the tooltip.
  const std::vector<EstimatedPile> piles{pile(kStopA, "g1", "Timmer", 12, 3.04), pile(kStopB, "g1", "Timmer", 2, 0.5),
                                         pile(kStopA, "p:1:9", std::nullopt, 5, 0.96)};
  EstimatedPilesLayer layer(piles);
  ASSERT_EQ(layer.places().size(), 2u);
  EXPECT_EQ(layer.places()[0].position, kStopA);
  EXPECT_EQ(layer.places()[0].piles.size(), 2u);
  EXPECT_EQ(layer.markers().markers()[0].toolTip,
            "Timmer: 12, ≈ 3.0 m³\nUnclassified: 5, ≈ 1.0 m³\n"
            "Estimated position on the harvester's track, worked out from where the trees were felled");
  EXPECT_EQ(layer.markers().markers()[0].size, QSizeF(20, 20));

  // Switched after the layer was made: the tooltips must follow the language, including the
  // decimal comma, and not keep the texts from construction.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_TRUE(layer.markers().markers()[1].toolTip.startsWith("Timmer: 2 st, ≈ 0,5 m³\nUppskattad plats"))
      << layer.markers().markers()[1].toolTip.toStdString();
}

TEST_F(PilesLayersTest, AStopShowsItsSmallestMarkAsABadge) {
  const std::vector<EstimatedPile> piles{pile(kStopA, "a", "A", 1, 1), pile(kStopA, "b", "B", 1, 1),
                                         pile(kStopB, "c", "C", 1, 1)};
  // Marks are found by a pile's own key. At stop A the numbers 3 and 1 meet and the lower one
  // wins, with its colour; the pile at stop B has no entry, so its place has no mark.
  const PileMarks marks{{piles[0].key(), PileMark{3, Qt::red}}, {piles[1].key(), PileMark{1, Qt::blue}}};
  auto places = EstimatedPilesLayer::placesOf(piles, marks);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].mark, (PileMark{1, Qt::blue}));
  EXPECT_EQ(places[1].mark, std::nullopt);
}

TEST_F(PilesLayersTest, AnUnmarkedDotIsDarkGreenWithAWhiteRingAMarkedOneWhiteWithTheMarksRing) {
  const std::vector<EstimatedPile> piles{pile(kStopA, "a", "A", 1, 1), pile(kStopB, "b", "B", 1, 1)};
  const QColor markColour(0xE0, 0x40, 0xFB);
  map.add(std::make_unique<EstimatedPilesLayer>(piles, PileMarks{{piles[1].key(), PileMark{2, markColour}}}));
  const QImage image = shot();

  // Over black: the 80 % fill shows darkened, the ring lies 1 pixel in.
  const QPoint a = at(kStopA);
  // The fill 2E7D32 at 80 % over black: 46 becomes 37 (0x25), 125 becomes 100 (0x64) and 50
  // becomes 40 (0x28).
  EXPECT_EQ(image.pixelColor(a), QColor(0x25, 0x64, 0x28)) << "dark green at 80 %";
  // The dot is 20 pixels wide, so 9 left of the centre is just inside its edge. Brightness is
  // checked instead of an exact colour, because the edge of a round ring can be blended with what
  // lies beside it.
  const QColor ring = image.pixelColor(a + QPoint(-9, 0));
  EXPECT_GT(ring.lightness(), 200) << "white ring";

  const QPoint b = at(kStopB);
  // 255 at 80 % over black is 204 in each channel.
  EXPECT_EQ(image.pixelColor(b), QColor(204, 204, 204)) << "white at 80 %";
  EXPECT_EQ(image.pixelColor(b + QPoint(-9, 0)), markColour) << "the mark's ring, 3 pixels";
  // The badge overhangs the upper right: its centre 9 pixels beyond the
  // dot's corner less half its size.
  const QPoint badgeCentre = b + QPoint(10 + 9 - 8, -10 - 9 + 8);
  // The sums put the badge's centre 11 pixels right of and 11 above the dot's centre. Another 7 up
  // is on the ring, clear of the number in the middle.
  EXPECT_EQ(image.pixelColor(badgeCentre + QPoint(0, -7)), markColour) << "the badge ring";

  // The mode is passed as an argument here, so the opaque look is checked without switching the
  // setting for the process.
  const auto look = PlaceDot::look(std::nullopt, true);
  EXPECT_EQ(look.fill, QColor::fromRgba(0xFF2E7D32)) << "opaque in lightweight mode";
  EXPECT_EQ(look.ring, QColor(Qt::white));
  EXPECT_EQ(PlaceDot::look(PileMark{1, markColour}, true).ringWidth, 3);
}

TEST_F(PilesLayersTest, TracksOfOnePointAreNotDrawnAndTheLineIsThickYellowWithABlackBorder) {
  // One track of a single point, one of two points and one empty: a line needs two points, so one
  // line is left.
  const std::vector<ForwarderTrackLayer::Track> tracks{{kStopA}, {kStopA, kStopB}, {}};
  // The map takes ownership of the layer; the pointer returned is for changing it later and is
  // valid as long as the map keeps the layer.
  auto* layer = map.add(std::make_unique<ForwarderTrackLayer>(tracks));
  ASSERT_EQ(layer->lines().size(), 1u);
  const auto line = ForwarderTrackLayer::line({kStopA, kStopB});
  EXPECT_EQ(line.colour, QColor::fromRgba(0xFFFFEB3B));
  EXPECT_EQ(line.width, 7);
  EXPECT_EQ(line.borderColour, QColor(0, 0, 0, 222));
  EXPECT_EQ(line.borderWidth, 2);
  EXPECT_EQ(ForwarderTrackLayer().lines().size(), 0u) << "no tracks: nothing";

  const QPoint mid = (at(kStopA) + at(kStopB)) / 2;
  EXPECT_EQ(shot().pixelColor(mid), QColor::fromRgba(0xFFFFEB3B));

  // A lone point draws nothing.
  layer->setTracks({{kStopA}});
  // The line just replaced started at this same point, so black shows both that the old line is
  // gone and that the lone point leaves no dot.
  EXPECT_EQ(shot().pixelColor(at(kStopA)), QColor(Qt::black));
}

TEST_F(PilesLayersTest, LightweightModeChangesOnlyThePainterAndTheOpacities) {
  const std::vector<EstimatedPile> piles{pile(kStopA, "a", "A", 1, 1)};
  auto* dots = map.add(std::make_unique<EstimatedPilesLayer>(piles));
  // The track runs west to east about 5.6 m north of the stop, so it does not cover the dot's
  // centre, which is probed too.
  auto* tracks = map.add(std::make_unique<ForwarderTrackLayer>(std::vector<ForwarderTrackLayer::Track>{
      {{61.00005, 14.999875}, {61.00005, 15.000375}}}));
  // Copies, so they still hold the state from before the switch when they are compared with the
  // layers after it.
  const auto linesBefore = tracks->lines();
  const auto placesBefore = dots->places();
  EXPECT_FALSE(tracks->paintsPlainly());
  const QColor fillBefore = shot().pixelColor(at(kStopA));

  // Both layers are already on the map: they have to take up the new mode without being made
  // again.
  services::LightweightMode::set(true, prefs);
  EXPECT_TRUE(tracks->paintsPlainly());
  ASSERT_EQ(tracks->lines().size(), linesBefore.size());
  EXPECT_EQ(tracks->lines()[0].points, linesBefore[0].points);
  EXPECT_EQ(tracks->lines()[0].colour, linesBefore[0].colour);
  EXPECT_EQ(tracks->lines()[0].width, linesBefore[0].width);
  EXPECT_EQ(dots->places(), placesBefore);
  const QImage image = shot();
  EXPECT_EQ(image.pixelColor(at(kStopA)), QColor::fromRgba(0xFF2E7D32)) << "opaque now";
  EXPECT_NE(image.pixelColor(at(kStopA)), fillBefore);
  // Longitude 15.000125 is halfway between the track's ends at 14.999875 and 15.000375.
  EXPECT_EQ(image.pixelColor(at({61.00005, 15.000125})), QColor::fromRgba(0xFFFFEB3B)) << "the plain line";
}

// In lightweight mode the live track's plain line takes each new point: it
// holds the whole track and draws the newest piece.
TEST_F(PilesLayersTest, ALiveTrackDrawnPlainlyGrowsWithEachPoint) {
  services::LightweightMode::set(true, prefs);
  auto* tracks = map.add(std::make_unique<ForwarderTrackLayer>());
  services::TrackPointsBuilder live;
  const double step = 0.0000625;  // about 7 m east
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    live.append({61.00005, 14.999875 + i * step});
    // The view covers the whole track so far and not just the new point, so the layer has to work
    // out for itself what was added.
    tracks->setLive(live.view());
    const QImage image = shot();
    // A single point makes no line, so the first round has nothing to probe.
    if (i == 0) continue;
    EXPECT_EQ(tracks->plainLayer().polylines().back().points, live.view().toVector());
    // The middle of the newest piece: at i = 3 it lies 2.5 steps from the start, between the last
    // two points. A picture left from the round before would still be black there.
    EXPECT_EQ(image.pixelColor(at({61.00005, 14.999875 + (i - 0.5) * step})), QColor::fromRgba(0xFFFFEB3B));
  }
}

}  // namespace

// Paints `layer` at `zoom` around the first stop.
template <typename L>
void paintAt(L& layer, double zoom) {
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  // No widget gives the camera its size, so it is passed in, which puts the stop at pixel (200,
  // 150). Painting is also what fits a layer's markers and lines to the zoom, so callers read them
  // after this call.
  layer.paint(painter, forestry_map::Camera(kStopA, zoom, 0, QSizeF(400, 300)));
}

TEST_F(PilesLayersTest, DotsAndTrackLinesFollowTheZoom) {
  struct Case {
    double zoom;
    double dot;
    double line;
    double border;
  };
  // Sizes are full from zoom 19 and halve for each whole level below: 18.2 counts as 18 and gives
  // 10 and 3.5. Lower limits then take over. At 17 the dot would be 5 but stays at 8; at 15 the
  // line would be 0.44 and its border 0.125, but they stay at 1 and 0.5.
  for (const Case& c : std::vector<Case>{
           {20, 20, 7, 2}, {19, 20, 7, 2}, {18.2, 10, 3.5, 1}, {17, 8, 1.75, 0.5}, {15, 8, 1, 0.5}}) {
    SCOPED_TRACE(c.zoom);
    EXPECT_DOUBLE_EQ(EstimatedPilesLayer::dotSize(c.zoom), c.dot);
    const auto line = ForwarderTrackLayer::line({kStopA, kStopB}, c.zoom);
    EXPECT_DOUBLE_EQ(line.width, c.line);
    EXPECT_DOUBLE_EQ(line.borderWidth, c.border);

    EstimatedPilesLayer dots({pile(kStopA, "a", "A", 1, 1)});
    paintAt(dots, c.zoom);
    EXPECT_EQ(dots.markers().markers()[0].size, QSizeF(c.dot, c.dot));
    ForwarderTrackLayer tracks({{kStopA, kStopB}});
    paintAt(tracks, c.zoom);
    EXPECT_DOUBLE_EQ(tracks.lines()[0].width, c.line);
    EXPECT_DOUBLE_EQ(tracks.plainLayer().polylines()[0].width, c.line);
  }
  // Rings thin out with their dots: the marked ring of 3 pixels is down to 2 on a 10-pixel dot,
  // and an unmarked 8-pixel dot has 1.
  EXPECT_EQ(PlaceDot::look(std::nullopt, false, 8).ringWidth, 1);
  EXPECT_EQ(PlaceDot::look(PileMark{1, Qt::red}, false, 10).ringWidth, 2);
}

TEST_F(PilesLayersTest, StopsWithinADrawnDotJoinItAndItsBadgeAtThatZoom) {
  // Three stops 2 m apart northwards; the last carries the mark.
  const double twoMetres = 2.0 / 111320;
  const std::vector<EstimatedPile> piles{pile(kStopA, "a", "A", 4, 1), pile({61.0 + twoMetres, 15.0}, "b", "B", 5, 1),
                                         pile({61.0 + 2 * twoMetres, 15.0}, "c", "C", 6, 1)};
  const PileMarks marks{{piles[2].key(), PileMark{2, Qt::red}}};
  EstimatedPilesLayer layer(piles, marks);

  paintAt(layer, 15);
  ASSERT_EQ(layer.markers().markers().size(), 1u);
  const auto& merged = layer.markers().markers()[0];
  // The joined dot keeps the first stop's position and lists the piles in the order given. The
  // first stop has no mark itself, so the badge checked below comes from the third.
  EXPECT_EQ(merged.point, kStopA);
  EXPECT_TRUE(merged.toolTip.startsWith("A: 4, ≈ 1.0 m³\nB: 5, ≈ 1.0 m³\nC: 6, ≈ 1.0 m³\n")) << merged.toolTip.toStdString();
  EXPECT_EQ(layer.places().size(), 3u) << "what the layer shows stays";
  // The badge moved onto the dot drawn: its ring colour beside the dot.
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    layer.paint(painter, forestry_map::Camera(kStopA, 15, 0, QSizeF(400, 300)));
  }
  // At zoom 15 the dot is 8 pixels wide, so its half size of 4 replaces the 10 used at full size.
  // The badge's centre is then 5 pixels right of and 5 above the picture's middle, where the
  // camera puts the first stop.
  const QPoint badgeCentre = QPoint(200, 150) + QPoint(4 + 9 - 8, -4 - 9 + 8);
  EXPECT_EQ(image.pixelColor(badgeCentre + QPoint(0, -7)), QColor(Qt::red));

  // The same layer painted closer up shows three dots again: joining is worked out for the zoom
  // being painted and leaves the stops themselves unchanged.
  paintAt(layer, 20);
  ASSERT_EQ(layer.markers().markers().size(), 3u);
  EXPECT_TRUE(layer.markers().markers()[0].toolTip.startsWith("A: 4, ≈ 1.0 m³\nEstimated"));
}
