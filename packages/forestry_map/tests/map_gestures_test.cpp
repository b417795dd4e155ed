// Gestures on an offscreen map widget, with time from the manual clock:
// drag, fling, double tap and double-tap drag, taps, pinch and rotation.
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "forestry_map/map_widget.h"
#include "testing/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using forestry_map::Camera;
using forestry_map::LatLng;
using forestry_map::MapGestures;
using forestry_map::MapWidget;

// Drives a map widget with synthetic mouse and touch events and checks the camera, the animation
// state and the emitted signals that result. The helpers deliver events synchronously, so a test
// can check the map straight after a call. Time passes only when a test advances the shared manual
// clock, which decides whether two taps pair up, a press counts as long or a fling is still
// running. Tests that loop over settings let a second pass between rounds, so that one round's
// last tap or release does not pair with the next round's press.
class MapGesturesTest : public ::testing::Test {
 protected:
  MapGesturesTest() : map(clock, clock, Camera({60, 17}, 10)) {
    map.resize(1045, 640);
    map.show();
  }

  // Builds the event as Qt would: a move names no button as its cause but still reports the held
  // one in `buttons`, while a release names its button and reports none held.
  void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, map.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&map, &event);
  }
  // Pass MouseButtonDblClick as `press` for the second tap of a pair, since Qt sends that type in
  // place of a second MouseButtonPress.
  void tap(const QPointF& at, QEvent::Type press = QEvent::MouseButtonPress) {
    mouse(press, at);
    mouse(QEvent::MouseButtonRelease, at);
  }
  // A quick swipe to the left: 150 px in 80 ms, released while moving.
  void swipe() {
    mouse(QEvent::MouseButtonPress, {600, 300});
    for (int i = 1; i <= 5; ++i) {
      clock.advance(16ms);
      mouse(QEvent::MouseMove, {600.0 - 30 * i, 300});
    }
    // The clock does not advance between the last move and this release, so the pointer still
    // counts as moving. A pause here, like the 300 ms one in the drag test, would leave no fling.
    mouse(QEvent::MouseButtonRelease, {450, 300});
  }
  // Tests note the geographic point under the pointer first and ask here where it has gone. A
  // gesture that holds its anchor keeps that point under the finger.
  QPointF drawnAt(const LatLng& point) const { return map.camera().project(point); }

  // Must stay declared before `map`: members are built in declaration order and destroyed in
  // reverse, so the clock handed to the map exists first and outlives it.
  testing_support::ManualClock clock;
  MapWidget map;
};

}  // namespace

TEST_F(MapGesturesTest, ADragMovesTheMapWithThePointer) {
  const LatLng grabbed = map.camera().unproject({500, 300});
  mouse(QEvent::MouseButtonPress, {500, 300});
  clock.advance(300ms);
  mouse(QEvent::MouseMove, {520, 310});
  clock.advance(300ms);
  mouse(QEvent::MouseMove, {560, 340});
  clock.advance(300ms);  // held still before letting go: no fling
  mouse(QEvent::MouseButtonRelease, {560, 340});
  EXPECT_FALSE(map.controller().isAnimating());
  // The pointer went from (500, 300) to (560, 340), and the grabbed point must have gone the same
  // 60 px right and 40 px down.
  EXPECT_NEAR(drawnAt(grabbed).x(), 560, 1e-6);
  EXPECT_NEAR(drawnAt(grabbed).y(), 340, 1e-6);
}

TEST_F(MapGesturesTest, ASwipeFlingsOnlyWithTheAnimateFlag) {
  for (bool animate : {true, false}) {
    SCOPED_TRACE(animate);
    map.setGestures(MapGestures::animated(animate));
    // Read anew in each round, because the round before left the camera elsewhere. The centre of a
    // 1045 px wide view projects to x = 522.5, so the 150 px swipe puts it at 372.5.
    const LatLng start = map.camera().centre();
    swipe();
    const double released = drawnAt(start).x();
    EXPECT_NEAR(released, 522.5 - 150, 1e-6);
    EXPECT_EQ(map.controller().isAnimating(), animate);
    clock.advance(2s);
    if (animate) {
      // The map went on to the left after the release, and stopped.
      EXPECT_LT(drawnAt(start).x(), released - 100);
      EXPECT_FALSE(map.controller().isAnimating());
    } else {
      EXPECT_DOUBLE_EQ(drawnAt(start).x(), released);
    }
    clock.advance(1s);  // the next swipe is not a double tap
  }
}

