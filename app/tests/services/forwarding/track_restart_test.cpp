// A load's track across an end of the program without its shut-down: the
// next start over the same database file and track journal stores every
// point taken before the end, each once, wherever the end cut the work.
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "service_fixture.h"

using forwarding_test::kOrigin;
using forwarding_test::kTimmer;
using forwarding_test::offset;
using forwarding_test::ServiceTest;

namespace {

// Point i of the path the tests drive: 5 m apart, away from the piles.
shared_kernel::LatLng pathPoint(int i) { return offset(kOrigin, 100, 5.0 * i); }

// Where the program ends around the save of the twentieth point.
enum class End { beforeTheDatabase, afterTheDatabase, whileTheJournalIsReplaced, afterTheJournal };

// The service's store of a track, cut short by the end of the program.
// `finished` counts the calls that got to their end.
QCoro::Task<> storeUntil(quorvane_api::ForwardingFeature& forwarding, std::string loadId,
                         services::TrackPoints points, End end, std::shared_ptr<int> finished) {
  if (end == End::beforeTheDatabase) {
    ++*finished;
    throw std::runtime_error("the program ended");
  }
  std::vector<quorvane_api::GeoPoint> records;
  for (const auto& point : points.toVector()) records.push_back({point.latitude, point.longitude});
  auto saving = forwarding.saveLoadTrack(std::move(loadId), std::move(records));
  co_await std::move(saving);
  ++*finished;
  if (end != End::afterTheJournal) throw std::runtime_error("the program ended");
}

// A journal as the version before wrote it: the points alone.
void dropHeader(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::string content = text.str();
  if (content.rfind("from ", 0) == 0) content.erase(0, content.find('\n') + 1);
  in.close();
  std::ofstream(file, std::ios::trunc) << content;
}

class TrackRestartTest : public ServiceTest {
 protected:
  std::vector<quorvane_api::GeoPoint> stored(const std::string& loadId) {
    return run(client->forwarding.getLoadTrack(loadId));
  }

  // The load's stored track is the first `count` points of the path.
  void expectStoredPath(const std::string& loadId, int count) {
    const auto track = stored(loadId);
    ASSERT_EQ(track.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      EXPECT_NEAR(track[i].latitude, pathPoint(i).latitude, 1e-9) << i;
      EXPECT_NEAR(track[i].longitude, pathPoint(i).longitude, 1e-9) << i;
    }
  }
};

}  // namespace

TEST_F(TrackRestartTest, PointsTakenBeforeAnEndWithoutShutDownAreStoredWithTheUnload) {
  struct Case {
    int points;
    std::size_t storedAtTheEnd;
  };
  for (const Case c : {Case{5, 0}, Case{25, 20}}) {
    SCOPED_TRACE(c.points);
    position.set(std::nullopt);  // no fix of the case before
    startService();
    const auto load = startLoad({kTimmer});
    ASSERT_TRUE(followed(load.id));
    for (int i = 0; i < c.points; ++i) fix(pathPoint(i));
    ASSERT_TRUE(waitFor([&] { return stored(load.id).size() == c.storedAtTheEnd; }));
    service.reset();  // the program ends without its shut-down

    startService();
    ASSERT_TRUE(followed(load.id));
    ASSERT_TRUE(waitFor([&] { return service->trackPoints().size() == static_cast<std::size_t>(c.points); }))
        << service->trackPoints().size();
    // Every assortment down, no fix since the start.
    auto dropping = client->forwarding.dropAssortments(std::set<std::string>{kTimmer}, {}, std::nullopt,
                                                        kOrigin.latitude, load, kOrigin.longitude);
    run(std::move(dropping));
    ASSERT_TRUE(waitFor([&] { return !service->activeLoadId(); }));
    ASSERT_TRUE(waitFor([&] { return stored(load.id).size() == static_cast<std::size_t>(c.points); }))
        << stored(load.id).size();
    expectStoredPath(load.id, c.points);
    EXPECT_FALSE(std::filesystem::exists(services::TrackJournal::fileFor(dir.path(), load.id)));
    service.reset();
  }
}

TEST_F(TrackRestartTest, AnEndAroundASaveNeitherLosesNorRepeatsPoints) {
  struct Case {
    const char* name;
    End end;
    bool journalOfTheVersionBefore;
  };
  const Case cases[] = {
      {"before the save reached the database", End::beforeTheDatabase, false},
      {"after the save reached the database", End::afterTheDatabase, false},
      {"while the journal was replaced", End::whileTheJournalIsReplaced, false},
      {"after the journal was cleared", End::afterTheJournal, false},
      {"after the save reached the database, a journal of the version before", End::afterTheDatabase, true},
      {"after the journal was cleared, a journal of the version before", End::afterTheJournal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto load = startLoad({kTimmer});
    const auto file = services::TrackJournal::fileFor(dir.path(), load.id);
    {
      // The track as the service keeps it: its journal beside the database
      // and its saves into the database, the twentieth point saving.
      auto finished = std::make_shared<int>(0);
      quorvane_api::ForwardingFeature& forwarding = client->forwarding;
      auto journal = std::make_shared<services::TrackJournal>(file, clock, clock);
      services::LoadTrack track(
          load.id,
          [&forwarding, end = c.end, finished](std::string loadId, services::TrackPoints points) {
            return storeUntil(forwarding, std::move(loadId), std::move(points), end, finished);
          },
          {}, journal);
      for (int i = 0; i < 23; ++i) {
        clock.advance(std::chrono::seconds(1));
        track.add(pathPoint(i));
      }
      ASSERT_TRUE(waitFor([&] { return *finished == 1; }));
      if (c.end == End::whileTheJournalIsReplaced) {
        // The replacement written beside the journal, not yet in its place.
        auto next = file;
        next += ".new";
        std::ofstream out(next);
        out.precision(12);
        out << "from 20\n";
        for (int i = 20; i < 23; ++i) out << pathPoint(i).latitude << ' ' << pathPoint(i).longitude << '\n';
      }
    }  // the program ends: the track and its journal go without a save
    if (c.journalOfTheVersionBefore) dropHeader(file);

    startService();
    ASSERT_TRUE(followed(load.id));
    ASSERT_TRUE(waitFor([&] { return service->trackPoints().size() >= 23; }));
    EXPECT_EQ(service->trackPoints().size(), 23u);
    run(service->shutDown());
    expectStoredPath(load.id, 23);
    EXPECT_FALSE(std::filesystem::exists(file));
    service.reset();
  }
}
