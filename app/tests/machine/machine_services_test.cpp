// The machine session and device position holders, the thinning of the
// followed positions, and the process-wide backend accessor.

#include <fstream>
#include <limits>
#include <vector>

#include <GeographicLib/Geodesic.hpp>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <gtest/gtest.h>

#include "fake_backend/fake_backend.h"
#include "foundation/data_protection.h"
#include "services/backend/backend_connection.h"
#include "services/backend/machine_session.h"
#include "services/gps/device_position.h"
#include "services/process/replaying.h"
#include "shared_kernel/geo_distance.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace {

using services::DevicePosition;
using shared_kernel::Position;

// Fills in only the three arguments and leaves speed, time and the rest at their defaults, so two
// calls with the same arguments give equal positions. The expected lists below rely on that.
Position at(double latitude, double longitude, double hdop = 1.0) {
  Position position;
  position.latitude = latitude;
  position.longitude = longitude;
  position.hdop = hdop;
  return position;
}

// The point `metres` from (62, 17) towards the north-east.
Position along(double metres, double hdop = 1.0) {
  // Solves the direct geodesic problem: start point, azimuth 45 degrees and a distance in, end
  // point out through the two references. The distance is measured on the ellipsoid, so 0.49 and
  // 0.51 really fall on either side of a half-metre limit.
  double latitude = 0, longitude = 0;
  GeographicLib::Geodesic::WGS84().Direct(62.0, 17.0, 45.0, metres, latitude, longitude);
  return at(latitude, longitude, hdop);
}

// Everything a follower of movedBy(metres) receives, the replayed value
// first.
std::vector<DevicePosition::Value> followMoves(const std::vector<DevicePosition::Value>& fed, double metres = 0.5) {
  // The holder starts without a position and the follower joins before anything is fed, so each
  // result begins with nullopt. That is why the expected lists below start with it too.
  DevicePosition holder;
  QObject owner;
  std::vector<DevicePosition::Value> received;
  services::follow(*holder.movedBy(services::Movement::followed(metres), &owner), &owner,
                   [&](const DevicePosition::Value& position) { received.push_back(position); });
  for (const auto& position : fed) holder.set(position);
  // No event loop runs between feeding and returning, so the values have to be delivered inside
  // set().
  return received;
}

TEST(MachineSessionTest, StartsUnpairedAndReplaysTheLatestAccount) {
  services::MachineSession session;
  EXPECT_EQ(session.current(), std::nullopt);
  EXPECT_FALSE(session.isPaired());

  QObject context;
  std::vector<services::MachineSession::Account> first;
  // Following calls back at once with the current value, here "no account", before any set().
  services::follow(session, &context, [&](const auto& account) { first.push_back(account); });
  ASSERT_EQ(first, (std::vector<services::MachineSession::Account>{std::nullopt}));

  const services::MachineAccount account{"2340@machines.test", "harvester"};
  session.set(account);
  EXPECT_TRUE(session.isPaired());
  std::vector<services::MachineSession::Account> late;
  services::follow(session, &context, [&](const auto& value) { late.push_back(value); });
  // A late follower gets the current account only, not the unpaired state that came before it.
  // With the sign-out below, the early follower has then seen three values and the late one two.
  EXPECT_EQ(late, (std::vector<services::MachineSession::Account>{account}));

  session.set(std::nullopt);
  EXPECT_EQ(first, (std::vector<services::MachineSession::Account>{std::nullopt, account, std::nullopt}));
  EXPECT_EQ(late.back(), std::nullopt);
}

