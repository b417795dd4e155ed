// The tile layer against the fake tile server: which tiles it asks for and
// in which order, what it draws (pixel probes on the tiles' colours), and
// the street-map request policy for a full view with buffers.
#include <gtest/gtest.h>

#include <set>

#include <QPainter>
#include <QTest>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/camera.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_provider.h"
#include "forestry_map/tiles/tile_source.h"

using namespace forestry_map;
using fake_tiles::FakeTileServer;

namespace {

// Runs real TileLayer objects over a real HTTP client against a local fake server, and compares
// what a layer reports and paints with what the server was asked for. A test builds a layer,
// starts its loads with cameraChanged, lets the event loop run until loading() is zero, then
// paints or reads the request log. Layers built in one test share the provider, the request gate
// and the decoded cache, so a difference between two of them comes from state in the layer itself.
// Holding the server's answers freezes loads in flight, so that order and cancelling can be
// checked.
class TileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { server.start(); }

  // The prefix starts the path of each tile, so a fault set on "/bad/" hits only layers built with
  // that prefix.
  std::unique_ptr<TileLayer> layer(TileLayerOptions options, const std::string& prefix = "/osm") {
    auto source = UrlTileSource::xyz(server.url() + prefix + "/{z}/{x}/{y}.png", provider);
    return std::make_unique<TileLayer>(source, decoded, options);
  }
  static Camera camera(double zoom, LatLng centre = {62.39, 17.31}) {
    return Camera(centre, zoom, 0, QSizeF(1045, 640));
  }
  static QImage painted(TileLayer& layer, const Camera& camera) {
    QImage image(camera.viewSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    // Where no tile is drawn the alpha stays 0, which is how the missing-tile test recognises an
    // empty place.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    layer.paint(painter, camera);
    return image;
  }
  // The tile under a screen point at tile zoom z.
  static TileId tileAt(const Camera& camera, QPointF screen, int z) {
    // screenToWorld gives pixels at the camera's own zoom. Dividing by 2^(camera zoom - z) brings
    // them to zoom z: at camera zoom 19 with z 17 that is a division by 4. Dividing by the tile
    // size then gives the tile's column and row.
    const QPointF world = camera.screenToWorld(screen) / std::exp2(camera.zoom() - z) / kTileSize;
    return {z, static_cast<int>(std::floor(world.x())), static_cast<int>(std::floor(world.y()))};
  }
  void waitUntilLoaded(TileLayer& layer) { QTRY_COMPARE_WITH_TIMEOUT(layer.loading(), 0, 30000); }

  FakeTileServer server;
  // The maxInFlight and heldCount checks expect this 2. Gate, client and provider are each built
  // from the one before, so their order here matters.
  TileGate gate{2};
  TileHttpClient client{gate, tileUserAgent("Brannoc", "2.3.0")};
  std::shared_ptr<TileProvider> provider = std::make_shared<NetworkTileProvider>(client);
  DecodedTileCache decoded;
};

// Global because Qt takes the message handler as a plain function pointer, which cannot carry a
// capture.
std::vector<std::string> gQtWarnings;

void keepQtWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) gQtWarnings.push_back(message.toStdString());
}

}  // namespace

TEST_F(TileLayerTest, AFullViewWithPanBufferTenAsksVisibleTilesFirstAndNeverHasMoreThanTwoInFlight) {
  TileLayerOptions options;
  // Zoom 3 has 8 x 8 = 64 tiles, so ten extra rings reach all of them from any view.
  options.panBuffer = 10;
  options.keepBuffer = 10;
  auto tiles = layer(options);
  const Camera view = camera(3.4);
  // Held before the camera is set, so no load can finish before requested() is read.
  server.holdAnswers(true);
  tiles->cameraChanged(view);
  const QRect visible = tiles->tileRange(view, 3);
  const auto wanted = tiles->requested();
  ASSERT_EQ(wanted.size(), 64u) << "the whole zoom-3 world lies within ten rings";
  const auto visibleCount = static_cast<std::size_t>(visible.width() * visible.height());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // Checked both ways: the first visibleCount tiles must be visible and the rest must not be.
    EXPECT_EQ(visible.contains(wanted[i].x, wanted[i].y), i < visibleCount) << wanted[i].toString();
  }
  while (tiles->loading() > 0) {
    // Answers stay held, so each round must wait for the next requests to arrive. The second
    // condition is for the end, when nothing more is held and the last loads finish.
    QTRY_VERIFY(server.heldCount() > 0 || tiles->loading() == 0);
    server.releaseAll();
  }
  EXPECT_EQ(server.requestCount(), 64);
  EXPECT_EQ(server.maxInFlight(server.host()), 2);
  // The server saw the visible tiles first.
  std::set<std::string> visiblePaths;
  for (std::size_t i = 0; i < visibleCount; ++i) visiblePaths.insert("/osm/" + wanted[i].toString() + ".png");
  // Compared as a set, because two requests in flight together may reach the server in either
  // order.
  for (std::size_t i = 0; i < visibleCount; ++i) EXPECT_TRUE(visiblePaths.contains(server.requests()[i].path));
  for (const auto& request : server.requests()) {
    EXPECT_NE(request.header("user-agent").find("forestry_map"), std::string::npos);
  }
}

