// The switchable base map with overlays, its attribution line and the layers
// menu, on a real map widget (offscreen) against the fake tile server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QUrlQuery>
#include <QWidgetAction>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_services.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace forestry_map;
using fake_tiles::FakeTileServer;

namespace {

const OrthophotoCoverage kSundsvall{.west = 17.0, .south = 62.3, .east = 17.6, .north = 62.6, .lowestZoom = 14,
                                    .highestZoom = 17};

// Builds the services in SetUp rather than as a plain member, because their hosts need the address
// of a server that is already running. Layers are local to each test, so they are gone before
// TearDown waits for the cache.
class SwitchableTileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.start();
    TileServices::Options options;
    // All five hosts point at the fake server, so a request that goes to the wrong service still
    // lands where a test can see it.
    options.hosts = {server.url() + "/osm", server.url() + "/skogsstyrelsen", server.url(), server.url(),
                     server.url()};
    options.userAgent = tileUserAgent("Brannoc", "3.1.0");
    options.diskCache.documentsFolder = [this] { return dir.path(); };
    options.diskCache.clock = &clock;
    services = std::make_unique<TileServices>(options);
  }
  // The shared cache opens in the background: let it finish before the
  // folder and the clock go.
  void TearDown() override { testing_support::runTask(services->cachedProviders().create()); }

  // Starts from the street map. Leaving out the orthophoto gives a layer with no Swedish photo to
  // offer.
  SwitchableTileLayer::Config config(OrthophotoTilesRef orthophoto = nullptr) const {
    return {TileLayerType::openStreetMap, server.url() + "/terrain", std::move(orthophoto), {}};
  }
  // An empty list of coverages gives a tiles object that exists but covers nothing, which the
  // tests treat differently from one with coverage.
  OrthophotoTilesRef tiles(std::vector<OrthophotoCoverage> coverages = {kSundsvall}) const {
    auto t = std::make_shared<OrthophotoTiles>();
    t->tilesUrl = server.url() + "/ortho";
    t->tileHeaders = [] { return std::optional<TileHeaders>(TileHeaders{{"Authorization", "Bearer t"}}); };
    t->coverages = std::move(coverages);
    return t;
  }
  static Camera camera(LatLng centre, double zoom) { return Camera(centre, zoom, 0, QSizeF(1045, 640)); }

  // The overlay layers' source keys, bottom to top.
  static std::vector<std::string> overlayKeys(const SwitchableTileLayer& layer) {
    std::vector<std::string> keys;
    for (auto* child : layer.children()) {
      if (auto* tiles = dynamic_cast<TileLayer*>(child); tiles && tiles->source()->key().find("/osm/") == std::string::npos) {
        keys.push_back(tiles->source()->key());
      }
    }
    return keys;
  }
  // Finds the first tile layer whose source key contains the given part, or null when there is
  // none. The pointer belongs to the layer, so look it up again after a change that may rebuild
  // its children.
  static TileLayer* layerWith(const SwitchableTileLayer& layer, const std::string& part) {
    for (auto* child : layer.children()) {
      auto* tiles = dynamic_cast<TileLayer*>(child);
      if (tiles && tiles->source()->key().find(part) != std::string::npos) return tiles;
    }
    return nullptr;
  }

  FakeTileServer server;
  testing_support::TempDir dir;
  testing_support::ManualClock clock;
  // Declared last so that it is destroyed first, while the folder and the clock its cache uses
  // still exist.
  std::unique_ptr<TileServices> services;
};

}  // namespace

