#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend_fixture.h"
#include "foundation/logger.h"
#include "quorvane_api/current_user.h"
#include "remote_db/backend_client.h"
#include "testing/log_capture.h"

namespace quorvane_api_test {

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

// LocalAndBackendTest plus the backend's tables these features use, the
// signed-in user, SQL helpers on the local database and `logs`, which
// captures what the features log.
class FeatureTest : public LocalAndBackendTest {
 protected:
  FeatureTest() {
    // The backend's tables that these features use, empty.
    for (const char* table : {"log_match_criteria", "machine_event", "machine_status", "machine_feature", "application",
                              "application_release", "application_setting_metadata", "application_setting",
                              "application_setting_proposal"}) {
      fake.table(table);
    }
  }

  // The database is closed once the derived test's features are gone.
  void TearDown() override {}
  ~FeatureTest() override { run(local.close()); }

  // Signs the machine account in (adding it to the fake and, as the
  // authentication side does, to the local users).
  void signIn(const std::string& id = "u1") {
    addLocalUser(id);
    LocalAndBackendTest::signIn(id, id + "@machine.local");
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

  TestCurrentUser currentUser{client};
  testing_support::LogCapture logs;
};

}  // namespace quorvane_api_test
