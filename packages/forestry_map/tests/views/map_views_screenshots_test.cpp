// The object map card's view with every forest layer (anti-aliased and
// plain) and the HPR map with its right-click menu open, in English and
// Swedish at 1045 x 640 (texts from app/i18n), against the fake tile server.
// With BRANNOC_PAGE_SHOTS=/tmp/shots the pictures are written there to look
// at; the menu must fit in the map with no entry cut.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QWidgetAction>
#include <QXmlStreamReader>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/forest/harvest_objects_layer.h"
#include "forestry_map/forest/location_marker.h"
#include "forestry_map/forest/machine_to_stem_layer.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/forest/markings_layer.h"
#include "forestry_map/forest/stem_layer.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_services.h"
#include "forestry_map/views/forestry_map_controller.h"
#include "forestry_map/views/forestry_map_view.h"
#include "forestry_map/views/map_view.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "build_paths.h"

using namespace forestry_map;

namespace {

// Builds the two complete map views on a fake tile server and checks pixels, menu geometry and
// texts on what they really draw. Both tests take the same path: show the view, wait for its map,
// then for the cached provider, then for each tile in view to be decoded, and only then grab the
// picture. Skipping a wait could give a picture with holes. The views of a test share one
// TileServices, whose request gate must be empty again at the end. The felling is computed from
// fixed numbers, so each run draws the same scene.
std::map<std::string, QString> readTexts(const QString& language) {
  QFile file(QString::fromUtf8(build_paths::sourceDir) + QStringLiteral("/app/i18n/brannoc_%1.ts").arg(language));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  std::map<std::string, QString> texts;
  QXmlStreamReader xml(&file);
  std::string id;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QStringLiteral("message")) {
      id = xml.attributes().value("id").toString().toStdString();
    } else if (xml.isStartElement() && xml.name() == QStringLiteral("translation")) {
      // Takes in the text of child elements too; by default they would be an error and the rest of
      // the file would go unread.
      texts[id] = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
  }
  return texts;
}

// Every tile the base map shows for the camera is decoded.
bool tilesShown(SwitchableTileLayer& layer, const Camera& camera, DecodedTileCache& cache) {
  for (auto* child : layer.children()) {
    auto* tiles = dynamic_cast<TileLayer*>(child);
    // Other kinds of child are passed over, and with no tile layer at all the result is true.
    // Callers therefore wait for hasCachedProvider first.
    if (!tiles) continue;
    const auto zoom = tiles->tileZoom(camera);
    if (!zoom) continue;
    const QRect range = tiles->tileRange(camera, *zoom);
    for (int y = range.top(); y <= range.bottom(); ++y) {
      for (int x = range.left(); x <= range.right(); ++x) {
        const TileId tile{*zoom, x, y};
        // Tiles outside what the source offers are never loaded, so they must not hold up the
        // wait.
        if (tiles->source()->hasTile(tile) && !cache.contains({tiles->source()->key(), tile})) return false;
      }
    }
  }
  return true;
}

// A small felling: a track winding north-east, stems beside it, lines from
// the machine to the stems, markings, two harvest objects and the machine.
struct Felling {
  std::vector<LatLng> track;
  std::vector<LatLng> stems;
  std::vector<MachineStemPair> pairs;
  std::vector<shared_kernel::Marking> markings;
  std::vector<shared_kernel::HarvestObjectInfo> objects;
  LatLng machine;

