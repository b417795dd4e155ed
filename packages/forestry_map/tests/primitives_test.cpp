// Markers, circles, lines, areas and painter layers as they appear on a
// grabbed offscreen map (pixel probes), and which of them a tap reaches.
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "forestry_map/map_widget.h"
#include "forestry_map/primitives/circle_layer.h"
#include "forestry_map/primitives/marker_layer.h"
#include "forestry_map/primitives/painter_layer.h"
#include "forestry_map/primitives/path_simplify.h"
#include "forestry_map/primitives/polygon_layer.h"
#include "forestry_map/primitives/polyline_layer.h"
#include "testing/manual_clock.h"

namespace {

using namespace forestry_map;

// Renders a live 400 x 300 map widget and compares single pixels of its grabbed image with flat
// colours. The fixture owns the clock and the map; a test adds layers through it, moves the camera
// if needed, then probes pixels or sends clicks and checks what the layer callbacks and the map's
// tapped signal recorded. The camera centre lands in the middle of the widget, so many probes are
// offsets from there. The line tests also read a layer's clipped screen runs, and path
// simplification is tested as a plain function without a map.
const LatLng kCentre{60, 17};
const QColor kBackground(Qt::white);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 160, 0);

class PrimitivesTest : public ::testing::Test {
 protected:
  // At zoom 14 a degree of longitude is about 11650 px, and at 60 north a degree of latitude about
  // 23300 px. An offset of 0.005 degrees east is therefore about 58 px, well inside the view.
  PrimitivesTest() : map(clock, clock, Camera(kCentre, 14)) {
    map.setBackground(kBackground);
    map.resize(400, 300);
    map.show();
  }

  // Grabs the map anew on each call, so a probe sees the current camera and layers. The point is
  // rounded to a whole pixel, and image pixels match widget coordinates only at a device pixel
  // ratio of 1.
  QColor pixel(QPointF at) {
    const QImage image = map.grab().toImage();
    return image.pixelColor(at.toPoint());
  }
  // sendEvent returns once the widget has handled the event, so tests read the outcome right after
  // a click without running an event loop.
  void click(const QPointF& at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, map.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, map.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&map, &press);
    QCoreApplication::sendEvent(&map, &release);
    clock.advance(std::chrono::seconds(1));  // never a double tap
  }
  // The map takes the layer over; the returned pointer is borrowed and must not be used after the
  // layer is removed.
  template <typename L, typename... Args>
  L* add(Args&&... args) {
    auto layer = std::make_unique<L>(std::forward<Args>(args)...);
    // Smoothed edges would blend colours, and the probes compare for exact equality. The
    // compile-time test lets layer types that are not an ItemLayer through without needing this
    // setter.
    if constexpr (std::is_base_of_v<ItemLayer, L>) layer->setAntialiased(false);
    return map.add(std::move(layer));
  }

  // Declared before the map, which is built with it, so that it is also destroyed after the map.
  testing_support::ManualClock clock;
  MapWidget map;
  const QPointF centre{200, 150};
};

Marker box(const LatLng& at, QColor colour, QSizeF size, QPointF anchor, bool turns = false) {
  Marker m;
  m.point = at;
  m.size = size;
  m.anchor = anchor;
  m.turnsWithMap = turns;
  // The colour is captured by value because the marker calls this long after box() has returned.
  m.draw = [colour](QPainter& painter, const QRectF& r) { painter.fillRect(r, colour); };
  return m;
}

}  // namespace

// Anchored at its bottom centre, the box covers x -10 to 10 and y -40 to 0 around the point.
// Turned by 90 degrees it covers x 0 to 40 and y -10 to 10, so (30, 0) and (0, -30) swap roles.
TEST_F(PrimitivesTest, AMarkerBoxSitsOnItsAnchorAndStaysUprightUnlessItTurns) {
  struct Case {
    double rotation;
    bool turns;
    QPointF inside;   // offsets from the marked point
    QPointF outside;
  };
  // A 20 x 40 pin whose tip (bottom centre) marks the point.
  for (const Case& c : {Case{0, false, {0, -30}, {0, 10}}, Case{90, false, {0, -30}, {30, 0}},
                        Case{90, true, {30, 0}, {0, -30}}, Case{0, false, {8, -2}, {12, -2}}}) {
    SCOPED_TRACE(std::to_string(c.rotation) + (c.turns ? " turning" : " upright"));
    auto* layer = add<MarkerLayer>(std::vector<Marker>{box(kCentre, kRed, {20, 40}, {0.5, 1}, c.turns)});
    map.controller().setCamera(Camera(kCentre, 14, c.rotation));
    EXPECT_EQ(pixel(centre + c.inside), kRed);
    EXPECT_EQ(pixel(centre + c.outside), kBackground);
    // Without this the next case would be drawn together with the box of the last one.
    map.removeLayer(layer);
  }
}

