// The shared disk cache of map tiles on real SQLite files in temp folders,
// against the fake tile server; a manual clock ages the entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QTest>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/tiles/tile_disk_cache.h"
#include "forestry_map/tiles/tile_image.h"
#include "forestry_map/tiles/tile_provider.h"
#include "local_db/sqlite.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace forestry_map;
using fake_tiles::FakeTileServer;
using testing_support::runTask;
namespace fs = std::filesystem;

namespace {

// Each test gets its own server, temp folder, clock and log, so neither request counts nor cache
// files carry over from one test to another. Factories made in a test body use the client, clock
// and log held here and go before the fixture does. The gate stands before the client because the
// client is built on it and must be destroyed first.
class TileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { server.start(); }

  // The folder is captured by value, so the callable stays valid after this call returns. The
  // clock and log go in as pointers to fixture members. No maximum age is set here, so the
  // factory's own default applies.
  CachedTileProviderFactory::Options options(fs::path documents) {
    CachedTileProviderFactory::Options o;
    o.documentsFolder = [documents] { return documents; };
    o.clock = &clock;
    o.log = &log.logger();
    return o;
  }
  TileFetch fetch(const std::string& path) const {
    TileFetch f;
    f.url = QUrl(QString::fromStdString(server.url() + path));
    return f;
  }
  QImage load(TileProvider& provider, const std::string& path) { return runTask(provider.load(fetch(path))); }
  // Turns the outcome into one string, so a table of cases can compare failures and successes
  // alike. Only a TileError becomes a code; another exception would escape and fail the test.
  std::string failureOf(TileProvider& provider, const std::string& path) {
    try {
      load(provider, path);
    } catch (const TileError& error) {
      return error.code();
    }
    return "loaded";
  }
  int requestsTo(const std::string& path) const { return static_cast<int>(server.requestsTo(path).size()); }

  FakeTileServer server;
  testing_support::TempDir dir;
  testing_support::ManualClock clock;
  testing_support::LogCapture log;
  TileGate gate{2};
  TileHttpClient client{gate, tileUserAgent("Brannoc", "1.0.0")};
};

}  // namespace

TEST_F(TileCacheTest, TwoViewsStartingTogetherShareOneCreationAndOneOpenOfTheFile) {
  CachedTileProviderFactory factory(client, options(dir.path()));
  auto first = foundation::startPending(factory.create());
  // Started before the first creation is awaited, so this call has to join the one under way
  // rather than open the file a second time.
  auto second = foundation::startPending(factory.create());
  QTRY_VERIFY(first->done() && second->done());
  const auto provider = first->take();
  EXPECT_EQ(provider, second->take());
  EXPECT_EQ(provider, runTask(factory.create())) << "made once, kept for the process";
  EXPECT_EQ(factory.opens(), 1);
  EXPECT_TRUE(fs::exists(dir.path() / "Brannoc" / "map_tile_cache.db"));
  EXPECT_EQ(log.count("map_tile_cache database path: " + dir.path().string()), 1) << log.dump();
}

TEST_F(TileCacheTest, ATileSeenBeforeComesFromDiskWithoutAskingTheServerEvenAfterARestart) {
  {
    // The inner scope ends the first provider and factory before the second run begins, so what
    // the second run finds can only come from the file.
    CachedTileProviderFactory factory(client, options(dir.path()));
    auto provider = runTask(factory.create());
    const QImage first = load(*provider, "/osm/12/2200/1150.png");
    EXPECT_EQ(first.pixelColor(128, 128), FakeTileServer::colourOf(12, 2200, 1150));
    // Waits until the stored tile is written; without it the next load could run ahead of the
    // write and ask the server again. The static_cast is unchecked and holds only while the
    // factory really gave a cached provider, not the plain one it falls back to.
    runTask(static_cast<CachedTileProvider&>(*provider).cache().flush());
    EXPECT_EQ(load(*provider, "/osm/12/2200/1150.png").pixelColor(128, 128), first.pixelColor(128, 128));
    EXPECT_EQ(requestsTo("/osm/12/2200/1150.png"), 1);
  }
  // The next run: a new factory over the same file, the server gone quiet.
  server.setFault("/osm/", fake_tiles::FaultMode::serverError);
  // 29 days are 2505600 seconds, still under the 2592000 of the thirty-day limit, so the entry
  // must survive the next open.
  clock.advance(std::chrono::hours(24 * 29));
  CachedTileProviderFactory factory(client, options(dir.path()));
  auto provider = runTask(factory.create());
  // The server now answers this path with an error, so a load that went past the cache would throw
  // instead of returning the tile.
  EXPECT_EQ(load(*provider, "/osm/12/2200/1150.png").pixelColor(128, 128), FakeTileServer::colourOf(12, 2200, 1150));
  EXPECT_EQ(requestsTo("/osm/12/2200/1150.png"), 1) << "served from disk";
}

