// The load track: the 3 m rule, saves every twentieth point, the journal
// beside the database and the shared view of the points.
#include <gtest/gtest.h>

#include "services/forwarding/load_track.h"
#include "stem_builder.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using forwarding_test::kOrigin;
using forwarding_test::offset;
using services::LoadTrack;
using services::TrackJournal;

namespace {

// Stands in for the database: each successful save adds a copy of the points it was given. The
// callback captures this, so the store must be declared before the track and outlive it.
struct SavedTracks {
  std::vector<std::vector<shared_kernel::LatLng>> saves;
  bool fail = false;
  LoadTrack::Save callback() {
    return [this](std::string, services::TrackPoints points) -> QCoro::Task<> {
      // Thrown before the push, so a failed save leaves no entry and the size of saves counts only
      // the ones that succeeded.
      if (fail) throw std::runtime_error("disk full");
      saves.push_back(points.toVector());
      co_return;
    };
  }
};

}  // namespace

TEST(LoadTrack, TakesPointsThreeMetresApartAndSavesEveryTwentieth) {
  SavedTracks store;
  LoadTrack track("load-1", store.callback());
  EXPECT_TRUE(track.add(kOrigin));
  EXPECT_FALSE(track.add(offset(kOrigin, 2.99, 0)));
  // Taken although it is 1 cm from the refused point: the distance runs from the last point taken,
  // and exactly 3 m is enough.
  EXPECT_TRUE(track.add(offset(kOrigin, 3.0, 0)));
  // These 18 points and the two before them make 20, which triggers the first save without a call
  // to save().
  for (int i = 2; i < 20; ++i) EXPECT_TRUE(track.add(offset(kOrigin, 3.0 * i, 0)));
  ASSERT_EQ(store.saves.size(), 1u);
  EXPECT_EQ(store.saves[0].size(), 20u);
  // Points 21 to 39 leave 19 unsaved, one short of the next save; the 40th below triggers it.
  for (int i = 20; i < 39; ++i) track.add(offset(kOrigin, 3.0 * i, 0));
  EXPECT_EQ(store.saves.size(), 1u);
  track.add(offset(kOrigin, 3.0 * 39, 0));
  EXPECT_EQ(store.saves.size(), 2u);

  // A failing save is dropped; the next save stores everything.
  store.fail = true;
  // Point 41 is the only unsaved one. The failing save sets the unsaved count back to zero all the
  // same, so the save() after it finds nothing to store.
  track.add(offset(kOrigin, 3.0 * 40, 0));
  testing_support::runTask(track.save());
  store.fail = false;
  testing_support::runTask(track.save());
  EXPECT_EQ(store.saves.size(), 2u);  // nothing unsaved after the failed one reset the count
  // So the next save comes after 20 new points again.
  for (int i = 41; i < 60; ++i) track.add(offset(kOrigin, 3.0 * i, 0));
  EXPECT_EQ(store.saves.size(), 2u);
  // Points 42 to 60 were 19 unsaved ones; this is the 20th since the failed save.
  track.add(offset(kOrigin, 3.0 * 60, 0));
  EXPECT_EQ(store.saves.size(), 3u);
}

TEST(LoadTrack, ViewsAreSharedAndStayValidWhileTheTrackGrows) {
  SavedTracks store;
  LoadTrack track("load-1", store.callback());
  std::vector<services::TrackPoints> views;
  // Long enough to fill two blocks and start a third, so the views taken on the way see the track
  // cross block borders. The comparison of views 1 and 2 below needs more than 2000 points, that
  // is a kBlock of at least 996.
  const int count = static_cast<int>(services::TrackPoints::kBlock) * 2 + 10;
  for (int i = 0; i < count; ++i) {
    track.add(offset(kOrigin, 3.0 * i, 0));
    if (i % 1000 == 0) views.push_back(track.points());
  }
  EXPECT_EQ(track.points().size(), static_cast<std::size_t>(count));
  // Checked only after the last add: view v was taken when point v * 1000 had just gone in, so it
  // must still hold v * 1000 + 1 points and end at that one.
  for (std::size_t v = 0; v < views.size(); ++v) {
    ASSERT_EQ(views[v].size(), v * 1000 + 1);
    EXPECT_EQ(views[v].back(), offset(kOrigin, 3.0 * static_cast<double>(v * 1000), 0));
  }
  EXPECT_FALSE(views[1] == views[2]);
  EXPECT_TRUE(track.points() == track.points());
}

