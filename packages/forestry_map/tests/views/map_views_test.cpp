// The two ready map views on offscreen widgets against the fake tile server:
// start cameras, layers, the right-click menu, pins and the gestures of the
// animate flag.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/forest/harvest_objects_layer.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/primitives/painter_layer.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "forestry_map/tiles/tile_services.h"
#include "forestry_map/views/forestry_map_controller.h"
#include "forestry_map/views/forestry_map_view.h"
#include "forestry_map/views/map_view.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace forestry_map;
using namespace std::chrono_literals;

namespace {

// South, west, north and east in degrees: 0.04 of latitude by 0.20 of longitude.
const LatLngBounds kArea{62.30, 17.20, 62.34, 17.40};

// A view's configuration over kArea.
ForestryMapView::Config area() {
  ForestryMapView::Config config;
  config.bounds = kArea;
  return config;
}

// Each test gets its own tile server, cache folder, clock and TileServices. The views are locals
// of the test body, so they are destroyed before TearDown runs. The member order matters as well:
// `tiles` is declared after the server, folder and clock it uses, so it is destroyed before them.
class MapViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.start();
    TileServices::Options options;
    // All five hosts point at the one fake server, so their requests count under a single host
    // name in the gate, the one TearDown waits on. The server is started first because its URL
    // goes into these strings.
    options.hosts = {server.url() + "/osm", server.url() + "/skogsstyrelsen", server.url(), server.url(),
                     server.url()};
    // Both this function and the clock pointer below reach back into the fixture, so the
    // TileServices must not outlive it.
    options.diskCache.documentsFolder = [this] { return dir.path(); };
    options.diskCache.clock = &clock;
    tiles = std::make_unique<TileServices>(options);
  }
  // The views are gone: the loads they called off end once the event loop
  // has run (one more load through the disk cache comes back after the
  // lookups queued before it), then the gate empties.
  void TearDown() override {
    auto provider = testing_support::runTask(tiles->cachedProviders().create());
    TileFetch drain;
    drain.url = QUrl(QString::fromStdString(server.url() + "/drain/0/0/0.png"));
    // Only the end of this load matters, not its result: a failed load has passed through the same
    // queue, so its exception is dropped.
    try {
      testing_support::runTask(provider->load(std::move(drain)));
    } catch (const std::exception&) {
    }
    // Both counts have to reach zero, since a request still waiting for its turn is not yet in
    // flight. The wait gives up after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        tiles->gate().inFlight(server.host()) == 0 && tiles->gate().waiting(server.host()) == 0, 30000);
  }

  MapViewServices services() {
    // The one manual clock is passed in both places, so a single advance() moves time for
    // everything the view does. The console function captures the fixture, and a view must
    // therefore go before it.
    return MapViewServices{*tiles, clock, clock, englishMapViewText,
                           [this](const std::string& line) { console.push_back(line); }};
  }

  // The texts of the open menu's entries, top to bottom, and their heights.
  static std::vector<QString> entries(QMenu* menu) {
    std::vector<QString> texts;
    for (QAction* action : menu->actions()) texts.push_back(action->text());
    return texts;
  }
  // The cast is unchecked: `index` must be a valid position in the menu, and the action there must
  // be a QWidgetAction.
  static QWidget* row(QMenu* menu, int index) {
    return static_cast<QWidgetAction*>(menu->actions().at(index))->defaultWidget();
  }
  // Builds the button state as Qt reports it: a press names its button and counts it as held, a
  // move names none but still holds it, and a release names it with none held any more. sendEvent
  // delivers directly, so the widget's handlers have run when this returns.
  static void mouse(QWidget* target, QEvent::Type type, const QPointF& at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
  }
  // No clock time passes between press and release. A test that needs time to elapse advances the
  // clock itself.
  static void click(QWidget* target, const QPointF& at, Qt::MouseButton button = Qt::LeftButton) {
    mouse(target, QEvent::MouseButtonPress, at, button);
    mouse(target, QEvent::MouseButtonRelease, at, button);
  }

  fake_tiles::FakeTileServer server;
  testing_support::TempDir dir;
  testing_support::ManualClock clock;
  std::unique_ptr<TileServices> tiles;
  std::vector<std::string> console;
};