TEST_F(SwitchableTileLayerTest, TheAttributionLineNamesWhatIsShownOnce) {
  const Camera sweden = camera({62.4, 17.3}, 12);
  struct Case {
    const char* what;
    TileLayerType base;
    std::vector<OverlayLayerType> overlays;
    bool photo;
    QStringList expected;
  };
  // The terrain case has three sources from Lantmäteriet, the photo and two overlays, yet expects
  // the name once. The German photo over Sweden has no state in view, so just the street map is
  // named.
  const std::vector<Case> cases = {
      {"street map", TileLayerType::openStreetMap, {}, false, {"© OpenStreetMap contributors"}},
      {"black without overlays", TileLayerType::black, {}, false, {}},
      {"terrain with the Swedish photo",
       TileLayerType::swedenOrthophoto,
       {OverlayLayerType::terrangskuggning, OverlayLayerType::lutning},
       true,
       {"© OpenStreetMap contributors", "© Lantmäteriet"}},
      {"German photo while in Sweden", TileLayerType::germanyOrthophoto, {}, false, {"© OpenStreetMap contributors"}},
      {"black with a Forest Agency overlay",
       TileLayerType::black,
       {OverlayLayerType::sumpskog, OverlayLayerType::naturvarden},
       false,
       {"© Skogsstyrelsen"}},
  };
  for (const auto& c : cases) {
    // A new layer for each case, since chosen base maps and overlays would carry over to the next.
    SwitchableTileLayer layer(*services, config(c.photo ? tiles() : nullptr));
    layer.chooseBaseType(c.base);
    for (const auto overlay : c.overlays) layer.toggleOverlay(overlay);
    EXPECT_EQ(layer.attributions(sweden), c.expected) << c.what;
  }
  // In Germany the states in view are named.
  SwitchableTileLayer german(*services, config());
  german.chooseBaseType(TileLayerType::germanyOrthophoto);
  // At zoom 8 a view of 1045 pixels is about 5.7° wide, here from 6.4° to 12.2° east, which takes
  // in parts of several states at once.
  const QStringList texts = german.attributions(camera({49.6, 9.3}, 8));
  EXPECT_TRUE(texts.contains("© Bayerische Vermessungsverwaltung, CC BY 4.0")) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("© GeoBasis-DE / LGL BW, dl-de/by-2-0"));
  // Filtering by a part of the text and counting one match checks that this state is named, and
  // named once.
  EXPECT_TRUE(texts.filter("LVermGeoRP").size() == 1);
}

// Relative luminance and contrast ratio of two opaque colours, as the
// theme's contrast rule takes them.
double luminance(QRgb colour) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}
// The order of the colours does not matter. The result runs from 1 for equal colours to (1 + 0.05)
// / (0 + 0.05) = 21 for black against white.
double contrast(QRgb a, QRgb b) {
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The attribution line can be read over any map under it: its text stands
// out from its box by at least 4.5:1, over a blank street map, a white
// and a black one.
TEST_F(SwitchableTileLayerTest, TheAttributionTextCanBeReadOverAnyMap) {
  const Camera sweden = camera({62.4, 17.3}, 12);
  SwitchableTileLayer layer(*services, config());
  // With nothing to name there would be no text to measure.
  ASSERT_FALSE(layer.attributions(sweden).isEmpty());
  for (const QColor under : {QColor(0xf2, 0xef, 0xe9), QColor(Qt::white), QColor(Qt::black)}) {
    QImage picture(sweden.viewSize().toSize(), QImage::Format_RGB32);
    picture.fill(under);
    {
      QPainter painter(&picture);
      layer.paint(painter, sweden);
      // Painted after the map itself, as in a real view, so the box is blended over the colour
      // under test. The painter ends with this block, before the pixels are read.
      layer.paintOnTop(painter, sweden);
    }
    const QRect box = layer.attributionBox(sweden);
    ASSERT_FALSE(box.isEmpty());
    // Left of the text: the box alone.
    const QRgb boxColour = picture.pixel(box.left() + 2, box.center().y());
    // Starts at 1, the contrast of a colour with itself, and keeps the highest value found.
    // Smoothed letter edges blend into the box, so the strongest pixel stands for the text's real
    // colour.
    double best = 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) best = std::max(best, contrast(picture.pixel(x, y), boxColour));
    }
    EXPECT_GE(best, 4.5) << "over " << under.name().toStdString();
  }
}

