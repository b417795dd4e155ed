// Trackpad gestures: decided once for zoom or pan, zooming about the pointer;
// fed from Qt's native zoom gestures and touchpad scrolls, while a mouse wheel
// stays wheel zoom.
#include "forestry_map/trackpad_zoom.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "forestry_map/map_widget.h"
#include "testing/manual_clock.h"

namespace {

using forestry_map::Camera;
using forestry_map::LatLng;
using forestry_map::TrackpadZoom;
using Mode = TrackpadZoom::Mode;

// Tests trackpad gestures at two levels: TrackpadZoom directly, from a table of scales and pans,
// and a whole MapWidget, from Qt events made by hand. A gesture runs as hover, start, updates and
// end, and each update returns a new camera or nothing. Results are checked by projection: the map
// point that lay under the focal pixel at first must still be drawn there after a zoom. Both
// levels start from this camera at zoom 3, so a total scale s should end at 3 + log2(s).
const Camera kCamera({60, 17}, 3, 0, QSizeF(1045, 640));

struct Update {
  // Total since the start of the gesture, not a step: 2.0 followed by 4.0 means two levels, not
  // three.
  double scale;
  QPointF pan;  // total pan offset; each update's delta is the change from the previous
};

// One gesture and its expected result. A set zoom is checked first, then centreMovedBy; with
// neither, update must never return a camera.
struct Case {
  std::string name;
  // When set, this is the focal point and start is not; when empty, start is.
  std::optional<QPointF> hover;
  QPointF start;
  std::vector<Update> updates;
  // When false, update is given no camera: the mode is still decided, but nothing moves.
  bool hasCamera;
  Mode mode;
  std::optional<double> zoom;      // none: the camera never changes
  QPointF focal;
  std::optional<QPointF> centreMovedBy;  // pan cases: where the old centre is drawn now
};

}  // namespace

TEST(TrackpadZoom, DecidesOncePerGestureAndMovesTheCamera) {
  // The first case stays undecided with scales within 2% of 1 and pans of at most 2 pixels. A pan
  // of 3 pixels or a scale of 1.5 is enough to decide. Once decided as a pan, a later scale of 3.0
  // does not zoom.
  const std::vector<Case> cases = {
      {"small pinch and pan change nothing", QPointF(300, 200), {10, 10},
       {{1.015, {1, 1}}, {0.985, {2, 0}}, {1.02, {-1.4, 1.4}}}, true, Mode::undecided, std::nullopt, {300, 200},
       std::nullopt},
      {"a pan first stays a pan when the scale changes", std::nullopt, {10, 10},
       {{1.0, {3, 0}}, {1.5, {6, 0}}, {3.0, {6, 4}}}, true, Mode::pan, std::nullopt, {10, 10}, QPointF(6, 4)},
      {"doubling twice zooms two levels about the hover", QPointF(300, 200), {10, 10},
       {{2.0, {}}, {4.0, {}}}, true, Mode::zoom, 5.0, {300, 200}, std::nullopt},
      {"zooming out far stops at 0", QPointF(300, 200), {10, 10},
       {{0.5, {}}, {0.01, {}}, {0.0001, {}}}, true, Mode::zoom, 0.0, {300, 200}, std::nullopt},
      {"without a hover the event position is the focal point", std::nullopt, {700, 100},
       {{2.0, {}}}, true, Mode::zoom, 4.0, {700, 100}, std::nullopt},
      {"no camera: decided but ignored", QPointF(300, 200), {10, 10}, {{2.0, {}}, {4.0, {}}}, false,
       Mode::zoom, std::nullopt, {300, 200}, std::nullopt},
      {"a scale of zero or less is ignored", QPointF(300, 200), {10, 10}, {{1.5, {}}, {0.0, {}}, {-1.0, {}}},
       true, Mode::zoom, 3 + std::log2(1.5), {300, 200}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackpadZoom trackpad;
    trackpad.hover(c.hover);
    trackpad.start(c.start);
    // Each update gets the camera the previous one returned, as it would on a live map.
    Camera camera = kCamera;
    bool changed = false;
    QPointF last;
    for (const Update& u : c.updates) {
      // For the pan case the deltas are (3, 0), (3, 0) and (0, 4). They add up to the expected (6,
      // 4), so the pixels that decided the mode count as movement too.
      const auto next = trackpad.update(u.scale, u.pan, u.pan - last, c.hasCamera ? std::optional(camera)
                                                                                  : std::nullopt);
      // Moves on even when update returned nothing, or the next delta would count the same
      // movement twice.
      last = u.pan;
      if (next) {
        camera = *next;
        changed = true;
      }
    }
    EXPECT_EQ(trackpad.mode(), c.mode);
    EXPECT_EQ(trackpad.focalPoint(), c.focal);
    if (c.zoom) {
      // Far out, 3 + log2(0.01) is about -3.6, and the result is held at 0. Scales of 0 and -1
      // have no logarithm and leave the zoom at 3 + log2(1.5), about 3.58.
      EXPECT_NEAR(camera.zoom(), *c.zoom, 1e-9);
      // The map point under the focal point stays there.
      const QPointF focalNow = camera.project(kCamera.unproject(c.focal));
      EXPECT_NEAR(focalNow.x(), c.focal.x(), 1e-6);
      EXPECT_NEAR(focalNow.y(), c.focal.y(), 1e-6);
    } else if (c.centreMovedBy) {
      EXPECT_DOUBLE_EQ(camera.zoom(), kCamera.zoom());
      const QPointF drawn = camera.project(kCamera.centre());
      // 522.5 and 320 are half of 1045 and 640, where the old centre was drawn before the pan.
      EXPECT_NEAR(drawn.x(), 522.5 + c.centreMovedBy->x(), 1e-6);
      EXPECT_NEAR(drawn.y(), 320 + c.centreMovedBy->y(), 1e-6);
    } else {
      // Reached by the undecided case and by the one without a camera, whose mode is zoom all the
      // same.
      EXPECT_FALSE(changed);
    }
  }
}

TEST(TrackpadZoom, TheModeIsDecidedAgainForTheNextGesture) {
  TrackpadZoom trackpad;
  trackpad.start({0, 0});
  ASSERT_TRUE(trackpad.update(1.0, {5, 0}, {5, 0}, kCamera));
  EXPECT_EQ(trackpad.mode(), Mode::pan);
  trackpad.end();
  trackpad.start({0, 0});
  EXPECT_EQ(trackpad.mode(), Mode::undecided);
  // With the pan mode carried over, this scale would not zoom, as the table's second case shows.
  ASSERT_TRUE(trackpad.update(1.5, {}, {}, kCamera));
  EXPECT_EQ(trackpad.mode(), Mode::zoom);
}

namespace {

// Sends events straight to the widget. sendEvent delivers before it returns, so the camera can be
// read on the next line without running the event loop.
class TrackpadOnMap : public ::testing::Test {
 protected:
  TrackpadOnMap() : map(clock, clock, kCamera) {
    map.resize(1045, 640);
    map.show();
  }

  // The value is a change and not a total: for a zoom it is added to the scale, for a rotation it
  // is in degrees.
  void nativeGesture(Qt::NativeGestureType type, const QPointF& at, double value, QPointF delta = {}) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              map.mapToGlobal(at), value, delta);
    QCoreApplication::sendEvent(&map, &event);
  }
  void wheel(const QPointF& at, QPoint pixelDelta, QPoint angleDelta, Qt::ScrollPhase phase) {
    QWheelEvent event(at, map.mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier, phase,
                      false);
    QCoreApplication::sendEvent(&map, &event);
  }
  void hover(const QPointF& at) {
    // No button is pressed, so this moves the pointer without dragging the map.
    QMouseEvent event(QEvent::MouseMove, at, map.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&map, &event);
  }

  // Declared before the map, which is built from it.
  testing_support::ManualClock clock;
  forestry_map::MapWidget map;
};

}  // namespace

