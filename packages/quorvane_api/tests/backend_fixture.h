#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fake_backend/fake_backend.h"
#include "foundation/data_protection.h"
#include "local_db/local_database.h"
#include "remote_db/backend_availability.h"
#include "remote_db/backend_client.h"
#include "remote_db/remote_database.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace quorvane_api_test {

using fake_backend::FakeBackend;
using remote_db::Json;

// The backend half of a feature test: a fake backend on 127.0.0.1, a client
// pointed at it (with its own network managers, as in the program), the remote DAOs and the availability guard, all
// on one manual clock; plus a temp folder and a data-protection service of
// its own.
class BackendTest : public ::testing::Test {
 protected:
  BackendTest() : fake(clock) {}

  static remote_db::BackendClient::Options clientOptions() {
    remote_db::BackendClient::Options options;
    options.requestTimeout = std::chrono::seconds(5);
    options.refreshCheckInterval = std::chrono::milliseconds(0);
    return options;
  }

  template <typename T>
  T run(QCoro::Task<T> task) {
    return testing_support::runTask(std::move(task));
  }

  // Signs the machine account in (adding it to the fake first).
  remote_db::Session signIn(const std::string& id = "u1", const std::string& email = "m1@machine.local") {
    fake.addUser(email, "secret", id);
    return run(client.signInWithPassword(email, "secret"));
  }

  // A network failure a moment ago: guarded calls are refused for 20 s.
  void markUnreachable() { availability.markUnreachable(); }

  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  testing_support::TempDir dir;
  foundation::KeyFileDataProtection protection{dir.file("keys/data-protection.key")};
  FakeBackend fake;
  // Listening before the client below is pointed at it.
  bool fakeStarted = (fake.start(), true);
  remote_db::BackendClient client{remote_db::BackendConfig(fake.url(), fake.key()), clock, clientOptions()};
  remote_db::RemoteDatabase remote{client};
  remote_db::BackendAvailability availability{std::chrono::seconds(20), clock};
};

// BackendTest with the local database in the temp folder.
class LocalAndBackendTest : public BackendTest {
 protected:
  static local_db::LocalDatabaseOptions options(const std::filesystem::path& folder) {
    local_db::LocalDatabaseOptions options;
    options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder.string(); };
    return options;
  }

  void TearDown() override { run(local.close()); }

  local_db::LocalDatabase local{options(dir.file("database")), clock, protection};
};

}  // namespace quorvane_api_test