TEST_F(MapGesturesTest, ADoubleTapZoomsInOneLevelOver200MsOrAtOnce) {
  for (bool animate : {true, false}) {
    SCOPED_TRACE(animate);
    map.setGestures(MapGestures::animated(animate));
    // Back to zoom 10, as the round before ended at 11.
    map.controller().setCamera(Camera({60, 17}, 10));
    // The zoom centres on the second tap.
    const QPointF at(303, 202);
    const LatLng under = map.camera().unproject(at);
    tap({300, 200});
    clock.advance(120ms);
    tap(at, QEvent::MouseButtonDblClick);
    if (animate) {
      // The animation has started but no time has passed, so the zoom has not moved yet. Halfway
      // through the 200 ms it is already past 10.5, so the zoom runs faster at first than at the
      // end. Without the flag this block is skipped and level 11 must be reached with no clock
      // step.
      EXPECT_DOUBLE_EQ(map.camera().zoom(), 10);
      clock.advance(100ms);
      EXPECT_GT(map.camera().zoom(), 10.5);
      EXPECT_LT(map.camera().zoom(), 11);
      clock.advance(100ms);
    }
    EXPECT_DOUBLE_EQ(map.camera().zoom(), 11);
    EXPECT_FALSE(map.controller().isAnimating());
    EXPECT_NEAR(drawnAt(under).x(), at.x(), 1e-6);
    EXPECT_NEAR(drawnAt(under).y(), at.y(), 1e-6);
    clock.advance(1s);
  }
}

TEST_F(MapGesturesTest, TapsTooFarApartInTimeOrPlaceAreTwoTaps) {
  QSignalSpy tapped(&map, &MapWidget::tapped);
  // The first pair fails on time alone (400 ms, same place), the second on distance alone (60 px,
  // 100 ms). Two rounds of two taps give the four signals expected below.
  for (auto [gap, offset] : {std::pair{400ms, 0.0}, std::pair{100ms, 60.0}}) {
    tap({300, 200});
    clock.advance(gap);
    tap({300 + offset, 200});
    clock.advance(1s);
  }
  EXPECT_DOUBLE_EQ(map.camera().zoom(), 10);
  EXPECT_EQ(tapped.count(), 4);
  const LatLng first = tapped.at(0).at(0).value<LatLng>();
  EXPECT_EQ(first, map.camera().unproject({300, 200}));
}

TEST_F(MapGesturesTest, DoubleTapAndDragZoomsWithTheVerticalDistance) {
  const QPointF at(400, 300);
  const LatLng under = map.camera().unproject(at);
  tap(at);
  clock.advance(100ms);
  mouse(QEvent::MouseButtonDblClick, at);
  // Dragging 100 px down adds one level, 10 to 11, about the tapped point and not about the moving
  // pointer.
  for (int dy = 20; dy <= 100; dy += 20) mouse(QEvent::MouseMove, at + QPointF(0, dy));
  mouse(QEvent::MouseButtonRelease, at + QPointF(0, 100));
  EXPECT_NEAR(map.camera().zoom(), 11, 1e-9);
  EXPECT_NEAR(drawnAt(under).x(), at.x(), 1e-6);
  EXPECT_NEAR(drawnAt(under).y(), at.y(), 1e-6);
}

TEST_F(MapGesturesTest, ARightClickIsASecondaryTapWithItsPoint) {
  QSignalSpy secondary(&map, &MapWidget::secondaryTapped);
  QSignalSpy tapped(&map, &MapWidget::tapped);
  mouse(QEvent::MouseButtonPress, {200, 100}, Qt::RightButton);
  mouse(QEvent::MouseButtonRelease, {200, 100}, Qt::RightButton);
  ASSERT_EQ(secondary.count(), 1);
  EXPECT_EQ(tapped.count(), 0);
  EXPECT_EQ(secondary.at(0).at(0).value<LatLng>(), map.camera().unproject({200, 100}));
  // The signal's second argument is in global coordinates, unlike the first, which is a point on
  // the map.
  EXPECT_EQ(secondary.at(0).at(1).toPoint(), map.mapToGlobal(QPoint(200, 100)));
}

