// Orthophoto and terrain tiles from the project's fake backend: the
// orthophoto bucket answers signed-in users only, the terrain bucket anybody.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include "fake_backend/fake_backend.h"
#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/tiles/orthophoto_tiles.h"
#include "forestry_map/tiles/tile_image.h"
#include "forestry_map/tiles/tile_provider.h"
#include "forestry_map/tiles/tile_source.h"
#include "remote_db/backend_client.h"
#include "remote_db/dao/orthophoto_dao.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"

using namespace forestry_map;
using fake_backend::FakeBackend;
using testing_support::runTask;

namespace {

// Loads tiles over HTTP from a fake backend and checks the decoded pixels, the requests that
// arrived and the failures. Tile images are encoded in memory and stored in the fake's buckets by
// the fixture, which also starts the server and connects a client to it. The orthophoto test signs
// in, builds its tile settings from the client's data and loads through them; the terrain test
// goes by URL alone. Loads run to completion through runTask, which also hands their exceptions to
// the test.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

class BackendTilesTest : public ::testing::Test {
 protected:
  // The body runs after all member initialisers, so the fake is already listening when the buckets
  // are filled.
  BackendTilesTest() : fake(clock) {
    // Requests of this manager go straight to the local server, whatever proxy the machine has
    // set.
    network.setProxy(QNetworkProxy::NoProxy);
    fake.createBucket("orthophoto", FakeBackend::BucketAccess::signedInOnly);
    fake.createBucket("terrain", FakeBackend::BucketAccess::publicRead);
    fake.putObject("orthophoto", "15/17981/9071.webp", encoded(fake_tiles::FakeTileServer::tileImage(15, 17981, 9071), "WEBP"),
                   "image/webp");
    fake.putObject("terrain", "hillshade/12/2244/1133.png", encoded(fake_tiles::FakeTileServer::tileImage(12, 2244, 1133), "PNG"),
                   "image/png");
    // The box holds the stored tile: column 17981 at zoom 15 starts at about 17.545 east and row
    // 9071 at about 62.35 north, and 15 lies within zooms 14 to 17.
    fake.table("orthophoto_coverage")
        .push_back({{"west", 17.5}, {"south", 62.3}, {"east", 17.6}, {"north", 62.45}, {"min_zoom", 14},
                    {"max_zoom", 17}, {"captured_on", "2024-06-01"}});
  }

  // Called while members are still being initialised, so it may touch only those declared above
  // its caller. Port 0 means not started yet, which makes a second call harmless.
  std::string startedUrl() {
    if (fake.port() == 0) fake.start();
    return fake.url();
  }

  // The host's orthophoto tiles value, filled from the backend client.
  OrthophotoTilesRef tilesFromBackend() {
    auto tiles = std::make_shared<OrthophotoTiles>();
    tiles->tilesUrl = dao.tilesUrl();
    // Asks for the headers on each call instead of storing them, so a later sign-in counts. It
    // captures the fixture, which the tiles must not outlive.
    tiles->tileHeaders = [this]() -> std::optional<TileHeaders> { return dao.tileHeaders(); };
    for (const auto& c : runTask(dao.coverage())) {
      tiles->coverages.push_back({c.west, c.south, c.east, c.north, static_cast<int>(c.minZoom),
                                  static_cast<int>(c.maxZoom)});
    }
    return tiles;
  }

  // The order of these members matters: the fake and the client both take the clock, the client
  // needs the fake's URL and the network manager, and the DAO refers to the client. Destruction
  // runs the other way round.
  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  FakeBackend fake;
  QNetworkAccessManager network;
  // Made once the fake listens (its URL names the port).
  std::unique_ptr<remote_db::BackendClient> clientOwner = std::make_unique<remote_db::BackendClient>(
      remote_db::BackendConfig(startedUrl(), fake.key()), clock, remote_db::BackendClient::Options{}, &network);
  remote_db::BackendClient& client = *clientOwner;
  remote_db::OrthophotoDao dao{client};
  TileGate gate{2};
};

}  // namespace

TEST_F(BackendTilesTest, OrthophotoTilesComeFromTheAuthenticatedBucketOnceSignedIn) {
  fake.addUser("m1@machine.local", "secret", "u1");
  runTask(client.signInWithPassword("m1@machine.local", "secret"));
  auto tiles = tilesFromBackend();
  ASSERT_EQ(tiles->coverages.size(), 1u);
  EXPECT_TRUE(tiles->hasTile({15, 17981, 9071}));

  OrthophotoTileSource source(tiles, gate, tileUserAgent("Brannoc", "1.0.0"));
  const QImage image = runTask(source.load({15, 17981, 9071}, 0, std::make_shared<TileCancel>()));
  // WEBP is saved with loss here, so the colour may be off by a few steps; the PNG in the terrain
  // test is compared exactly.
  EXPECT_NEAR(image.pixelColor(128, 128).green(), fake_tiles::FakeTileServer::colourOf(15, 17981, 9071).green(), 6);
  const auto sent = fake.requestsTo("/storage/v1/object/authenticated/orthophoto/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/storage/v1/object/authenticated/orthophoto/15/17981/9071.webp");
  EXPECT_TRUE(sent[0].header("authorization").starts_with("Bearer "));

  // A missing tile fails with its coordinates.
  try {
    // One row further south and still inside the coverage box, so it is the absent object that
    // makes this load fail.
    runTask(source.load({15, 17981, 9072}, 0, std::make_shared<TileCancel>()));
    FAIL() << "no such tile";
  } catch (const TileError& error) {
    EXPECT_EQ(std::string(error.what()), "no orthophoto tile 15/17981/9072");
  }

  // With the key alone the bucket refuses.
  auto keyOnly = std::make_shared<OrthophotoTiles>(*tiles);
  keyOnly->tileHeaders = [this] { return std::optional<TileHeaders>(TileHeaders{{"apikey", fake.key()}}); };
  OrthophotoTileSource anonymous(keyOnly, gate, tileUserAgent("Brannoc", "1.0.0"));
  EXPECT_THROW(runTask(anonymous.load({15, 17981, 9071}, 0, std::make_shared<TileCancel>())), TileError);
}

TEST_F(BackendTilesTest, TerrainTilesComeFromThePublicBucketWithoutKey) {
  TileHttpClient http(gate, tileUserAgent("Brannoc", "1.0.0"));
  // The placeholders are filled from the tile's coordinates, giving hillshade/12/2244/1133.png,
  // the object stored by the fixture.
  auto source = UrlTileSource::xyz(fake.url() + "/storage/v1/object/public/terrain/hillshade/{z}/{x}/{y}.png",
                                   std::make_shared<NetworkTileProvider>(http));
  const QImage image = runTask(source->load({12, 2244, 1133}, 0, std::make_shared<TileCancel>()));
  EXPECT_EQ(image.pixelColor(128, 128), fake_tiles::FakeTileServer::colourOf(12, 2244, 1133));
  const auto sent = fake.requestsTo("/storage/v1/object/public/terrain/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("apikey"), "");
  // The next row was not stored, and here too the failure arrives as a TileError.
  EXPECT_THROW(runTask(source->load({12, 2244, 1134}, 0, std::make_shared<TileCancel>())), TileError);
}