TEST_F(TileLayerTest, DrawsEachTileWhereItBelongsAndAsksNothingAboveTheNativeMaximum) {
  TileLayerOptions options;
  options.maxNativeZoom = 17;
  auto tiles = layer(options);
  struct Case {
    double zoom;
    int tileZoom;
  };
  // The cases cover tiles at their own size, stretched by 2^0.4 (about 1.32), and zoom-17 tiles
  // enlarged 4 and 8 times.
  for (const Case c : {Case{15.0, 15}, Case{15.4, 15}, Case{19.0, 17}, Case{20.0, 17}}) {
    const Camera view = camera(c.zoom);
    tiles->cameraChanged(view);
    waitUntilLoaded(*tiles);
    const QImage image = painted(*tiles, view);
    for (const QPointF probe : {QPointF(522, 320), QPointF(40, 40), QPointF(1000, 600)}) {
      const TileId tile = tileAt(view, probe, c.tileZoom);
      EXPECT_EQ(image.pixelColor(probe.toPoint()), FakeTileServer::colourOf(tile.z, tile.x, tile.y))
          << "zoom " << c.zoom << " at " << probe.x() << "," << probe.y();
    }
  }
  for (const auto& tile : tiles->requested()) EXPECT_LE(tile.z, 17) << tile.toString();
}

TEST_F(TileLayerTest, LoadsThatLeaveTheKeepBufferAreCancelledAndAFailedTileIsNotAskedAgainByTheSameLayer) {
  TileLayerOptions options;
  options.keepBuffer = 1;
  auto tiles = layer(options);
  server.holdAnswers(true);
  tiles->cameraChanged(camera(12));
  QTRY_COMPARE(server.heldCount(), 2);
  const int before = tiles->loading();
  // More than the two in flight, so the move below has to call off waiting loads as well.
  EXPECT_GT(before, 2);
  // Far away: every earlier load is called off, the two in flight aborted.
  const Camera far = camera(12, {55.6, 13.0});
  tiles->cameraChanged(far);
  const QRect now = tiles->tileRange(far, 12);
  EXPECT_EQ(tiles->loading(), now.width() * now.height());
  // Two from the first place plus two from the new one: the aborted loads gave their gate places
  // back although the server never answered them.
  QTRY_COMPARE(server.requestCount(), 4);
  QTRY_COMPARE(server.heldCount(), 2);
  server.holdAnswers(false);
  waitUntilLoaded(*tiles);
  EXPECT_EQ(server.requestCount(), 2 + now.width() * now.height()) << "nothing more of the first place";
  // Starts at 2 to pass over the two requests of the first place.
  for (int i = 2; i < server.requestCount(); ++i) {
    const auto& path = server.requests()[static_cast<std::size_t>(i)].path;
    bool inNow = false;
    for (int y = now.top(); y <= now.bottom(); ++y)
      for (int x = now.left(); x <= now.right(); ++x) inNow |= path == "/osm/12/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
    EXPECT_TRUE(inNow) << path;
  }

  // A tile the server refuses stays empty and is not asked again until a
  // new layer shows it.
  server.setFault("/bad/", fake_tiles::FaultMode::serverError);
  auto failing = layer({}, "/bad");
  failing->cameraChanged(camera(10));
  waitUntilLoaded(*failing);
  const int refused = static_cast<int>(server.requestsTo("/bad/").size());
  failing->cameraChanged(camera(10));
  // Read without running the event loop in between, so it shows that the second call started no
  // load.
  EXPECT_EQ(failing->loading(), 0);
  auto again = layer({}, "/bad");
  again->cameraChanged(camera(10));
  waitUntilLoaded(*again);
  EXPECT_EQ(static_cast<int>(server.requestsTo("/bad/").size()), 2 * refused);
}

TEST_F(TileLayerTest, ATileTheServerDoesNotHaveIsLeftEmptyWithoutAQtWarning) {
  gQtWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepQtWarning);
  const Camera view = camera(12);
  const QPointF middle(522, 320);
  const TileId missing = tileAt(view, middle, 12);
  server.setFault("/osm/" + missing.toString() + ".png", fake_tiles::FaultMode::notFound);
  auto tiles = layer({});
  tiles->cameraChanged(view);
  waitUntilLoaded(*tiles);
  // The map moves on and back while the answers come in, missing ones too.
  const Camera elsewhere = camera(12, {55.6, 13.0});
  // One short turn of the event loop per move lets answers arrive for loads that have already been
  // called off.
  for (int i = 0; i < 4; ++i) {
    tiles->cameraChanged(elsewhere);
    QCoreApplication::processEvents();
    tiles->cameraChanged(view);
    QCoreApplication::processEvents();
  }
  auto fresh = layer({});
  fresh->cameraChanged(view);
  waitUntilLoaded(*tiles);
  waitUntilLoaded(*fresh);
  const QImage image = painted(*fresh, view);
  qInstallMessageHandler(previous);

  // Only a lower limit, since the number of repeated requests depends on timing.
  EXPECT_GE(server.requestsTo("/osm/" + missing.toString() + ".png").size(), 1u);
  EXPECT_EQ(image.pixelColor(middle.toPoint()).alpha(), 0) << "the missing tile was drawn";
  // A neighbouring probe that must have its colour, so the empty middle cannot come from a picture
  // where nothing was painted.
  const TileId corner = tileAt(view, QPointF(40, 40), 12);
  EXPECT_EQ(image.pixelColor(40, 40), FakeTileServer::colourOf(corner.z, corner.x, corner.y));
  // The message is evaluated only on failure, when the list has a front element.
  EXPECT_TRUE(gQtWarnings.empty()) << gQtWarnings.front();
}