TEST_F(TileCacheTest, OnlyAnswersThatDecodeAreStoredSoAFailureIsAskedAgainOnTheNextView) {
  CachedTileProviderFactory factory(client, options(dir.path()));
  auto provider = runTask(factory.create());
  struct Case {
    const char* path;
    fake_tiles::FaultMode mode;
    std::string code;
  };
  // Every case has a path of its own, which keeps its fault and its request count apart from the
  // others.
  const std::vector<Case> cases = {
      {"/a/1/0/0.png", fake_tiles::FaultMode::serverError, TileError::kStatus},
      {"/b/1/0/0.png", fake_tiles::FaultMode::notFound, TileError::kStatus},
      {"/c/1/0/0.png", fake_tiles::FaultMode::htmlPage, TileError::kNotAnImage},
      {"/d/1/0/0.png", fake_tiles::FaultMode::oversizedBody, TileError::kTooLarge},
      {"/e/1/0/0.png", fake_tiles::FaultMode::oversizedImage, TileError::kTooLarge},
      {"/f/1/0/0.png", fake_tiles::FaultMode::svgImage, TileError::kNotAnImage},
      {"/g/1/0/0.png", fake_tiles::FaultMode::bmpImage, TileError::kNotAnImage},
  };
  for (const auto& c : cases) {
    server.setFault(c.path, c.mode);
    EXPECT_EQ(failureOf(*provider, c.path), c.code) << c.path;
  }
  // A failed answer stored by mistake would be on disk after this, where the second round would
  // meet it.
  runTask(static_cast<CachedTileProvider&>(*provider).cache().flush());
  server.clearFaults();
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf(*provider, c.path), "loaded") << c.path << " was not served from the cache";
    // One request failed and one succeeded. A count of 1 would mean the second view never reached
    // the server.
    EXPECT_EQ(requestsTo(c.path), 2) << c.path;
  }
}

TEST_F(TileCacheTest, AKeptBodyThatNoLongerDecodesIsFetchedAgainAndReplaced) {
  CachedTileProviderFactory factory(client, options(dir.path()));
  auto provider = runTask(factory.create());
  auto& cache = static_cast<CachedTileProvider&>(*provider).cache();
  const TileFetch damaged = fetch("/osm/9/270/140.png");
  // This has to be the key the provider looks under. With another key the load below would miss
  // the damaged body, fetch as usual, and the test would pass without showing any replacement.
  const std::string key = damaged.url.toString(QUrl::FullyEncoded).toStdString();
  // The eight signature bytes of a PNG are whole and only what follows is wrong, so a look at the
  // first bytes alone cannot tell that the body is bad.
  cache.store(key, QByteArray("\x89PNG\r\n\x1a\n cut short"));
  runTask(cache.flush());
  // A body that does not decode is reported like a missing one, with an empty optional and no
  // exception.
  EXPECT_FALSE(runTask(cache.findImage(key)).has_value());

  EXPECT_EQ(load(*provider, "/osm/9/270/140.png").pixelColor(128, 128), FakeTileServer::colourOf(9, 270, 140));
  runTask(cache.flush());
  // This load has to come from disk: the body was put in the cache by hand, so the load before it
  // made the only request the count below allows.
  EXPECT_EQ(load(*provider, "/osm/9/270/140.png").pixelColor(128, 128), FakeTileServer::colourOf(9, 270, 140));
  EXPECT_EQ(requestsTo("/osm/9/270/140.png"), 1) << "the fetched tile replaced the damaged body";
}

