// The forest layers as they appear on a grabbed offscreen map (pixel probes)
// and as draw calls on a counting device: pins over labels, stems, markings
// kept upright, tracks plain or blended, the location marker's rings and
// labels, stroke text.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "counting_paint_device.h"
#include "forestry_map/forest/harvest_objects_layer.h"
#include "forestry_map/forest/location_marker.h"
#include "forestry_map/forest/machine_to_stem_layer.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/forest/markings_layer.h"
#include "forestry_map/forest/plain_polyline_layer.h"
#include "forestry_map/forest/stem_layer.h"
#include "forestry_map/forest/stroke_text.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/primitives/polyline_layer.h"
#include "testing/manual_clock.h"

namespace {

using namespace forestry_map;
using shared_kernel::HarvestObject;
using shared_kernel::HarvestObjectInfo;
using shared_kernel::Marking;

const LatLng kCentre{60, 17};
const QSize kView(400, 300);
const QPointF kMiddle(200, 150);

class ForestLayersTest : public ::testing::Test {
 protected:
  ForestLayersTest() : map(clock, clock, Camera(kCentre, 16)) {
    map.setBackground(Qt::white);
    map.resize(kView);
    map.show();
  }

  QImage grab() { return map.grab().toImage(); }
  QColor pixel(QPointF at) { return grab().pixelColor(at.toPoint()); }
  void click(const QPointF& at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, map.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, map.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&map, &press);
    QCoreApplication::sendEvent(&map, &release);
    clock.advance(std::chrono::seconds(1));  // never a double tap
  }
  LatLng at(QPointF screen) const { return map.camera().unproject(screen); }

  testing_support::ManualClock clock;
  MapWidget map;
};

HarvestObjectInfo object(std::int64_t id, const std::string& name, LatLng where) {
  HarvestObjectInfo info;
  info.harvestObject.id.id = id;
  info.harvestObject.objectName = name;
  info.harvestObject.contractNumber = "K-" + std::to_string(id);
  info.harvestObject.objectUserId = "U" + std::to_string(id);
  info.location = where;
  return info;
}

Marking marking(const std::string& tag, LatLng where) {
  Marking m;
  m.id.id = "m-" + tag;
  m.markingRow1 = "row1";
  m.markingRow2 = tag;
  m.location = where;
  return m;
}

std::vector<forest_testing::DrawCall> drawCalls(Layer& layer, const Camera& camera) {
  forest_testing::CountingPaintDevice device(kView);
  QPainter painter(&device);
  layer.paint(painter, camera);
  painter.end();
  return device.calls();
}

// The layer drawn alone on a white image of the view's size.
QImage render(Layer& layer, const Camera& camera) {
  QImage image(kView, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  layer.paint(painter, camera);
  return image;
}

// The track drawn in the frame, over the map's white.
QImage drawnInTheFrame(const std::vector<LatLng>& points, const MachineTrackStyle& full, const Camera& camera,
                       QSize size) {
  const MachineTrackStyle style = full.atZoom(camera.zoom());
  Polyline line;
  line.points = points;
  line.colour = QColor::fromRgba(style.colours.trackLine);
  line.width = style.strokeWidth;
  line.borderWidth = style.borderWidth;
  line.borderColour = QColor::fromRgba(style.borderColour);
  PolylineLayer layer({line});
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  layer.paint(painter, camera);
  return image;
}

// The largest difference of a colour channel, and how many pixels of `b`
// differ from the white.
std::pair<int, int> compareTracks(const QImage& a, const QImage& b) {
  int worst = 0;
  int drawn = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
      if ((q & 0xFFFFFF) != 0xFFFFFF) ++drawn;
    }
  }
  return {worst, drawn};
}

bool isWhite(const QColor& c) { return c == QColor(Qt::white); }

}  // namespace

TEST_F(ForestLayersTest, EmptyListsDrawNothing) {
  const Camera camera(kCentre, 16, 0, QSizeF(kView));
  const std::vector<std::pair<std::string, std::function<std::unique_ptr<Layer>()>>> layers = {
      {"harvest objects", [] { return std::make_unique<HarvestObjectsLayer>(); }},
      {"stems", [] { return std::make_unique<StemLayer>(); }},
      {"markings", [] { return std::make_unique<MarkingsLayer>(); }},
      {"track", [] { return std::make_unique<MachineTrackLayer>(); }},
      {"plain track", [] { return std::make_unique<MachineTrackLayer>(std::vector<LatLng>{}, MachineTrackStyle{{}, 3, 1, true}); }},
      {"machine to stem", [] { return std::make_unique<MachineToStemLayer>(); }},
      {"plain machine to stem", [] { return std::make_unique<MachineToStemLayer>(std::vector<MachineStemPair>{}, true); }},
      {"location marker without position", [] { return std::make_unique<LocationMarker>(); }},
      {"plain lines", [] { return std::make_unique<PlainPolylineLayer>(); }},
  };
  for (const auto& [name, make] : layers) {
    SCOPED_TRACE(name);
    auto layer = make();
    EXPECT_TRUE(drawCalls(*layer, camera).empty());
    if (auto* group = dynamic_cast<LayerGroup*>(layer.get())) {
      EXPECT_TRUE(group->parts().empty());
    }
  }
}

