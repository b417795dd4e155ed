// The Web Mercator camera: projection, visible bounds, zooming about a point,
// fitting a box and exact equality.
#include "forestry_map/camera.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using forestry_map::Camera;
using forestry_map::LatLng;
using forestry_map::LatLngBounds;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const QSizeF kView(1045, 640);

// Compares each axis on its own. A failure is reported at the lines in here, not at the caller's,
// so the values in the message have to tell which check it was.
void expectNear(const QPointF& actual, const QPointF& expected, double tolerance) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// Looks at zoom and centre, the values a fit computes; rotation and view size are not checked.
bool finiteCamera(const Camera& c) {
  return std::isfinite(c.zoom()) && std::isfinite(c.centre().latitude) && std::isfinite(c.centre().longitude);
}

}  // namespace

TEST(CameraProjection, KnownWorldPixelsAndTileBoxes) {
  // Zoom 0: the world is one 256-px tile; (0, 0) sits in its middle.
  expectNear(forestry_map::latLngToWorld({0, 0}, 0), {128, 128}, 1e-9);
  // World pixels start at the north-west corner and grow east and south. At zoom 3 the world is
  // 256 * 2^3 = 2048 pixels wide, so the opposite corner is (2048, 2048).
  expectNear(forestry_map::latLngToWorld({forestry_map::kMaxLatitude, -180}, 3), {0, 0}, 1e-6);
  expectNear(forestry_map::latLngToWorld({-forestry_map::kMaxLatitude, 180}, 3), {2048, 2048}, 1e-6);
  // A round trip at a fractional zoom, which has no whole number of tiles across the world.
  const LatLng back = forestry_map::worldToLatLng(forestry_map::latLngToWorld({63.5, 15.25}, 12.3), 12.3);
  EXPECT_NEAR(back.latitude, 63.5, 1e-9);
  EXPECT_NEAR(back.longitude, 15.25, 1e-9);

  // Tile 1/1/0 is the north-east quarter in EPSG:3857 metres.
  const QRectF box = forestry_map::tileMetresRect(1, 1, 0);
  EXPECT_DOUBLE_EQ(box.left(), 0);
  // Metres grow to the north, so top() holds the smaller y: the tile's southern edge on the
  // equator. bottom() is its northern edge.
  EXPECT_DOUBLE_EQ(box.top(), 0);
  EXPECT_DOUBLE_EQ(box.right(), forestry_map::kOriginShift);
  EXPECT_DOUBLE_EQ(box.bottom(), forestry_map::kOriginShift);
  const QPointF m = forestry_map::latLngToMetres({0, 180});
  EXPECT_NEAR(m.x(), forestry_map::kOriginShift, 1e-6);
  // 511.9 / 256 is just under 2 and gives column 1; 256.0 / 256 is exactly 1 and gives row 1, so a
  // pixel on a border belongs to the tile that starts there.
  EXPECT_EQ(forestry_map::tileAt({511.9, 256.0}), QPoint(1, 1));
}

TEST(CameraProjection, ProjectAndUnprojectAgreeAtAnyTurn) {
  for (double rotation : {0.0, 30.0, -90.0, 180.0}) {
    const Camera camera({60.1, 17.3}, 13.4, rotation, kView);
    // The centre must land on the middle of the view, 1045 / 2 and 640 / 2, whatever the rotation.
    expectNear(camera.project(camera.centre()), {522.5, 320}, 1e-6);
    for (const QPointF& screen : {QPointF(0, 0), QPointF(1045, 640), QPointF(100, 500)}) {
      expectNear(camera.project(camera.unproject(screen)), screen, 1e-6);
    }
  }
  // Turned 90 degrees clockwise, north points to the right of the screen.
  const Camera turned({60, 17}, 10, 90, kView);
  const QPointF north = turned.project({60.01, 17});
  EXPECT_GT(north.x(), 522.5);
  EXPECT_NEAR(north.y(), 320, 1e-6);
}

TEST(CameraProjection, VisibleBoundsHoldTheWholeTurnedView) {
  const Camera upright({60, 17}, 12, 0, kView);
  const Camera turned = upright.withRotation(45);
  const LatLngBounds a = upright.visibleBounds();
  const LatLngBounds b = turned.visibleBounds();
  for (const QPointF& corner : {QPointF(0, 0), QPointF(1045, 0), QPointF(1045, 640), QPointF(0, 640)}) {
    const LatLng p = turned.unproject(corner);
    // Clamping leaves a value inside the bounds as it is, so the difference is 0 there and
    // otherwise the distance outside. This allows corners that miss an edge by rounding alone.
    EXPECT_NEAR(p.latitude, std::clamp(p.latitude, b.south, b.north), 1e-9);
    EXPECT_NEAR(p.longitude, std::clamp(p.longitude, b.west, b.east), 1e-9);
  }
  // Without a turn the box is tight: the top left corner gives the north edge and the bottom right
  // corner the east edge.
  EXPECT_NEAR(a.north, upright.unproject({0, 0}).latitude, 1e-9);
  EXPECT_NEAR(a.east, upright.unproject({1045, 640}).longitude, 1e-9);
  // The box around a turned view is larger than the upright one.
  EXPECT_GT(b.north - b.south, a.north - a.south);
}

