// The animated camera controller: jumps and animations on the manual clock,
// the map-event stream and its text form.
#include "forestry_map/camera_controller.h"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "testing/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using forestry_map::Camera;
using forestry_map::CameraController;
using forestry_map::MapEvent;
using forestry_map::MapEventKind;
using forestry_map::MapEventSource;

// The middle of this view is (522.5, 320); the fling test measures its distances from that x.
const QSizeF kView(1045, 640);

// Records each map event of a controller that has a view size from the start, so it needs no
// resize before it can move. One manual clock serves as both time source and timer source, so time
// passes only in advance().
class CameraControllerTest : public ::testing::Test {
 protected:
  CameraControllerTest() : controller(clock, clock, Camera({60, 17}, 10, 0, kView)) {
    QObject::connect(&controller, &CameraController::mapEvent,
                     [this](const MapEvent& e) { events.push_back(e); });
  }

  std::vector<MapEventKind> kinds() const {
    std::vector<MapEventKind> out;
    for (const auto& e : events) out.push_back(e.kind);
    return out;
  }

  // Declared before the controller because members are built in this order and the controller's
  // constructor takes the clock.
  testing_support::ManualClock clock;
  CameraController controller;
  std::vector<MapEvent> events;
};

}  // namespace

TEST_F(CameraControllerTest, AnAnimationEasesToItsTargetAndEndsExactlyOnIt) {
  const Camera target = controller.camera().withCentre({60.2, 17.5}).withZoom(12);
  controller.animateTo(target, 300ms);
  EXPECT_TRUE(controller.isAnimating());
  EXPECT_EQ(controller.camera().zoom(), 10);  // nothing moves before the first frame

  clock.advance(150ms);
  // From zoom 10 to 12 a linear animation would stand at exactly 11 here.
  const double halfway = controller.camera().zoom();
  EXPECT_GT(halfway, 11);  // ease-out: more than half the way at half the time
  EXPECT_LT(halfway, 12);

  clock.advance(150ms);
  EXPECT_FALSE(controller.isAnimating());
  EXPECT_TRUE(controller.camera() == target);
  // A frame timer left running after the end would show up here.
  EXPECT_EQ(clock.activeTimers(), 0);
  // Three events are the least that hold a start, a move and an end; with fewer, the loop below
  // could pass without checking a move.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, MapEventKind::moveStart);
  EXPECT_EQ(events.back().kind, MapEventKind::moveEnd);
  EXPECT_TRUE(events.back().camera == target);
  // Skips the first and last event. Writing i + 1 < size() avoids subtracting from an unsigned
  // size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, MapEventKind::move);
    EXPECT_EQ(events[i].source, MapEventSource::animation);
  }
}

TEST_F(CameraControllerTest, AJumpStopsARunningAnimationAndTellsOnlyChanges) {
  // Runs for 200 ms and is cut off at 50 ms, so it is still under way when the jump comes.
  controller.animateZoomAbout(14, {100, 100}, 200ms);
  clock.advance(50ms);
  controller.moveTo({61, 18}, 8.0);
  EXPECT_FALSE(controller.isAnimating());
  EXPECT_EQ(controller.camera().zoom(), 8);
  EXPECT_EQ(controller.camera().centre(), (forestry_map::LatLng{61, 18}));
  // Well past the 200 ms at which the first animation would have ended on zoom 14.
  clock.advance(500ms);
  EXPECT_EQ(controller.camera().zoom(), 8);  // the stopped animation stays stopped

  const auto before = events.size();
  controller.moveTo({61, 18}, 8.0);  // the same view again: no event
  EXPECT_EQ(events.size(), before);
  const auto k = kinds();
  // The interrupted animation still reports its moveEnd, so a listener that saw the start gets its
  // end; the jump's own move comes last.
  EXPECT_NE(std::find(k.begin(), k.end(), MapEventKind::moveEnd), k.end());
  EXPECT_EQ(k.back(), MapEventKind::move);
}

// With the range 3 to 16, a request for 19 gives 16 and one for -2 gives 3. The clock is never
// advanced, so both changes must happen within the call.
TEST_F(CameraControllerTest, AZeroDurationJumpsAndTheZoomRangeHolds) {
  controller.setZoomRange({3, 16});
  controller.animateZoomAbout(19, {0, 0}, 0ms);
  EXPECT_FALSE(controller.isAnimating());
  EXPECT_EQ(controller.camera().zoom(), 16);
  controller.zoomTo(-2);
  EXPECT_EQ(controller.camera().zoom(), 3);
}

