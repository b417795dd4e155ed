// Orthophoto coverage and the sealed tile cache, on real files in a temp
// folder with the Linux data protection, against the fake backend.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <fstream>

#include "feature_fixture.h"
#include "quorvane_api/features/orthophoto/orthophoto_feature.h"
#include "testing/temp_dir.h"

using namespace quorvane_api;
using quorvane_api_test::BackendTest;
using quorvane_api_test::Json;
using remote_db::OrthophotoCoverage;
using shared_kernel::DateTime;
namespace fs = std::filesystem;

namespace {

// Data protection that counts the calls made on the thread that built it.
class ThreadWatchingProtection final : public foundation::DataProtection {
 public:
  // Only a reference is kept, so the wrapped protection must outlive this object.
  explicit ThreadWatchingProtection(foundation::DataProtection& inner) : _inner(inner) {}

  // The call is counted before it is passed on, so one that throws in the inner protection is
  // counted as well.
  std::vector<std::uint8_t> protect(std::span<const std::uint8_t> plain, std::string_view purpose) override {
    note();
    return _inner.protect(plain, purpose);
  }
  std::vector<std::uint8_t> unprotect(std::span<const std::uint8_t> sealed, std::string_view purpose) override {
    note();
    return _inner.unprotect(sealed, purpose);
  }
  int callsOnCallingThread() const { return _onCaller; }
  int calls() const { return _calls; }

 private:
  // May run on several worker threads at once, which is why both counters are atomic. The owner is
  // set once during construction and only read here.
  void note() {
    ++_calls;
    if (QThread::currentThread() == _owner) ++_onCaller;
  }
  foundation::DataProtection& _inner;
  // The initializer runs in the constructor, so the owner is the thread that builds the fixture,
  // the same one that runs the test.
  QThread* _owner = QThread::currentThread();
  std::atomic<int> _calls = 0;
  std::atomic<int> _onCaller = 0;
};

// Must agree with the row written in CoverageFallsBackToTheKeptCopy, which expects to read back
// exactly this value.
const OrthophotoCoverage kNorth{.west = 15.0,
                                .south = 61.0,
                                .east = 15.5,
                                .north = 61.25,
                                .minZoom = 10,
                                .maxZoom = 18,
                                .capturedOn = DateTime::utc(2023, 6, 1)};
const OrthophotoCoverage kSouth{.west = 14.0,
                                .south = 60.0,
                                .east = 14.5,
                                .north = 60.25,
                                .minZoom = 12,
                                .maxZoom = 19,
                                .capturedOn = DateTime::utc(2024, 7, 2)};

// Puts the feature on top of a real cache folder, with the counting protection between the cache
// and the real one. Tests go through the feature for tiles and coverage, or straight to the cache
// to set up a state, and then inspect the files. The key, the tiles and the coverage share one
// folder that belongs to one user at a time, so most tests check what is wiped and what survives.
class OrthophotoFeatureTest : public BackendTest {
 protected:
  fs::path folder() const { return dir.file("database/orthophoto-127.0.0.1"); }
  fs::path tileFile(int z, int x, int y) const {
    return folder() / "tiles" / std::to_string(z) / std::to_string(x) / std::to_string(y);
  }
  static std::string readAll(const fs::path& file) { return testing_support::TempDir::read(file); }
  std::vector<fs::path> partFiles() const {
    std::vector<fs::path> parts;
    // Iterating a folder that does not exist would throw, so a missing cache folder counts as
    // having no part files.
    if (!fs::exists(folder())) return parts;
    for (const auto& entry : fs::recursive_directory_iterator(folder())) {
      if (entry.path().extension() == ".part") parts.push_back(entry.path());
    }
    return parts;
  }

  void addCoverageRow(const Json& row) { fake.table("orthophoto_coverage").push_back(row); }