TEST(CameraMoves, ZoomAboutAPointKeepsItsMapPointAndClampsToTheRange) {
  const Camera camera({60, 17}, 10, 20, kView, {2, 18});
  const QPointF focal(100, 80);
  // Taken before the zoom, so the check below asks whether this same place is still under the
  // focal pixel.
  const LatLng under = camera.unproject(focal);
  const Camera zoomed = camera.zoomedAbout(12.5, focal);
  EXPECT_DOUBLE_EQ(zoomed.zoom(), 12.5);
  expectNear(zoomed.project(under), focal, 1e-6);
  EXPECT_DOUBLE_EQ(camera.zoomedAbout(30, focal).zoom(), 18);
  EXPECT_DOUBLE_EQ(camera.zoomedAbout(-4, focal).zoom(), 2);
  // A zoom that is not a number leaves the camera exactly as it was instead of spreading into the
  // centre.
  EXPECT_TRUE(camera.zoomedAbout(kNaN, focal) == camera);

  // The map follows the drag: the old centre moves from (522.5, 320) to (552.5, 280). The shift is
  // in screen pixels, so the camera's 20 degree turn does not bend it.
  const Camera panned = camera.pannedBy({30, -40});
  expectNear(panned.project(camera.centre()), QPointF(522.5 + 30, 320 - 40), 1e-6);
}

TEST(CameraFit, BoxCornersLandOnThePaddingAtAnyAspect) {
  const QMarginsF padding(20, 20, 20, 20);
  struct Case {
    LatLngBounds box;
    double rotation;
  };
  // The padding leaves 1005 x 600 pixels, a ratio of about 1.7. The box of 40 by 20 degrees at the
  // equator is about 2 to 1, so its width decides the zoom; the box only 0.1 degrees wide is
  // decided by its height. The turned case swaps the first box's sides on the screen.
  for (const Case& c : {Case{{60.0, 16.0, 60.5, 17.5}, 0}, Case{{59.9, 17.0, 60.6, 17.1}, 0},
                        Case{{-10.0, 100.0, 10.0, 140.0}, 0}, Case{{60.0, 16.0, 60.5, 17.5}, 90}}) {
    SCOPED_TRACE(c.box.toString());
    const Camera fitted = Camera({0, 0}, 3, c.rotation, kView).fitted(c.box, padding);
    QPolygonF corners;
    // All four corners are projected because under a turn the box's north-west corner need not be
    // the top left one on the screen.
    for (const LatLng& p : {c.box.northWest(), c.box.northEast(), c.box.southEast(), c.box.southWest()}) {
      corners << fitted.project(p);
    }
    const QRectF drawn = corners.boundingRect();
    // Inside the padding on every side, touching it on at least one pair.
    EXPECT_GE(drawn.left(), 20 - 1);
    EXPECT_GE(drawn.top(), 20 - 1);
    EXPECT_LE(drawn.right(), 1045 - 20 + 1);
    EXPECT_LE(drawn.bottom(), 640 - 20 + 1);
    // 1025 and 620 are the far padding edges, 1045 - 20 and 640 - 20. A box that sits inside but
    // touches neither pair was fitted at too low a zoom.
    const bool wide = std::abs(drawn.left() - 20) <= 1 && std::abs(drawn.right() - 1025) <= 1;
    const bool tall = std::abs(drawn.top() - 20) <= 1 && std::abs(drawn.bottom() - 620) <= 1;
    EXPECT_TRUE(wide || tall) << drawn.left() << " " << drawn.top() << " " << drawn.right() << " "
                              << drawn.bottom();
  }
}

TEST(CameraFit, UnevenPaddingCentresTheBoxInTheRestOfTheView) {
  const LatLngBounds box{60.0, 16.0, 60.5, 17.5};
  // QMarginsF takes left, top, right, bottom: 100 pixels are kept free on the left and 30 at the
  // bottom. The middle of the rest is (572.5, 305), not the view's own middle.
  const Camera fitted = Camera({0, 0}, 3, 0, kView).fitted(box, QMarginsF(100, 0, 0, 30));
  const QPointF nw = fitted.project(box.northWest());
  const QPointF se = fitted.project(box.southEast());
  EXPECT_NEAR((nw.x() + se.x()) / 2, 100 + (1045 - 100) / 2.0, 1);
  EXPECT_NEAR((nw.y() + se.y()) / 2, (640 - 30) / 2.0, 1);
}

