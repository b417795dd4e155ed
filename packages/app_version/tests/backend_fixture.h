/*
 * Base fixture that starts a fake backend, prepares its release tables and storage bucket, and
 * signs a client in before the test body runs. Helpers add rows and run a coroutine to its result.
 */
#pragma once

#include <chrono>
#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <gtest/gtest.h>

#include "fake_backend/fake_backend.h"
#include "remote_db/backend_client.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"

namespace app_version_test {

using remote_db::Json;

// The fake backend with the application and release tables, and a client of
// it that is signed in.
class BackendFixture : public ::testing::Test {
 protected:
  BackendFixture() : fake(clock) {
    fake.start();
    network.setProxy(QNetworkProxy::NoProxy);
    fake.rest().addForeignKey({"application_release", "application_id", "application", "id"});
    fake.table("application");
    fake.createBucket("software");
    // Built after fake.start(), because the client is given the backend's address.
    client = std::make_unique<remote_db::BackendClient>(remote_db::BackendConfig(fake.url(), fake.key()), clock,
                                                        remote_db::BackendClient::Options(), &network);
    fake.addUser("m1@machine.local", "secret", "u1");
    run(client->signInWithPassword("m1@machine.local", "secret"));
  }

  // The minimum is Json, so tests can pass null or a fraction as well as an integer.
  void addApplication(int id, const char* name, Json minimum) {
    fake.table("application").push_back({{"id", id}, {"name", name}, {"required_min_version", minimum}});
  }
  void addRelease(int applicationId, Json version, Json url, Json notes = nullptr, Json signature = nullptr) {
    fake.table("application_release")
        .push_back({{"application_id", applicationId}, {"version", version}, {"download_url", url},
                    {"release_notes", notes}, {"signature", signature}});
  }

  template <typename T>
  T run(QCoro::Task<T> task) {
    return testing_support::runTask(std::move(task));
  }

  // The order matters: the fake is constructed from the clock, and the client, declared last, is
  // destroyed while the clock, backend and network manager still exist.
  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2026, 11, 25, 8)};
  fake_backend::FakeBackend fake;
  QNetworkAccessManager network;
  std::unique_ptr<remote_db::BackendClient> client;
};

}  // namespace app_version_test
