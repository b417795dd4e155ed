// The settings bridge and the telemetry reporter over the real backend
// client features, against the fake backend on 127.0.0.1.
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <gtest/gtest.h>

#include "fake_backend/fake_backend.h"
#include "foundation/data_protection.h"
#include "local_db/local_database.h"
#include "quorvane_api/features/machine_telemetry/machine_telemetry_feature.h"
#include "quorvane_api/features/user_settings/user_settings_feature.h"
#include "remote_db/backend_client.h"
#include "remote_db/remote_database.h"
#include "settings/machine_telemetry_reporter.h"
#include "settings/printer_settings_catalog.h"
#include "settings/settings_bridge.h"
#include "settings_fakes.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace std::chrono_literals;
using namespace app_settings;
using namespace app_state;
using remote_db::Json;

namespace {

// Asks the client on each call and stores nothing, so a sign-in or sign-out shows at once. It
// holds a reference, so the client must outlive it.
class ClientUser : public quorvane_api::CurrentUser {
 public:
  explicit ClientUser(remote_db::BackendClient& client) : _client(client) {}
  std::optional<std::string> currentUserId() const override {
    if (const auto session = _client.currentSession()) return session->userId();
    return std::nullopt;
  }
  bool hasLiveSession() const override { return _client.currentSession().has_value(); }

 private:
  remote_db::BackendClient& _client;
};

// Runs the event loop until the condition holds, for at most 30 seconds of real time. The manual
// clock does not move meanwhile, so timers on it fire only when a test advances it.
bool waitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }

class SettingsOverBackendTest : public ::testing::Test {
 protected:
  SettingsOverBackendTest() {
    // Requests go straight to the local fake, whatever proxy the machine is set up with.
    network.setProxy(QNetworkProxy::NoProxy);
    fake.table("application").push_back(Json{{"id", 7}, {"name", "brannoc"}});
    fake.table("application_release").push_back(Json{{"id", 70}, {"application_id", 7}, {"version", 1}});
    // Raised before use, so the first catalog entry gets 801, the next 802 and so on. The proposal
    // test names 801 for the font and so depends on the catalog's order.
    int id = 800;
    for (const auto& d : printerSettings()) {
      fake.table("application_setting_metadata")
          .push_back(Json{{"id", ++id}, {"application_id", 7}, {"path", d.path}, {"type", "int"},
                          {"name", d.label}, {"default_value", d.defaultValue}, {"scope", "machine"}});
    }
    for (const char* table : {"application_setting", "application_setting_proposal", "machine_status",
                              "machine_event"}) {
      fake.table(table);
    }
    fake.rest().addForeignKey(
        {"application_setting_proposal", "application_setting_metadata_id", "application_setting_metadata"});
  }
  // The database is closed here, in the destructor's body, while the clock, the folder and the
  // other members it was built on still exist.
  ~SettingsOverBackendTest() override { testing_support::runTask(local.close()); }

  static remote_db::BackendClient::Options clientOptions() {
    remote_db::BackendClient::Options options;
    options.requestTimeout = 5s;
    options.refreshCheckInterval = 0ms;
    return options;
  }
  local_db::LocalDatabaseOptions databaseOptions() {
    local_db::LocalDatabaseOptions options;
    // The folder is copied into the lambda as text. The coroutine reads it without suspending
    // first, so the lambda only has to live through the call itself.
    options.databaseDirectory = [folder = dir.path().string()]() -> QCoro::Task<std::optional<std::string>> {
      co_return folder;
    };
    return options;
  }
  // Sets up the same user, "u1", on both sides: a row in the local database and an account on the
  // fake, which the client then signs in to. OR IGNORE leaves a local row that is already there
  // untouched.
  void signIn() {
    testing_support::runTask(local.database().run([](local_db::Session& s) {
      s.execute("INSERT OR IGNORE INTO system_user (id, created_at, email, type) VALUES "
                "('u1', '2025-01-01T00:00:00.000Z', 'u1@machine.local', 'machine')");
    }));
    fake.addUser("u1@machine.local", "secret", "u1");
    testing_support::runTask(client.signInWithPassword("u1@machine.local", "secret"));
  }
  // Finds the metadata id for the path, then collects the value of each row that carries it, in
  // table order. Rows add up, so the result is a history: in the first test it grows from {"1"} to
  // three entries, not one value that is overwritten.
  std::vector<std::string> backendValues(const std::string& path) {
    int metadataId = 0;
    for (const auto& row : fake.table("application_setting_metadata")) {
      if (row["path"] == path) metadataId = row["id"];
    }
    std::vector<std::string> values;
    for (const auto& row : fake.table("application_setting")) {
      if (row.value("application_setting_metadata_id", 0) == metadataId) values.push_back(row["value"]);
    }
    return values;
  }
  std::string proposalStatus(const std::string& id) {
    for (const auto& row : fake.table("application_setting_proposal")) {
      if (row["id"] == id) return row["status"];
    }
    // An unknown id gives an empty text, so a wait for a given status just goes on until the row
    // turns up.
    return "";
  }

  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  testing_support::TempDir dir;
  testing_support::LogCapture logs;
  fake_backend::FakeBackend fake{clock};
  // The comma expression starts the fake while the members are being initialised. It has to stand
  // before client, whose configuration reads the fake's address and key.
  bool fakeStarted = (fake.start(), true);
  QNetworkAccessManager network;
  remote_db::BackendClient client{remote_db::BackendConfig(fake.url(), fake.key()), clock, clientOptions(), &network};
  remote_db::RemoteDatabase remote{client};
  foundation::KeyFileDataProtection protection{dir.file("keys/data-protection.key")};
  local_db::LocalDatabase local{databaseOptions(), clock, protection};
  ClientUser currentUser{client};
  std::unique_ptr<Store> store = settings_test::makeStore(clock.nowLocal());
};