TEST_F(PrimitivesTest, CirclesHavePixelOrGroundRadiiAndABorderOutside) {
  const double metresPerPx = metresPerPixel(60, 14);  // about 4.78 m
  // The flag after the radius picks its unit: false means pixels, true means metres on the ground.
  CircleMarker pixels{kCentre, 10, false, kRed, kBlack, 3, {}};
  CircleMarker ground{{kCentre.latitude, kCentre.longitude + 0.005}, 100, true, kBlue, {}, 0, {}};
  add<CircleLayer>(std::vector<CircleMarker>{pixels, ground});
  EXPECT_EQ(pixel(centre + QPointF(8, 0)), kRed);
  // The border lies outside the radius of 10 and is 3 wide, so it covers 10 to 13 px from the
  // centre.
  EXPECT_EQ(pixel(centre + QPointF(11.5, 0)), kBlack);
  EXPECT_EQ(pixel(centre + QPointF(15, 0)), kBackground);

  const QPointF groundAt = map.camera().project(ground.point);
  // 100 m at about 4.78 m per pixel gives roughly 20.9 px here and 41.9 px at zoom 15; probing 3
  // px to either side leaves room for rounding.
  const double r14 = 100 / metresPerPx;
  EXPECT_EQ(pixel(groundAt + QPointF(0, r14 - 3)), kBlue);
  EXPECT_EQ(pixel(groundAt + QPointF(0, r14 + 3)), kBackground);
  // One level closer: the ground circle doubles, the pixel circle does not.
  map.controller().zoomTo(15, map.camera().project(kCentre));
  // Projected again because the zoom moves this point: it goes from about 58 to about 117 px east
  // of the centre.
  const QPointF groundAt15 = map.camera().project(ground.point);
  EXPECT_EQ(pixel(groundAt15 + QPointF(0, 2 * r14 - 3)), kBlue);
  EXPECT_EQ(pixel(centre + QPointF(15, 0)), kBackground);
}

TEST_F(PrimitivesTest, ALineFarBeyondTheViewIsDrawnWhereItCrossesIt) {
  // From 1 degree west to 1 degree east (hundreds of screen widths), through
  // the centre; 6 px wide with a 3 px border.
  Polyline line{{{60, 16}, {60, 17}, {60, 18}}, kBlue, 6, kBlack, 3, {}};
  auto* layer = add<PolylineLayer>(std::vector<Polyline>{line});
  // The blue core reaches 3 px to each side of y = 150 and the border 3 px more, so 5 px away is
  // black and 10 px away is clear. The outer x values show that clipping leaves no gap at the
  // edges of the view.
  for (double x : {2.0, 200.0, 398.0}) {
    EXPECT_EQ(pixel({x, 150}), kBlue);
    EXPECT_EQ(pixel({x, 155}), kBlack);
    EXPECT_EQ(pixel({x, 145}), kBlack);
    EXPECT_EQ(pixel({x, 160}), kBackground);
  }
  // Only the two segments that meet the view are drawn, each clipped to a
  // run that starts or ends far outside but carries no far-away detail.
  const auto runs = layer->screenRuns(0, map.camera());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].size(), 2u);  // the middle point lies on the line: simplified away
}

TEST_F(PrimitivesTest, LinesOutsideTheViewAreCulledAndDenseTracksSimplified) {
  std::vector<LatLng> dense;
  for (int i = 0; i <= 2000; ++i) {
    // A straight track with sub-pixel wobble, then a sharp turn north.
    const double wobble = (i % 2 ? 1 : -1) * 1e-7;
    dense.push_back({60 + wobble, 16.995 + i * 0.000005});
  }
  // About 70 px north of the end of the track, so the whole bend is in view.
  dense.push_back({60.003, 17.005});
  Polyline far{{{61, 16}, {61, 18}}, kRed, 3, {}, 0, {}};
  auto* layer = add<PolylineLayer>(std::vector<Polyline>{Polyline{dense, kBlue, 3, {}, 0, {}}, far});
  const auto runs = layer->screenRuns(0, map.camera());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_LE(runs[0].size(), 4u);
  // The turn survives simplification.
  const QPointF corner = map.camera().project(dense[2000]);
  bool keptCorner = false;
  for (const QPointF& p : runs[0]) keptCorner |= std::hypot(p.x() - corner.x(), p.y() - corner.y()) < 1;
  EXPECT_TRUE(keptCorner);
  EXPECT_TRUE(layer->screenRuns(1, map.camera()).empty());
}

