// The plain drawing of lines: one stroke per (opaque colour, width), all
// borders under all lines, round caps and joins without anti-aliasing,
// single-point lines left out; what it paints on a map, turned and moved.
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "counting_paint_device.h"
#include "forestry_map/forest/plain_polyline_layer.h"
#include "forestry_map/map_widget.h"
#include "testing/manual_clock.h"

namespace {

using namespace forestry_map;
using forest_testing::CountingPaintDevice;
using forest_testing::DrawCall;

const LatLng kCentre{60, 17};
const QSize kView(400, 300);
const Camera kCamera(kCentre, 16, 0, QSizeF(kView));

// A line across the view through the middle of the pixel row `dy` below the centre.
std::vector<LatLng> across(double dy, const Camera& camera = kCamera) {
  return {camera.unproject({20, 150.5 + dy}), camera.unproject({200, 150.5 + dy}), camera.unproject({380, 150.5 + dy})};
}

// A line across the view bent 20 px down in the middle (three points that
// stay after simplification).
std::vector<LatLng> bent(double dy) {
  return {kCamera.unproject({20, 150.5 + dy}), kCamera.unproject({200, 170.5 + dy}),
          kCamera.unproject({380, 150.5 + dy})};
}

std::vector<DrawCall> drawCalls(PlainPolylineLayer& layer, const Camera& camera = kCamera) {
  CountingPaintDevice device(kView);
  QPainter painter(&device);
  layer.paint(painter, camera);
  painter.end();
  return device.calls();
}

// The strokes among the draw calls (the rest are the stamped discs).
std::vector<DrawCall> strokes(const std::vector<DrawCall>& calls) {
  std::vector<DrawCall> out;
  for (const DrawCall& c : calls) {
    if (c.kind != "image") out.push_back(c);
  }
  return out;
}

}  // namespace