TEST_F(SettingsOverBackendTest, ValuesAreRecordedAndAnAcceptedProposalReachesTheStateAndIsReportedReverted) {
  signIn();
  quorvane_api::UserSettingsFeature feature{local, remote, currentUser, clock, logs.logger()};
  UserSettingsBackend backend{feature, currentUser};
  // Declared after the feature and the backend it works through, so it is destroyed before them.
  SettingsBridge bridge{*store, backend, clock, clock, logs.logger()};
  store->dispatch(PrinterConnectedAction{});
  // The font is already 1 when the bridge starts, so the first value expected on the backend is
  // "1".
  store->dispatch(SetFontAction{1});
  testing_support::runTask(bridge.start());

  ASSERT_TRUE(waitUntil([&] { return backendValues("printer/style/font") == std::vector<std::string>{"1"}; }))
      << logs.dump();
  // No action here touches the head count, so its row shows that settings nobody changed are
  // recorded too.
  EXPECT_EQ(backendValues("printer/arm/move_head_count"), std::vector<std::string>{"3"});
  EXPECT_EQ(feature.currentSettings().size(), 11u);

  // Written straight into the fake's table, as if from elsewhere, so the application can learn of
  // it only by asking the backend.
  fake.table("application_setting_proposal")
      .push_back(Json{{"id", "P1"},
                      {"target_system_user_id", "u1"},
                      {"application_setting_metadata_id", 801},  // printer/style/font
                      {"proposed_value", "2"},
                      {"proposed_by_system_user_id", "support"},
                      {"status", "pending"},
                      {"created_at", "2025-03-01T07:50:00Z"},
                      {"resolved_at", nullptr},
                      {"batch_id", nullptr}});
  clock.advance(300s);  // the poll fetches it
  ASSERT_TRUE(waitUntil([&] { return feature.pendingProposalGroups().size() == 1; })) << logs.dump();

  ASSERT_TRUE(testing_support::runTask(feature.acceptProposalGroup({"P1"})));
  ASSERT_TRUE(waitUntil([&] { return store->state()->printer->style->textFormat->font == 2; }));
  clock.advance(1s);  // the push after an acceptance
  // The accepted value is added as a second row and the first one stays, hence the size check
  // before the look at the last entry.
  ASSERT_TRUE(waitUntil([&] { return backendValues("printer/style/font").size() == 2; })) << logs.dump();
  EXPECT_EQ(backendValues("printer/style/font").back(), "2");

  clock.advance(20s);
  store->dispatch(SetFontAction{3});  // the operator undoes it
  // Font 3 replaces the accepted 2, and this has three effects, each awaited on its own: the
  // proposal's status on the backend, the value the feature holds, and a third row in the
  // backend's history.
  ASSERT_TRUE(waitUntil([&] { return proposalStatus("P1") == "reverted"; })) << logs.dump();
  ASSERT_TRUE(waitUntil([&] { return feature.getSettingByPath("printer/style/font")->value == "3"; }));
  ASSERT_TRUE(waitUntil([&] { return backendValues("printer/style/font").size() == 3; })) << logs.dump();
}

TEST_F(SettingsOverBackendTest, TheReporterWritesTheStatusRowAndTheExcursionEvent) {
  signIn();
  quorvane_api::MachineTelemetryFeature feature{remote, clock};
  MachineTelemetrySink sink{feature};
  foundation::MemoryPreferences preferences;
  MachineTelemetryReporter reporter{*store, sink, {}, preferences, clock, clock, logs.logger()};
  testing_support::runTask(reporter.start());
  // No wait is needed: runTask returns once start() has finished, and the first status row is
  // written by then.
  ASSERT_EQ(fake.table("machine_status").size(), 1u) << logs.dump();
  EXPECT_EQ(fake.table("machine_status")[0]["machine_system_user_id"], "u1");
  EXPECT_EQ(fake.table("machine_status")[0]["readings"]["font"], 1);

  store->dispatch(PrinterConnectedAction{});
  store->dispatch(PrinterPowerPlaneSetStateAction{true});
  store->dispatch(app_state::InkPressureAction{38});
  // Lets the store publish the pressure of 38 before the clock moves, so that the two readings lie
  // 61 seconds apart for the reporter rather than arriving together.
  settings_test::settle();
  clock.advance(61s);
  store->dispatch(app_state::InkPressureAction{37});
  ASSERT_TRUE(waitUntil([&] { return fake.table("machine_event").size() == 1; })) << logs.dump();
  EXPECT_EQ(fake.table("machine_event")[0]["type"], "ink_pressure_high");
  // The status table must still hold one row: a later report replaces the readings, while events
  // are added as rows. The default of 0 keeps the wait going while the row has no pressure
  // reading.
  ASSERT_TRUE(waitUntil([&] {
    return fake.table("machine_status").size() == 1 &&
           fake.table("machine_status")[0]["readings"].value("ink_pressure_percent", 0) == 104;
  })) << "the forced report after the event: "
      << fake.table("machine_status")[0].dump();
}

}  // namespace