TEST_F(ForestLayersTest, PointsThatAreNotNumbersAreSkipped) {
  // A fix or record with a coordinate that is not a number draws nothing
  // of its own and does not stop the rest.
  const double nan = std::nan("");
  const LatLng bad{nan, 17};
  map.controller().setCamera(Camera(kCentre, 20, 0, QSizeF(kView)));  // labels clear of the centre
  map.add(std::make_unique<LocationMarker>(bad, nan, 20, true));
  auto* noAccuracy = map.add(std::make_unique<LocationMarker>(kCentre, nan, 20, false));
  EXPECT_EQ(noAccuracy->rings().size(), 3u);  // no accuracy ring or label
  map.add(std::make_unique<MachineTrackLayer>(std::vector<LatLng>{at({20, 100.5}), bad, at({380, 100.5})},
                                              MachineTrackStyle{{}, 3, 0, true}));
  map.add(std::make_unique<StemLayer>(std::vector<LatLng>{bad, at({100, 200})}));
  map.add(std::make_unique<MarkingsLayer>(std::vector<Marking>{marking("x1", bad)}));
  map.add(std::make_unique<HarvestObjectsLayer>(std::vector<HarvestObjectInfo>{object(1, "A", bad)}));
  const QImage image = grab();
  EXPECT_EQ(image.pixel(200, 100), 0xFF838383);
  EXPECT_EQ(image.pixel(100, 200), 0xFFB22B2B);
  EXPECT_EQ(image.pixel(kMiddle.toPoint()), 0xFF2196F3);
}

TEST_F(ForestLayersTest, TracksAndMachineLinesArePlainOpaqueOrBlended) {
  struct Case {
    std::string name;
    std::function<std::unique_ptr<Layer>(const std::vector<LatLng>&)> make;
    QRgb onLine;  // 0: blended (a grey lighter than the colour)
  };
  const std::vector<Case> cases = {
      {"plain track", [](const auto& p) { return std::make_unique<MachineTrackLayer>(p, MachineTrackStyle{{}, 3, 0, true}); },
       0xFF838383},
      {"track", [](const auto& p) { return std::make_unique<MachineTrackLayer>(p, MachineTrackStyle::hprMap()); }, 0},
      {"plain machine to stem",
       [](const auto& p) { return std::make_unique<MachineToStemLayer>(std::vector<MachineStemPair>{{p[0], p[1]}}, true); },
       0xFF838383},
      {"machine to stem",
       [](const auto& p) { return std::make_unique<MachineToStemLayer>(std::vector<MachineStemPair>{{p[0], p[1]}}); }, 0},
      {"card track, plain", [](const auto& p) { return std::make_unique<MachineTrackLayer>(p, MachineTrackStyle::objectMapCard(true)); },
       0xFF00E5FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* layer = map.addLayer(c.make({at({20, 150.5}), at({380, 150.5})}));
    const QColor got = pixel({200, 150});
    if (c.onLine != 0) {
      EXPECT_EQ(got.rgba(), c.onLine);
    } else {
      // 0xB4838383 over white.
      EXPECT_NE(got.rgba(), 0xFF838383);
      EXPECT_NEAR(got.red(), 0x83 + (255 - 0x83) * (255 - 0xB4) / 255, 3);
      EXPECT_EQ(got.red(), got.blue());
    }
    EXPECT_TRUE(isWhite(pixel({200, 140})));
    map.removeLayer(layer);
  }
  // The card's track has a black border around the cyan (at full size).
  map.controller().setCamera(Camera(kCentre, kFullSizeZoom, 0, QSizeF(kView)));
  auto* card = map.addLayer(std::make_unique<MachineTrackLayer>(std::vector<LatLng>{at({20, 150.5}), at({380, 150.5})},
                                                                 MachineTrackStyle::objectMapCard(true)));
  EXPECT_EQ(pixel({200, 153}).rgba(), 0xFF000000);
  map.removeLayer(card);
}

TEST_F(ForestLayersTest, StemsAreDotsOfThreePixelsInTheStemColour) {
  const QPointF a(100, 100);
  const QPointF b(300, 200);
  map.add(std::make_unique<StemLayer>(std::vector<LatLng>{at(a), at(b)}));
  for (const QPointF& p : {a, b}) {
    EXPECT_EQ(pixel(p).rgba(), 0xFFB22B2B);
    EXPECT_EQ(pixel(p + QPointF(1, 1)).rgba(), 0xFFB22B2B);
    EXPECT_TRUE(isWhite(pixel(p + QPointF(5, 0))));
  }
}

TEST_F(ForestLayersTest, PinsLieAboveEveryLabelAndOnlyPinsTakeTaps) {
  std::vector<std::int64_t> tapped;
  auto* layer = map.add(std::make_unique<HarvestObjectsLayer>(
      std::vector<HarvestObjectInfo>{object(7, "Norrskogen", at({120, 150})), object(8, "Sörbyn", at({260, 150}))},
      [&](const HarvestObjectInfo& o) { tapped.push_back(o.harvestObject.id.id); }));

  // All label pictures are drawn before the first pin (30 x 30).
  const auto calls = drawCalls(*layer, map.camera());
  ASSERT_EQ(calls.size(), 4u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].imageSize == QSize(30, 30), i >= 2) << i;
  }

  // The pin in red with its tip on the point, a hole in its head.
  EXPECT_EQ(pixel({120, 150 - 26}).rgba(), 0xFFF44336);
  EXPECT_EQ(pixel({120 - 7, 150 - 18}).rgba(), 0xFFF44336);
  EXPECT_TRUE(isWhite(pixel({120, 150 - 18})));
  // The label: stroke text right of the point, above its middle.
  const QImage image = grab();
  int dark = 0;
  for (int x = 130; x < 200; ++x) {
    for (int y = 110; y < 150; ++y) dark += qGray(image.pixel(x, y)) < 60;
  }
  EXPECT_GT(dark, 20);

  QSignalSpy mapTapped(&map, &MapWidget::tapped);
  click({260, 150 - 20});
  click({150, 135});  // on the first label
  EXPECT_EQ(tapped, std::vector<std::int64_t>{8});
  EXPECT_EQ(mapTapped.count(), 1);
  EXPECT_EQ(layer->cursor({120, 150 - 20}, map.camera()), Qt::PointingHandCursor);
  EXPECT_EQ(layer->cursor({150, 135}, map.camera()), std::nullopt);
}