// The name follows from the id, so object(12, at) is called "Object 12". Fields not set here keep
// their defaults.
shared_kernel::HarvestObjectInfo object(std::int64_t id, LatLng at) {
  shared_kernel::HarvestObjectInfo info;
  info.harvestObject.id.id = id;
  info.harvestObject.objectName = "Object " + std::to_string(id);
  info.location = at;
  return info;
}

}  // namespace

TEST_F(MapViewsTest, ForestryMapViewShowsItsAreaWithTilesBelowTheHostLayersAndOpensTheCache) {
  std::vector<std::unique_ptr<Layer>> host;
  host.push_back(std::make_unique<PainterLayer>([](QPainter&, const Camera&) {}));
  host.push_back(std::make_unique<PainterLayer>([](QPainter&, const Camera&) {}));
  // The plain pointers are taken before the vector is moved into the configuration. Moving the
  // unique_ptrs leaves the layers where they are, so the pointers can still be compared with the
  // map's list below.
  Layer* first = host[0].get();
  Layer* second = host[1].get();
  auto config = area();
  config.hostLayers = std::move(host);
  ForestryMapView view(services(), std::move(config));
  view.resize(1045, 640);
  view.show();
  QTRY_VERIFY(view.map()->controller().isReady());

  EXPECT_EQ(view.map()->objectName(), "map_view");
  EXPECT_EQ(view.map()->layers(), (std::vector<Layer*>{view.tileLayer(), first, second}));
  EXPECT_EQ(view.tileLayer()->baseType(), TileLayerType::openStreetMap);
  // The area fills the view less 20 pixels on its tighter side.
  const Camera& camera = view.map()->camera();
  // Projecting two opposite corners gives the four margins around the area. Their minimum is
  // tested because just the tighter direction is fitted to 20 pixels, while the other may have
  // more room. If the width is the tighter one, the area spans 1045 - 2 * 20 = 1005 pixels.
  const QPointF nw = camera.project(kArea.northWest());
  const QPointF se = camera.project(kArea.southEast());
  EXPECT_NEAR(std::min({nw.x(), nw.y(), camera.viewSize().width() - se.x(), camera.viewSize().height() - se.y()}),
              20, 0.5);
  // The cached provider arrives asynchronously, so the number of opens is read after it is in. The
  // TileServices is new for this test, so a count of 1 is this view's own.
  QTRY_VERIFY(view.tileLayer()->hasCachedProvider());
  EXPECT_EQ(tiles->cachedProviders().opens(), 1);
}

TEST_F(MapViewsTest, RoundedCornersPadTheAttributionAndClipTheCorners) {
  auto view = ForestryMapView::roundedCorners(services(), area());
  view->resize(400, 300);
  view->show();
  EXPECT_EQ(view->config().attributionPadding, QMargins(0, 0, 0, 30));
  EXPECT_DOUBLE_EQ(view->cornerRadius(), 8);
  // With a radius of 8 the arc cuts off the corner pixel (0, 0) and, at the opposite end of a 400
  // by 300 widget, (399, 299). At (8, 0) the arc has met the straight top edge, so that pixel is
  // kept.
  const QRegion mask = view->mask();
  EXPECT_FALSE(mask.contains(QPoint(0, 0)));
  EXPECT_FALSE(mask.contains(QPoint(399, 299)));
  EXPECT_TRUE(mask.contains(QPoint(8, 0)));
  EXPECT_TRUE(mask.contains(QPoint(200, 150)));
}

