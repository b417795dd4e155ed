#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <gtest/gtest.h>

#include "fake_backend/fake_backend.h"
#include "remote_db/backend_client.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"

namespace remote_db_test {

using fake_backend::FakeBackend;
using remote_db::BackendClient;
using remote_db::Json;

// Awaits every task in order and collects the results; the tasks were
// started when they were made, so they run side by side.
template <typename T>
QCoro::Task<std::vector<T>> collect(std::vector<QCoro::Task<T>> tasks) {
  std::vector<T> results;
  for (auto& task : tasks) {
    T result = co_await std::move(task);
    results.push_back(std::move(result));
  }
  co_return results;
}

// A fake backend on 127.0.0.1 and a client pointed at it, both on one manual
// clock; the client's network manager uses no proxy.
class FakeBackendTest : public ::testing::Test {
 protected:
  FakeBackendTest() : fake(clock) {
    fake.start();
    network.setProxy(QNetworkProxy::NoProxy);
  }

  static BackendClient::Options testOptions() {
    BackendClient::Options options;
    options.requestTimeout = std::chrono::seconds(5);
    options.refreshMargin = std::chrono::seconds(60);
    options.refreshCheckInterval = std::chrono::milliseconds(0);
    return options;
  }

  std::unique_ptr<BackendClient> makeClient(BackendClient::Options options = testOptions()) {
    return std::make_unique<BackendClient>(remote_db::BackendConfig(fake.url(), fake.key()), clock, options,
                                           &network);
  }

  BackendClient& client() {
    if (!_client) _client = makeClient();
    return *_client;
  }

  template <typename T>
  T run(QCoro::Task<T> task) {
    return testing_support::runTask(std::move(task));
  }

  // Signs `email` in (adding the account to the fake first).
  remote_db::Session signIn(const std::string& email = "m1@machine.local", const std::string& id = "u1") {
    fake.addUser(email, "secret", id);
    return run(client().signInWithPassword(email, "secret"));
  }

  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  FakeBackend fake;
  QNetworkAccessManager network;

 private:
  std::unique_ptr<BackendClient> _client;
};

}  // namespace remote_db_test