TEST_F(ForestLayersTest, AMarkingShowsItsTagInUpperCaseAndStaysUprightWhenTheMapTurns) {
  const Camera camera(kCentre, 16, 0, QSizeF(kView));
  auto image = [&](const std::string& tag, double rotation) {
    MarkingsLayer layer({marking(tag, kCentre)});
    return render(layer, camera.withRotation(rotation));
  };
  const QImage abc = image("abc", 0);
  EXPECT_EQ(abc, image("ABC", 0));
  EXPECT_NE(abc, image("ABD", 0));
  // The marker turned a quarter with the map looks the same.
  const QRect around(140, 90, 120, 80);
  EXPECT_EQ(image("abc", 90).copy(around), abc.copy(around));

  // The tag in dark grey with white text in the box above the point, the
  // black outline around it.
  int grey = 0;
  int white = 0;
  int black = 0;
  for (int x = 170; x < 230; ++x) {
    for (int y = 120; y < 150; ++y) {
      const QRgb p = abc.pixel(x, y);
      grey += p == 0xFF292929;
      white += p == 0xFFFFFFFF;
      black += qGray(p) < 0x20;
    }
  }
  EXPECT_GT(grey, 100);
  EXPECT_GT(white, 10);
  EXPECT_GT(black, 10);

  // A hand over the marker; a tap goes through to the map.
  auto* layer = map.add(std::make_unique<MarkingsLayer>(std::vector<Marking>{marking("abc", kCentre)}));
  EXPECT_EQ(layer->cursor(kMiddle - QPointF(0, 15), map.camera()), Qt::PointingHandCursor);
  QSignalSpy mapTapped(&map, &MapWidget::tapped);
  click(kMiddle - QPointF(0, 15));
  EXPECT_EQ(mapTapped.count(), 1);
}

