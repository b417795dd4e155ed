#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <gtest/gtest.h>

#include "fake_backend/fake_backend.h"
#include "foundation/data_protection.h"
#include "foundation/logger.h"
#include "local_db/local_database.h"
#include "quorvane_api/current_user.h"
#include "remote_db/backend_availability.h"
#include "remote_db/backend_client.h"
#include "remote_db/remote_database.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace quorvane_api_test {

using fake_backend::FakeBackend;
using remote_db::Json;

// The signed-in user as the authentication side would report it: the live
// session's user, else a stored identity the test sets.
class TestCurrentUser : public quorvane_api::CurrentUser {
 public:
  explicit TestCurrentUser(remote_db::BackendClient& client) : _client(client) {}

  std::optional<std::string> currentUserId() const override {
    if (hasLiveSession()) return _client.currentSession()->userId();
    return storedId;
  }
  bool hasLiveSession() const override { return _client.currentSession().has_value(); }

  std::optional<std::string> storedId;

 private:
  remote_db::BackendClient& _client;
};

// A fake backend on 127.0.0.1 with a client pointed at it, a local database
// file in a temp folder, the availability guard and a captured log, all on
// one manual clock; `logs` captures what the features log.
class FeatureTest : public ::testing::Test {
 protected:
  FeatureTest() {
    network.setProxy(QNetworkProxy::NoProxy);
    // The backend's tables that these features use, empty.
    for (const char* table : {"log_match_criteria", "machine_event", "machine_status", "machine_feature", "application",
                              "application_release", "application_setting_metadata", "application_setting",
                              "application_setting_proposal"}) {
      fake.table(table);
    }
  }

  ~FeatureTest() override { testing_support::runTask(local.close()); }

  static remote_db::BackendClient::Options clientOptions() {
    remote_db::BackendClient::Options options;
    options.requestTimeout = std::chrono::seconds(5);
    options.refreshCheckInterval = std::chrono::milliseconds(0);
    return options;
  }

  local_db::LocalDatabaseOptions databaseOptions() {
    local_db::LocalDatabaseOptions options;
    options.databaseDirectory = [folder = dir.path().string()]() -> QCoro::Task<std::optional<std::string>> {
      co_return folder;
    };
    return options;
  }

  template <typename T>
  T run(QCoro::Task<T> task) {
    return testing_support::runTask(std::move(task), std::chrono::seconds(10));
  }

  // Signs the machine account in (adding it to the fake and, as the
  // authentication side does, to the local users).
  void signIn(const std::string& id = "u1") {
    addLocalUser(id);
    fake.addUser(id + "@machine.local", "secret", id);
    run(client.signInWithPassword(id + "@machine.local", "secret"));
  }

  void addLocalUser(const std::string& id) {
    sql("INSERT OR IGNORE INTO system_user (id, created_at, email, type) VALUES ('" + id +
        "', '2025-01-01T00:00:00.000Z', '" + id + "@machine.local', 'machine')");
  }

  // Runs SQL on the local database with foreign keys off (seeding only the
  // rows a test needs).
  void sql(const std::string& statements) {
    run(local.database().run([statements](local_db::Session& s) {
      s.execute("PRAGMA foreign_keys = OFF");
      s.executeScript(statements);
      s.execute("PRAGMA foreign_keys = ON");
    }));
  }

  std::int64_t count(const std::string& sqlText) {
    return run(local.database().run([sqlText](local_db::Session& s) {
      return local_db::readInteger(s.select(sqlText)[0].at(std::size_t{0}));
    }));
  }

  std::vector<std::string> logMessages(foundation::Level level) const {
    std::vector<std::string> messages;
    for (const auto& entry : logs.entries()) {
      if (entry.level == level) messages.push_back(entry.message);
    }
    return messages;
  }

  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  testing_support::TempDir dir;
  FakeBackend fake{clock};
  // Listening before the client takes the fake's URL.
  bool fakeStarted = (fake.start(), true);
  QNetworkAccessManager network;
  remote_db::BackendClient client{remote_db::BackendConfig(fake.url(), fake.key()), clock, clientOptions(), &network};
  remote_db::RemoteDatabase remote{client};
  foundation::KeyFileDataProtection protection{dir.file("keys/data-protection.key")};
  local_db::LocalDatabase local{databaseOptions(), clock, protection};
  remote_db::BackendAvailability availability{std::chrono::seconds(20), clock};
  TestCurrentUser currentUser{client};
  testing_support::LogCapture logs;
};

}  // namespace quorvane_api_test