TEST(PlainPolylineLayer, StrokesEachColourAndWidthOnceWithBordersFirst) {
  // Each (colour, width) is one draw call of all its segments with flat
  // caps; the round joins and caps are discs stamped at its points.
  struct Case {
    std::string name;
    std::vector<PlainPolyline> lines;
    // (opaque colour, width, segments) of each draw call in order.
    std::vector<std::tuple<QRgb, double, int>> calls;
  };
  const QRgb grey = 0xB4838383;
  const QRgb cyan = 0xFF00E5FF;
  const std::vector<Case> cases = {
      {"no lines", {}, {}},
      {"a single point is skipped", {{{kCentre}, 3, cyan, 0, 0}}, {}},
      {"two lines of one colour and width: one call",
       {{bent(-20), 3, grey, 0, 0}, {bent(20), 3, grey, 0, 0}},
       {{0xFF838383, 3, 4}}},
      {"translucency is dropped before batching",
       {{bent(-20), 3, 0xFF838383, 0, 0}, {bent(20), 3, 0x20838383, 0, 0}},
       {{0xFF838383, 3, 4}}},
      {"another width is another call",
       {{bent(-20), 3, grey, 0, 0}, {bent(20), 5, grey, 0, 0}},
       {{0xFF838383, 3, 2}, {0xFF838383, 5, 2}}},
      {"borders first, width plus twice the border",
       {{bent(-20), 5, cyan, 1.5, 0xCC000000}, {bent(20), 3, grey, 0, 0}, {bent(40), 5, cyan, 1.5, 0xCC000000}},
       {{0xFF000000, 8, 4}, {0xFF00E5FF, 5, 4}, {0xFF838383, 3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainPolylineLayer layer(c.lines);
    const auto all = drawCalls(layer);
    const auto calls = strokes(all);
    ASSERT_EQ(calls.size(), c.calls.size());
    int discs = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const auto& [colour, width, segments] = c.calls[i];
      EXPECT_EQ(calls[i].kind, "lines");
      EXPECT_EQ(calls[i].pen.color().rgba(), colour);
      EXPECT_EQ(calls[i].pen.widthF(), width);
      EXPECT_EQ(calls[i].count, segments);
      EXPECT_FALSE(calls[i].hints.testFlag(QPainter::Antialiasing));
      discs += segments + segments / 2;  // the lines across have two segments, three points
    }
    EXPECT_EQ(static_cast<int>(all.size() - calls.size()), discs);
  }
}

TEST(PlainPolylineLayer, LeavesOutWhatLiesWhollyOutsideTheView) {
  // One line with a part in view and a long part far east; one far away.
  std::vector<LatLng> partly = bent(0);
  partly.push_back({kCentre.latitude, kCentre.longitude + 1});
  partly.push_back({kCentre.latitude + 1, kCentre.longitude + 1});
  PlainPolylineLayer layer({{partly, 3, 0xFF0000FF, 0, 0}, {{{61, 18}, {61.1, 18.1}}, 3, 0xFFFF0000, 0, 0}});
  const auto calls = strokes(drawCalls(layer));
  ASSERT_EQ(calls.size(), 1u);
  // The two segments in view and the one that leaves it.
  EXPECT_EQ(calls[0].count, 3);
}

class PlainPolylineMapTest : public ::testing::Test {
 protected:
  PlainPolylineMapTest() : map(clock, clock, kCamera) {
    map.setBackground(Qt::white);
    map.resize(kView);
    map.show();
  }
  QColor pixel(QPointF at) { return map.grab().toImage().pixelColor(at.toPoint()); }

  testing_support::ManualClock clock;
  MapWidget map;
};

TEST_F(PlainPolylineMapTest, CapsAndJoinsAreRound) {
  // An L of width 5: from (100.5, 150.5) east to (200.5, 150.5), then south.
  const Camera& camera = map.camera();
  map.add(std::make_unique<PlainPolylineLayer>(std::vector<PlainPolyline>{
      {{camera.unproject({100.5, 150.5}), camera.unproject({200.5, 150.5}), camera.unproject({200.5, 250.5})},
       5, 0xFF0000FF, 0, 0}}));
  const QImage image = map.grab().toImage();
  struct Probe {
    QPoint at;
    bool covered;
  };
  for (const Probe& p : {Probe{{98, 150}, true}, Probe{{97, 150}, false},     // round cap at the start
                         Probe{{202, 150}, true}, Probe{{202, 148}, false},   // round outer corner
                         Probe{{200, 252}, true}, Probe{{202, 252}, false},   // round cap at the end
                         Probe{{150, 148}, true}, Probe{{150, 147}, false}}) {
    SCOPED_TRACE(std::to_string(p.at.x()) + "," + std::to_string(p.at.y()));
    EXPECT_EQ(image.pixel(p.at) == 0xFF0000FF, p.covered);
  }
}

TEST_F(PlainPolylineMapTest, PaintsOpaqueAndFollowsTheCamera) {
  auto* layer = map.add(std::make_unique<PlainPolylineLayer>(
      std::vector<PlainPolyline>{{across(0), 3, 0xB4838383, 1, 0xCC000000}}));
  // The translucent grey is painted fully opaque; the border too.
  EXPECT_EQ(pixel({100, 150}).rgba(), 0xFF838383);
  EXPECT_EQ(pixel({100, 152}).rgba(), 0xFF000000);
  EXPECT_EQ(pixel({100, 155}), QColor(Qt::white));

  // Turned a quarter about the centre, the line stands upright.
  map.controller().setCamera(kCamera.withRotation(90));
  EXPECT_EQ(pixel({200, 80}).rgba(), 0xFF838383);
  EXPECT_EQ(pixel({100, 150}), QColor(Qt::white));

  // Moved by 30 px, it moves with the map.
  map.controller().setCamera(kCamera.pannedBy({0, 30}));
  EXPECT_EQ(pixel({100, 180}).rgba(), 0xFF838383);
  EXPECT_EQ(pixel({100, 150}), QColor(Qt::white));

  // A new list replaces the lines and asks for a repaint.
  QSignalSpy repaint(layer, &Layer::repaintRequested);
  layer->setPolylines({{across(-40, map.camera()), 3, 0xFF0000FF, 0, 0}});
  EXPECT_EQ(repaint.count(), 1);
  EXPECT_EQ(pixel({100, 110}).rgba(), 0xFF0000FF);
  EXPECT_EQ(pixel({100, 150}), QColor(Qt::white));
}

// A growing line (the live track of a load) takes its new points without
// being laid anew, and draws what the whole line drawn at once draws: at the
// camera of its last frame, after a pan, and where it leaves the view.
TEST(PlainPolylineLayer, AnExtendedLineDrawsAsTheWholeLineDoes) {
  auto paint = [](PlainPolylineLayer& layer, const Camera& camera) {
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    layer.paint(painter, camera);
    return image;
  };
  // A zigzag (no point is simplified away) beside a line of the same
  // colours that does not grow.
  std::vector<LatLng> zigzag;
  for (int i = 0; i < 24; ++i) zigzag.push_back(kCamera.unproject({10.5 + 20 * i, 100.5 + (i % 2) * 40}));
  const PlainPolyline still{bent(60), 7, 0xFFFFEB3B, 2, 0xDE000000};
  PlainPolyline growing{{zigzag[0], zigzag[1]}, 7, 0xFFFFEB3B, 2, 0xDE000000};
  PlainPolylineLayer extended({still, growing});
  const Camera panned = kCamera.pannedBy({15, -10});
  paint(extended, kCamera);
  for (std::size_t i = 2; i < zigzag.size(); ++i) {
    SCOPED_TRACE(i);
    extended.appendPoints(1, {zigzag[i]});
    growing.points.push_back(zigzag[i]);
    const Camera& camera = i == 12 ? panned : kCamera;  // one frame elsewhere
    PlainPolylineLayer whole({still, growing});
    EXPECT_TRUE(paint(extended, camera) == paint(whole, camera));
  }
  EXPECT_EQ(extended.polylines()[1], growing);
}