// Layers keep pictures between frames and lists (each marking's picture,
// the blended track's scratch image): a frame of a pan, a list set again or
// another pixel ratio looks as a new layer's first frame does.
TEST_F(ForestLayersTest, KeptPicturesNeverShowAnEarlierFrameOrList) {
  const Camera camera(kCentre, 16, 0, QSizeF(kView));
  auto draw = [](Layer& layer, const Camera& at, qreal ratio) {
    QImage image(kView * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    layer.paint(painter, at);
    return image;
  };
  auto fresh = [&](const std::vector<Marking>& list, qreal ratio) {
    MarkingsLayer layer(list);
    return draw(layer, camera, ratio);
  };
  const std::vector<Marking> first{marking("abc", kCentre), marking("17", at({100, 100}))};
  const std::vector<Marking> second{marking("abc", at({300, 200})), marking("xyz", kCentre)};
  MarkingsLayer marks(first);
  EXPECT_EQ(draw(marks, camera, 1), fresh(first, 1));
  marks.setMarkings(second);
  EXPECT_EQ(draw(marks, camera, 1), fresh(second, 1));
  EXPECT_EQ(draw(marks, camera, 2), fresh(second, 2));
  marks.setMarkings(first);
  EXPECT_EQ(draw(marks, camera, 2), fresh(first, 2));
  EXPECT_EQ(draw(marks, camera, 1), fresh(first, 1));

  // The card's track (a translucent border) through a pan whose line grows
  // and shrinks on the screen, and a jump back.
  std::vector<LatLng> zigzag;
  for (int i = 0; i <= 12; ++i) zigzag.push_back(at({30.0 + 20 * i, i % 2 ? 60.0 : 240.0}));
  MachineTrackLayer track(zigzag, MachineTrackStyle::objectMapCard(false));
  for (const QPointF& by : {QPointF(-60, 0), QPointF(-52, 4), QPointF(-44, 8), QPointF(40, -20), QPointF(48, -30),
                            QPointF(-60, 0)}) {
    SCOPED_TRACE(by.x());
    const Camera panned = camera.pannedBy(by);
    MachineTrackLayer fresh(zigzag, MachineTrackStyle::objectMapCard(false));
    EXPECT_EQ(draw(track, panned, 1), draw(fresh, panned, 1));
  }
}

TEST(LocationMarkerGeodesy, TheEastPointFollowsTheEllipsoid) {
  // On WGS84 at 60 N a degree of longitude is 55.800 km; a geodesic that
  // starts due east bends slightly south.
  const LatLng east = LocationMarker::eastPoint({60, 17}, 1000);
  EXPECT_NEAR(east.longitude - 17, 0.0179211, 2e-7);
  EXPECT_LT(east.latitude, 60);
  EXPECT_GT(east.latitude, 60 - 2e-6);
}

TEST_F(ForestLayersTest, ALongTrackIsDrawnOnAWorkerAndLandsAsTheSameLine) {
  // A wavy track of 3,000 points across the view.
  auto wave = [this](double dy) {
    std::vector<LatLng> points;
    for (int i = 0; i < 3000; ++i) points.push_back(at({20 + 360.0 * i / 2999, 150 + dy + 80 * std::sin(i / 60.0)}));
    return points;
  };
  const auto style = MachineTrackStyle::objectMapCard(false);
  auto direct = [&](const std::vector<LatLng>& points, const Camera& camera, QSize size) {
    return drawnInTheFrame(points, style, camera, size);
  };
  const auto compare = compareTracks;
  const auto first = wave(0);
  auto* track = map.add(std::make_unique<MachineTrackLayer>(first, style));
  ASSERT_TRUE(track->drawsInBackground());

  // A frame shows either no line yet or the line as the frame would have
  // drawn it. Which of the two depends on whether the worker was done by the
  // time the frame looked (on a busy machine it can be), never anything else.
  auto blankOrTheLine = [&](const QImage& frame, const std::vector<LatLng>& points) {
    return compare(frame, frame).second == 0 ||
           compare(frame, direct(points, map.camera(), frame.size())).first <= 2;
  };
  // The first frame does not wait for the line; the picture lands with a
  // repaint and shows the line as the frame would have drawn it.
  EXPECT_TRUE(blankOrTheLine(grab(), first));
  QTRY_VERIFY_WITH_TIMEOUT(track->pictureCamera() == map.camera(), 30000);
  const QImage landed = grab();
  const auto [worst, drawn] = compare(landed, direct(first, map.camera(), landed.size()));
  EXPECT_LE(worst, 2);
  EXPECT_GT(drawn, 5000);

  // A pan shows the last picture moved with the view until the new one lands.
  const Camera was = map.camera();
  map.controller().setCamera(was.pannedBy({40, 0}));
  const QPoint shift = map.camera().project(was.unproject({0, 0})).toPoint();
  ASSERT_EQ(std::abs(shift.x()), 40);
  const QImage moved = grab();
  // On a busy machine the new picture may already have landed; then there
  // is no moved picture to look at.
  for (int y = 0; track->pictureCamera() == was && y < moved.height(); y += 3) {
    for (int x = std::max(0, shift.x()); x < std::min(moved.width(), moved.width() + shift.x()); x += 3) {
      ASSERT_EQ(moved.pixel(x, y), landed.pixel(x - shift.x(), y)) << x << "," << y;
    }
  }
  QTRY_VERIFY_WITH_TIMEOUT(track->pictureCamera() == map.camera(), 30000);
  const QImage panned = grab();
  EXPECT_LE(compare(panned, direct(first, map.camera(), panned.size())).first, 2);

  // A new track never shows the old one's picture.
  const auto second = wave(-100);
  track->setPoints(second);
  EXPECT_TRUE(blankOrTheLine(grab(), second));
  QTRY_VERIFY_WITH_TIMEOUT(track->pictureCamera() == map.camera(), 30000);
  const QImage again = grab();
  EXPECT_LE(compare(again, direct(second, map.camera(), again.size())).first, 2);
}

TEST_F(ForestLayersTest, LocationMarkerRingsHaveTheScreenRadiusOfTheirEastOffset) {
  // 3.6 m at zoom 20 is about 48 px; the 20 m ring lies beyond the view.
  map.controller().setCamera(Camera(kCentre, 20, 0, QSizeF(kView)));
  const Camera& camera = map.camera();
  // The east offset of a short distance along the parallel of WGS84.
  const double a = 6378137;
  const double e2 = 0.00669437999014;
  const double phi = kCentre.latitude * M_PI / 180;
  const double parallel = a * std::cos(phi) / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  auto expectedRadius = [&](double metres) {
    const LatLng east{kCentre.latitude, kCentre.longitude + metres / parallel * 180 / M_PI};
    return camera.project(east).x() - camera.project(kCentre).x();
  };

  auto* plain = map.add(std::make_unique<LocationMarker>(kCentre, 3.6, 20, true));
  ASSERT_EQ(plain->rings().size(), 4u);
  EXPECT_EQ(plain->rings()[0].label, "4m");
  EXPECT_EQ(plain->rings()[1].label, "20m");
  EXPECT_EQ(plain->rings()[2].label, "5m");
  EXPECT_EQ(plain->rings()[3].label, "10m");
  QImage image = grab();
  // The centre: blue on white.
  EXPECT_EQ(image.pixel(kMiddle.toPoint()), 0xFF2196F3);
  EXPECT_EQ(image.pixel((kMiddle - QPointF(0, 9.2)).toPoint()), 0xFFFFFFFF);
  // Going up from the centre: the blue accuracy ring (2 px, not blended),
  // then the grey 5 m and 10 m rings.
  auto ringsAbove = [&](const QImage& img) {
    std::vector<std::pair<double, QRgb>> found;  // distance of each run's middle, colour
    int start = -1;
    for (int d = 12; d < 150; ++d) {
      const QRgb p = img.pixel(200, 150 - d);
      const bool ring = p != 0xFFFFFFFF;
      if (ring && start < 0) start = d;
      if (!ring && start >= 0) {
        found.push_back({(start + d - 1) / 2.0, img.pixel(200, 150 - start)});
        start = -1;
      }
    }
    return found;
  };
  const auto rings = ringsAbove(image);
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_NEAR(rings[0].first, expectedRadius(3.6), 1);
  EXPECT_EQ(rings[0].second, 0xFF2196F3);
  EXPECT_NEAR(rings[1].first, expectedRadius(5), 1);
  EXPECT_EQ(rings[1].second, 0xFF9E9E9E);
  EXPECT_NEAR(rings[2].first, expectedRadius(10), 1);
  // The "4m" label ends at the accuracy ring's east point.
  int greyText = 0;
  const int eastX = static_cast<int>(std::lround(200 + expectedRadius(3.6)));
  for (int x = eastX - 30; x < eastX; ++x) {
    for (int y = 143; y < 158; ++y) greyText += qGray(image.pixel(x, y)) < 200;
  }
  EXPECT_GT(greyText, 10);
  map.removeLayer(plain);

  // Without the plain flag the accuracy and 20 m circles are faint blue
  // fills: inside both bluer than inside the 20 m circle alone.
  map.add(std::make_unique<LocationMarker>(kCentre, 3.6, 20, false));
  image = grab();
  const int r = static_cast<int>(expectedRadius(3.6));
  const QColor inBoth = image.pixelColor(200 - r + 4, 150);
  const QColor inOne = image.pixelColor(200 - r - 4, 150);
  EXPECT_LT(inBoth.red(), inOne.red());
  EXPECT_LT(inOne.red(), 255);
  EXPECT_GT(inOne.blue(), inOne.red());
}

TEST(LocationMarkerMoves, ANewFixMovesTheRingPicturesWithoutDrawingThemAnew) {
  // At zoom 16 every ring is small enough to be stamped from a picture. A
  // fix every second moves the marker: the same pictures land at the new
  // place, none is drawn again.
  LocationMarker marker(kCentre, 3.6, 20, false);
  const Camera camera(kCentre, 16, 0, QSizeF(kView));
  forest_testing::CountingPaintDevice device(kView);
  auto stamped = [&] {
    device.clear();
    QPainter painter(&device);
    marker.paint(painter, camera);
    painter.end();
    std::vector<std::pair<qint64, QRectF>> images;
    for (const auto& call : device.calls()) {
      if (call.kind == "image") images.emplace_back(call.cacheKey, call.target);
    }
    return images;
  };
  const auto first = stamped();
  ASSERT_EQ(first.size(), 4u);  // accuracy, 20 m, 5 m, 10 m
  marker.setPosition(LatLng{kCentre.latitude + 0.0001, kCentre.longitude}, 3.6);
  const auto moved = stamped();
  ASSERT_EQ(moved.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(moved[i].first, first[i].first) << i;
    EXPECT_LT(moved[i].second.top(), first[i].second.top() - 5) << i;  // 11 m north
  }
}

TEST_F(ForestLayersTest, LocationMarkerLabelsKeepOffTheMachineAndEachOther) {
  // Labels that would cover the centre disc or an earlier label are left
  // out; the centre shows only its white and blue.
  struct Case {
    double zoom;
    bool plain;
    double accuracy;
    std::vector<bool> shown;  // (accuracy,) 20 m, 5 m, 10 m
  };
  const double none = std::nan("");
  const std::vector<Case> cases = {
      {16, false, 3.6, {false, false, false, false}}, {17, true, 3.6, {false, false, false, false}},
      {18, false, 3.6, {false, true, false, false}},  {19, true, 3.6, {false, true, false, true}},
      {20, false, 3.6, {true, true, false, true}},    {20, true, none, {true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << (c.plain ? " plain" : ""));
    map.controller().setCamera(Camera(kCentre, c.zoom, 0, QSizeF(kView)));
    auto* marker = map.add(std::make_unique<LocationMarker>(kCentre, c.accuracy, 20, c.plain));
    const auto places = marker->labelPlaces(map.camera());
    ASSERT_EQ(places.size(), c.shown.size());
    std::vector<QRectF> shown;
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].has_value(), c.shown[i]) << i;
      if (!places[i]) continue;
      const QRectF r = *places[i];
      const double dx = std::max({r.left() - kMiddle.x(), 0.0, kMiddle.x() - r.right()});
      const double dy = std::max({r.top() - kMiddle.y(), 0.0, kMiddle.y() - r.bottom()});
      EXPECT_GE(std::hypot(dx, dy), LocationMarker::kCentreRadius) << i;
      for (const auto& other : shown) EXPECT_FALSE(other.intersects(r)) << i;
      shown.push_back(r);
    }
    // No grey letter on the disc: every pixel there mixes white and blue
    // (from zoom 18 in no ring crosses the disc).
    if (c.zoom < 18) {
      map.removeLayer(marker);
      continue;
    }
    const QImage image = grab();
    for (int y = -9; y <= 9; ++y) {
      for (int x = -9; x <= 9; ++x) {
        if (x * x + y * y > 81) continue;
        const QColor p = image.pixelColor(kMiddle.toPoint() + QPoint(x, y));
        const double t = (255 - p.red()) / 222.0;  // towards 0x2196F3
        EXPECT_NEAR(p.green(), 255 - 105 * t, 4) << x << "," << y;
      }
    }
    map.removeLayer(marker);
  }
}