TEST_F(SwitchableTileLayerTest, OverlaysAreDrawnInTheirOwnOrderAndOnlyFromTheirZoom) {
  SwitchableTileLayer layer(*services, config());
  // Switched on in the opposite order to the expected drawing order, so the test fails if overlays
  // are stacked as they were clicked.
  layer.toggleOverlay(OverlayLayerType::lutning);
  layer.toggleOverlay(OverlayLayerType::naturvarden);
  const auto keys = overlayKeys(layer);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0].find("GeodataportalVisaNaturkultur"), std::string::npos) << "naturvarden below";
  EXPECT_NE(keys[1].find("/terrain/slope/"), std::string::npos) << "lutning on top";

  // A second toggle switches the overlay off again, leaving the slope layer alone.
  layer.toggleOverlay(OverlayLayerType::naturvarden);
  layer.cameraChanged(camera({62.4, 17.3}, 11));
  TileLayer* slope = layerWith(layer, "/terrain/slope/");
  ASSERT_NE(slope, nullptr);
  EXPECT_TRUE(slope->requested().empty()) << "nothing below zoom 12";
  // The source is named as soon as the overlay is on, even at a zoom where none of its tiles are
  // requested.
  EXPECT_TRUE(layer.attributions(camera({62.4, 17.3}, 11)).contains("© Lantmäteriet")) << "named at once";
  layer.cameraChanged(camera({62.4, 17.3}, 12));
  // Checked without waiting: the camera change itself has to request the tiles, and just their
  // loading takes time.
  ASSERT_FALSE(slope->requested().empty());
  QTRY_COMPARE(slope->loading(), 0);
  EXPECT_FALSE(server.requestsTo("/terrain/slope/12/").empty());
}

TEST_F(SwitchableTileLayerTest, PhotoTilesArrivingLaterSwitchToThePhotoUnlessTheOperatorHasChosen) {
  SwitchableTileLayer later(*services, config());
  EXPECT_EQ(later.baseType(), TileLayerType::openStreetMap);
  // The tiles object is there but its coverage list is empty, so the base map must not switch yet.
  later.setConfig(config(tiles({})));
  EXPECT_EQ(later.baseType(), TileLayerType::openStreetMap) << "no coverage, no photo";
  later.setConfig(config(tiles()));
  EXPECT_EQ(later.baseType(), TileLayerType::swedenOrthophoto);

  SwitchableTileLayer chosen(*services, config());
  // Picks the base map that is already shown. It still counts as a choice, so photo tiles that
  // arrive later must not replace it.
  chosen.chooseBaseType(TileLayerType::openStreetMap);
  chosen.setConfig(config(tiles()));
  EXPECT_EQ(chosen.baseType(), TileLayerType::openStreetMap);
  EXPECT_TRUE(chosen.operatorChose());
}

TEST_F(SwitchableTileLayerTest, TheBaseMapComesOnceTheSharedCacheIsOpen) {
  SwitchableTileLayer layer(*services, config());
  // No events have been processed since the layer was made, so the cache's background opening
  // cannot have reached it yet. The waiting check below runs the event loop and lets it finish.
  EXPECT_FALSE(layer.hasCachedProvider());
  EXPECT_TRUE(layer.children().empty()) << "no base map before the cache";
  QTRY_VERIFY(layer.hasCachedProvider());
  ASSERT_NE(layerWith(layer, "/osm/{z}/{x}/{y}.png"), nullptr);
  EXPECT_EQ(layerWith(layer, "/osm/")->options().panBuffer, 10);
  EXPECT_EQ(layerWith(layer, "/osm/")->options().maxNativeZoom, 19);
}

