// A map with its layers menu open and its attribution line, in English and
// Swedish at 1045 x 640 (texts from app/i18n), against the fake tile server.
// The menu must fit inside the map; with BRANNOC_PAGE_SHOTS=/tmp/shots the
// pictures are written there to look at.
#include <gtest/gtest.h>

#include <map>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTest>
#include <QWidgetAction>
#include <QXmlStreamReader>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "forestry_map/tiles/sweden_orthophoto_layer.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_services.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "build_paths.h"

using namespace forestry_map;

namespace {

// The translations of one language file, by id.
std::map<std::string, QString> readTexts(const QString& language) {
  QFile file(QString::fromUtf8(build_paths::sourceDir) + QStringLiteral("/app/i18n/brannoc_%1.ts").arg(language));
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  std::map<std::string, QString> texts;
  QXmlStreamReader xml(&file);
  std::string id;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QStringLiteral("message")) {
      // Kept until the translation element inside the same message is reached, which files its
      // text under this id.
      id = xml.attributes().value("id").toString().toStdString();
    } else if (xml.isStartElement() && xml.name() == QStringLiteral("translation")) {
      // Without IncludeChildElements a child element inside a translation would put the reader
      // into an error state and end the loop early.
      texts[id] = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return texts;
}

// Every tile a tile layer shows for the camera is in the decoded cache.
bool shown(TileLayer& layer, const Camera& camera, DecodedTileCache& cache) {
  const auto zoom = layer.tileZoom(camera);
  // With no tile zoom for this camera there is nothing to wait for.
  if (!zoom) return true;
  const QRect range = layer.tileRange(camera, *zoom);
  for (int y = range.top(); y <= range.bottom(); ++y) {
    for (int x = range.left(); x <= range.right(); ++x) {
      const TileId tile{*zoom, x, y};
      // A tile the source does not have will never reach the cache, so waiting for it would run
      // into the timeout.
      if (layer.source()->hasTile(tile) && !cache.contains({layer.source()->key(), tile})) return false;
    }
  }
  return true;
}

}  // namespace

TEST(TileScreenshots, LayersMenuOpenAndAttributionInEnglishAndSwedish) {
  fake_tiles::FakeTileServer server;
  server.start();
  testing_support::TempDir dir;
  testing_support::ManualClock clock;
  TileServices::Options options;
  options.hosts.streetMap = server.url() + "/osm";
  // Keeps the disk cache inside the temporary folder. The lambda refers to dir, which is declared
  // before the services and so outlives them.
  options.diskCache.documentsFolder = [&dir] { return dir.path(); };
  TileServices services(options);
  auto photo = std::make_shared<OrthophotoTiles>();
  photo->tilesUrl = server.url() + "/ortho";
  photo->tileHeaders = [] { return std::optional<TileHeaders>(TileHeaders{}); };
  // The box is centred on the map's start at 62.39, 17.31, and the zooms 12 to 17 include its zoom
  // 14.
  photo->coverages = {{.west = 17.28, .south = 62.38, .east = 17.34, .north = 62.40, .lowestZoom = 12, .highestZoom = 17}};

  const QString shots = qEnvironmentVariable("BRANNOC_PAGE_SHOTS");
  for (const char* code : {"en", "sv"}) {
    const QString language = QString::fromLatin1(code);
    const auto texts = readTexts(language);
    const TileTextLookup lookup = [texts](const char* id) {
      auto it = texts.find(id);
      // An id the language file lacks falls back to the English text.
      return it == texts.end() ? englishTileText(id) : it->second;
    };
    MapWidget map(clock, clock, Camera({62.39, 17.31}, 14));
    map.resize(1045, 640);
    // The map owns the layer; this pointer is valid only as long as the map of this round.
    auto* layer = map.add(std::make_unique<SwitchableTileLayer>(
        services, SwitchableTileLayer::Config{TileLayerType::openStreetMap, server.url() + "/terrain", photo, {}},
        lookup));
    layer->toggleOverlay(OverlayLayerType::terrangskuggning);
    map.show();
    QTRY_VERIFY(layer->hasCachedProvider());
    const Camera camera = map.camera();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          // The children are listed anew at each poll, so layers that appear during the wait are
          // counted too.
          for (auto* child : layer->children()) {
            auto* tiles = dynamic_cast<TileLayer*>(child);
            if (!tiles) {
              // The orthophoto layer is not a tile layer but may hold one. While it holds none it
              // is passed over and does not delay the wait.
              if (auto* sweden = dynamic_cast<SwedenOrthophotoLayer*>(child); sweden && sweden->tileLayer()) tiles = sweden->tileLayer();
            }
            if (tiles && !shown(*tiles, camera, services.decoded())) return false;
          }
          return true;
        }(),
        30000);

    EXPECT_EQ(layer->attributions(camera), (QStringList{"© OpenStreetMap contributors", "© Lantmäteriet"}));
    TileSelector* selector = layer->selector();
    EXPECT_EQ(selector->toolTip(), language == "sv" ? "Lager" : "Layers");
    QTest::mouseClick(selector, Qt::LeftButton);
    QMenu* menu = selector->menu();
    ASSERT_NE(menu, nullptr);
    QTRY_VERIFY(menu->isVisible());
    // The menu is a window of its own with a global position, so it is moved into map coordinates
    // for the check and for the picture below.
    const QRect menuInMap(map.mapFromGlobal(menu->pos()), menu->size());
    EXPECT_TRUE(map.rect().contains(menuInMap)) << "the open menu fits in the map";
    for (auto* action : menu->actions()) {
      // Separators are sorted out before the cast, which is valid only for entries that are widget
      // actions.
      if (auto* row = action->isSeparator() ? nullptr : static_cast<QWidgetAction*>(action)->defaultWidget()) {
        EXPECT_GE(row->width(), row->minimumWidth()) << action->text().toStdString() << " is cut";
      }
    }

    if (!shots.isEmpty()) {
      QDir().mkpath(shots);
      QImage picture = map.grab().toImage();
      QPainter painter(&picture);
      // Grabbing the map leaves out the popup, so the menu is grabbed separately and drawn where
      // it was open.
      painter.drawImage(menuInMap.topLeft(), menu->grab().toImage());
      painter.end();
      EXPECT_TRUE(picture.save(shots + "/map_layers_menu_" + language + ".png"));
    }
    // Closed so that the next language starts without an open popup.
    menu->close();
  }
}