  Felling() {
    const LatLng start{62.3900, 17.3050};
    for (int i = 0; i < 60; ++i) {
      // The sine adds the winding: i / 5.0 completes a swing about every 31 points, so the 60
      // points make almost two.
      track.push_back({start.latitude + i * 0.00004, start.longitude + i * 0.00009 + 0.00012 * std::sin(i / 5.0)});
    }
    // Each third point, 20 in all, gets a stem on either side: 40 stems and 40 lines.
    for (int i = 0; i < 60; i += 3) {
      const LatLng at = track[i];
      for (int side : {-1, 1}) {
        const LatLng stem{at.latitude + side * 0.00008, at.longitude + side * 0.00005};
        stems.push_back(stem);
        pairs.push_back({at, stem});
      }
    }
    const char* tags[] = {"a17", "b02", "c33"};
    for (int i = 0; i < 3; ++i) {
      shared_kernel::Marking m;
      m.id.id = i + 1;
      m.markingRow2 = tags[i];
      // Takes stems 4, 14 and 24, well inside the 40. A shorter track or wider steps above would
      // have to keep these indexes valid.
      m.location = stems[static_cast<std::size_t>(4 + 10 * i)];
      markings.push_back(m);
    }
    shared_kernel::HarvestObjectInfo a;
    a.harvestObject = {shared_kernel::HarvestObjectId{17}, "SCA-4471", "Norrskogen", "K-2026-17"};
    a.location = {62.3915, 17.3095};
    shared_kernel::HarvestObjectInfo b;
    b.harvestObject = {shared_kernel::HarvestObjectId{18}, "SCA-4472", "Åsbacken", "K-2026-18"};
    b.location = {62.3905, 17.3160};
    objects = {a, b};
    // Halfway along, and a multiple of 3, so lines to two stems start at the machine.
    machine = track[30];
  }

  // Makes new layers at each call, because a view takes ownership of those it gets. The felling
  // itself stays unchanged and serves both rounds.
  std::vector<std::unique_ptr<Layer>> layers(bool plain) const {
    std::vector<std::unique_ptr<Layer>> out;
    out.push_back(std::make_unique<MachineToStemLayer>(pairs, plain));
    out.push_back(std::make_unique<MachineTrackLayer>(track, MachineTrackStyle::objectMapCard(plain)));
    out.push_back(std::make_unique<StemLayer>(stems));
    out.push_back(std::make_unique<MarkingsLayer>(markings));
    out.push_back(std::make_unique<HarvestObjectsLayer>(objects));
    out.push_back(std::make_unique<LocationMarker>(machine, 3.6, 20, plain));
    return out;
  }
};

class MapViewsScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    // Started before its address is read for the hosts below.
    server.start();
    TileServices::Options options;
    options.hosts = {server.url() + "/osm", server.url() + "/skogsstyrelsen", server.url(), server.url(),
                     server.url()};
    options.diskCache.documentsFolder = [this] { return dir.path(); };
    tiles = std::make_unique<TileServices>(options);
  }
  // The views are gone: the loads they called off end once the event loop
  // has run (one more load through the disk cache comes back after the
  // lookups queued before it), then the gate empties.
  void TearDown() override {
    auto provider = testing_support::runTask(tiles->cachedProviders().create());
    TileFetch drain;
    // Any path will do: what matters is that the load finishes, not what it brings.
    drain.url = QUrl(QString::fromStdString(server.url() + "/drain/0/0/0.png"));
    try {
      testing_support::runTask(provider->load(std::move(drain)));
    } catch (const std::exception&) {
    }
    // Both counts must reach zero, since a load may hold a place or still be waiting for one. A
    // place that is never released shows up here and not in a later test.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tiles->gate().inFlight(server.host()) == 0 && tiles->gate().waiting(server.host()) == 0; },
        30000))
        << "a place at the tile gate was never given back";
  }

  void save(const QImage& image, const QString& name) {
    const QString shots = qEnvironmentVariable("BRANNOC_PAGE_SHOTS");
    // In an ordinary run the variable is unset and nothing is written.
    if (shots.isEmpty()) return;
    QDir().mkpath(shots);
    EXPECT_TRUE(image.save(shots + "/" + name + ".png")) << name.toStdString();
  }

  // Server and folder are declared before the services, so they still exist while those are
  // destroyed.
  fake_tiles::FakeTileServer server;
  testing_support::TempDir dir;
  testing_support::ManualClock clock;
  std::unique_ptr<TileServices> tiles;
};

}  // namespace