TEST(StrokeText, BlackLettersOverAWhiteOutline) {
  forestry_map::StrokeText text(QStringLiteral("Norrskogen\nK-17\nU17"));
  const QSize size = text.sizeHint();
  EXPECT_GT(size.height(), 3 * 12);
  text.resize(size);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0, 128, 0));
  text.render(&image, {}, {}, QWidget::DrawChildren);
  int black = 0;
  int white = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      black += qGray(image.pixel(x, y)) < 60;
      white += image.pixel(x, y) == 0xFFFFFFFF;
    }
  }
  EXPECT_GT(black, 20);
  EXPECT_GT(white, 20);
}

// A shift's markings, printed one after another while the view follows the
// machine: the layer keeps the pictures of what is in view and near it, not
// one per marking printed.
TEST(MarkingsLayerPictures, KeptOnlyForWhatIsInViewOrNear) {
  const LatLng start{62.0, 17.0};
  const double metreLongitude = 1.0 / 52'300.0;
  std::vector<Marking> printed;
  MarkingsLayer layer;
  std::size_t most = 0;
  for (int i = 0; i < 2000; ++i) {
    printed.push_back(marking("t" + std::to_string(i), {start.latitude, start.longitude + 10 * i * metreLongitude}));
    if (i % 20 != 19) continue;
    layer.setMarkings(printed);
    render(layer, Camera(printed.back().location, 16, 0, QSizeF(kView)));
    most = std::max(most, layer.picturesKept());
  }
  // About 48 markings lie in a view 400 px (478 m) wide.
  EXPECT_LE(layer.picturesKept(), 200u);
  EXPECT_LE(most, 200u);
  EXPECT_LT(MarkingsLayer::kMostPicturesKept, 4096u);
  // Each picture holds its tag's text alone (a whole marker is 23 kB).
  EXPECT_GT(layer.picturesKept(), 0u);
  EXPECT_LE(layer.pictureBytesKept(), layer.picturesKept() * 4096);
}

