// The controller of the HPR map: what it publishes and how it moves the
// camera of a real camera controller (time from the manual clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QSignalSpy>

#include "forestry_map/camera_controller.h"
#include "forestry_map/views/forestry_map_controller.h"
#include "testing/manual_clock.h"

using namespace forestry_map;
using shared_kernel::HarvestObjectInfo;

namespace {

// Feeds lists into a ForestryMapController and checks what comes out: signals, stored lists,
// lastBounds and the moves of a real CameraController. onMapReady links the two; before it, lists
// are published but the camera stays, and after dispose neither happens. Several points set
// lastBounds and are fitted, while a single point only centres the camera at zoom 15 and leaves
// lastBounds as it was. Fits are checked as pixel gaps between the drawn box and the view's edges.
HarvestObjectInfo object(std::int64_t id, LatLng at) {
  HarvestObjectInfo info;
  info.harvestObject.id.id = id;
  info.harvestObject.objectName = "Object " + std::to_string(id);
  info.location = at;
  return info;
}

// The smallest gap (pixels) between the view's edges and the box's corners
// as drawn: the padding a fit left on its tighter side.
double tightestGap(const Camera& camera, const LatLngBounds& box) {
  // The north-west corner gives the left and top gaps, the south-east one the right and bottom.
  // Two corners are enough only for a map that is not rotated. A box reaching outside the view
  // gives a negative result.
  const QPointF nw = camera.project(box.northWest());
  const QPointF se = camera.project(box.southEast());
  const double w = camera.viewSize().width();
  const double h = camera.viewSize().height();
  return std::min({nw.x(), nw.y(), w - se.x(), h - se.y()});
}

class ForestryMapControllerTest : public ::testing::Test {
 protected:
  ForestryMapControllerTest()
      : camera(clock, clock, Camera({60, 17}, 8)),
        controller([this](const ForestryMapEvent& event) { events.push_back(event); },
                   [this](const std::string& line) { console.push_back(line); }) {}

  // The size is set first because a fit is worked out in pixels of the view. Kept out of the
  // constructor so that a test can act before the map is ready.
  void makeReady() {
    camera.setViewSize(QSizeF(1045, 640));
    controller.onMapReady(camera);
  }

  testing_support::ManualClock clock;
  CameraController camera;
  // Both lists are declared before the controller, whose callbacks write to them, so they exist as
  // long as it does.
  std::vector<ForestryMapEvent> events;
  std::vector<std::string> console;
  ForestryMapController controller;
};

// The third point lies inside the box of the first two, so the bounds are the same with or without
// it.
const std::vector<LatLng> kSpread{{62.30, 17.20}, {62.34, 17.40}, {62.32, 17.31}};

}  // namespace

TEST_F(ForestryMapControllerTest, WhenTheMapIsReadyItSaysSoAndWritesEachMapEventToTheConsole) {
  makeReady();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<MapReadyEvent>(events[0]));
  EXPECT_EQ(controller.cameraController(), &camera);

  console.clear();
  camera.moveTo({61, 16});
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].rfind("event: MapEvent(kind: move", 0), 0u) << console[0];

  // A second map ready replaces the subscription: one line per event.
  controller.onMapReady(camera);
  console.clear();
  camera.moveTo({61.5, 16});
  // If the first subscription were still alive, the move would be written twice.
  EXPECT_EQ(console.size(), 1u);

  controller.setSelectedHarvestObjectId(42);
  // Two map-ready events, one for each onMapReady, and then the selection.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<HarvestObjectSelectedEvent>(events[2]).id, 42);
}

TEST_F(ForestryMapControllerTest, AnEmptyListIsPublishedAndLeavesCameraAndLastBoundsAlone) {
  makeReady();
  // Two objects, so that there are bounds and a fitted camera which the empty lists could disturb.
  controller.setHarvestObjects({object(1, kSpread[0]), object(2, kSpread[1])});
  const auto bounds = controller.lastBounds();
  const Camera before = camera.camera();
  QSignalSpy objects(&controller, &ForestryMapController::harvestObjectsChanged);
  QSignalSpy track(&controller, &ForestryMapController::machineTrackChanged);

  controller.setHarvestObjects({});
  controller.setMachineTrack({});

  ASSERT_EQ(objects.size(), 1);
  EXPECT_TRUE(objects[0][0].value<std::vector<HarvestObjectInfo>>().empty());
  // The stored list must be present and empty, which is not the same as never having been set.
  ASSERT_TRUE(controller.harvestObjects());
  EXPECT_TRUE(controller.harvestObjects()->empty());
  ASSERT_EQ(track.size(), 1);
  EXPECT_TRUE(controller.machineTrack() && controller.machineTrack()->empty());
  EXPECT_EQ(camera.camera(), before);
  EXPECT_EQ(controller.lastBounds(), bounds);
}