TEST_F(CameraControllerTest, AFlingSlowsDownAndStops) {
  controller.fling({1000, 0});
  ASSERT_TRUE(controller.isAnimating());
  std::vector<double> xs;
  // A fixed place on the map, first seen at x = 522.5. Its later screen positions show how far the
  // map has slid.
  const auto centre = controller.camera().centre();
  // Fifteen steps make 1.5 s. By the decay used below, the speed falls from 1000 to 20 after 0.325
  // * ln(50), about 1.27 s, so the fling is over before the loop ends.
  for (int i = 0; i < 15; ++i) {
    clock.advance(100ms);
    xs.push_back(controller.camera().project(centre).x());
  }
  EXPECT_FALSE(controller.isAnimating());
  // Equality is allowed because the samples taken after the stop are all the same.
  for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i], xs[i - 1]);
  // Steps shrink: the first 100 ms cover more than the next.
  EXPECT_GT(xs[0] - 522.5, xs[1] - xs[0]);
  // v * tau * (1 - stop speed / v): 1000 * 0.325 * (1 - 20 / 1000).
  EXPECT_NEAR(xs.back() - 522.5, 318.5, 1);
  EXPECT_EQ(kinds().front(), MapEventKind::flingStart);
  EXPECT_EQ(kinds().back(), MapEventKind::flingEnd);
}

// An empty size neither makes the controller ready nor tells an event: four steps here, the
// construction and three sizes, leave exactly three events. The first real size tells viewResized
// before ready, and a later size tells viewResized alone.
TEST_F(CameraControllerTest, ReadyOnceTheViewHasASize) {
  CameraController fresh(clock, clock, Camera({60, 17}, 5));
  std::vector<MapEvent> told;
  QObject::connect(&fresh, &CameraController::mapEvent, [&](const MapEvent& e) { told.push_back(e); });
  EXPECT_FALSE(fresh.isReady());
  fresh.setViewSize({0, 0});
  EXPECT_FALSE(fresh.isReady());
  fresh.setViewSize(kView);
  EXPECT_TRUE(fresh.isReady());
  fresh.setViewSize({800, 600});
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0].kind, MapEventKind::viewResized);
  EXPECT_EQ(told[1].kind, MapEventKind::ready);
  EXPECT_EQ(told[2].kind, MapEventKind::viewResized);
  EXPECT_EQ(fresh.camera().centre(), (forestry_map::LatLng{60, 17}));
  EXPECT_EQ(told[1].toString(),
            "MapEvent(kind: ready, source: resize, camera: Camera(centre: LatLng(latitude: 60.0, longitude: 17.0), "
            "zoom: 5.0, rotation: 0.0, width: 1045.0, height: 640.0), point: null)");
}

TEST_F(CameraControllerTest, AStartUpFitLandsWithTheFirstSize) {
  const forestry_map::LatLngBounds box{60.0, 16.0, 60.5, 17.5};
  const QMarginsF padding(20, 20, 20, 20);
  CameraController fresh(clock, clock, Camera({0, 0}, 5));
  std::vector<MapEvent> told;
  QObject::connect(&fresh, &CameraController::mapEvent, [&](const MapEvent& e) { told.push_back(e); });
  fresh.fitBoundsWhenReady(box, padding);
  EXPECT_EQ(fresh.camera().zoom(), 5);  // nothing to fit into yet
  fresh.setViewSize(kView);
  // The same fit computed directly on a camera that had the view size all along.
  const Camera expected = Camera({0, 0}, 5, 0, kView).fitted(box, padding);
  EXPECT_TRUE(fresh.camera() == expected);
  // The ready event already carries the fitted camera, so its listeners do not see the start
  // position at (0, 0).
  ASSERT_EQ(told.back().kind, MapEventKind::ready);
  EXPECT_TRUE(told.back().camera == expected);
  fresh.setViewSize({800, 600});  // fitted once only
  EXPECT_EQ(fresh.camera().zoom(), expected.zoom());

  // Once ready, the fit is at once.
  controller.fitBoundsWhenReady(box, padding);
  // The right side starts from the camera that has just been fitted, so this also needs a second
  // fit to change nothing, to the last bit.
  EXPECT_TRUE(controller.camera() == controller.camera().fitted(box, padding));
}
