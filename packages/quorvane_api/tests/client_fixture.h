#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <gtest/gtest.h>

#include "fake_backend/fake_backend.h"
#include "foundation/data_protection.h"
#include "harvest_detail_seed.h"
#include "quorvane_api/quorvane_client.h"
#include "remote_db/backend_client.h"
#include "shared_kernel/marking.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace quorvane_api_test {

using fake_backend::FakeBackend;
using remote_db::Json;

// A fake backend on 127.0.0.1, a backend client pointed at it and a
// QuorvaneClient over a database file in a temp folder, all on one manual
// clock (which is also the timer factory of the features' time limits).
class ClientTest : public ::testing::Test {
 protected:
  ClientTest() : fake(clock) {
    fake.start();
    network.setProxy(QNetworkProxy::NoProxy);
    backend = makeBackendClient();
    client = makeClient(*backend);
  }

  ~ClientTest() override {
    if (client) run(client->dispose());
  }

  std::unique_ptr<remote_db::BackendClient> makeBackendClient() {
    remote_db::BackendClient::Options options;
    options.requestTimeout = std::chrono::seconds(5);
    options.refreshCheckInterval = std::chrono::milliseconds(0);
    return std::make_unique<remote_db::BackendClient>(remote_db::BackendConfig(fake.url(), fake.key()), clock, options,
                                                      &network);
  }

  std::unique_ptr<quorvane_api::QuorvaneClient> makeClient(remote_db::BackendClient& backendClient) {
    local_db::LocalDatabaseOptions options;
    const std::string folder = dir.path().string();
    options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder; };
    quorvane_api::QuorvaneClientOptions settings;
    settings.clock = &clock;
    settings.timers = &clock;
    settings.dataProtection = &protection;
    settings.machineAccountDomain = "machines.test";
    return std::make_unique<quorvane_api::QuorvaneClient>(std::move(options), backendClient, settings);
  }

  // The bound only ends a task that hangs; big pages on a loaded machine
  // (a sanitizer build beside a compiler) take it longer.
  template <typename T>
  T run(QCoro::Task<T> task, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    return testing_support::runTask(std::move(task), bound);
  }

  // Runs the event loop until `done` holds (bounded).
  template <typename F>
  static bool waitFor(F done, int millis = 30000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
      if (elapsed.elapsed() > millis) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }

  // From now on the backend refuses the machine's session, as a service
  // that revoked it: its renewal (the refresh token) and, with
  // `accessToken`, every REST request with its token ("JWT could not be
  // decoded").
  void refuseSession(bool accessToken) {
    if (accessToken) {
      auto token = fake_backend::Fault::errorAnswer("/rest/", 401, "PGRST301", "JWT could not be decoded");
      token.times = -1;
      fake.addFault(token);
    }
    auto refresh = fake_backend::Fault::errorAnswer("/auth/v1/token", 400, "refresh_token_not_found",
                                                    "Invalid Refresh Token: Refresh Token Not Found");
    refresh.times = -1;
    fake.addFault(refresh);
  }

  // An account in the fake's authentication and its system_user row.
  void addAccount(const std::string& email = "m7@machines.test", const std::string& id = "user-7",
                  const std::string& type = "harvester") {
    fake.addUser(email, "key-7", id);
    fake.table("system_user").push_back(
        {{"id", id}, {"created_at", "2025-01-02T03:04:05Z"}, {"email", email}, {"type", type}, {"metadata", nullptr}});
  }

  std::optional<quorvane_api::SystemUser> signIn(const std::string& email = "m7@machines.test") {
    return run(client->authentication.signInWithCredentials(email, "key-7"));
  }

  // Mirrors machine objects 17:4 (harvest object 170) and 18:4 (180), each
  // with `stems` stems of `logsPerStem` logs, through the detail sync.
  void mirrorTwoObjects(std::int64_t stems, std::int64_t logsPerStem) {
    fake.onRpc("get_org_object_detail", [stems, logsPerStem](const fake_backend::RpcRequest& request) {
      const auto machine = request.params.at("p_machine_id").get<std::int64_t>();
      return detailPage(machine, 4, machine * 10, 1, stems, logsPerStem, nullptr);
    });
    std::vector<quorvane_api::PublicHarvestObject> objects;
    for (std::int64_t machine : {17, 18}) {
      quorvane_api::PublicHarvestObject object;
      object.harvestObjectId = machine * 10;
      object.machineId = machine;
      object.objectKey = 4;
      object.logCount = -1;
      objects.push_back(object);
    }
    run(client->organization.syncObjectDetail(objects));
  }

  // A marking of organization 1 with first row "R1", made at 62.0, 17.0.
  static shared_kernel::NewMarking r1Marking(std::int64_t harvestObject, std::string row2, shared_kernel::DateTime at) {
    return {.organizationId = 1,
            .harvestObjectId = shared_kernel::HarvestObjectId{harvestObject},
            .markingRow1 = "R1",
            .markingRow2 = std::move(row2),
            .location = {62.0, 17.0},
            .markingInitiatedAt = at};
  }

  // A marking not sent yet (object 170, "R1" "ABC") with a control
  // measurement "cm-1" of log 17:4:1:1 referring to it (and to the criteria
  // `criteria`, when given), and a marking already sent (object 180, "DEF").
  // Needs the logs of mirrorTwoObjects.
  void seedMarkingsAndMeasurement(const std::optional<std::string>& criteria = std::nullopt) {
    const auto now = clock.nowUtc();
    auto& marks = local().harvestObjectUniquePrinterMarkDao();
    const auto unsent = run(marks.insertHarvestObjectUniquePrinterMark(r1Marking(170, "ABC", now), "user-7"));
    const auto sent = run(marks.insertHarvestObjectUniquePrinterMark(r1Marking(180, "DEF", now), "user-7"));
    run(marks.markSynced({sent}, now));
    run(local().database().run([id = unsent.id, criteria, now](local_db::Session& s) {
      s.execute(
          "INSERT INTO control_measurement (id, organization_id, harvest_object_id, "
          "harvest_object_unique_printer_mark_id, log_match_criteria_id, machine_id, object_key, stem_number, "
          "log_key, marking_row_1, marking_row_2, top_ob, mid_ob, butt_ob, length, system_user_id, measurement_date) "
          "VALUES ('cm-1', 1, 170, ?, ?, 17, 4, 1, 1, 'R1', 'ABC', 180, 200, 260, 430, 'user-7', ?)",
          local_db::sqlArgs(id, criteria, now), {{"control_measurement", local_db::UpdateKind::insert}});
    }));
  }

  local_db::LocalDatabase& local() { return client->localDatabase(); }
  std::optional<local_db::AuthSessionData> cachedSession() { return run(local().authenticationDao().loadSession()); }

  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  testing_support::TempDir dir;
  foundation::KeyFileDataProtection protection{dir.file("keys/data-protection.key")};
  FakeBackend fake;
  QNetworkAccessManager network;
  std::unique_ptr<remote_db::BackendClient> backend;
  std::unique_ptr<quorvane_api::QuorvaneClient> client;
};

}  // namespace quorvane_api_test