TEST(LoadTrack, JournalKeepsUnsavedPointsWrittenAtMostOnceASecond) {
  testing_support::TempDir dir;
  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  // The slash in the load id must not turn into a subfolder, as the parent path check shows.
  const auto file = TrackJournal::fileFor(dir.path(), "load/1");
  EXPECT_EQ(file.parent_path(), dir.path());

  SavedTracks store;
  auto journal = std::make_shared<TrackJournal>(file, clock, clock);
  LoadTrack track("load/1", store.callback(), {}, journal);
  track.add(kOrigin);
  // The first point is written at once, the next ones a second later.
  EXPECT_EQ(TrackJournal::read(file).points.size(), 1u);
  clock.advance(std::chrono::milliseconds(300));
  track.add(offset(kOrigin, 5, 0));
  clock.advance(std::chrono::milliseconds(300));
  track.add(offset(kOrigin, 10, 0));
  EXPECT_EQ(TrackJournal::read(file).points.size(), 1u);
  // 300 + 300 + 400 ms make one second since the first write, so both waiting points reach the
  // file together.
  clock.advance(std::chrono::milliseconds(400));
  const auto written = TrackJournal::read(file).points;
  ASSERT_EQ(written.size(), 3u);
  EXPECT_NEAR(written[2].latitude, offset(kOrigin, 10, 0).latitude, 1e-9);

  // A save that stored the points clears them from the journal.
  testing_support::runTask(track.save());
  EXPECT_FALSE(std::filesystem::exists(file));
  track.add(offset(kOrigin, 15, 0));
  clock.advance(std::chrono::seconds(1));
  // Only the point added after the save is there, not the three already stored.
  EXPECT_EQ(TrackJournal::read(file).points.size(), 1u);
}

TEST(LoadTrack, AJournalGivesThePointsTheStoredTrackLacks) {
  std::vector<shared_kernel::LatLng> path;
  for (int i = 0; i < 6; ++i) path.push_back(offset(kOrigin, 5.0 * i, 0));
  auto part = [&](int first, int end) {
    return std::vector<shared_kernel::LatLng>(path.begin() + first, path.begin() + end);
  };
  struct Case {
    const char* name;
    // The index in the whole track of the journal's first point, or nothing for a journal of
    // points alone, which can only be placed by comparing its points with the stored ones.
    std::optional<std::size_t> from;
    int first, end;  // the journal holds path[first, end)
    int stored;      // the stored track is path[0, stored)
    int missingFirst;
  };
  // With from 0, points 0 to 5 and four stored, the first four are skipped and 4 and 5 are
  // missing. With from 4 and two stored, nothing overlaps and all the journal's points are given,
  // though 2 and 3 are in neither. In the last case missingFirst equals end, so the expected list
  // is empty.
  const Case cases[] = {
      {"numbered, nothing stored since", 3, 3, 6, 3, 3},
      {"numbered, stored since it was started", 0, 0, 6, 4, 4},
      {"numbered, the stored track short of its start", 4, 4, 6, 2, 4},
      {"points alone, after the stored ones", std::nullopt, 4, 6, 4, 4},
      {"points alone, repeating the stored track's end", std::nullopt, 2, 6, 4, 4},
      {"points alone, all of them stored", std::nullopt, 1, 3, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackJournal::Contents contents;
    contents.from = c.from;
    contents.points = part(c.first, c.end);
    EXPECT_EQ(contents.missingFrom(part(0, c.stored)), part(c.missingFirst, c.end));
  }
}