TEST_F(TrackpadOnMap, APinchZoomsAboutTheHoveredPoint) {
  // The pinch below is sent at 500, 500, so a fixed point at 200, 150 shows that the hovered
  // position is used.
  hover({200, 150});
  const LatLng under = map.camera().unproject({200, 150});
  nativeGesture(Qt::BeginNativeGesture, {500, 500}, 0);
  nativeGesture(Qt::ZoomNativeGesture, {500, 500}, 1.0);  // scale 1 -> 2
  nativeGesture(Qt::EndNativeGesture, {500, 500}, 0);
  EXPECT_NEAR(map.camera().zoom(), 4, 1e-9);
  EXPECT_NEAR(map.camera().project(under).x(), 200, 1e-6);
  EXPECT_NEAR(map.camera().project(under).y(), 150, 1e-6);
}

TEST_F(TrackpadOnMap, ATouchpadScrollPansAndAMouseWheelZooms) {
  const LatLng centre = map.camera().centre();
  wheel({400, 300}, {}, {}, Qt::ScrollBegin);
  // The two deltas differ on purpose: the centre must move by the 10 pixels, not by the angle's
  // 80.
  wheel({400, 300}, {10, 0}, {80, 0}, Qt::ScrollUpdate);
  wheel({400, 300}, {0, 0}, {0, 0}, Qt::ScrollEnd);
  EXPECT_DOUBLE_EQ(map.camera().zoom(), 3);
  EXPECT_NEAR(map.camera().project(centre).x(), 522.5 + 10, 1e-6);

  // A mouse wheel notch (no scroll phase) zooms half a level about the pointer.
  const LatLng under = map.camera().unproject({400, 300});
  wheel({400, 300}, {}, {0, 120}, Qt::NoScrollPhase);
  EXPECT_NEAR(map.camera().zoom(), 3.5, 1e-9);
  EXPECT_NEAR(map.camera().project(under).x(), 400, 1e-6);
}

TEST_F(TrackpadOnMap, TwoFingersTurnTheMapOnlyWhereRotationIsAllowed) {
  for (bool rotate : {false, true}) {
    SCOPED_TRACE(rotate);
    forestry_map::MapGestures gestures;
    gestures.rotate = rotate;
    map.setGestures(gestures);
    // Both rounds use the same map, so the camera is put back before each.
    map.controller().setCamera(kCamera);
    hover({300, 200});
    const LatLng under = map.camera().unproject({300, 200});
    nativeGesture(Qt::RotateNativeGesture, {500, 500}, 10);
    // Turns add up: 10 and then 20 give 30 degrees where rotation is allowed, and 0 where it is
    // not.
    nativeGesture(Qt::RotateNativeGesture, {500, 500}, 20);
    EXPECT_DOUBLE_EQ(map.camera().rotation(), rotate ? 30 : 0);
    // The hovered point must stay put in both rounds, whether the map turned about it or did not
    // move.
    EXPECT_NEAR(map.camera().project(under).x(), 300, 1e-6);
    EXPECT_NEAR(map.camera().project(under).y(), 200, 1e-6);
  }
}
