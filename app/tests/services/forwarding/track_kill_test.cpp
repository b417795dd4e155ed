// A program killed with SIGKILL while it follows a load keeps every track
// point it accepted more than a second before: the next follow finds them.
#include <csignal>

#include <QElapsedTimer>
#include <QProcess>

#include "service_fixture.h"
#include "build_paths.h"

using forwarding_test::ServiceTest;

TEST_F(ServiceTest, KilledWhileFollowingALoadLosesNoPointOlderThanASecond) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  std::string loadId;
  struct Accepted {
    qint64 at;  // ms after the start, when the line came
    shared_kernel::LatLng point;
  };
  std::vector<Accepted> accepted;
  QElapsedTimer elapsed;
  elapsed.start();
  QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
    while (child.canReadLine()) {
      const std::string line = child.readLine().trimmed().toStdString();
      char id[128] = {};
      std::size_t count = 0;
      shared_kernel::LatLng point;
      if (std::sscanf(line.c_str(), "load %127s", id) == 1) loadId = id;
      if (std::sscanf(line.c_str(), "accepted %zu %lf %lf", &count, &point.latitude, &point.longitude) == 3) {
        accepted.push_back({elapsed.elapsed(), point});
      }
    }
  });
  child.start(QString::fromUtf8(build_paths::forwardingTrackChild), {QString::fromStdString(dir.path().string())});
  ASSERT_TRUE(child.waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return accepted.size() >= 5; }, 30000)) << "child gave " << accepted.size();
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  const qint64 killedAt = elapsed.elapsed();
  ASSERT_TRUE(child.waitForFinished(10000));

  std::vector<shared_kernel::LatLng> required;
  for (const auto& a : accepted) {
    if (a.at <= killedAt - 1000) required.push_back(a.point);
  }
  ASSERT_GE(required.size(), 3u);

  startService();
  ASSERT_TRUE(followed(loadId));
  ASSERT_TRUE(waitFor([&] { return service->trackPoints().size() >= required.size(); }));
  const auto points = service->trackPoints().toVector();
  for (std::size_t i = 0; i < required.size(); ++i) {
    EXPECT_NEAR(points[i].longitude, required[i].longitude, 1e-9) << i;
    EXPECT_NEAR(points[i].latitude, required[i].latitude, 1e-9) << i;
  }
}