TEST_F(MapViewsTest, ARightClickOpensTheMenuAtThePointerWithTheLocationFirstThenTheHostEntries) {
  std::vector<LatLng> asked;
  int chosen = 0;
  auto config = area();
  // The function captures `asked` and `chosen` by reference, so both are declared before the view
  // that keeps it. "Measure" has an empty action and must still get a row.
  config.contextMenu = [&](const LatLng& point) {
    asked.push_back(point);
    return std::vector<MapMenuEntry>{{"Put a note here", [&] { ++chosen; }}, {"Measure", {}}};
  };
  ForestryMapView view(services(), std::move(config));
  view.resize(1045, 640);
  view.show();
  QTRY_VERIFY(view.map()->controller().isReady());

  const QPointF at(300, 200);
  // Taken from the camera before the click, with the same pixel the click uses, which is why the
  // points below can be compared exactly.
  const LatLng point = view.map()->camera().unproject(at);
  click(view.map(), at, Qt::RightButton);
  QMenu* menu = view.contextMenu();
  ASSERT_NE(menu, nullptr);
  QTRY_VERIFY(menu->isVisible());
  EXPECT_EQ(menu->pos(), view.map()->mapToGlobal(at.toPoint()));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], point);
  ASSERT_EQ(entries(menu).size(), 3u);
  EXPECT_EQ(entries(menu)[0], locationMenuText(point, englishMapViewText));
  EXPECT_EQ(entries(menu)[1], "Put a note here");
  EXPECT_EQ(entries(menu)[2], "Measure");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row(menu, i)->height(), 48) << i;
  ASSERT_FALSE(console.empty());
  // Just the last line is compared, as earlier lines may have been written while the view started.
  EXPECT_EQ(console.back(), "onSecondaryTap point: " + point.toString());

  // Choosing a host entry closes the menu and runs it.
  QPointer<QMenu> open(menu);
  click(row(menu, 1), QPointF(20, 20));
  EXPECT_EQ(chosen, 1);
  QTRY_VERIFY(!open || !open->isVisible());
}

TEST_F(MapViewsTest, TheLocationEntryShowsTwoDecimals) {
  // The values are rounded, not cut: 15.98765 becomes 15.99. A small negative value keeps its
  // sign, so -0.004 is shown as -0.00. The third case swaps the text function, and the numbers
  // stay the same.
  EXPECT_EQ(locationMenuText({63.123456, 15.98765}, englishMapViewText), "Location: 63.12, 15.99");
  EXPECT_EQ(locationMenuText({-0.004, 5}, englishMapViewText), "Location: -0.00, 5.00");
  EXPECT_EQ(locationMenuText({63.123456, 15.98765}, [](const char*) { return QStringLiteral("Position: "); }),
            "Position: 63.12, 15.99");
}

TEST_F(MapViewsTest, WithoutTheAnimateFlagADoubleTapZoomsAtOnceAndASwipeDoesNotFling) {
  for (bool animate : {true, false}) {
    SCOPED_TRACE(animate);
    auto config = area();
    config.animate = animate;
    ForestryMapView view(services(), std::move(config));
    view.resize(1045, 640);
    view.show();
    QTRY_VERIFY(view.map()->controller().isReady());
    MapWidget* map = view.map();
    const double zoom = map->camera().zoom();
    // A double click reaches a Qt widget as press, release, double-click, release, and this sends
    // the same order with 120 ms between the two taps.
    click(map, {300, 200});
    clock.advance(120ms);
    mouse(map, QEvent::MouseButtonDblClick, {300, 200});
    mouse(map, QEvent::MouseButtonRelease, {300, 200});
    // With the flag the zoom is still under way here; without it the camera is already one level
    // closer. After the second that follows, both cases must stand at the same zoom.
    EXPECT_EQ(map->controller().isAnimating(), animate);
    if (!animate) {
      EXPECT_DOUBLE_EQ(map->camera().zoom(), zoom + 1);
    }
    clock.advance(1s);
    EXPECT_DOUBLE_EQ(map->camera().zoom(), zoom + 1);

    // Five moves of 30 pixels, 16 ms apart, bring the pointer from x = 600 to 450 at about 1875
    // pixels per second. The release comes with no further time passing, so the pointer has not
    // rested before it.
    mouse(map, QEvent::MouseButtonPress, {600, 300});
    for (int i = 1; i <= 5; ++i) {
      clock.advance(16ms);
      mouse(map, QEvent::MouseMove, {600.0 - 30 * i, 300});
    }
    mouse(map, QEvent::MouseButtonRelease, {450, 300});
    EXPECT_EQ(map->controller().isAnimating(), animate);
    // Gives the fling time to run out before the view is destroyed at the end of this pass.
    clock.advance(3s);
  }
}

