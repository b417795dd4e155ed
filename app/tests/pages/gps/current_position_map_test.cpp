// The GPS page's current-position map on a real map widget (offscreen):
// street-map tiles from the fake tile server on 127.0.0.1, the location
// marker and the track probed in the drawn image, the paused fix of the real
// GPS component standing still on the map.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_services.h"
#include "gps_page_test_support.h"
#include "i18n/locale_settings.h"
#include "testing/gps_receiver_simulator.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "ui/pages/gps/current_position_map.h"
#include "ui/map/layers/gps_location_marker.h"
#include "ui/map/layers/track_log_layer.h"

namespace {

using forestry_map::LatLng;
using forestry_map::TileServices;
using gps_page_tests::waitUntil;
using shared_kernel::Position;
using ui::CurrentPositionMap;
using ui::GpsLocationMarker;

constexpr QRgb kBackground = 0xffe8e4d8;
constexpr QSize kSize{480, 320};

Position fixAt(double latitude, double longitude, double hdop = 0) {
  Position position;
  position.latitude = latitude;
  position.longitude = longitude;
  position.hdop = hdop;
  return position;
}

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90; }
bool isMarkerBlue(QRgb c) { return (c & 0xffffff) == (GpsLocationMarker::kBlue & 0xffffff); }
// The faint accuracy fill over the plain background.
bool isFaintBlue(QRgb c) {
  return c != kBackground && qBlue(c) > qRed(c) && qRed(c) < qRed(kBackground) && qRed(c) > 150;
}

// Whether some pixel within `radius` of `at` passes `test`.
bool near(const QImage& image, QPointF at, const std::function<bool(QRgb)>& test, int radius = 1) {
  const QPoint p = at.toPoint();
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const QPoint q = p + QPoint(dx, dy);
      if (image.rect().contains(q) && test(image.pixel(q))) return true;
    }
  }
  return false;
}

class CurrentPositionMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.start();
    TileServices::Options options;
    options.hosts.streetMap = server.url() + "/osm";
    options.userAgent = forestry_map::tileUserAgent("Brannoc", "3.1.0");
    options.diskCache.documentsFolder = [this] { return dir.path(); };
    options.diskCache.clock = &clock;
    services = std::make_unique<TileServices>(options);
  }
  // The shared cache opens in the background: let it finish before the
  // folder and the clock go.
  // Loads called off with the map end once the event loop has run: one
  // more load through the disk cache comes back after the cache lookups
  // queued before it, then the gate empties.
  void TearDown() override {
    map.reset();
    auto provider = testing_support::runTask(services->cachedProviders().create());
    forestry_map::TileFetch drain;
    drain.url = QUrl(QString::fromStdString(server.url() + "/drain/0/0/0.png"));
    try {
      testing_support::runTask(provider->load(std::move(drain)));
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(waitUntil([this] {
      return services->gate().inFlight(server.host()) == 0 && services->gate().waiting(server.host()) == 0;
    }));
  }

  CurrentPositionMap& show(const services::DevicePosition& position, const gps::TrackLogCubit& track) {
    map = std::make_unique<CurrentPositionMap>(
        CurrentPositionMap::Parts{.tiles = *services, .keepAlive = {}, .position = position, .track = track, .clock = clock, .timers = clock});
    map->resize(kSize);
    map->show();
    QCoreApplication::processEvents();
    return *map;
  }
  QImage shot() const { return map->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QPointF at(const LatLng& point) const { return map->map()->camera().project(point); }
  // Inside the marker's blue dot, off a track that ends in its centre.
  QPoint dot(const LatLng& point) const { return (at(point) + QPointF(4, -4)).toPoint(); }

  fake_tiles::FakeTileServer server;
  testing_support::TempDir dir;
  testing_support::ManualClock clock;
  std::unique_ptr<TileServices> services;
  std::unique_ptr<CurrentPositionMap> map;
};

TEST_F(CurrentPositionMapTest, StartsOverSwedenAndLoadsStreetMapTilesNamingThePackage) {
  services::DevicePosition position;
  gps::TrackLogCubit track;
  auto& shown = show(position, track);

  const auto& camera = shown.map()->camera();
  EXPECT_DOUBLE_EQ(camera.centre().latitude, 63.0);
  EXPECT_DOUBLE_EQ(camera.centre().longitude, 19.0);
  EXPECT_DOUBLE_EQ(camera.zoom(), 5.0);
  const auto gestures = shown.map()->gestures();
  EXPECT_TRUE(gestures.drag && gestures.fling && gestures.pinchMove && gestures.pinchZoom && gestures.doubleTapZoom &&
              gestures.doubleTapDragZoom && gestures.wheelZoom && gestures.trackpadZoom && gestures.rotate);

  QSignalSpy loaded(shown.tileLayer(), &forestry_map::TileLayer::tileLoaded);
  ASSERT_TRUE(waitUntil([&] { return loaded.size() >= 2; }));
  const std::regex path(R"(/osm/5/\d+/\d+\.png)");
  ASSERT_FALSE(server.requests().empty());
  for (const auto& request : server.requests()) {
    EXPECT_TRUE(std::regex_match(request.path, path)) << request.path;
    const std::string agent = request.header("user-agent");
    EXPECT_NE(agent.find("com.quarnel.app"), std::string::npos) << agent;
    EXPECT_NE(agent.find("forestry_map"), std::string::npos) << agent;
  }
  // A loaded tile is drawn: its colour shows where it lies (below its
  // label, away from the attribution).
  const QImage image = shot();
  int probed = 0;
  for (const auto& arguments : loaded) {
    const auto tile = arguments.at(0).value<forestry_map::TileId>();
    const QPoint inside = camera.worldToScreen(QPointF(tile.x * 256.0 + 128, tile.y * 256.0 + 160)).toPoint();
    if (!image.rect().contains(inside) || shown.attribution()->geometry().contains(inside)) continue;
    EXPECT_EQ(image.pixel(inside), fake_tiles::FakeTileServer::colourOf(tile.z, tile.x, tile.y).rgb());
    ++probed;
  }
  EXPECT_GT(probed, 0);

  QLabel* attribution = shown.attribution();
  ASSERT_NE(attribution, nullptr);
  EXPECT_TRUE(attribution->isVisible());
  EXPECT_TRUE(attribution->text().contains(QStringLiteral("OpenStreetMap")));
  EXPECT_TRUE(shown.rect().contains(attribution->geometry()));
  EXPECT_GT(attribution->geometry().center().x(), kSize.width() / 2);
  EXPECT_GT(attribution->geometry().center().y(), kSize.height() / 2);
  map.reset();
}

// A street map whose tiles cannot be had is not left blank without a word:
// the page says so over the map as the other maps do, in the language
// chosen; a served street map needs no word.
TEST_F(CurrentPositionMapTest, ABlankStreetMapSaysItCannotBeReached) {
  for (const bool served : {true, false}) {
    SCOPED_TRACE(served ? "served" : "404");
    server.clearFaults();
    if (!served) server.setFault("/osm", fake_tiles::FaultMode::notFound);
    services::DevicePosition position;
    gps::TrackLogCubit track;
    auto& shown = show(position, track);
    QSignalSpy loaded(shown.tileLayer(), &forestry_map::TileLayer::tileLoaded);
    QSignalSpy failed(shown.tileLayer(), &forestry_map::TileLayer::tileFailed);
    ASSERT_TRUE(waitUntil([&] { return loaded.size() + failed.size() >= 2; }));
    QCoreApplication::processEvents();
    auto* note = shown.findChild<QLabel*>(QStringLiteral("streetMapUnreachable"));
    ASSERT_NE(note, nullptr) << "no word over the map";
    if (served) {
      EXPECT_FALSE(note->isVisible());
    } else {
      ASSERT_TRUE(note->isVisible());
      EXPECT_EQ(note->text(), "The street map cannot be reached");
      EXPECT_TRUE(shown.map()->rect().contains(note->geometry())) << "on the map";
      i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
      EXPECT_EQ(note->text(), QString::fromUtf8("Gatukartan går inte att nå"));
      EXPECT_TRUE(shown.map()->rect().contains(note->geometry()));
      i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    }
    map.reset();
  }
}

TEST_F(CurrentPositionMapTest, MarkerAccuracyAndTrackAppearOnlyWithAPosition) {
  server.setFault("/osm", fake_tiles::FaultMode::notFound);  // a plain background to probe
  services::DevicePosition position;
  gps::TrackLogCubit track;
  const LatLng here{63.0, 19.0};
  const std::vector<LatLng> path{{63.0, 19.002}, {63.0, 19.006}, {63.0015, 19.006}};
  for (const auto& p : path) track.addPosition(fixAt(p.latitude, p.longitude));
  auto& shown = show(position, track);
  shown.map()->controller().moveTo(here, 15.0);
  QCoreApplication::processEvents();

  auto middle = [&](std::size_t i) { return (at(path[i]) + at(path[i + 1])) / 2; };
  QImage image = shot();
  EXPECT_EQ(image.pixel(at(here).toPoint()), kBackground) << "no marker without a position";
  EXPECT_FALSE(near(image, middle(0), isRed)) << "no track without a position";
  EXPECT_FALSE(shown.marker()->point().has_value());

  // 50 m at zoom 15 on 63° N: about 23 px.
  position.set(fixAt(here.latitude, here.longitude, 50));
  image = shot();
  const QPointF centre = at(here);
  const double accuracy = shown.marker()->accuracyRadius(shown.map()->camera());
  ASSERT_GT(accuracy, 18);
  ASSERT_LT(accuracy, 30);
  EXPECT_TRUE(isMarkerBlue(image.pixel(centre.toPoint()))) << std::hex << image.pixel(centre.toPoint());
  // Probed upwards, away from the track: blue dot, white ring, faint
  // accuracy circle, then the background.
  struct Probe {
    double up;
    std::function<bool(QRgb)> test;
    const char* what;
  };
  const Probe probes[] = {
      {5, isMarkerBlue, "blue dot"},
      {9.2, [](QRgb c) { return c == 0xffffffff; }, "white ring"},
      {(10 + accuracy) / 2, isFaintBlue, "accuracy circle"},
      {accuracy + 4, [](QRgb c) { return c == kBackground; }, "background beyond it"},
  };
  for (const auto& probe : probes) {
    const QPoint p = (centre - QPointF(0, probe.up)).toPoint();
    EXPECT_TRUE(probe.test(image.pixel(p))) << probe.what << " at " << probe.up << ": " << std::hex << image.pixel(p);
  }
  // The marker's square is 30 x 30: nothing of it beyond 15 px but the
  // accuracy fill.
  EXPECT_TRUE(isFaintBlue(image.pixel((centre + QPointF(-13, 0)).toPoint())));
  for (std::size_t i = 0; i + 1 < path.size(); ++i) EXPECT_TRUE(near(image, middle(i), isRed)) << "segment " << i;
  EXPECT_FALSE(near(image, (at(path[0]) + at(path[2])) / 2, isRed, 0)) << "a line, no closed shape";

  // A new point of the track is drawn on.
  track.addPosition(fixAt(63.0015, 19.002));
  image = shot();
  EXPECT_TRUE(near(image, (at({63.0015, 19.006}) + at({63.0015, 19.002})) / 2, isRed));
  EXPECT_EQ(shown.trackLayer()->drawn(), 4u);

  position.set(std::nullopt);
  image = shot();
  EXPECT_EQ(image.pixel(centre.toPoint()), kBackground);
  EXPECT_FALSE(near(image, middle(0), isRed));
  map.reset();
}

// "$GPRMC"/"$GPGGA" of a fix `minutes` north of 59°30' N and east of
// 17°45' E, at second `second`.
std::string fix(double northMinutes, double eastMinutes, int second, double hdop) {
  char rmc[160];
  char gga[160];
  std::snprintf(rmc, sizeof rmc, "GPRMC,1234%02d.0,A,59%07.4f,N,017%07.4f,E,0.5,54.7,010524,,,A", second,
                30 + northMinutes, 45 + eastMinutes);
  std::snprintf(gga, sizeof gga, "GPGGA,1234%02d.0,59%07.4f,N,017%07.4f,E,1,08,%.1f,31.5,M,22.1,M,,", second,
                30 + northMinutes, 45 + eastMinutes, hdop);
  return testing_support::SimulatedGpsReceiver::sentence(rmc) + "\n" +
         testing_support::SimulatedGpsReceiver::sentence(gga);
}

TEST_F(CurrentPositionMapTest, APausedFixHoldsMarkerAndTrackStill) {
  server.setFault("/osm", fake_tiles::FaultMode::notFound);
  gps_page_tests::GpsRig rig;
  rig.start();
  auto& component = *rig.gps;
  auto feed = [&](double north, double east, int second) {
    const std::string text = fix(north, east, second, 2.0);
    for (std::size_t start = 0; start < text.size();) {
      const auto end = text.find('\n', start);
      component.nmeaParserCubit().parseNmeaData(std::string_view(text).substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    QCoreApplication::processEvents();
  };
  // The device position, fed from the receiver as start-up feeds it.
  services::DevicePosition device;
  services::followReceiver(component.currentPositionCubit(), device);
  auto& shown = show(device, component.trackLogCubit());
  const LatLng first{59.5, 17.75};
  shown.map()->controller().moveTo(first, 16.0);

  feed(0, 0, 1);
  feed(0, 0.05, 2);  // 0.05' east: about 46 m, some 90 px at zoom 16
  ASSERT_TRUE(shown.marker()->point().has_value());
  const LatLng second = *shown.marker()->point();
  ASSERT_NEAR(second.longitude, 17.75 + 0.05 / 60, 1e-9);
  QImage image = shot();
  EXPECT_TRUE(isMarkerBlue(image.pixel(dot(second))));
  EXPECT_TRUE(near(image, (at(first) + at(second)) / 2, isRed));
  const std::size_t drawn = shown.trackLayer()->drawn();

  component.currentPositionCubit().pause();
  feed(0.05, 0.05, 3);  // north of the second fix, while paused
  const LatLng third{59.5 + 0.05 / 60, 17.75 + 0.05 / 60};
  image = shot();
  EXPECT_EQ(*shown.marker()->point(), second);
  EXPECT_TRUE(isMarkerBlue(image.pixel(dot(second))));
  EXPECT_FALSE(isMarkerBlue(image.pixel(dot(third))));
  EXPECT_FALSE(near(image, (at(second) + at(third)) / 2, isRed)) << "the track stands still";
  EXPECT_LE(shown.trackLayer()->drawn(), drawn + 1) << "at most the held position again";

  component.currentPositionCubit().resume();
  feed(0.05, 0.05, 4);
  image = shot();
  ASSERT_TRUE(shown.marker()->point().has_value());
  EXPECT_NEAR(shown.marker()->point()->latitude, third.latitude, 1e-9);
  EXPECT_TRUE(isMarkerBlue(image.pixel(dot(third))));
  EXPECT_TRUE(near(image, (at(second) + at(third)) / 2, isRed));
  map.reset();  // before the GPS component goes
}

}  // namespace