TEST(CameraFit, DegenerateInputsGiveAFiniteCamera) {
  // The range 0 to 20 supplies the limits expected below when the box or the view gives no usable
  // scale.
  const Camera start({1, 2}, 5, 0, kView, {0, 20});
  const QMarginsF padding(20, 20, 20, 20);
  // A zero-size box: the highest zoom of the range, centred on the point.
  const Camera point = start.fitted({60, 17, 60, 17}, padding);
  EXPECT_TRUE(finiteCamera(point));
  EXPECT_DOUBLE_EQ(point.zoom(), 20);
  EXPECT_NEAR(point.centre().latitude, 60, 1e-9);
  EXPECT_NEAR(point.centre().longitude, 17, 1e-9);
  // A line of zero height: the width decides.
  const Camera line = start.fitted({60, 16, 60, 17}, padding);
  EXPECT_TRUE(finiteCamera(line));
  EXPECT_LT(line.zoom(), 20);
  // A view no larger than its padding: the lowest zoom.
  const Camera small = start.withViewSize({30, 30}).fitted({60, 16, 61, 17}, padding);
  EXPECT_TRUE(finiteCamera(small));
  EXPECT_DOUBLE_EQ(small.zoom(), 0);
  // Non-finite boxes change nothing; non-finite points are left out.
  EXPECT_TRUE(start.fitted({kNaN, 16, 61, 17}, padding) == start);
  EXPECT_TRUE(start.fitted({60, -kInf, 61, 17}, padding) == start);
  // Each of the two points has one bad coordinate, so none is left to fit and the camera stays.
  EXPECT_TRUE(start.fittedTo({{kNaN, 1}, {2, kInf}}, padding) == start);
  EXPECT_TRUE(start.fittedTo({{60, 16}, {kNaN, 3}, {61, 17}}, padding) ==
              start.fitted({60, 16, 61, 17}, padding));
}

TEST(CameraEquality, SameViewIsExact) {
  const Camera a({60, 17}, 10, 0, kView);
  EXPECT_TRUE(a.sameView(Camera({60, 17}, 10, 0, kView)));
  // Doubles near 10 and 17 lie about 1e-15 apart, so adding 1e-12 makes a truly different value. A
  // comparison with a tolerance would fail these checks.
  EXPECT_FALSE(a.sameView(a.withZoom(10 + 1e-12)));
  EXPECT_FALSE(a.sameView(a.withCentre({60, 17 + 1e-12})));
  EXPECT_FALSE(a.sameView(a.withRotation(1e-9)));
  EXPECT_FALSE(a.sameView(a.withViewSize({1045, 640.0001})));
  EXPECT_EQ(a.toString(),
            "Camera(centre: LatLng(latitude: 60.0, longitude: 17.0), zoom: 10.0, rotation: 0.0, width: 1045.0, "
            "height: 640.0)");
}

TEST(LatLngBounds, AroundPointsAndOverlaps) {
  // The point with a NaN latitude is dropped whole: had its longitude 0 been used, the west edge
  // would be 0 instead of 16.5.
  const auto box = LatLngBounds::around({{60.5, 17}, {kNaN, 0}, {59.5, 18}, {60, 16.5}});
  // Must stop the test on failure, since the optional is dereferenced below.
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, (LatLngBounds{59.5, 16.5, 60.5, 18}));
  EXPECT_FALSE(LatLngBounds::around({{kNaN, 1}}));
  struct Case {
    LatLngBounds other;
    bool overlaps;
  };
  // Touching counts as overlapping: the second box starts exactly at the north-east corner (60.5,
  // 18). The fourth holds the whole box, and the last begins 0.1 degrees east of it.
  for (const Case& c : {Case{{60, 17, 61, 19}, true}, Case{{60.5, 18, 61, 19}, true},  // corner touch
                        Case{{60.6, 17, 61, 18}, false}, Case{{59, 15, 62, 20}, true},
                        Case{{59, 18.1, 62, 20}, false}}) {
    EXPECT_EQ(box->overlaps(c.other), c.overlaps) << c.other.toString();
    // Asked the other way round as well, because the answer must not depend on which box is asked.
    EXPECT_EQ(c.other.overlaps(*box), c.overlaps) << c.other.toString();
  }
}

TEST(CameraProjection, TheTransformMapsWorldPixelsOfAnyZoomLikeProject) {
  const Camera camera({60.1, 17.3}, 13.4, 35, kView);
  const LatLng p{60.12, 17.25};
  // The empty optional stands for the camera's own zoom, 13.4. For world pixels of zoom 17 the
  // transform has to shrink by 2^(13.4 - 17), about 0.08, on top of the turn and the shift.
  for (std::optional<double> zoom : {std::optional<double>(), std::optional<double>(0), std::optional<double>(17)}) {
    const QPointF world = forestry_map::latLngToWorld(p, zoom.value_or(camera.zoom()));
    expectNear(camera.worldToScreenTransform(zoom).map(world), camera.project(p), 1e-6);
  }
}