TEST(DevicePositionTest, MovedByPassesOnlyRealChanges) {
  const Position origin = at(62.0, 17.0, 1.0);
  Position sameWithWorseHdop = origin;
  // 1.0 and 1.5 are both exact in binary, so the difference is exactly 0.5 and tests the limit
  // itself, without rounding.
  sameWithWorseHdop.hdop = 1.5;
  Position sameWithOtherTime = origin;
  sameWithOtherTime.speed = 3;
  sameWithOtherTime.timeStampInUtc = shared_kernel::DateTime::utc(2025, 3, 1, 9);
  struct Case {
    const char* name;
    std::vector<DevicePosition::Value> fed;
    std::vector<DevicePosition::Value> expected;
  };
  // A move passes when either the distance or the HDOP change is large enough. The third case
  // stays just under both limits, 0.49 m and 0.4, to show that the two are not added together. In
  // the first case, setting none on an empty holder adds nothing to the replayed value.
  const std::vector<Case> cases{
      {"none, none: one event", {std::nullopt}, {std::nullopt}},
      {"HDOP higher by exactly 0.5 passes", {origin, sameWithWorseHdop}, {std::nullopt, origin, sameWithWorseHdop}},
      {"0.49 m away with HDOP +0.4 is dropped", {origin, along(0.49, 1.4)}, {std::nullopt, origin}},
      {"0.51 m away passes", {origin, along(0.51)}, {std::nullopt, origin, along(0.51)}},
      {"time, speed and altitude are not compared", {origin, sameWithOtherTime}, {std::nullopt, origin}},
      {"a position, then none: both pass", {origin, std::nullopt}, {std::nullopt, origin, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(followMoves(c.fed), c.expected) << c.name;
  }
}

// Distance counts from the last position let through, not from the last one fed. Compared with its
// neighbour, each 0.2 m step would be dropped and a slow machine would seem to stand still.
TEST(DevicePositionTest, SlowCreepPassesOnceItAddsUpToHalfAMetre) {
  std::vector<DevicePosition::Value> fed;
  for (int step = 0; step <= 9; ++step) fed.push_back(along(0.2 * step));
  // The first and then every third step: 0.6 m from the last one let through.
  EXPECT_EQ(followMoves(fed),
            (std::vector<DevicePosition::Value>{std::nullopt, fed[0], fed[3], fed[6], fed[9]}));
}

TEST(DevicePositionTest, MovedByTakesItsFollowersDistance) {
  struct Case {
    const char* name;
    double metres;
    std::vector<DevicePosition::Value> fed;
    std::vector<DevicePosition::Value> expected;
  };
  const Position origin = along(0);
  // Expected moves lie a little over the limit, so rounding cannot decide them: 3.01 passes, 4 and
  // 5 are only 0.99 and 1.99 m further on, and 6.02 is again 3.01 m away.
  const std::vector<Case> cases{
      {"2.9 m under a 3 m rule is dropped", 3, {origin, along(2.9)}, {std::nullopt, origin}},
      {"3.1 m under a 3 m rule passes", 3, {origin, along(3.1)}, {std::nullopt, origin, along(3.1)}},
      {"steps of 1 m under a 3 m rule pass every third",
       3,
       {origin, along(1), along(2), along(3.01), along(4), along(5), along(6.02)},
       {std::nullopt, origin, along(3.01), along(6.02)}},
      {"an HDOP change passes under any distance", 3, {origin, along(1, 1.5)}, {std::nullopt, origin, along(1, 1.5)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(followMoves(c.fed, c.metres), c.expected) << c.name;
  }
}

// Seven calls give three signals. The first none matches the holder's initial state, each repeat
// is silent, and a change of HDOP alone at the same point counts as a change.
TEST(DevicePositionTest, TellsOnlyChanges) {
  DevicePosition holder;
  std::vector<DevicePosition::Value> told;
  QObject::connect(&holder, &DevicePosition::changed, [&](const DevicePosition::Value& value) { told.push_back(value); });
  holder.set(std::nullopt);
  holder.set(at(62, 17));
  holder.set(at(62, 17));
  holder.set(at(62, 17, 2.0));
  holder.set(at(62, 17, 2.0));
  holder.set(std::nullopt);
  holder.set(std::nullopt);
  EXPECT_EQ(told, (std::vector<DevicePosition::Value>{at(62, 17), at(62, 17, 2.0), std::nullopt}));
}

TEST(DevicePositionTest, ALatestPositionIsReplayedToANewFollower) {
  DevicePosition holder;
  holder.set(at(62, 17));
  holder.set(at(62.5, 17));
  QObject owner;
  // Nothing is set after movedBy(), so the value has to come from the holder's state at that
  // moment, and it is the second position, not the first.
  EXPECT_EQ(holder.movedBy(services::PositionMoves::followingMap, &owner)->current(), at(62.5, 17));
}

// A comparison with NaN is false, so a plain "distance greater than the limit" test would drop
// each position after a NaN one. Three values are expected: none, the NaN point and the first real
// point; the repeated real point is dropped.
TEST(DevicePositionTest, APointThatIsNotANumberDoesNotHoldBackLaterOnes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto received = followMoves({at(nan, 17), at(62, 17), at(62, 17)});
  ASSERT_EQ(received.size(), 3u);
  // The NaN point itself is not compared, because NaN does not equal itself.
  EXPECT_EQ(received[2], at(62, 17));
}

// Points are given as latitude, then longitude. The first check would notice a swap, since a
// degree of longitude at the equator is longer, about 111319 m.
TEST(DevicePositionTest, GeodesicDistanceOnTheEllipsoid) {
  // One degree of latitude at the equator on WGS 84.
  EXPECT_NEAR(shared_kernel::geodesicDistance({0, 0}, {1, 0}), 110574.389, 0.01);
  // Antipodal points on the equator, where Vincenty's iteration fails to
  // converge: half a meridian, over the pole.
  EXPECT_NEAR(shared_kernel::geodesicDistance({0, 0}, {0, 180}), 20003931.4586, 0.01);
}

TEST(AssetsLoaderTest, GivesTheCarriedBytesOrNoneWithAConsoleLine) {
  testing_support::TempDir dir;
  const auto file = dir.file("db/app.db");
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loader reads it.
  std::ofstream(file, std::ios::binary) << "SQLite format 3";
  EXPECT_EQ(testing_support::runTask(services::AssetsLoader("assets/db/app.db", file).loadBlobOrNull()),
            local_db::Bytes(std::string_view("SQLite format 3").begin(), std::string_view("SQLite format 3").end()));

  testing::internal::CaptureStdout();
  EXPECT_EQ(testing_support::runTask(services::AssetsLoader("assets/db/app.db", dir.file("none.db")).loadBlobOrNull()),
            std::nullopt);
  // Only the fixed start of the line is checked; the reason after the colon may be worded
  // differently from system to system.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("AssetsLoader: could not load assets/db/app.db: "),
            std::string::npos);
}

TEST(BackendConnectionTest, BuildsOnceWhicheverAccessorComesFirst) {
  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  testing_support::TempDir dir;
  foundation::KeyFileDataProtection protection{dir.file("keys/data-protection.key")};
  fake_backend::FakeBackend fake(clock);
  fake.start();
  QNetworkAccessManager network;
  // Requests to the fake backend must go straight to it, whatever proxy the system or the
  // application has set.
  network.setProxy(QNetworkProxy::NoProxy);

  services::BackendConnection::Setup setup;
  setup.backend = remote_db::BackendConfig(fake.url(), fake.key());
  const std::string documents = dir.path().string();
  // The folder is captured by value, but a coroutine lambda reads its captures through the closure
  // object, so the stored function must outlive any task it has started.
  setup.documentsFolder = [documents]() -> QCoro::Task<std::optional<std::string>> { co_return documents; };
  setup.seed = services::AssetsLoader("assets/db/app.db", dir.file("no-seed.db"));
  // The clock, the data protection and the network are handed over as plain pointers. They are
  // declared before the connection and so are destroyed after it.
  setup.client.clock = &clock;
  setup.client.timers = &clock;
  setup.client.dataProtection = &protection;
  setup.network = &network;
  services::BackendConnection connection;
  connection.configure(std::move(setup));

  // configure() only stores the setup; the first accessor call builds. Comparing addresses below
  // shows that later calls return the same objects instead of building again.
  ASSERT_FALSE(connection.isBuilt());
  remote_db::BackendClient& backend = connection.backend();
  ASSERT_TRUE(connection.isBuilt());
  quorvane_api::QuorvaneClient& client = connection.client();
  EXPECT_EQ(&connection.client(), &client);
  EXPECT_EQ(&connection.backend(), &backend);
  EXPECT_EQ(backend.config().url(), fake.url());
  // Once built, the connection refuses a new setup, since references to its objects have already
  // been given out.
  EXPECT_THROW(connection.configure({}), std::logic_error);

  // The database is "app.db" in "Brannoc" under the documents folder.
  testing::internal::CaptureStdout();
  // A job that does nothing is enough to have the database file opened under the documents folder.
  // Standard output is captured around it to keep the test's own output quiet.
  testing_support::runTask(client.localDatabase().database().run([](local_db::Session&) { return 0; }));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::exists(dir.file("Brannoc/app.db")));
  // Disposal is run to its end here, while the clock, the network and the temporary folder still
  // exist.
  testing_support::runTask(connection.dispose());
}

}  // namespace