// A shift printing over the same ground: every marking stays in view, so
// its text is kept; what a kept text holds is its glyphs and their places,
// not a picture of it, and the texts kept stay under the bound.
TEST(MarkingsLayerPictures, TextsInViewAreKeptAsGlyphsNotPictures) {
  const Camera camera(kCentre, 16, 0, QSizeF(kView));
  std::vector<Marking> printed;
  MarkingsLayer layer;
  for (int i = 0; i < 1200; ++i) {
    const QPointF where(40 + (i * 37) % 320, 40 + (i * 53) % 240);
    printed.push_back(marking("k" + std::to_string(1000 + i), camera.unproject(where)));
    if (i % 100 != 99) continue;
    layer.setMarkings(printed);
    render(layer, camera);
  }
  EXPECT_GT(layer.picturesKept(), 0u);
  EXPECT_LE(layer.picturesKept(), MarkingsLayer::kMostPicturesKept);
  EXPECT_LE(layer.pictureBytesKept(), layer.picturesKept() * 1024);
}

// Markings printed one after another over the same ground: a frame at the
// camera of the last one shows what it drew without stamping a marker again,
// a printed marking is stamped alone (at either end of the list, under the
// others at its start), and every frame looks as the markers
// stamped one by one on it do (after a list change, a pan, a zoom or another
// pixel ratio too).
TEST(MarkingsLayerPictures, AFrameAtTheSameCameraStampsOnlyWhatIsNew) {
  const Camera camera(kCentre, 16, 0, QSizeF(kView));
  std::vector<Marking> printed;
  for (int i = 0; i < 300; ++i) {
    const QPointF where(10 + (i * 37) % 380, 25 + (i * 53) % 270);
    printed.push_back(marking("t" + std::to_string(i), camera.unproject(where)));
  }
  auto frame = [](const Camera& at, qreal ratio, const std::function<void(QPainter&)>& paint) {
    QImage image(at.viewSize().toSize() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter);
    return image;
  };
  MarkingsLayer layer(printed);
  auto expectAsStampedOneByOne = [&](const Camera& at, qreal ratio) {
    MarkingsLayer reference(printed);
    const QImage oneByOne = frame(at, ratio, [&](QPainter& p) { reference.MarkerLayer::paint(p, at); });
    const QImage shown = frame(at, ratio, [&](QPainter& p) { layer.paint(p, at); });
    EXPECT_LE(compareTracks(shown, oneByOne).first, 2);
  };

  expectAsStampedOneByOne(camera, 1);
  EXPECT_EQ(layer.markersStamped(), printed.size());
  const auto again = drawCalls(layer, camera);
  EXPECT_EQ(again.size(), 1u);
  EXPECT_EQ(again.front().imageSize, kView);
  EXPECT_EQ(layer.markersStamped(), printed.size());

  printed.push_back(marking("new", kCentre));
  layer.setMarkings(printed);
  expectAsStampedOneByOne(camera, 1);
  EXPECT_EQ(layer.markersStamped(), printed.size());
  // One printed at the start of the list goes under the others; a change
  // that shows nothing new stamps nothing.
  printed.insert(printed.begin(), marking("first", camera.unproject(kMiddle + QPointF(12, 6))));
  layer.setMarkings(printed);
  expectAsStampedOneByOne(camera, 1);
  EXPECT_EQ(layer.markersStamped(), printed.size());
  printed.front().markingCompletedAt = printed.front().markingInitiatedAt;
  layer.setMarkings(printed);
  EXPECT_EQ(drawCalls(layer, camera).size(), 1u);
  EXPECT_EQ(layer.markersStamped(), printed.size());
  // The view's size going back and forth through three sizes (a print's
  // message, then the assortment question, then neither): each size keeps
  // its picture, so a print stamps one marker at each.
  const Camera shorter = camera.withViewSize(QSizeF(400, 240));
  const Camera middle = camera.withViewSize(QSizeF(400, 270));
  expectAsStampedOneByOne(shorter, 1);
  expectAsStampedOneByOne(middle, 1);
  for (int print = 0; print < 2; ++print) {
    printed.push_back(marking("later" + std::to_string(print), kCentre));
    layer.setMarkings(printed);
    const std::size_t stamped = layer.markersStamped();
    expectAsStampedOneByOne(shorter, 1);
    expectAsStampedOneByOne(middle, 1);
    expectAsStampedOneByOne(camera, 1);
    EXPECT_EQ(layer.markersStamped(), stamped + 3);
  }

  const struct {
    const char* name;
    bool dropFirst;
    Camera at;
    qreal ratio;
  } cases[] = {
      {"a marking gone", true, camera, 1},
      {"a pan", false, camera.pannedBy({-70, 40}), 1},
      {"a zoom", false, camera.withZoom(16.5), 1},
      {"another ratio", false, camera.withZoom(16.5), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dropFirst) {
      printed.erase(printed.begin());
      layer.setMarkings(printed);
    }
    const std::size_t before = layer.markersStamped();
    expectAsStampedOneByOne(c.at, c.ratio);
    EXPECT_GT(layer.markersStamped(), before + 100);
  }
}