TEST_F(MapGesturesTest, TwoFingersPinchAndTurnOnlyWhereAllowed) {
  const std::unique_ptr<QPointingDevice> owned(QTest::createTouchDevice());
  QPointingDevice* device = owned.get();
  for (bool rotate : {false, true}) {
    SCOPED_TRACE(rotate);
    MapGestures gestures = MapGestures::animated(true);
    gestures.rotate = rotate;
    map.setGestures(gestures);
    map.controller().setCamera(Camera({60, 17}, 10));
    const LatLng middle = map.camera().unproject({500, 300});
    // Fingers 100 px apart, spread to 200 px and turned a quarter clockwise.
    QTest::touchEvent(&map, device).press(0, {450, 300}).press(1, {550, 300});
    // The quarter turn comes first, with the fingers still 100 px apart, then the spread to 200
    // px. Doubling the distance is one zoom level (log2 of 200/100), so 10 becomes 11. The
    // midpoint stays at (500, 300) throughout, which is why the map point there must not move.
    QTest::touchEvent(&map, device).move(0, {500, 250}).move(1, {500, 350});
    QTest::touchEvent(&map, device).move(0, {500, 200}).move(1, {500, 400});
    QTest::touchEvent(&map, device).release(0, {500, 200}).release(1, {500, 400});
    EXPECT_NEAR(map.camera().zoom(), 11, 1e-9);
    // With rotation off the same finger movement must still zoom but leave the map at 0 degrees.
    EXPECT_NEAR(map.camera().rotation(), rotate ? 90 : 0, 1e-9);
    EXPECT_NEAR(drawnAt(middle).x(), 500, 1e-6);
    EXPECT_NEAR(drawnAt(middle).y(), 300, 1e-6);
    clock.advance(1s);
  }
}

TEST_F(MapGesturesTest, AHeldPressIsALongPressNotATap) {
  QSignalSpy longPressed(&map, &MapWidget::longPressed);
  QSignalSpy tapped(&map, &MapWidget::tapped);
  mouse(QEvent::MouseButtonPress, {250, 180});
  // One millisecond short of the 500 ms limit, to pin the exact moment the long press fires. It
  // comes while the button is still down, and the release after it must not add a tap.
  clock.advance(499ms);
  EXPECT_EQ(longPressed.count(), 0);
  clock.advance(1ms);
  ASSERT_EQ(longPressed.count(), 1);
  EXPECT_EQ(longPressed.at(0).at(0).value<LatLng>(), map.camera().unproject({250, 180}));
  mouse(QEvent::MouseButtonRelease, {250, 180});
  EXPECT_EQ(tapped.count(), 0);
  // A press that starts a drag never becomes a long press.
  mouse(QEvent::MouseButtonPress, {250, 180});
  // A move of 40 px turns the press into a drag, so the full second that follows adds no second
  // long press.
  mouse(QEvent::MouseMove, {290, 180});
  clock.advance(1s);
  mouse(QEvent::MouseButtonRelease, {290, 180});
  EXPECT_EQ(longPressed.count(), 1);
}

TEST_F(MapGesturesTest, WithoutDoubleTapZoomASecondTapIsATapAndDoubleTapDragStillZooms) {
  MapGestures gestures;
  // Switches off only the zoom on a double tap. The second tap is then reported like the first, so
  // the count is two and the zoom stays at 10.
  gestures.doubleTapZoom = false;
  map.setGestures(gestures);
  QSignalSpy tapped(&map, &MapWidget::tapped);
  tap({300, 200});
  clock.advance(100ms);
  tap({300, 200}, QEvent::MouseButtonDblClick);
  EXPECT_EQ(tapped.count(), 2);
  EXPECT_DOUBLE_EQ(map.camera().zoom(), 10);

  clock.advance(1s);
  tap({300, 200});
  clock.advance(100ms);
  mouse(QEvent::MouseButtonDblClick, {300, 200});
  mouse(QEvent::MouseMove, {300, 150});
  mouse(QEvent::MouseButtonRelease, {300, 150});
  // At 100 px per level, 50 px up takes off half a level: 10 - 0.5 = 9.5.
  EXPECT_NEAR(map.camera().zoom(), 9.5, 1e-9);  // dragged up: out
}

TEST_F(MapGesturesTest, APressCatchesAFlingWhereItIs) {
  swipe();
  clock.advance(100ms);
  // Guards the test itself: if the fling had already ended, the check after the press would pass
  // without showing anything.
  ASSERT_TRUE(map.controller().isAnimating());
  mouse(QEvent::MouseButtonPress, {500, 300});
  EXPECT_FALSE(map.controller().isAnimating());
  const Camera caught = map.camera();
  // Long enough for a fling that was merely paused to move the camera on.
  clock.advance(1s);
  EXPECT_TRUE(map.camera() == caught);
  mouse(QEvent::MouseButtonRelease, {500, 300});
}