TEST_F(ForestryMapControllerTest, OneObjectCentresAtZoom15AndAFitLaterShowsTheOlderBounds) {
  makeReady();
  // Several points are needed here, as one would leave no bounds for the later fit.
  controller.setMachineTrack(kSpread);
  const LatLngBounds older = *LatLngBounds::around(kSpread);

  controller.setHarvestObjects({object(7, {62.5, 17.9})});
  EXPECT_EQ(camera.camera().centre(), (LatLng{62.5, 17.9}));
  EXPECT_DOUBLE_EQ(camera.camera().zoom(), 15);
  EXPECT_EQ(controller.lastBounds(), older);

  controller.fitCamera();
  // The view goes back to the track's box and not to the single object, with the 20 pixels
  // fitCamera uses.
  EXPECT_NEAR(tightestGap(camera.camera(), older), 20, 0.5);
}

TEST_F(ForestryMapControllerTest, SeveralObjectsAreFittedWith50PixelsAndSeveralTrackPointsWith20) {
  makeReady();
  const LatLngBounds box = *LatLngBounds::around(kSpread);

  controller.setHarvestObjects({object(1, kSpread[0]), object(2, kSpread[1]), object(3, kSpread[2])});
  EXPECT_EQ(controller.lastBounds(), box);
  EXPECT_NEAR(tightestGap(camera.camera(), box), 50, 0.5);

  // Moved far away first, so that the next check cannot pass on the camera left by the object fit.
  camera.moveTo({55, 12}, 4);
  // The same points as before, so the box is equal and only the padding can differ.
  controller.setMachineTrack(kSpread);
  EXPECT_EQ(controller.lastBounds(), box);
  EXPECT_NEAR(tightestGap(camera.camera(), box), 20, 0.5);

  controller.setMachineTrack({{62.1, 17.1}});
  EXPECT_EQ(camera.camera().centre(), (LatLng{62.1, 17.1}));
  EXPECT_DOUBLE_EQ(camera.camera().zoom(), 15);
}

TEST_F(ForestryMapControllerTest, BeforeTheMapIsReadyListsArePublishedButNothingMoves) {
  const Camera start = camera.camera();
  QSignalSpy objects(&controller, &ForestryMapController::harvestObjectsChanged);
  QSignalSpy track(&controller, &ForestryMapController::machineTrackChanged);

  controller.setHarvestObjects({object(1, kSpread[0]), object(2, kSpread[1])});
  controller.setMachineTrack(kSpread);
  // A single object does not replace the bounds, so the fit after makeReady still shows the whole
  // spread.
  controller.setHarvestObjects({object(3, kSpread[2])});
  controller.fitCamera();

  EXPECT_EQ(objects.size(), 2);
  EXPECT_EQ(track.size(), 1);
  EXPECT_EQ(controller.harvestObjects()->size(), 1u);
  EXPECT_EQ(camera.camera(), start);
  EXPECT_EQ(controller.cameraController(), nullptr);

  // Once ready, the fit asked for later shows the last bounds.
  makeReady();
  controller.fitCamera();
  EXPECT_NEAR(tightestGap(camera.camera(), *LatLngBounds::around(kSpread)), 20, 0.5);
}

TEST_F(ForestryMapControllerTest, ObjectsAllAtOnePlaceOrATrackStandingStillGiveAFiniteCamera) {
  makeReady();
  // Equal points give a box without width or height. Dividing the view by that size has no finite
  // result, so the zoom has to be held at the top of the range.
  const LatLng here{62.3, 17.3};
  // Round 0 goes through the object list, round 1 through the track, since each has a fit of its
  // own.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 0) {
      controller.setHarvestObjects({object(1, here), object(2, here), object(3, here)});
    } else {
      controller.setMachineTrack({here, here, here, here});
    }
    const Camera& shown = camera.camera();
    EXPECT_TRUE(std::isfinite(shown.zoom()));
    EXPECT_TRUE(std::isfinite(shown.centre().latitude) && std::isfinite(shown.centre().longitude));
    EXPECT_NEAR(shown.centre().latitude, here.latitude, 1e-9);
    EXPECT_NEAR(shown.centre().longitude, here.longitude, 1e-9);
    EXPECT_LE(shown.zoom(), shown.zoomRange().max);
  }
}

TEST_F(ForestryMapControllerTest, DisposeTwiceClosesOnceAndEndsEverything) {
  makeReady();
  QSignalSpy closed(&controller, &ForestryMapController::closed);
  QSignalSpy objects(&controller, &ForestryMapController::harvestObjectsChanged);

  controller.dispose();
  controller.dispose();
  EXPECT_EQ(closed.size(), 1);
  EXPECT_TRUE(controller.isDisposed());

  console.clear();
  // The camera controller stays usable after the dispose; only the link to it has ended.
  const Camera before = camera.camera();
  camera.moveTo({58, 14});
  EXPECT_TRUE(console.empty()) << "the event subscription ended";
  // Two objects would cause a fit if the controller were still active, and the centre would leave
  // 58, 14.
  controller.setHarvestObjects({object(1, kSpread[0]), object(2, kSpread[1])});
  EXPECT_EQ(objects.size(), 0) << "a closed stream publishes nothing";
  EXPECT_NE(camera.camera(), before);
  EXPECT_EQ(camera.camera().centre(), (LatLng{58, 14}));
}