TEST_F(MapViewsTest, ATapOnTheForestryMapGoesToTheHost) {
  std::vector<LatLng> taps;
  auto config = area();
  config.onTap = [&](const LatLng& p) { taps.push_back(p); };
  ForestryMapView view(services(), std::move(config));
  view.resize(1045, 640);
  view.show();
  QTRY_VERIFY(view.map()->controller().isReady());
  const LatLng point = view.map()->camera().unproject({500, 300});
  click(view.map(), {500, 300});
  clock.advance(1s);  // no second tap: the first one is a tap
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0], point);
}

TEST_F(MapViewsTest, MapViewStartsOverSwedenAndDrawsNoTrackOrPinsBeforeTheFirstLists) {
  std::vector<ForestryMapEvent> events;
  // The view's configuration refers to the controller, so the controller is declared first and
  // outlives the view.
  ForestryMapController controller([&](const ForestryMapEvent& e) { events.push_back(e); }, {});
  MapView view(services(), MapView::Config{controller, server.url() + "/terrain", {}});
  view.resize(1045, 640);
  // The start camera is checked before show(), so it must not depend on the map being ready.
  EXPECT_EQ(view.map()->camera().centre(), (LatLng{63, 15}));
  EXPECT_DOUBLE_EQ(view.map()->camera().zoom(), 5);
  EXPECT_FALSE(view.map()->gestures().doubleTapZoom);
  EXPECT_TRUE(view.map()->gestures().rotate);
  EXPECT_EQ(view.map()->objectName(), "map_view");
  view.show();
  QTRY_VERIFY(!events.empty());
  EXPECT_TRUE(std::holds_alternative<MapReadyEvent>(events[0]));
  EXPECT_EQ(controller.cameraController(), &view.map()->controller());
  EXPECT_EQ(view.trackLayer(), nullptr);
  EXPECT_EQ(view.harvestObjectsLayer(), nullptr);
  EXPECT_EQ(view.map()->layers(), (std::vector<Layer*>{view.tileLayer()}));
  QTRY_VERIFY(view.tileLayer()->hasCachedProvider());

  // The objects are set before the track on purpose of order: the list below still has the track
  // under the pins, so the layer order does not follow the order of these calls.
  controller.setHarvestObjects({object(11, {62.31, 17.25}), object(12, {62.33, 17.35})});
  controller.setMachineTrack({{62.30, 17.20}, {62.32, 17.30}, {62.34, 17.40}});
  ASSERT_NE(view.trackLayer(), nullptr);
  ASSERT_NE(view.harvestObjectsLayer(), nullptr);
  EXPECT_EQ(view.map()->layers(),
            (std::vector<Layer*>{view.tileLayer(), view.trackLayer(), view.harvestObjectsLayer()}));
}