TEST_F(TileCacheTest, EntriesOlderThanThirtyDaysAreRemovedAtOpenAndFetchedAgain) {
  {
    CachedTileProviderFactory factory(client, options(dir.path()));
    auto provider = runTask(factory.create());
    load(*provider, "/osm/3/1/1.png");
    runTask(static_cast<CachedTileProvider&>(*provider).cache().flush());
  }
  // 2592000 seconds are 30 times 86400; the extra second takes the entry just past the limit.
  clock.advance(std::chrono::seconds(2592000 + 1));
  // Opened directly rather than through a factory, to read how many entries this open removed. The
  // age is passed explicitly here.
  auto cache = runTask(TileDiskCache::open({CachedTileProviderFactory::cacheFile(dir.path()), std::chrono::seconds(2592000), &clock}));
  EXPECT_EQ(cache->purgedAtOpen(), 1);
  // Lets go of the file before the factory below opens the same one.
  cache.reset();
  CachedTileProviderFactory factory(client, options(dir.path()));
  auto provider = runTask(factory.create());
  load(*provider, "/osm/3/1/1.png");
  EXPECT_EQ(requestsTo("/osm/3/1/1.png"), 2);
}

TEST_F(TileCacheTest, ADamagedFileIsSetAsideAndTheCacheStartsAnew) {
  const fs::path file = CachedTileProviderFactory::cacheFile(dir.path());
  fs::create_directories(file.parent_path());
  // Not a single byte of an SQLite header is present. The stream is a temporary, so the file is
  // written and closed by the end of this statement, before the factory looks at it.
  std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
  CachedTileProviderFactory factory(client, options(dir.path()));
  auto provider = runTask(factory.create());
  // The cast gives null for a provider without a cache, so this tells a rebuilt cache from the
  // fallback, which would serve the tile below just as well.
  ASSERT_NE(dynamic_cast<CachedTileProvider*>(provider.get()), nullptr) << "a cache again";
  EXPECT_EQ(load(*provider, "/osm/4/8/5.png").pixelColor(100, 100), FakeTileServer::colourOf(4, 8, 5));
  int setAside = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().starts_with("map_tile_cache.db.damaged-")) ++setAside;
  }
  EXPECT_EQ(setAside, 1);
  EXPECT_EQ(log.count(foundation::Level::warning, "set aside"), 1) << log.dump();
}

