// The Swedish orthophoto tiles: which tiles exist, kept or fetched tiles
// with the signed-in headers (against the fake tile server), and the layer's
// zoom rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <map>

#include <QBuffer>
#include <QPainter>
#include <QTest>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/camera.h"
#include "forestry_map/tiles/orthophoto_tiles.h"
#include "forestry_map/tiles/sweden_orthophoto_layer.h"
#include "forestry_map/tiles/tile_image.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_services.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace forestry_map;
using fake_tiles::FakeTileServer;
using testing_support::runTask;

namespace {

// Zoom 14 to 17 around a clearing north of Sundsvall.
const OrthophotoCoverage kCoverage{.west = 17.20, .south = 62.50, .east = 17.30, .north = 62.55, .lowestZoom = 14,
                                   .highestZoom = 17};

// The tile (at zoom z) under a point.
TileId tileOf(double lat, double lon, int z) {
  // World coordinates are pixels at zoom z, so dividing by the tile size gives fractional tile
  // numbers, and floor picks the tile that holds the point. Longitude 17.25 at zoom 15 gives
  // 197.25 / 360 * 32768 = 17954.13, so x is 17954.
  const QPointF world = latLngToWorld({lat, lon}, z) / kTileSize;
  return {z, static_cast<int>(std::floor(world.x())), static_cast<int>(std::floor(world.y()))};
}

// Stands in for the signed-in application around the fake server. The callbacks made by makeTiles
// capture this fixture, so they see changes to signedIn and keptTiles at once, and the fixture has
// to outlive each source built on them.
class OrthophotoTest : public ::testing::Test {
 protected:
  void SetUp() override { server.start(); }

  // Runs while the fixture's members are still being constructed, from the initializer of
  // services. It may therefore use just the members declared above that one, and not the server's
  // address, as the server starts in SetUp.
  TileServices::Options serviceOptions() {
    TileServices::Options o;
    o.userAgent = tileUserAgent("Brannoc", "1.0.0");
    o.timers = &clock;
    o.diskCache.documentsFolder = [this] { return dir.path(); };
    return o;
  }
  // A new OrthophotoTiles object over the fake server's "/ortho" path.
  OrthophotoTilesRef makeTiles(std::vector<OrthophotoCoverage> coverages = {kCoverage}) {
    auto tiles = std::make_shared<OrthophotoTiles>();
    // The address is read here and not when a tile loads, so makeTiles has to be called after
    // SetUp has started the server.
    tiles->tilesUrl = server.url() + "/ortho";
    // Asked for headers at load time, so a test can sign out or in again after the source is made.
    // An empty optional means nobody is signed in, which differs from an empty header list.
    tiles->tileHeaders = [this]() -> std::optional<TileHeaders> {
      if (!signedIn) return std::nullopt;
      return TileHeaders{{"apikey", "key-1"}, {"Authorization", "Bearer token-1"}};
    };
    tiles->coverages = std::move(coverages);
    // Answers from the in-memory map without awaiting anything. An empty optional tells the source
    // that the tile is not kept and has to be fetched.
    tiles->keptTile = [this](int z, int x, int y) -> QCoro::Task<std::optional<QByteArray>> {
      auto it = keptTiles.find(TileId{z, x, y});
      if (it == keptTiles.end()) co_return std::nullopt;
      co_return it->second;
    };
    // The count rises even when the same tile is kept twice, which the map alone would hide.
    tiles->keepTile = [this](int z, int x, int y, QByteArray bytes) -> QCoro::Task<> {
      keptTiles[TileId{z, x, y}] = std::move(bytes);
      ++keeps;
      co_return;
    };
    return tiles;
  }
  // Runs the load to its end before returning, and lets its exception through, which failureOf
  // relies on. Each load gets a new cancel object, so none starts out cancelled by an earlier one.
  QImage load(OrthophotoTileSource& source, TileId tile) {
    return runTask(source.load(tile, 0, std::make_shared<TileCancel>()));
  }
  // Gives a failed load as "code: message", so one string comparison checks both. A load that
  // succeeds gives "loaded", which then shows up in the failed comparison; exceptions other than
  // TileError pass through.
  std::string failureOf(OrthophotoTileSource& source, TileId tile) {
    try {
      load(source, tile);
    } catch (const TileError& error) {
      return std::string(error.code()) + ": " + error.what();
    }
    return "loaded";
  }
  // Looks at the middle of kCoverage: 62.525 lies halfway between 62.50 and 62.55, and 17.25
  // halfway between 17.20 and 17.30.
  static Camera camera(double zoom) { return Camera({62.525, 17.25}, zoom, 0, QSizeF(1045, 640)); }