TEST_F(SwitchableTileLayerTest, GermanStateRequestsUseTheirWmsVersionProjectionNameAndTheTilesBox) {
  SwitchableTileLayer layer(*services, config());
  QTRY_VERIFY(layer.hasCachedProvider());
  layer.chooseBaseType(TileLayerType::germanyOrthophoto);
  // At zoom 9 the view is about 2.9° wide, from 7.3° to 10.2° east, so it spans the border area
  // and both states have tiles to load.
  const Camera border = camera({49.75, 8.75}, 9);
  layer.cameraChanged(border);
  TileLayer* rlp = layerWith(layer, "rp_dop20");
  TileLayer* bavaria = layerWith(layer, "by_dop40c");
  ASSERT_TRUE(rlp && bavaria);
  // Waits up to 30 seconds rather than the default five, as two layers of tiles have to load.
  QTRY_VERIFY_WITH_TIMEOUT(rlp->loading() == 0 && bavaria->loading() == 0, 30000);

  struct Case {
    const char* path;
    const char* version;
    const char* projection;
    const char* other;
    const char* layer;
  };
  // WMS 1.3.0 calls the projection parameter CRS, while 1.1.1 calls it SRS. Each case also checks
  // that the other name is absent.
  for (const Case c : {Case{"/wms/rp_dop20.fcgi", "1.3.0", "CRS", "SRS", "rp_dop20"},
                       Case{"/od/wms/dop/v1/dop40", "1.1.1", "SRS", "CRS", "by_dop40c"}}) {
    const auto requests = server.requestsTo(c.path);
    ASSERT_FALSE(requests.empty()) << c.path;
    for (const auto& r : requests) {
      EXPECT_EQ(r.queryValue("VERSION"), c.version) << c.path;
      EXPECT_EQ(r.queryValue(c.projection), "EPSG:3857") << c.path;
      EXPECT_EQ(r.queryValue(c.other), "") << c.path;
      EXPECT_EQ(r.queryValue("LAYERS"), c.layer);
      EXPECT_EQ(r.queryValue("WIDTH"), "256");
      // The box is exactly one zoom-9 tile's box in EPSG:3857 metres.
      const QStringList box = QString::fromStdString(r.queryValue("BBOX")).split(',');
      ASSERT_EQ(box.size(), 4);
      // The world is 2 * kOriginShift metres wide and zoom 9 has 512 tiles across, so one tile
      // spans about 78271.5 m.
      const double span = 2 * kOriginShift / 512;
      // Turns the box back into tile numbers. Columns count from the west edge and rows from the
      // north, so y uses the box's top, its fourth value. Both must come out whole, or the box
      // would straddle tiles.
      const double x = (box[0].toDouble() + kOriginShift) / span;
      const double y = (kOriginShift - box[3].toDouble()) / span;
      EXPECT_NEAR(x, std::round(x), 1e-6) << r.queryValue("BBOX");
      EXPECT_NEAR(y, std::round(y), 1e-6) << r.queryValue("BBOX");
      EXPECT_NEAR(box[2].toDouble() - box[0].toDouble(), span, 1e-3);
      EXPECT_NEAR(box[3].toDouble() - box[1].toDouble(), span, 1e-3);
      const TileId tile{9, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
      // Builds the address again for the tile just worked out and compares the box as text, so the
      // number format has to match too. The host plays no part, as just BBOX is read back.
      EXPECT_EQ(QUrlQuery(wmsTileUrl({"http://h/?", {c.layer}, c.version}, tile)).queryItemValue("BBOX").toStdString(),
                r.queryValue("BBOX"));
    }
  }
  // Tiles outside a state's boxes are not asked for.
  for (const auto& tile : rlp->requested()) {
    // The bounds read south, west, north, east. Tiles that merely touch an edge do not count as
    // overlapping.
    EXPECT_TRUE(tile_math::overlapsInside(tile_math::geoBox(tile), {48.96, 6.11, 50.95, 8.51})) << tile.toString();
  }
}

TEST_F(SwitchableTileLayerTest, AnAerialPhotoWithoutCoverageInViewSaysSoOverTheMap) {
  const LatLng inSweden{62.4, 17.3};  // in the Sundsvall coverage
  const LatLng northOfIt{65.5, 20.5};
  const LatLng inBavaria{48.5, 11.5};
  struct Case {
    const char* what;
    TileLayerType base;
    bool swedishCoverage;
    LatLng at;
    bool notice;
  };
  // The expected notice depends on the chosen photo and the place together: the same Swedish point
  // needs it under the German photo but not under the Swedish one. Base maps that are not photos
  // never show it here.
  const std::vector<Case> cases = {
      {"German photo over Sweden", TileLayerType::germanyOrthophoto, true, inSweden, true},
      {"German photo in Bavaria", TileLayerType::germanyOrthophoto, false, inBavaria, false},
      {"Swedish photo in its coverage", TileLayerType::swedenOrthophoto, true, inSweden, false},
      {"Swedish photo outside its coverage", TileLayerType::swedenOrthophoto, true, northOfIt, true},
      {"Swedish photo without coverages", TileLayerType::swedenOrthophoto, false, inSweden, true},
      {"street map", TileLayerType::openStreetMap, false, northOfIt, false},
      {"blackout", TileLayerType::black, false, northOfIt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MapWidget map(clock, clock, camera(c.at, 15));
    map.resize(1045, 640);
    // The map takes ownership of the layer and hands back a plain pointer, good for as long as the
    // map lives.
    auto* layer = map.add(std::make_unique<SwitchableTileLayer>(*services, config(c.swedishCoverage ? tiles() : nullptr)));
    map.show();
    layer->chooseBaseType(c.base);
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->photoMissingIn(map.camera()), c.notice);
    QLabel* notice = layer->noCoverageNotice();
    ASSERT_NE(notice, nullptr);
    // Qt calls a child visible only when its parents are shown as well, which is why the map is
    // shown first.
    EXPECT_EQ(notice->isVisible(), c.notice);
    if (!c.notice) continue;
    EXPECT_EQ(notice->text(), "No aerial photo covers this place");
    EXPECT_EQ(notice->parentWidget(), &map);
    // Centred above the attribution line, under the map's buttons.
    EXPECT_NEAR(notice->geometry().center().x(), 1045 / 2, 1);
    // QRect's bottom is the last row inside it, and the last row of a widget 640 high is 639,
    // hence the extra -1.
    EXPECT_EQ(notice->geometry().bottom(), 640 - 1 - SwitchableTileLayer::kNoticeBottom);
    EXPECT_FALSE(notice->geometry().intersects(layer->selector()->geometry()));
    // Qt paints later children over earlier ones, so a smaller index puts the notice beneath the
    // layers button.
    EXPECT_LT(map.children().indexOf(notice), map.children().indexOf(layer->selector()));
  }
  // Moving the view onto the coverage takes the notice away.
  MapWidget map(clock, clock, camera(northOfIt, 15));
  map.resize(1045, 640);
  auto* layer = map.add(std::make_unique<SwitchableTileLayer>(*services, config(tiles())));
  map.show();
  // Nothing was chosen here: coverage present from the start is enough to begin with the Swedish
  // photo, although the config names the street map.
  EXPECT_EQ(layer->baseType(), TileLayerType::swedenOrthophoto);
  EXPECT_TRUE(layer->noCoverageNotice()->isVisible());
  map.controller().moveTo(inSweden);
  QTRY_VERIFY(!layer->noCoverageNotice()->isVisible());
}

TEST_F(SwitchableTileLayerTest, TheLayersMenuChoosesABaseMapTogglesOverlaysAndCloses) {
  MapWidget map(clock, clock, camera({62.4, 17.3}, 12));
  map.resize(1045, 640);
  auto* layer = map.add(std::make_unique<SwitchableTileLayer>(*services, config()));
  map.show();
  TileSelector* selector = layer->selector();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->toolTip(), "Layers");
  // QRect's right edge is the last column inside it, so 1045 - 1 - 8 = 1036 leaves a margin of 8
  // pixels, the same as at the top.
  QTRY_COMPARE(selector->geometry().topRight(), QPoint(1045 - 1 - 8, 8));
  // Whole, not a corner of it: the style's least size does not shrink it.
  EXPECT_EQ(selector->size(), QSize(TileSelector::kSize, TileSelector::kSize));

  auto rowTexts = [](QMenu* menu) {
    QStringList texts;
    for (auto* action : menu->actions()) {
      if (!action->isSeparator()) texts << action->text();
    }
    return texts;
  };
  // The click returns while the menu is still open, which lets the test go on to read and click
  // its rows.
  QTest::mouseClick(selector, Qt::LeftButton);
  QMenu* menu = selector->menu();
  ASSERT_NE(menu, nullptr);
  QTRY_VERIFY(menu->isVisible());
  const QStringList texts = rowTexts(menu);
  EXPECT_FALSE(texts.contains("Aerial photo (Sweden)")) << "no coverage, no Swedish photo";
  EXPECT_EQ(texts.mid(0, 3), (QStringList{"Aerial photo (Germany)", "Default", "Blackout"}));
  // Separators are left out of the count, so these are the three base maps and six further rows.
  EXPECT_EQ(texts.size(), 9);

  // Returns the widget inside a row, since the click has to land on that and not on the menu. The
  // cast relies on each row with text being a QWidgetAction; an unknown text gives null.
  auto rowOf = [](QMenu* menu, const QString& text) -> QWidget* {
    for (auto* action : menu->actions()) {
      if (action->text() == text) return static_cast<QWidgetAction*>(action)->defaultWidget();
    }
    return nullptr;
  };
  QTest::mouseClick(rowOf(menu, "Blackout"), Qt::LeftButton);
  // A closed menu may be hidden or already deleted, so both count. The old menu pointer is not
  // used after this; the selector is asked again.
  QTRY_VERIFY(!selector->menu() || !selector->menu()->isVisible());
  EXPECT_EQ(layer->baseType(), TileLayerType::black);
  EXPECT_TRUE(layer->operatorChose());

  QTest::mouseClick(selector, Qt::LeftButton);
  QTRY_VERIFY(selector->menu() && selector->menu()->isVisible());
  QTest::mouseClick(rowOf(selector->menu(), englishTileText(overlayTextId(OverlayLayerType::sumpskog))), Qt::LeftButton);
  QTRY_VERIFY(!selector->menu() || !selector->menu()->isVisible());
  EXPECT_EQ(layer->overlays(), std::set<OverlayLayerType>{OverlayLayerType::sumpskog});

  // New coverage adds the Swedish row at the front of the menu, but the earlier pick of the black
  // map still decides what is shown.
  layer->setConfig(config(tiles()));
  QTest::mouseClick(selector, Qt::LeftButton);
  QTRY_VERIFY(selector->menu() && selector->menu()->isVisible());
  EXPECT_EQ(rowTexts(selector->menu()).front(), "Aerial photo (Sweden)");
  EXPECT_EQ(layer->baseType(), TileLayerType::black) << "the operator's choice holds";
  selector->menu()->close();
}

TEST(TileServicesTest, TheUserAgentNamesTheApplicationItsVersionAndThePackage) {
  // The name and version belong to the whole process, so they are saved here and put back at the
  // end for the tests that run afterwards.
  const QString name = QCoreApplication::applicationName();
  const QString version = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationName("Brannoc");
  QCoreApplication::setApplicationVersion("4.2.0+1234");
  testing_support::TempDir dir;
  // No user agent is set, so the services have to build it from the application's name and
  // version, which must be in place before they are constructed.
  TileServices::Options options;
  options.diskCache.documentsFolder = [&dir] { return dir.path(); };
  TileServices services(options);
  EXPECT_EQ(services.options().userAgent, "Brannoc/4.2.0+1234 forestry_map");
  QCoreApplication::setApplicationName(name);
  QCoreApplication::setApplicationVersion(version);
}