// A track that grows (the forwarder's live track) takes its new pieces into
// the picture it has, in the same frame, without a new drawing; they look
// as the whole line drawn at once does.
TEST_F(ForestLayersTest, AGrowingTrackTakesItsNewPiecesIntoItsPicture) {
  const auto style = MachineTrackStyle::objectMapCard(false);
  // From far out of the view on the left, then zigzagging across it.
  std::vector<LatLng> points;
  for (int i = 0; i < 2400; ++i) points.push_back(at({-20000 + 8.0 * i, 150}));
  auto zigzag = [&](int corners) {
    for (int k = 0; k < corners; ++k) {
      const double x = 20 + 9.0 * static_cast<double>(points.size() - 2400);
      points.push_back(at({x, points.size() % 2 ? 90.0 : 210.0}));
    }
  };
  zigzag(20);
  auto* track = map.add(std::make_unique<MachineTrackLayer>(points, style));
  ASSERT_TRUE(track->drawsInBackground());
  QTRY_VERIFY_WITH_TIMEOUT(track->pictureCamera() == map.camera(), 30000);
  const QImage before = grab();
  for (int fix = 0; fix < 6; ++fix) {
    zigzag(1);
    track->setPoints(points);
  }
  // No event handled in between: no drawing landed.
  const QImage grown = grab();
  const QImage whole = drawnInTheFrame(points, style, map.camera(), grown.size());
  EXPECT_GT(compareTracks(before, whole).first, 100) << "the new pieces are in the whole line";
  EXPECT_LE(compareTracks(grown, whole).first, 8);
  EXPECT_EQ(track->pictureCamera(), map.camera());
}