  FakeTileServer server;
  testing_support::ManualClock clock;
  testing_support::TempDir dir;
  bool signedIn = true;
  std::unordered_map<TileId, QByteArray> keptTiles;
  int keeps = 0;
  // Has to stay below clock and dir: its options hold a pointer to the clock and a callback that
  // reads the folder, and members are destroyed in reverse order, so the services go first.
  TileServices services{serviceOptions()};
};

}  // namespace

TEST(OrthophotoCoverageTest, HoldsTheTilesItOverlapsAtItsZoomLevels) {
  // Zoom 1 tiles: x 0 is west of 0°, y 0 north of the equator.
  const OrthophotoCoverage east{.west = 0, .south = 10, .east = 20, .north = 30, .lowestZoom = 1, .highestZoom = 3};
  struct Case {
    TileId tile;
    bool held;
    const char* why;
  };
  // Several cases leave a single reason to refuse. Tile 4/8/7 spans 0° to 22.5° east and 0° to
  // about 22° north, so it overlaps the area and just the highest zoom excludes it; tile 0/0/0 is
  // the whole world and fails on the lowest zoom alone.
  const std::vector<Case> cases = {
      {{1, 1, 0}, true, "overlapping"},
      {{1, 0, 0}, false, "only sharing the 0° edge"},
      {{1, 1, 1}, false, "south of the equator"},
      {{0, 0, 0}, false, "below the lowest zoom"},
      {{4, 8, 7}, false, "above the highest zoom"},
      {{3, 4, 3}, true, "at the highest zoom, inside"},
      {{3, 4, 2}, false, "at 3, north of it (41° to 66°)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(east.hasTile(c.tile.z, c.tile.x, c.tile.y), c.held) << c.tile.toString() << " " << c.why;
  }
  OrthophotoTiles tiles;
  tiles.coverages = {east};
  // Bounds list south, west, north, east, while a coverage starts with its west edge. This view is
  // 15° to 16° north and 5° to 6° east, inside the area; the next lies south of the equator.
  EXPECT_TRUE(tiles.isInView({15, 5, 16, 6}));
  EXPECT_FALSE(tiles.isInView({-20, 5, -10, 6}));
}

// The tile choice asks an index of the coverages: it must answer as a test
// of every coverage does, for small and wide rectangles, edges shared with a
// tile, rectangles inside out or not finite, and views of many cells.
TEST(OrthophotoCoverageTest, TheIndexAnswersAsEveryCoverageTested) {
  OrthophotoTiles tiles;
  // Lays out 20 columns by 15 rows. Columns start about 0.05° apart with widths of 0.04° to 0.08°,
  // so some neighbours overlap and others leave a gap; rows are 0.025° apart but 0.02° high. The
  // lowest zoom varies from 10 to 14 and the highest from 15 to 19.
  for (int i = 0; i < 300; ++i) {
    const double west = 14.0 + (i % 20) * 0.05 + (i % 7) * 0.003;
    const double south = 60.0 + (i / 20) * 0.025;
    tiles.coverages.push_back({west, south, west + 0.04 + (i % 3) * 0.02, south + 0.02, 10 + i % 5, 15 + i % 5});
  }
  tiles.coverages.push_back({10.0, 55.0, 24.0, 69.0, 6, 8});                   // all of the country
  tiles.coverages.push_back({16.0, 61.0, 15.0, 62.0, 10, 19});                 // inside out
  tiles.coverages.push_back({std::nan(""), 60.0, 16.0, 61.0, 10, 19});         // not finite
  // A zoom-13 tile is 360 / 8192 = 0.0439453125° wide, so these edges are exactly those of column
  // 4424. Columns 4423 and 4425 share an edge with it and must not count as held.
  tiles.coverages.push_back({14.4140625, 60.1, 14.4580078125, 60.2, 13, 13});  // one tile wide (zoom 13)
  // The reference answer: a plain search through the list, with no index involved.
  auto tested = [&](const TileId& tile) {
    return std::any_of(tiles.coverages.begin(), tiles.coverages.end(),
                       [&](const OrthophotoCoverage& c) { return c.hasTile(tile.z, tile.x, tile.y); });
  };
  int held = 0;
  for (int z = 5; z <= 20; ++z) {
    const double n = std::exp2(z);
    // The columns span 13.9° to 15.3° east, a little beyond the grid on both sides. The steps keep
    // the work bounded at deep zooms, to about 40 columns and 200 rows, and the rows run from
    // about 73° down to 58° north.
    const int x0 = static_cast<int>((13.9 + 180.0) / 360.0 * n);
    const int x1 = static_cast<int>((15.3 + 180.0) / 360.0 * n);
    const int step = std::max(1, (x1 - x0) / 40);
    for (int x = x0; x <= x1; x += step) {
      for (int y = static_cast<int>(n * 0.2); y < static_cast<int>(n * 0.3); y += std::max(1, static_cast<int>(n / 2000))) {
        const TileId tile{z, x, y};
        ASSERT_EQ(tiles.hasTile(tile), tested(tile)) << tile.toString();
        held += tested(tile);
      }
    }
  }
  // Without this, the comparison would also pass if both sides refused each tile.
  EXPECT_GT(held, 100);
  // In turn: a view inside the grid, one south of it that just the country-wide rectangle reaches,
  // one beyond them all to the north-east, and one wide enough to span a great many index cells.
  const std::vector<LatLngBounds> views = {
      {60.1, 14.1, 60.2, 14.2}, {59.0, 14.0, 59.5, 14.5}, {70.0, 30.0, 71.0, 31.0}, {-10, -170, 80, 170}};
  for (const auto& view : views) {
    const bool any = std::any_of(tiles.coverages.begin(), tiles.coverages.end(), [&](const OrthophotoCoverage& c) {
      return tile_math::overlapsInside(c.bounds(), view);
    });
    EXPECT_EQ(tiles.isInView(view), any);
  }
}

TEST_F(OrthophotoTest, AKeptTileIsUsedWithoutAnyRequest) {
  const TileId tile = tileOf(62.52, 17.25, 15);
  QByteArray bytes;
  {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "WEBP", 100);
  }
  keptTiles[tile] = bytes;
  OrthophotoTileSource source(makeTiles(), services.gate(), services.options().userAgent, clock);
  const QImage image = load(source, tile);
  EXPECT_NEAR(image.pixelColor(10, 10).blue(), 3, 3);
  // The server is running and would have answered, so a count of zero shows that the kept bytes
  // were used.
  EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(OrthophotoTest, AFetchedTileCarriesTheHeadersAndIsKeptOnlyWhenItDecodes) {
  OrthophotoTileSource source(makeTiles(), services.gate(), services.options().userAgent, clock);
  const TileId tile = tileOf(62.52, 17.25, 16);
  const QImage image = load(source, tile);
  // The server's colour is worked out from the tile's numbers, so a match shows that the right
  // tile arrived. The margin of 6 allows for image compression.
  EXPECT_NEAR(image.pixelColor(128, 128).red(), FakeTileServer::colourOf(tile.z, tile.x, tile.y).red(), 6);
  ASSERT_EQ(server.requestCount(), 1);
  const auto& request = server.requests().front();
  EXPECT_EQ(request.path, "/ortho/" + tile.toString() + ".webp");
  EXPECT_EQ(request.header("authorization"), "Bearer token-1");
  EXPECT_EQ(request.header("apikey"), "key-1");
  EXPECT_NE(request.header("user-agent").find("forestry_map"), std::string::npos);
  // Waits, as the tile may be kept after load has already returned its image.
  QTRY_COMPARE(keeps, 1);
  EXPECT_NO_THROW(decodeTileImage(keptTiles.at(tile)));

  struct Case {
    fake_tiles::FaultMode mode;
    std::string failure;
  };
  // A zoom-17 tile, since the zoom-16 one is now in keptTiles and would be answered without
  // reaching the faulty server.
  const TileId broken = tileOf(62.52, 17.25, 17);
  for (const Case& c : {Case{fake_tiles::FaultMode::notFound, "tiles.status: no orthophoto tile " + broken.toString()},
                        Case{fake_tiles::FaultMode::htmlPage, "tiles.not_an_image"},
                        Case{fake_tiles::FaultMode::oversizedImage, "tiles.too_large"}}) {
    server.setFault("/ortho/", c.mode);
    // Compares just the start of the text, as long as the expected one, so the last two cases fix
    // the code and leave the message open.
    EXPECT_EQ(failureOf(source, broken).substr(0, c.failure.size()), c.failure);
  }
  // Lets queued work run first, so that a late keep would be counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(keeps, 1) << "nothing broken is kept";
  EXPECT_FALSE(keptTiles.contains(broken));
}

TEST_F(OrthophotoTest, NobodySignedInMeansNoRequestAndASilentServerIsGivenUpAfterTwentySeconds) {
  OrthophotoTileSource source(makeTiles(), services.gate(), services.options().userAgent, clock,
                              std::chrono::seconds(20));
  signedIn = false;
  EXPECT_EQ(failureOf(source, tileOf(62.52, 17.25, 15)), "tiles.signed_out: nobody is signed in");
  EXPECT_EQ(server.requestCount(), 0);

  signedIn = true;
  server.holdAnswers(true);
  auto waiting = foundation::startPending(source.load(tileOf(62.52, 17.25, 15), 0, std::make_shared<TileCancel>()));
  // The clock may move only once the request has reached the server; advancing it earlier could
  // pass before the load's time limit had started.
  QTRY_COMPARE(server.heldCount(), 1);
  // 19999 ms is one short of the limit of 20 seconds, so the load must still be waiting; the
  // single millisecond below reaches it.
  clock.advance(std::chrono::milliseconds(19999));
  QCoreApplication::processEvents();
  EXPECT_FALSE(waiting->done());
  clock.advance(std::chrono::milliseconds(1));
  QTRY_VERIFY(waiting->done());
  EXPECT_THROW(waiting->take(), TileError);
  EXPECT_EQ(keeps, 0);
}

TEST_F(OrthophotoTest, TheLayerIsBuiltFromOneBelowTheLowestZoomAndEnlargesTheHighestZoomBeyondIt) {
  SwedenOrthophotoLayer layer(makeTiles(), services);
  // The lowest zoom is 14, so the layer is built from 13 on: 12.9 falls just short, and 13.2
  // builds it without asking for tiles.
  layer.cameraChanged(camera(12.9));
  EXPECT_EQ(layer.tileLayer(), nullptr);
  EXPECT_EQ(layer.source(), nullptr) << "the source is made when the layer is first built";

  layer.cameraChanged(camera(13.2));
  ASSERT_NE(layer.tileLayer(), nullptr);
  EXPECT_TRUE(layer.tileLayer()->requested().empty()) << "no tiles below zoom 14";

  layer.cameraChanged(camera(14));
  QTRY_COMPARE(layer.tileLayer()->loading(), 0);
  EXPECT_FALSE(layer.tileLayer()->requested().empty());
  for (const auto& tile : layer.tileLayer()->requested()) {
    EXPECT_EQ(tile.z, 14);
    EXPECT_TRUE(kCoverage.hasTile(tile.z, tile.x, tile.y)) << tile.toString() << " lies outside the coverage";
  }
  // Half the view beyond the coverage's north-east corner: those tiles are
  // not asked for.
  const Camera corner({62.55, 17.30}, 14, 0, QSizeF(1045, 640));
  // The list of requested tiles keeps growing from view to view, so its size is noted here and the
  // later checks start from that position.
  const auto atCentre = layer.tileLayer()->requested().size();
  layer.cameraChanged(corner);
  QTRY_COMPARE(layer.tileLayer()->loading(), 0);
  const QRect view = layer.tileLayer()->tileRange(corner, 14);
  int inside = 0;
  // QRect's right and bottom are the last tiles inside the range, hence <= in both loops.
  for (int y = view.top(); y <= view.bottom(); ++y)
    for (int x = view.left(); x <= view.right(); ++x) inside += kCoverage.hasTile(14, x, y) ? 1 : 0;
  // Shows that the view really crosses the edge of the coverage; otherwise the check below would
  // prove nothing.
  EXPECT_LT(inside, view.width() * view.height());
  for (auto i = atCentre; i < layer.tileLayer()->requested().size(); ++i) {
    const auto& tile = layer.tileLayer()->requested()[i];
    EXPECT_TRUE(kCoverage.hasTile(tile.z, tile.x, tile.y)) << tile.toString() << " lies outside the coverage";
  }

  // At 19, centred on a zoom-17 tile of the coverage.
  const TileId centre = tileOf(62.525, 17.25, 17);
  // Adding 0.5 aims at the middle of the tile. Two zooms deeper it is drawn four times as wide,
  // 1024 pixels, so it fills nearly all of the view's 1045.
  const Camera deep(worldToLatLng(QPointF(centre.x + 0.5, centre.y + 0.5) * kTileSize, 17), 19, 0, QSizeF(1045, 640));
  const auto before = layer.tileLayer()->requested().size();
  layer.cameraChanged(deep);
  QTRY_COMPARE(layer.tileLayer()->loading(), 0);
  const auto& requested = layer.tileLayer()->requested();
  ASSERT_GT(requested.size(), before);
  for (auto i = before; i < requested.size(); ++i) EXPECT_EQ(requested[i].z, 17) << requested[i].toString();
  for (const auto& r : server.requests()) EXPECT_FALSE(r.path.starts_with("/ortho/18/") || r.path.starts_with("/ortho/19/"));

  QImage image(1045, 640, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  layer.paint(painter, deep);
  painter.end();
  const QColor expected = FakeTileServer::colourOf(centre.z, centre.x, centre.y);
  // The middle of the 1045 by 640 view, and so the middle of the enlarged zoom-17 tile.
  const QColor probe = image.pixelColor(522, 320);
  EXPECT_NEAR(probe.red(), expected.red(), 8);
  EXPECT_NEAR(probe.green(), expected.green(), 8);
  EXPECT_NEAR(probe.blue(), expected.blue(), 8);
}

TEST_F(OrthophotoTest, ANewTilesObjectReplacesTheSourceAndItsNetworkManagerAndLoadsAfresh) {
  auto first = makeTiles();
  SwedenOrthophotoLayer layer(first, services);
  layer.cameraChanged(camera(15));
  QTRY_COMPARE(layer.tileLayer()->loading(), 0);
  // After the tiles are replaced, these two pointers are compared but not followed, as the old
  // source may be gone by then.
  const auto* oldSource = layer.source();
  const auto* oldManager = oldSource->client().networkManager();
  const int fetched = server.requestCount();
  ASSERT_GT(fetched, 0);

  layer.setTiles(first);
  EXPECT_EQ(layer.source(), oldSource) << "the same object keeps its source";

  // Tiles kept by the first round would otherwise answer the second, and the request count below
  // would not double.
  keptTiles.clear();
  layer.setTiles(makeTiles());  // equal content, another object
  layer.cameraChanged(camera(15));
  ASSERT_NE(layer.source(), nullptr);
  EXPECT_NE(layer.source(), oldSource);
  EXPECT_NE(layer.source()->client().networkManager(), oldManager);
  QTRY_COMPARE(layer.tileLayer()->loading(), 0);
  EXPECT_EQ(server.requestCount(), 2 * fetched) << "its tiles load afresh";
}
