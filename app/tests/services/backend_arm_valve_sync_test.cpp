// The arm-valve sync over the backend's machine features and the machine
// event log, against the fake backend and a local database file.
#include <QNetworkAccessManager>
#include <QTest>
#include <QNetworkProxy>
#include <gtest/gtest.h>

#include "fake_backend/fake_backend.h"
#include "foundation/data_protection.h"
#include "local_db/local_database.h"
#include "quorvane_api/features/machine_telemetry/machine_event_log.h"
#include "remote_db/backend_client.h"
#include "remote_db/remote_database.h"
#include "services/backend/backend_arm_valve_sync.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace communication;
using remote_db::Json;
using testing_support::runTask;

namespace {

// Tells the features who is signed in by asking the client's session at every call, so a sign-in
// made after construction counts at once. It keeps a reference, so the client has to outlive it.
class SessionUser : public quorvane_api::CurrentUser {
 public:
  explicit SessionUser(remote_db::BackendClient& client) : _client(client) {}
  std::optional<std::string> currentUserId() const override {
    // Without a session there is nothing to dereference, so the check has to come before userId is
    // read.
    if (!_client.currentSession()) return std::nullopt;
    return _client.currentSession()->userId();
  }
  bool hasLiveSession() const override { return _client.currentSession().has_value(); }

 private:
  remote_db::BackendClient& _client;
};

}  // namespace

class BackendArmValveSyncTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the fake is already listening here. The
  // feature row carries the user id u1, the same id that the added user signs in with. Turning the
  // proxy off keeps the requests to the local fake from going through a proxy of the computer.
  BackendArmValveSyncTest() {
    network.setProxy(QNetworkProxy::NoProxy);
    fake.table("machine_event");
    fake.table("machine_feature")
        .push_back(Json{{"id", 1},
                        {"machine_system_user_id", "u1"},
                        {"feature", "arm_proportional_valve"},
                        {"enabled", true},
                        {"config",
                         {{"start_ma", 300}, {"max_a_ma", 450}, {"max_b_ma", 440}, {"ramp_ms", 100}, {"hold_ms", 2500}}}});
    fake.addUser("m1@machine.local", "secret", "u1");
  }

  // The database is closed here, while the clock, the data protection and the temp folder still
  // exist. Members are destroyed after this body has run.
  ~BackendArmValveSyncTest() override { runTask(local.close()); }

  // Called from the initializer of local, so it may use dir, which is declared earlier, but
  // nothing declared after local.
  local_db::LocalDatabaseOptions options() {
    local_db::LocalDatabaseOptions o;
    o.databaseDirectory = [folder = dir.path().string()]() -> QCoro::Task<std::optional<std::string>> {
      co_return folder;
    };
    return o;
  }

  // The order of these members matters. Each is built from ones above it and destroyed before
  // them: the client needs the fake's address, and the event log needs the database, the remote
  // side, the user and the log.
  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  testing_support::TempDir dir;
  fake_backend::FakeBackend fake{clock};
  // The comma expression starts the fake in the middle of member initialization, before the client
  // below asks for its url and key. A start in the constructor body would come too late for that.
  bool fakeStarted = (fake.start(), true);
  QNetworkAccessManager network;
  remote_db::BackendClient client{remote_db::BackendConfig(fake.url(), fake.key()), clock,
                                  remote_db::BackendClient::Options(), &network};
  remote_db::RemoteDatabase remote{client};
  foundation::KeyFileDataProtection protection{dir.file("keys/data-protection.key")};
  local_db::LocalDatabase local{options(), clock, protection};
  remote_db::BackendAvailability availability{std::chrono::seconds(20), clock};
  SessionUser user{client};
  testing_support::LogCapture log;
  quorvane_api::MachineFeaturesFeature features{remote, user};
  quorvane_api::MachineEventLog events{local, remote, availability, user, clock, log.logger()};
};

TEST_F(BackendArmValveSyncTest, TheOfficeSettingReachesTheModuleAndTheEventTheBackend) {
  runTask(client.signInWithPassword("m1@machine.local", "secret"));
  ModuleArmValve module;
  module.stored = true;
  std::vector<MachineArmValve> writes;
  // The two lambdas stand in for the module. Both work on the local module and writes by
  // reference, so these have to live as long as sync is used.
  auto sync = armValveSyncOverBackend(
      features, events, [&]() -> QCoro::Task<ModuleArmValve> { co_return module; },
      [&](MachineArmValve valve) -> QCoro::Task<bool> {
        // Besides recording the write, the new valve is put into module, so that a later read
        // returns what was written, as a real module would.
        writes.push_back(valve);
        module.valve = valve;
        co_return true;
      },
      log.logger());

  const auto after = runTask(sync.run(ModuleFirmware{2801}));
  // The same numbers as in the feature row: start 300, limits 450 and 440, ramp 100 and hold 2500,
  // with enabled as the leading true.
  const MachineArmValve wanted{true, {300, 450, 440, 100, 2500}};
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], wanted);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->runs(wanted));

  // The event travels to the backend on its own after the sync has returned, so the event loop has
  // to run until the row arrives, for 5 seconds at most.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.table("machine_event").size() == 1; }, 5000));
  runTask(events.drain());  // joins the drain the event started
  const Json& event = fake.table("machine_event")[0];
  EXPECT_EQ(event["type"], "arm_valve_configured");
  EXPECT_EQ(event["source"], "app");
  EXPECT_EQ(event["severity"], "info");
  // The details are compared as text, so the order of the keys counts as well as the values.
  EXPECT_EQ(event["details"].dump(),
            R"({"mode":"proportional","start_ma":300,"max_a_ma":450,"max_b_ma":440,"ramp_ms":100,"hold_ms":2500})");
}