TEST_F(MapViewsTest, TappingAPinSendsTheObjectsId) {
  std::vector<ForestryMapEvent> events;
  ForestryMapController controller([&](const ForestryMapEvent& e) { events.push_back(e); }, {});
  MapView view(services(), MapView::Config{controller, {}, {}});
  view.resize(1045, 640);
  view.show();
  // The controller has no camera controller until the map is attached, so a non-null pointer
  // serves as the sign that the view can be used.
  QTRY_VERIFY(controller.cameraController());
  const LatLng pin{62.33, 17.35};
  controller.setHarvestObjects({object(11, {62.31, 17.25}), object(12, pin)});
  // The pin stands on its point: a little above it is the pin.
  const QPointF at = view.map()->camera().project(pin) + QPointF(0, -12);
  EXPECT_EQ(view.map()->layerAt(at), view.harvestObjectsLayer());
  EXPECT_EQ(view.harvestObjectsLayer()->cursor(at, view.map()->camera()), Qt::PointingHandCursor);
  click(view.map(), at);
  clock.advance(1s);
  // The first event is the one for the ready map and the second is the selection, so the tap has
  // sent exactly one.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<HarvestObjectSelectedEvent>(events[1]).id, 12);
}

TEST_F(MapViewsTest, MapViewMenuCentresHereAtTheSameZoomAndSetsTheCurrentLocationThroughTheHost) {
  ForestryMapController controller({}, {});
  std::vector<LatLng> current;
  MapView view(services(), MapView::Config{controller, {}, [&](const LatLng& p) { current.push_back(p); }});
  view.resize(1045, 640);
  view.show();
  QTRY_VERIFY(controller.cameraController());
  MapWidget* map = view.map();

  const QPointF at(200, 150);
  const LatLng point = map->camera().unproject(at);
  click(map, at, Qt::RightButton);
  QMenu* menu = view.contextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(entries(menu), (std::vector<QString>{locationMenuText(point, englishMapViewText), "Set as current location",
                                                 "Center Map Here"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row(menu, i)->height(), 48) << i;
  EXPECT_EQ(console.back(), "onSecondaryTap point: " + point.toString());

  click(row(menu, 1), QPointF(20, 20));
  EXPECT_EQ(current, (std::vector<LatLng>{point}));

  const double zoom = map->camera().zoom();
  click(map, at, Qt::RightButton);
  // The menu is fetched again after the second right click, because the pointer from the first
  // opening may no longer be valid.
  click(row(view.contextMenu(), 2), QPointF(20, 20));
  // The centre is compared within 1e-9 degrees to allow for rounding, while the zoom must stay as
  // it was.
  EXPECT_NEAR(map->camera().centre().latitude, point.latitude, 1e-9);
  EXPECT_NEAR(map->camera().centre().longitude, point.longitude, 1e-9);
  EXPECT_DOUBLE_EQ(map->camera().zoom(), zoom);

  // The location entry only closes the menu.
  click(map, at, Qt::RightButton);
  // The map has moved since the first click, so `at` now lies over another place. `current` must
  // still hold just the one point from before.
  QPointer<QMenu> open(view.contextMenu());
  click(row(open, 0), QPointF(20, 20));
  QTRY_VERIFY(!open || !open->isVisible());
  EXPECT_EQ(current.size(), 1u);
}

TEST_F(MapViewsTest, MapViewDisposesItsControllerWhenItGoes) {
  ForestryMapController controller({}, {});
  // Connected before the view exists, so a close at any time in the view's life is counted.
  QSignalSpy closed(&controller, &ForestryMapController::closed);
  {
    // The inner scope destroys the view while the controller lives on. Waiting for the camera
    // controller first makes the null check at the end meaningful: the pointer was set and has
    // been cleared.
    MapView view(services(), MapView::Config{controller, {}, {}});
    view.resize(300, 200);
    view.show();
    QTRY_VERIFY(controller.cameraController());
  }
  EXPECT_EQ(closed.size(), 1);
  controller.dispose();  // the owner's own dispose does nothing more
  EXPECT_EQ(closed.size(), 1);
  EXPECT_EQ(controller.cameraController(), nullptr);
}