// The fourth case shows that closeness counts along the path: (0.2, 0) goes, being 0.2 from the
// start, while (0.4, 0) stays although it is only 0.4 from the start, because the spike to (0.3,
// 3) lies between them.
TEST(PathSimplify, KeepsShapeWithinTheTolerance) {
  struct Case {
    std::string name;
    std::vector<QPointF> in;
    double tolerance;
    std::vector<QPointF> out;
  };
  const std::vector<Case> cases = {
      {"two points stay", {{0, 0}, {5, 5}}, 1, {{0, 0}, {5, 5}}},
      {"a straight run keeps its ends", {{0, 0}, {1, 0.1}, {2, -0.1}, {3, 0}, {10, 0}}, 0.5, {{0, 0}, {10, 0}}},
      {"a corner stays", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}}, 0.5, {{0, 0}, {10, 0}, {10, 10}}},
      {"points closer than the tolerance go", {{0, 0}, {0.2, 0}, {0.3, 3}, {0.4, 0}, {9, 0}}, 0.5,
       {{0, 0}, {0.3, 3}, {0.4, 0}, {9, 0}}},
      {"a zero tolerance keeps everything", {{0, 0}, {1, 0}, {2, 0}}, 0, {{0, 0}, {1, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(simplifyPath(c.in, c.tolerance), c.out);
  }
}

TEST_F(PrimitivesTest, AnAreaIsFilledOutsideItsHolesAndTapsFollowTheFill) {
  const double d = 0.002;
  const double h = 0.0007;
  Polygon area;
  // Longitude gets twice the offset because a degree of it is half as long at 60 north: the area
  // is about 93 px square on screen. The hole uses equal offsets and is about 16 px wide and 33 px
  // high.
  area.points = {{60 - d, 17 - 2 * d}, {60 - d, 17 + 2 * d}, {60 + d, 17 + 2 * d}, {60 + d, 17 - 2 * d}};
  area.holes = {{{60 - h, 17 - h}, {60 - h, 17 + h}, {60 + h, 17 + h}, {60 + h, 17 - h}}};
  area.fill = kGreen;
  auto* layer = add<PolygonLayer>(std::vector<Polygon>{area});
  std::vector<std::size_t> tapped;
  layer->setOnTap([&](std::size_t i, const MapPointerEvent&) { tapped.push_back(i); });
  QSignalSpy mapTapped(&map, &MapWidget::tapped);

  // About 24 px above the centre, between the hole's edge at 16 px and the outer edge at 47 px.
  const QPointF inRing = map.camera().project({60 + 1.5 * h, 17});
  EXPECT_EQ(pixel(centre), kBackground);  // the hole
  EXPECT_EQ(pixel(inRing), kGreen);
  click(centre);
  click(inRing);
  // One entry holding index 0: only the click on the fill reached the layer.
  EXPECT_EQ(tapped, std::vector<std::size_t>{0});
  EXPECT_EQ(mapTapped.count(), 1);  // the tap in the hole reached the map
}

TEST_F(PrimitivesTest, TapsGoToTheTopmostLayerAndItemThatTakesThem) {
  std::vector<std::string> got;
  // Both boxes share a centre; the later one is painted on top and is asked first, so 15 px out
  // only the 40 px box is left.
  auto* markers = add<MarkerLayer>(std::vector<Marker>{box(kCentre, kRed, {40, 40}, {0.5, 0.5}),
                                                       box(kCentre, kBlue, {20, 20}, {0.5, 0.5})});
  markers->setOnTap([&](std::size_t i, const MapPointerEvent&) { got.push_back("marker " + std::to_string(i)); });
  // A painter layer above: a black square left of the centre with its own hit test.
  const QRectF square(100, 100, 30, 30);
  // Hit test and tap handler are separate: a point outside the square falls through to the markers
  // below, and returning true stops the tap here.
  add<PainterLayer>([square](QPainter& p, const Camera&) { p.fillRect(square, kBlack); },
                    [square](const QPointF& at, const Camera&) { return square.contains(at); },
                    [&](const MapPointerEvent&, const Camera&) {
                      got.push_back("painter");
                      return true;
                    });
  QSignalSpy mapTapped(&map, &MapWidget::tapped);

  EXPECT_EQ(pixel({115, 115}), kBlack);
  EXPECT_EQ(pixel(centre), kBlue);
  EXPECT_EQ(pixel(centre + QPointF(15, 0)), kRed);
  click(centre);                   // both markers: the top one
  click(centre + QPointF(15, 0));  // only the big one
  click({115, 115});
  click({10, 10});
  EXPECT_EQ(got, (std::vector<std::string>{"marker 1", "marker 0", "painter"}));
  // Only the click at (10, 10) hit no layer.
  EXPECT_EQ(mapTapped.count(), 1);
  EXPECT_EQ(map.layerAt(centre), markers);
  EXPECT_EQ(markers->cursor(centre, map.camera()), Qt::PointingHandCursor);
}
