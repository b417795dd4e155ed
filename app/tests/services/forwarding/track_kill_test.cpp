// A program killed with SIGKILL while it follows a load keeps every track
// point its journal held: the next follow finds them. (The journal is
// written at most a second after a point is taken, on the program's clock:
// load_track_test moves that clock; here the kill comes once the file on
// disk holds points, whatever the machine's load made of the child's
// second.)
#include <algorithm>
#include <csignal>

#include <QProcess>

#include "service_fixture.h"
#include "build_paths.h"
#include "services/forwarding/load_track.h"

using forwarding_test::ServiceTest;

TEST_F(ServiceTest, KilledWhileFollowingALoadLosesNoPointOlderThanASecond) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  std::string loadId;
  struct Accepted {
    std::size_t count;  // points of the track with it
    shared_kernel::LatLng point;
  };
  std::vector<Accepted> accepted;
  const auto readLines = [&] {
    while (child.canReadLine()) {
      const std::string line = child.readLine().trimmed().toStdString();
      char id[128] = {};
      std::size_t count = 0;
      shared_kernel::LatLng point;
      if (std::sscanf(line.c_str(), "load %127s", id) == 1) loadId = id;
      if (std::sscanf(line.c_str(), "accepted %zu %lf %lf", &count, &point.latitude, &point.longitude) == 3) {
        accepted.push_back({count, point});
      }
    }
  };
  QObject::connect(&child, &QProcess::readyReadStandardOutput, readLines);
  child.start(QString::fromUtf8(build_paths::forwardingTrackChild), {QString::fromStdString(dir.path().string())});
  ASSERT_TRUE(child.waitForStarted(30000));
  ASSERT_TRUE(waitFor([&] { return accepted.size() >= 5; }, 60000)) << "child gave " << accepted.size();
  // Killed once its journal on disk holds three points or more.
  services::TrackJournal::Contents journal;
  ASSERT_TRUE(waitFor(
      [&] {
        journal = services::TrackJournal::read(services::TrackJournal::fileFor(dir.path(), loadId));
        return journal.points.size() >= 3;
      },
      60000))
      << "journal holds " << journal.points.size();
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(30000));
  readLines();

  // Each point the journal held is one the child accepted, as that point of
  // the track.
  const std::size_t from = journal.from.value_or(0);
  for (std::size_t i = 0; i < journal.points.size(); ++i) {
    const auto told = std::find_if(accepted.begin(), accepted.end(), [&](const Accepted& a) { return a.count == from + i + 1; });
    ASSERT_NE(told, accepted.end()) << "point " << from + i << " was not told as accepted";
    EXPECT_NEAR(told->point.longitude, journal.points[i].longitude, 1e-9) << i;
  }
  startService();
  ASSERT_TRUE(followed(loadId));
  ASSERT_TRUE(waitFor([&] { return service->trackPoints().size() >= from + journal.points.size(); }, 30000));
  const auto points = service->trackPoints().toVector();
  for (std::size_t i = 0; i < journal.points.size(); ++i) {
    EXPECT_NEAR(points[from + i].longitude, journal.points[i].longitude, 1e-9) << i;
    EXPECT_NEAR(points[from + i].latitude, journal.points[i].latitude, 1e-9) << i;
  }
}