// Points appended one fix at a time look as the whole track drawn at once,
// whether the track is drawn in the frame (short) or on a worker's picture
// (long, the new pieces taken into the picture without a new drawing).
TEST_F(ForestLayersTest, AppendedPointsLookAsTheWholeTrack) {
  const auto style = MachineTrackStyle::objectMapCard(false);
  struct Case {
    const char* name;
    int lead;  // points far out of the view on the left before the zigzag
    bool background;
    int worst;  // the largest channel difference allowed
  };
  for (const Case& c : {Case{"in the frame", 0, false, 0}, Case{"on a worker", 2400, true, 8}}) {
    SCOPED_TRACE(c.name);
    std::vector<LatLng> points;
    for (int i = 0; i < c.lead; ++i) points.push_back(at({-20000 + 8.0 * i, 150}));
    auto corner = [&] {
      const double x = 20 + 9.0 * static_cast<double>(points.size() - static_cast<std::size_t>(c.lead));
      return at({x, points.size() % 2 ? 90.0 : 210.0});
    };
    for (int k = 0; k < 20; ++k) points.push_back(corner());
    auto* track = map.add(std::make_unique<MachineTrackLayer>(points, style));
    ASSERT_EQ(track->drawsInBackground(), c.background);
    if (c.background) QTRY_VERIFY_WITH_TIMEOUT(track->pictureCamera() == map.camera(), 30000);
    for (int fix = 0; fix < 6; ++fix) {
      points.push_back(corner());
      track->appendPoints({points.back()});
    }
    EXPECT_EQ(track->points(), points);
    // No event handled in between: no drawing landed.
    const QImage grown = render(*track, map.camera());
    const QImage whole = drawnInTheFrame(points, style, map.camera(), grown.size());
    EXPECT_LE(compareTracks(grown, whole).first, c.worst);
    EXPECT_GT(compareTracks(grown, whole).second, 500);
    track->setVisible(false);
  }
}

// A short track drawn in the frame that takes a point asks for a repaint of
// its new piece alone, once it has been drawn for the camera; the map then
// shows what a whole frame shows (AppendedPointsLookAsTheWholeTrack).
TEST_F(ForestLayersTest, AShortTrackAsksToRepaintOnlyItsNewPiece) {
  std::vector<LatLng> points{at({40, 150}), at({120, 100}), at({200, 160})};
  auto* track = map.add(std::make_unique<MachineTrackLayer>(points, MachineTrackStyle::objectMapCard(false)));
  ASSERT_FALSE(track->drawsInBackground());
  QSignalSpy asked(track, &Layer::repaintRequested);
  track->appendPoints({at({210, 170})});
  ASSERT_EQ(asked.count(), 1);
  EXPECT_TRUE(track->repaintArea().isEmpty()) << "not drawn yet: the whole view";
  grab();
  const auto askedBefore = asked.count();
  track->appendPoints({at({240, 200})});
  ASSERT_EQ(asked.count(), askedBefore + 1);
  const QRect area = track->repaintArea().boundingRect();
  EXPECT_TRUE(area.contains(QRect(QPoint(210, 170), QPoint(240, 200))));
  EXPECT_LT(area.width() * area.height(), 60 * 60);
}

TEST(MachineTrackWidths, TheCardTrackThinsOutWithTheZoomAndTheHprTrackKeepsItsWidth) {
  struct Case {
    double zoom;
    double width;
    double border;
  };
  // Full size from zoom 19 in, halved per zoom level out, at least 1 and
  // 0.5 pixels; zooms between half steps take the step below.
  for (const Case& c : std::vector<Case>{{20, 5, 1.5}, {19, 5, 1.5}, {18.7, 5 * std::sqrt(0.5), 1.5 * std::sqrt(0.5)},
                                         {18.4, 2.5, 0.75}, {18, 2.5, 0.75}, {17, 1.25, 0.5}, {16, 1, 0.5}, {3, 1, 0.5}}) {
    SCOPED_TRACE(c.zoom);
    const MachineTrackStyle drawn = MachineTrackStyle::objectMapCard(false).atZoom(c.zoom);
    EXPECT_DOUBLE_EQ(drawn.strokeWidth, c.width);
    EXPECT_DOUBLE_EQ(drawn.borderWidth, c.border);
    EXPECT_EQ(MachineTrackStyle::hprMap().atZoom(c.zoom), MachineTrackStyle::hprMap());
  }
}

TEST_F(ForestLayersTest, TheCardTrackIsDrawnThinAtTheObjectsZoomAndAtFullWidthClose) {
  const Camera close(kCentre, kFullSizeZoom, 0, QSizeF(kView));
  const Camera whole(kCentre, 17, 0, QSizeF(kView));
  const std::vector<LatLng> points{close.unproject({20, 150.5}), close.unproject({380, 150.5})};
  MachineTrackLayer track(points, MachineTrackStyle::objectMapCard(true));
  auto draw = [&](const Camera& camera) {
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    track.paint(painter, camera);
    return image;
  };
  // 2 pixels off the line's middle: cyan at 5 pixels wide, white at 1.25
  // with a half-pixel border.
  EXPECT_EQ(draw(close).pixel(200, 152), 0xFF00E5FF);
  EXPECT_EQ(track.drawnStyle().strokeWidth, 5);
  const QPointF middle = whole.project(close.unproject({200, 150.5}));
  const QImage thin = draw(whole);
  EXPECT_EQ(track.drawnStyle().strokeWidth, 1.25);
  EXPECT_EQ(thin.pixel(middle.toPoint()), 0xFF00E5FF);
  EXPECT_EQ(thin.pixel((middle + QPointF(0, 3)).toPoint()), 0xFFFFFFFF);
  EXPECT_EQ(draw(close).pixel(200, 152), 0xFF00E5FF) << "back at full width";
}