TEST_F(MapViewsScreenshots, ObjectMapViewWithEveryLayerAntiAliasedAndPlain) {
  const Felling felling;
  // The track has points, so the bounds have a value and can be read directly.
  const auto bounds = *LatLngBounds::around(felling.track);
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain);
    ForestryMapView::Config config;
    config.animate = !plain;
    config.bounds = bounds;
    // Built inside the loop, because the config is moved into the view and its layers go with it.
    config.hostLayers = felling.layers(plain);
    auto view = ForestryMapView::roundedCorners(MapViewServices{*tiles, clock, clock, englishMapViewText, {}},
                                                std::move(config));
    view->resize(1045, 640);
    view->show();
    QTRY_VERIFY(view->map()->controller().isReady());
    QTRY_VERIFY(view->tileLayer()->hasCachedProvider());
    // Read once the map is ready, and used both for the tile wait and for finding the machine, so
    // the two agree.
    const Camera camera = view->map()->camera();
    QTRY_VERIFY_WITH_TIMEOUT(tilesShown(*view->tileLayer(), camera, tiles->decoded()), 30000);
    const QImage image = view->grab().toImage();
    // The machine's blue centre shows where it stands (below its labels).
    const QPointF machine = (camera.project(felling.machine) + QPointF(0, 6)) * image.devicePixelRatio();
    // The exact opaque colour is expected in both rounds, so the probe must lie inside the disc,
    // away from a smoothed edge.
    EXPECT_EQ(image.pixel(machine.toPoint()), 0xFF2196F3u);
    save(image, plain ? "forestry_map_view_plain" : "forestry_map_view_antialiased");
  }
}

TEST_F(MapViewsScreenshots, HprMapWithItsMenuOpenInEnglishAndSwedish) {
  const Felling felling;
  for (const char* code : {"en", "sv"}) {
    const QString language = QString::fromLatin1(code);
    SCOPED_TRACE(code);
    const auto texts = readTexts(language);
    // Holds its own copy of the texts, and falls back to English for an id that is not among them.
    const TileTextLookup lookup = [texts](const char* id) {
      auto it = texts.find(id);
      return it == texts.end() ? englishMapViewText(id) : it->second;
    };
    // Declared before the view that uses it, so it is destroyed after the view.
    ForestryMapController controller({}, {});
    MapView view(MapViewServices{*tiles, clock, clock, lookup, {}}, MapView::Config{controller, {}, {}});
    view.resize(1045, 640);
    view.show();
    // Lists set before the map is ready would be published without moving the camera.
    QTRY_VERIFY(controller.cameraController());
    controller.setHarvestObjects(felling.objects);
    // Set last, so the fit to the track decides what the picture shows. The camera is read only
    // after this.
    controller.setMachineTrack(felling.track);
    QTRY_VERIFY(view.tileLayer()->hasCachedProvider());
    const Camera camera = view.map()->camera();
    QTRY_VERIFY_WITH_TIMEOUT(tilesShown(*view.tileLayer(), camera, tiles->decoded()), 30000);

    const QPoint at(640, 260);
    QTest::mouseClick(view.map(), Qt::RightButton, {}, at);
    QMenu* menu = view.contextMenu();
    ASSERT_NE(menu, nullptr);
    QTRY_VERIFY(menu->isVisible());
    // Brought from global to map coordinates, for the check here and for placing the menu in the
    // picture.
    const QRect inMap(view.map()->mapFromGlobal(menu->pos()), menu->size());
    EXPECT_TRUE(view.map()->rect().contains(inMap)) << "the open menu fits in the map";
    QStringList shown;
    for (QAction* action : menu->actions()) {
      // The cast takes each entry to be a widget action. A separator in this menu would have to be
      // skipped first.
      QWidget* row = static_cast<QWidgetAction*>(action)->defaultWidget();
      EXPECT_GE(row->width(), row->minimumWidth()) << action->text().toStdString() << " is cut";
      EXPECT_EQ(row->height(), 48);
      shown << action->text();
    }
    // Uses the camera from before the click, so the first entry must name the ground point that
    // lay under the pointer.
    const LatLng point = camera.unproject(at);
    // at() throws for an id the language file lacks, so a missing translation fails the test here
    // although the lookup would have shown English.
    EXPECT_EQ(shown, (QStringList{locationMenuText(point, lookup), texts.at("map.setCurrentLocation"),
                                  texts.at("map.centerMapHere")}));
    if (language == "sv") {
      EXPECT_TRUE(shown[0].startsWith("Position: "));
    }

    QImage image = view.map()->grab().toImage();
    {
      QPainter p(&image);
      p.drawPixmap(inMap.topLeft(), menu->grab());
    }
    save(image, "map_view_menu_" + language);
    // Closed while its view still exists, before the next language opens its own menu.
    menu->close();
  }
}