// Files found where the cache should be: opened as they are they would serve
// nothing and keep nothing.
TEST_F(TileCacheTest, ADamagedOrForeignFileIsSetAsideOnceAndANewCacheServesTilesAgain) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& file)> make;
    std::string setAsideAs;
  };
  // The script is kept as a bare pointer, which is sound for the string literals used below but
  // would dangle for a temporary string. The connection is dropped at the end of its statement,
  // before the file is measured.
  const auto sql = [](const char* script) {
    return [script](const fs::path& file) { local_db::Connection::open(file)->executeScript(script); };
  };
  const std::vector<Case> cases = {
      {"pages damaged behind a sound header",
       [this](const fs::path& file) {
         {
           auto cache = runTask(TileDiskCache::open({file, std::chrono::seconds(2592000), &clock}));
           // Forty bodies of 20000 bytes make about 800000 bytes of data, so the middle of the
           // file lies well away from the header.
           for (int i = 0; i < 40; ++i) cache->store("http://kept/" + std::to_string(i), QByteArray(20000, char('a' + i % 26)));
           runTask(cache->flush());
         }
         // Twenty pages in the middle of the file overwritten.
         const auto size = fs::file_size(file);
         // Opening for both reading and writing keeps the existing content; output mode alone
         // would truncate the file.
         std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
         // The integer division rounds down to a multiple of 4096: a size of 1000000 gives 500000
         // / 4096 = 122, so writing starts at 499712.
         out.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096));
         out << std::string(20 * 4096, '\xff');
       },
       "map_tile_cache.db.damaged-"},
      {"a tile table of another layout",
       sql("CREATE TABLE tile_response (url TEXT PRIMARY KEY NOT NULL, data BLOB, stored_at INTEGER);"
           "INSERT INTO tile_response VALUES ('http://kept/1', x'00', 1);"),
       "map_tile_cache.db.foreign-"},
      {"another program's database",
       sql("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes (text) VALUES ('keep me');"),
       "map_tile_cache.db.foreign-"},
  };
  int folder = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path documents = dir.path() / std::to_string(++folder);
    const fs::path file = CachedTileProviderFactory::cacheFile(documents);
    fs::create_directories(file.parent_path());
    c.make(file);
    const auto before = fs::file_size(file);
    // The folder number goes into the path because all cases share one server; each tile's request
    // count then belongs to one case.
    const std::string tile = "/osm/10/" + std::to_string(folder) + "/300.png";
    log.clear();
    // Of the four loads in the two runs only the first may reach the server: the second follows a
    // flush, and the last two read what the first run left on disk.
    for (int run = 0; run < 2; ++run) {
      // Two starts of the program: the file is set aside at the first only.
      CachedTileProviderFactory factory(client, options(documents));
      auto provider = runTask(factory.create());
      ASSERT_NE(dynamic_cast<CachedTileProvider*>(provider.get()), nullptr) << "a cache again";
      EXPECT_EQ(load(*provider, tile).pixelColor(128, 128), FakeTileServer::colourOf(10, folder, 300));
      runTask(static_cast<CachedTileProvider&>(*provider).cache().flush());
      EXPECT_EQ(load(*provider, tile).pixelColor(128, 128), FakeTileServer::colourOf(10, folder, 300));
    }
    EXPECT_EQ(requestsTo(tile), 1) << "kept by the new cache, across the restart";
    std::vector<fs::path> setAside;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      // The dot after "db" leaves out the live cache file, and also SQLite's side files, whose
      // names go on with a hyphen.
      if (entry.path().filename().string().starts_with("map_tile_cache.db.")) setAside.push_back(entry.path());
    }
    // Reports and moves on instead of asserting, so the remaining cases still run and setAside[0]
    // is never read from an empty list.
    if (setAside.size() != 1u) {
      ADD_FAILURE() << setAside.size() << " files set aside";
      continue;
    }
    EXPECT_TRUE(setAside[0].filename().string().starts_with(c.setAsideAs)) << setAside[0];
    EXPECT_EQ(fs::file_size(setAside[0]), before) << "kept as it was found";
    EXPECT_EQ(log.count(foundation::Level::warning, "set aside"), 1) << log.dump();
  }
}

TEST_F(TileCacheTest, AFolderThatCannotBeWrittenGivesTilesWithoutCacheOneWarningAndATryNextTime) {
  // A file where the folder should be: the cache cannot be made.
  std::ofstream(dir.path() / "Brannoc") << "not a folder";
  CachedTileProviderFactory factory(client, options(dir.path()));
  auto first = foundation::startPending(factory.create());
  auto second = foundation::startPending(factory.create());
  QTRY_VERIFY(first->done() && second->done());
  auto provider = first->take();
  EXPECT_EQ(provider, second->take());
  // Both callers share one plain provider, which still loads tiles but is no cached one.
  EXPECT_EQ(dynamic_cast<CachedTileProvider*>(provider.get()), nullptr);
  EXPECT_EQ(load(*provider, "/osm/5/17/9.png").pixelColor(128, 128), FakeTileServer::colourOf(5, 17, 9));
  EXPECT_EQ(log.count(foundation::Level::warning, "without the disk cache"), 1) << log.dump();
  EXPECT_EQ(factory.current(), nullptr) << "a failed creation is not remembered";

  // With the plain file gone the folder can be made, so the same factory can succeed without being
  // rebuilt.
  fs::remove(dir.path() / "Brannoc");
  auto retried = runTask(factory.create());
  EXPECT_NE(dynamic_cast<CachedTileProvider*>(retried.get()), nullptr);
  // The failed attempt counts as an open too, once for both callers that shared it; the retry is
  // the second.
  EXPECT_EQ(factory.opens(), 2);
}