  // The feature asks for the user through a lambda that reads this member, so a test changes or
  // removes the user by assigning here.
  std::optional<OrthophotoFeature::CurrentUser> user{OrthophotoFeature::CurrentUser{"u1", false}};
  // Order matters from here on: the cache holds on to the protection and the feature to the cache,
  // and members are built in the order they are declared.
  ThreadWatchingProtection watched{protection};
  SealedOrthophotoCache cache{
      SealedOrthophotoCache::folderBesideDatabase(
          [this]() -> QCoro::Task<std::optional<std::string>> { co_return dir.file("database").string(); },
          "127.0.0.1"),
      watched};
  OrthophotoFeature orthophoto{remote.orthophotoDao, availability, cache, [this] { return user; }};
};

TEST_F(OrthophotoFeatureTest, FirstUseMakesAKeyAndKeepsTheTileSealedOffTheCallingThread) {
  // A tiles folder without a key beside it stands for leftovers that no key can open. Making the
  // first key has to clear them.
  fs::create_directories(folder() / "tiles" / "3");
  std::ofstream(folder() / "tiles" / "3" / "stale") << "left from before";

  const QByteArray tile("RIFF....WEBPVP8 tile bytes");
  run(orthophoto.keepTile(15, 17800, 9300, tile));
  EXPECT_TRUE(fs::exists(folder() / "key"));
  EXPECT_FALSE(fs::exists(folder() / "tiles" / "3")) << "a new key starts an empty cache";
  ASSERT_TRUE(fs::exists(tileFile(15, 17800, 9300)));
  EXPECT_EQ(readAll(tileFile(15, 17800, 9300)).find("tile bytes"), std::string::npos) << "sealed on disk";
  EXPECT_TRUE(partFiles().empty());

  EXPECT_EQ(run(orthophoto.keptTile(15, 17800, 9300)), tile);
  EXPECT_EQ(run(orthophoto.keptTile(15, 17800, 9301)), std::nullopt);
  // Needed for the next check to mean something: zero calls on the calling thread would also hold
  // if nothing had been sealed.
  EXPECT_GT(watched.calls(), 0);
  EXPECT_EQ(watched.callsOnCallingThread(), 0) << "sealing and opening run on workers";

  user.reset();
  EXPECT_EQ(run(orthophoto.keptTile(15, 17800, 9300)), std::nullopt) << "no user, no tile";
  // Without a user the tile is dropped quietly, with no error and no file.
  run(orthophoto.keepTile(1, 1, 1, "x"));
  EXPECT_FALSE(fs::exists(tileFile(1, 1, 1)));
}

TEST_F(OrthophotoFeatureTest, KeptTilesOpenAfterARestart) {
  // Started side by side: both wait for the one key being made.
  auto first = orthophoto.keepTile(15, 1, 2, "one");
  auto second = orthophoto.keepTile(15, 1, 3, "two");
  run(std::move(first));
  run(std::move(second));
  run(cache.writeCoverage("u1", {kNorth}));

  // A new cache object knows nothing in memory, so it must open the key from the folder before it
  // can read the tiles and the coverage.
  SealedOrthophotoCache restarted(
      SealedOrthophotoCache::folderBesideDatabase(
          [this]() -> QCoro::Task<std::optional<std::string>> { co_return dir.file("database").string(); },
          "127.0.0.1"),
      protection);
  EXPECT_EQ(run(restarted.readTile("u1", 15, 1, 2)), QByteArray("one"));
  EXPECT_EQ(run(restarted.readTile("u1", 15, 1, 3)), QByteArray("two"));
  EXPECT_EQ(run(restarted.readCoverage("u1")), SealedOrthophotoCache::Coverage{kNorth});
}

TEST_F(OrthophotoFeatureTest, AnotherUsersTileIsNotReadAndTheCacheStartsOver) {
  run(orthophoto.keepTile(15, 1, 2, "for u1"));
  const std::string keyOfU1 = readAll(folder() / "key");

  user = OrthophotoFeature::CurrentUser{"u2", false};
  // Reading is enough to start over: the key on disk does not open for u2, so the folder is
  // emptied and a new key made before u2 keeps anything.
  EXPECT_EQ(run(orthophoto.keptTile(15, 1, 2)), std::nullopt);
  EXPECT_FALSE(fs::exists(folder() / "tiles")) << "the whole folder was wiped";
  EXPECT_NE(readAll(folder() / "key"), keyOfU1) << "a new key for u2";

  // Another key entropy text cannot open the key either.
  run(orthophoto.keepTile(15, 1, 2, "for u2"));
  // Same user and same folder, only the entropy text differs. That alone makes the key unreadable,
  // and the tile of u2 is lost just as the one of u1 was.
  SealedOrthophotoCache otherText(
      SealedOrthophotoCache::folderBesideDatabase(
          [this]() -> QCoro::Task<std::optional<std::string>> { co_return dir.file("database").string(); },
          "127.0.0.1"),
      protection, "another fixed entropy text ");
  EXPECT_EQ(run(otherText.readTile("u2", 15, 1, 2)), std::nullopt);
  EXPECT_FALSE(fs::exists(tileFile(15, 1, 2)));
}

TEST_F(OrthophotoFeatureTest, AlteredOrMovedTilesAreDeletedOnRead) {
  run(orthophoto.keepTile(15, 1, 2, "one"));
  run(orthophoto.keepTile(15, 1, 3, "two"));
  {
    // Opening for both reading and writing keeps the content, where writing alone would empty the
    // file. One byte at offset 20 is replaced, and the closing brace flushes it before the read.
    std::fstream file(tileFile(15, 1, 2), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(20);
    file.put('\x5a');
  }
  EXPECT_EQ(run(orthophoto.keptTile(15, 1, 2)), std::nullopt);
  EXPECT_FALSE(fs::exists(tileFile(15, 1, 2)));

  // The copied bytes are intact and sealed with the right key, but for tile 15/1/3. Refusing them
  // at 15/1/4 shows that the seal is bound to the tile's place.
  fs::copy_file(tileFile(15, 1, 3), tileFile(15, 1, 4));
  EXPECT_EQ(run(orthophoto.keptTile(15, 1, 4)), std::nullopt) << "sealed for another name";
  EXPECT_EQ(run(orthophoto.keptTile(15, 1, 3)), QByteArray("two"));

  // A write cut off before its rename leaves a part file beside an intact target.
  std::ofstream(fs::path(tileFile(15, 1, 3)).concat(".7.part")) << "half";
  EXPECT_EQ(run(orthophoto.keptTile(15, 1, 3)), QByteArray("two"));
}

TEST_F(OrthophotoFeatureTest, ChangedCoverageDropsTheTilesAddedCoverageKeepsThem) {
  run(cache.writeCoverage("u1", {kNorth}));
  run(orthophoto.keepTile(15, 1, 2, "tile"));
  // The known area is unchanged and one is added, so a tile kept earlier is still valid and stays.
  run(cache.writeCoverage("u1", {kNorth, kSouth}));
  EXPECT_TRUE(fs::exists(tileFile(15, 1, 2)));
  EXPECT_EQ(run(cache.readCoverage("u1")), (SealedOrthophotoCache::Coverage{kNorth, kSouth}));

  auto recaptured = kNorth;
  // Only the capture date differs, with the same bounds and zooms. New pictures of the same area
  // make the old tiles outdated, so the tiles go while the new coverage is still stored.
  recaptured.capturedOn = DateTime::utc(2025, 5, 1);
  run(cache.writeCoverage("u1", {recaptured, kSouth}));
  EXPECT_FALSE(fs::exists(folder() / "tiles"));
  EXPECT_EQ(run(cache.readCoverage("u1")), (SealedOrthophotoCache::Coverage{recaptured, kSouth}));

  // Removes the whole folder, with the key and the coverage as well as the tiles.
  run(orthophoto.forgetTiles());
  EXPECT_FALSE(fs::exists(folder()));
  run(orthophoto.forgetTiles());  // nothing there: still fine
}

TEST_F(OrthophotoFeatureTest, CoverageFallsBackToTheKeptCopy) {
  // West is a whole number here and the others have decimals; both forms must be read as the same
  // kind of value.
  addCoverageRow({{"west", 15},
                  {"south", 61.0},
                  {"east", 15.5},
                  {"north", 61.25},
                  {"min_zoom", 10},
                  {"max_zoom", 18},
                  {"captured_on", "2023-06-01T00:00:00+00:00"}});
  signIn("u1");
  EXPECT_EQ(run(orthophoto.coverage()), std::vector<OrthophotoCoverage>{kNorth});
  EXPECT_EQ(fake.requests().back().queryText(), "select=west,south,east,north,min_zoom,max_zoom,captured_on");
  EXPECT_TRUE(fs::exists(folder() / "coverage"));

  // The answer now comes from the copy that the successful call above wrote.
  markUnreachable();
  EXPECT_EQ(run(orthophoto.coverage()), std::vector<OrthophotoCoverage>{kNorth});
  // With a stored identity the kept copy is used even though the backend counts as reachable
  // again.
  user->storedIdentity = true;
  availability.reset();
  fake.clearRequests();
  EXPECT_EQ(run(orthophoto.coverage()), std::vector<OrthophotoCoverage>{kNorth}) << "the stored identity";
  EXPECT_TRUE(fake.requests().empty()) << "no session to ask with";

  user = OrthophotoFeature::CurrentUser{"u2", false};
  // The copy on disk was kept for u1, so u2 gets the backend's error and not someone else's
  // coverage.
  markUnreachable();
  EXPECT_THROW(run(orthophoto.coverage()), remote_db::BackendUnreachable) << "nothing kept for u2";

  user.reset();
  availability.reset();
  // A zoom with a fraction is refused, not rounded. The error also shows that the backend is asked
  // when there is no user.
  fake.table("orthophoto_coverage")[0]["min_zoom"] = 10.5;
  EXPECT_THROW(run(orthophoto.coverage()), remote_db::ResponseFormatError);
}

TEST_F(OrthophotoFeatureTest, TileHeadersNeedASession) {
  // The fixture's user is set at this point, yet there are no headers: they depend on the session
  // and its access token. The address of the tiles needs neither.
  EXPECT_EQ(orthophoto.tileHeaders(), std::nullopt);
  EXPECT_EQ(orthophoto.tilesUrl(), fake.url() + "/storage/v1/object/authenticated/orthophoto");
  const auto session = signIn("u1");
  const auto headers = orthophoto.tileHeaders();
  ASSERT_TRUE(headers.has_value());
  EXPECT_EQ(*headers,
            (OrthophotoFeature::Headers{{"apikey", fake.key()}, {"Authorization", "Bearer " + session.accessToken}}));
}

}  // namespace
