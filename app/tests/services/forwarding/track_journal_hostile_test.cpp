// A load's track journal that this program did not write as it is: bad
// lines, bad first lines, things that are not regular files, files larger
// than a track, many unsaved points and a planted replacement file. Each is
// read without blocking or reading past a bound, and the stored track ends
// up with the good points, each once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "local_db/dao/dao_support.h"
#include "service_fixture.h"

using forwarding_test::kOrigin;
using forwarding_test::kTimmer;
using forwarding_test::offset;
using forwarding_test::ServiceTest;
using services::TrackJournal;

namespace {

// Point i of the path the tests use: 5 m apart, away from the piles.
shared_kernel::LatLng pathPoint(int i) { return offset(kOrigin, 100, 5.0 * i); }

// Path points [first, end) as journal lines.
std::string lines(int first, int end) {
  std::string text;
  char line[64];
  for (int i = first; i < end; ++i) {
    std::snprintf(line, sizeof line, "%.9f %.9f\n", pathPoint(i).latitude, pathPoint(i).longitude);
    text += line;
  }
  return text;
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Opens a FIFO's writing end once, after `bound` unless released first: a
// reader blocked in opening the FIFO then gets its end, so a test of such a
// reader ends either way.
class FifoWatchdog {
 public:
  FifoWatchdog(std::filesystem::path fifo, std::chrono::seconds bound)
      : _thread([this, fifo = std::move(fifo), bound] {
          std::unique_lock lock(_mutex);
          if (_released.wait_for(lock, bound, [this] { return _done; })) return;
          const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
          fired = true;
        }) {}
  ~FifoWatchdog() { release(); }
  void release() {
    {
      std::lock_guard lock(_mutex);
      _done = true;
    }
    _released.notify_all();
    if (_thread.joinable()) _thread.join();
  }
  std::atomic<bool> fired = false;

 private:
  std::mutex _mutex;
  std::condition_variable _released;
  bool _done = false;
  std::thread _thread;
};

class TrackJournalHostileTest : public ServiceTest {
 protected:
  // A load started after those of the cases before, so it is the active one.
  quorvane_api::ForwarderLoad nextLoad() {
    clock.advance(std::chrono::minutes(1));
    return startLoad({kTimmer});
  }
  std::vector<quorvane_api::GeoPoint> stored(const std::string& loadId) {
    return run(client->forwarding.getLoadTrack(loadId));
  }
  void storePath(const std::string& loadId, int count) {
    std::vector<quorvane_api::GeoPoint> points;
    for (int i = 0; i < count; ++i) points.push_back({pathPoint(i).latitude, pathPoint(i).longitude});
    run(client->forwarding.saveLoadTrack(loadId, points));
  }
  // Starts the service over the journal, lets it follow the load, shuts it
  // down and expects the stored track to be path points [0, count).
  void expectStoredPathAfterAStart(const std::string& loadId, int count) {
    startService();
    ASSERT_TRUE(followed(loadId)) << logs.dump();
    ASSERT_TRUE(waitFor([&] { return service->trackPoints().size() >= static_cast<std::size_t>(count); }))
        << service->trackPoints().size();
    run(service->shutDown());
    const auto track = stored(loadId);
    ASSERT_EQ(track.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      EXPECT_NEAR(track[i].latitude, pathPoint(i).latitude, 1e-9) << i;
      EXPECT_NEAR(track[i].longitude, pathPoint(i).longitude, 1e-9) << i;
    }
    service.reset();
  }
};

}  // namespace

TEST_F(TrackJournalHostileTest, BadLinesAndFirstLinesAreRefusedAndTheGoodPointsStoredOnce) {
  struct Case {
    const char* name;
    int stored;        // the stored track is path[0, stored)
    std::string text;  // the journal
    int track;         // the track after the start is path[0, track)
  };
  const Case cases[] = {
      {"a point of 64 characters and more", 0, lines(0, 1) + "1e300 1e300\n" + lines(1, 2), 2},
      {"latitude beyond 90", 0, lines(0, 1) + "90.5 18.0\n-91 18.0\n" + lines(1, 2), 2},
      {"longitude beyond 180", 0, lines(0, 1) + "59.0 180.5\n59.0 -181\n" + lines(1, 2), 2},
      {"not finite", 0, lines(0, 1) + "nan 18.0\n59.0 inf\n-inf 1\n1e999 1\n" + lines(1, 2), 2},
      {"something after the two numbers", 0,
       lines(0, 1) + "59.1 18.1 7\n59.1 18.1x\n59.1 18.1 from\n" + lines(1, 2), 2},
      {"not two numbers", 0, lines(0, 1) + "59.1\n\n59.1,18.1\nx 18.1\n59.1\t\n" + lines(1, 2), 2},
      {"a negative first count", 5, "from -2\n" + lines(3, 7), 7},
      {"the largest count", 5, "from 18446744073709551615\n" + lines(3, 7), 7},
      {"a count past the largest number", 5, "from 99999999999999999999999\n" + lines(3, 7), 7},
      {"a count larger than a track holds", 5, "from 1000001\n" + lines(3, 7), 7},
      {"a count beyond the stored track", 5, "from 9\n" + lines(3, 7), 7},
      {"a count followed by more", 5, "from 3 and more\n" + lines(3, 7), 7},
      // What this program writes, and what the version before wrote.
      {"a good count", 5, "from 5\n" + lines(5, 7), 7},
      {"no first line", 5, lines(3, 7), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto load = nextLoad();
    if (c.stored > 0) storePath(load.id, c.stored);
    writeFile(TrackJournal::fileFor(dir.path(), load.id), c.text);
    expectStoredPathAfterAStart(load.id, c.track);
  }
}

TEST_F(TrackJournalHostileTest, AJournalThatIsNotARegularFileIsNotReadNorWaitedFor) {
  const auto elsewhere = dir.path() / "elsewhere.journal";
  writeFile(elsewhere, "from 3\n" + lines(3, 6));
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Case cases[] = {
      {"a FIFO", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a link to a journal", [&](const auto& file) { std::filesystem::create_symlink(elsewhere, file); }},
      {"a folder", [](const auto& file) { std::filesystem::create_directory(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto load = nextLoad();
    storePath(load.id, 3);
    const auto file = TrackJournal::fileFor(dir.path(), load.id);
    c.make(file);
    logs.clear();
    FifoWatchdog watchdog(file, std::chrono::seconds(10));
    expectStoredPathAfterAStart(load.id, 3);
    watchdog.release();
    EXPECT_FALSE(watchdog.fired) << "the start waited for a writer of the FIFO";
    EXPECT_EQ(logs.count(foundation::Level::warning, "track journal"), 1) << logs.dump();
    EXPECT_EQ(readFile(elsewhere), "from 3\n" + lines(3, 6));
  }
}

TEST_F(TrackJournalHostileTest, AJournalLargerThanATrackHoldsIsNotRead) {
  struct Case {
    const char* name;
    std::uintmax_t size;
    int track;
  };
  // The journal of path points 3..5, then zero bytes up to its size (a last
  // line without its end, which is never read).
  const Case cases[] = {
      {"as large as a track can be", TrackJournal::kMaxBytes, 6},
      {"one byte larger", TrackJournal::kMaxBytes + 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto load = nextLoad();
    storePath(load.id, 3);
    const auto file = TrackJournal::fileFor(dir.path(), load.id);
    writeFile(file, "from 3\n" + lines(3, 6));
    std::filesystem::resize_file(file, c.size);
    logs.clear();
    expectStoredPathAfterAStart(load.id, c.track);
    EXPECT_EQ(logs.count(foundation::Level::warning, "track journal"), c.track == 3 ? 1 : 0) << logs.dump();
  }
}

TEST_F(TrackJournalHostileTest, ManyUnsavedPointsAreMergedWithOneSave) {
  sql("CREATE TABLE track_writes (n INTEGER);"
      "CREATE TRIGGER track_inserted AFTER INSERT ON forwarder_load_track "
      "BEGIN INSERT INTO track_writes VALUES (1); END;"
      "CREATE TRIGGER track_updated AFTER UPDATE ON forwarder_load_track "
      "BEGIN INSERT INTO track_writes VALUES (1); END;");
  const auto load = startLoad({kTimmer});
  const int count = 100'000;
  writeFile(TrackJournal::fileFor(dir.path(), load.id), "from 0\n" + lines(0, count));

  startService();
  ASSERT_TRUE(followed(load.id)) << logs.dump();
  ASSERT_TRUE(waitFor([&] { return service->trackPoints().size() == static_cast<std::size_t>(count); }, 60'000))
      << service->trackPoints().size();
  run(service->shutDown());
  EXPECT_EQ(stored(load.id).size(), static_cast<std::size_t>(count));
  const auto writes = run(local().database().run(
      [](local_db::Session& s) { return local_db::readCount(s, "SELECT COUNT(*) FROM track_writes"); }));
  EXPECT_EQ(writes, 1) << "the merged track is stored once, not once every twentieth point";
}

TEST_F(TrackJournalHostileTest, APlantedReplacementFileIsRemovedNotWrittenThrough) {
  const auto victim = dir.path() / "victim.txt";
  struct Case {
    const char* name;
    bool victimExists;
  };
  for (const Case c : {Case{"a link to a file", true}, Case{"a link to no file yet", false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(victim);
    if (c.victimExists) writeFile(victim, "keep me\n");
    const auto file = TrackJournal::fileFor(dir.path(), c.name);
    auto next = file;
    next += ".new";
    std::filesystem::create_symlink(victim, next);
    {
      auto journal = std::make_shared<TrackJournal>(file, clock, clock);
      services::LoadTrack track(c.name, [](std::string, services::TrackPoints) -> QCoro::Task<> { co_return; }, {},
                                journal);
      track.add(pathPoint(0));
      journal->flush();
    }
    EXPECT_EQ(std::filesystem::exists(victim), c.victimExists);
    if (c.victimExists) {
      EXPECT_EQ(readFile(victim), "keep me\n");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    EXPECT_EQ(readFile(file), "from 0\n" + lines(0, 1));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(next)));
  }
}

// Something planted where the journal writes its replacement ("<journal>.new")
// or at the journal's own name does not stop the journal: later points are
// still written and read back after an end without a save.
TEST_F(TrackJournalHostileTest, SomethingPlantedAtTheJournalsNamesDoesNotStopIt) {
  const auto victim = dir.path() / "victim.txt";
  writeFile(victim, "keep me\n");
  const auto folder = [](const std::filesystem::path& at) {
    std::filesystem::create_directory(at);
    writeFile(at / "inside.txt", "mine\n");
  };
  struct Case {
    const char* name;
    const char* suffix;  // after the journal's name
    std::function<void(const std::filesystem::path&)> plant;
  };
  const Case cases[] = {
      {"a folder at .new", ".new", folder},
      {"a FIFO at .new", ".new", [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a link at .new", ".new", [&](const auto& at) { std::filesystem::create_symlink(victim, at); }},
      {"a folder at the journal", "", folder},
  };
  int folders = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto load = nextLoad();
    const auto file = TrackJournal::fileFor(dir.path(), load.id);
    auto planted = file;
    planted += c.suffix;
    c.plant(planted);
    if (std::filesystem::is_directory(planted)) ++folders;
    {
      auto journal = std::make_shared<TrackJournal>(file, clock, clock);
      services::LoadTrack track(load.id, [](std::string, services::TrackPoints) -> QCoro::Task<> { co_return; }, {},
                                journal);
      for (int i = 0; i < 3; ++i) track.add(pathPoint(i));
      journal->flush();
      // Later points, written by a later flush.
      clock.advance(std::chrono::seconds(2));
      for (int i = 3; i < 5; ++i) track.add(pathPoint(i));
      journal->flush();
      // Ended here without a save: the journal is all a start finds.
      const auto contents = TrackJournal::read(file);
      EXPECT_FALSE(contents.refused) << *contents.refused;
      EXPECT_EQ(contents.points.size(), 5u);
    }
    expectStoredPathAfterAStart(load.id, 5);
    EXPECT_EQ(readFile(victim), "keep me\n");
  }
  // What the planted folders held is kept.
  int kept = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.path().filename() == "inside.txt" && readFile(entry.path()) == "mine\n") ++kept;
  }
  EXPECT_EQ(kept, folders);
}

// A folder where the journal writes its replacement, with every name it
// used to be moved aside to taken, does not stop the journal either: it
// goes to a free name beside them, kept with what it holds.
TEST_F(TrackJournalHostileTest, AFolderAtTheReplacementsNameWithItsAsideNamesTakenDoesNotStopIt) {
  const auto load = nextLoad();
  const auto file = TrackJournal::fileFor(dir.path(), load.id);
  const std::filesystem::path next = file.string() + ".new";
  std::filesystem::create_directory(next);
  writeFile(next / "inside.txt", "mine\n");
  for (int n = 1; n <= 100; ++n) {
    const std::filesystem::path taken = next.string() + (n == 1 ? ".aside" : ".aside." + std::to_string(n));
    if (n % 2 == 0) {
      std::filesystem::create_directory(taken);
    } else {
      writeFile(taken, "taken\n");
    }
  }
  {
    auto journal = std::make_shared<TrackJournal>(file, clock, clock);
    services::LoadTrack track(load.id, [](std::string, services::TrackPoints) -> QCoro::Task<> { co_return; }, {},
                              journal);
    for (int i = 0; i < 3; ++i) track.add(pathPoint(i));
    journal->flush();
    clock.advance(std::chrono::seconds(2));
    for (int i = 3; i < 5; ++i) track.add(pathPoint(i));
    journal->flush();
    const auto contents = TrackJournal::read(file);
    EXPECT_FALSE(contents.refused) << *contents.refused;
    EXPECT_EQ(contents.points.size(), 5u);
  }
  expectStoredPathAfterAStart(load.id, 5);
  int kept = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.path().filename() == "inside.txt" && readFile(entry.path()) == "mine\n") ++kept;
  }
  EXPECT_EQ(kept, 1);
}
