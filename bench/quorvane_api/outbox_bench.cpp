// The marking outbox after the network returns: N unsent markings in a real
// database file, drained by the control-measurement feature to the fake
// backend (on a thread of its own, as a remote service would be) over the
// loopback. Beside it, on the same backend:
// - the replay: the requests the drain made, sent again byte for byte (same
//   method, path, query, headers and body) one after another, each answer
//   awaited before the next request: what the uploads alone cost;
// - the floor of one stamp a row: the same replay, and after each answer the
//   row stamped sent in a durable commit of its own (plain SQLite on a copy
//   of the same file).
// Reports the wall time of each and the drain's time over the replay's
// (goal: at most 2 at 10,000 rows).
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>
#include <benchmark/benchmark.h>

#include "fake_backend/fake_backend.h"
#include "foundation/data_protection.h"
#include "local_db/local_database.h"
#include "local_db/sql_value.h"
#include "quorvane_api/current_user.h"
#include "quorvane_api/features/control_measurement/control_measurement_feature.h"
#include "remote_db/backend_availability.h"
#include "remote_db/backend_client.h"
#include "remote_db/remote_database.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace {

using remote_db::Json;
using shared_kernel::DateTime;

constexpr const char* kMarkingPath = "/rest/v1/rpc/create_printer_marking";

// The fake backend, built, served and destroyed on its own thread; it takes
// every marking.
class RemoteFake {
 public:
  RemoteFake() {
    _thread.start();
    _context.moveToThread(&_thread);
    onThread([this] {
      _fake = std::make_unique<fake_backend::FakeBackend>();
      _fake->onRpc("create_printer_marking", [](const fake_backend::RpcRequest&) { return Json("marking stored"); });
      _fake->addUser("m1@machine.local", "secret", "u1");
      _fake->start();
      _url = _fake->url();
      _key = _fake->key();
    });
  }

  ~RemoteFake() {
    onThread([this] { _fake.reset(); });
    _thread.quit();
    _thread.wait();
  }

  std::string url() const { return _url; }
  std::string key() const { return _key; }

  // The requests recorded since the last call, and forgets them.
  std::vector<fake_backend::RecordedRequest> takeRequests() {
    std::vector<fake_backend::RecordedRequest> requests;
    onThread([&] {
      requests = _fake->requests();
      _fake->clearRequests();
    });
    return requests;
  }

 private:
  template <typename F>
  void onThread(F fn) {
    QMetaObject::invokeMethod(&_context, std::move(fn), Qt::BlockingQueuedConnection);
  }

  QThread _thread;
  QObject _context;
  std::unique_ptr<fake_backend::FakeBackend> _fake;
  std::string _url;
  std::string _key;
};

class SignedIn : public quorvane_api::CurrentUser {
 public:
  std::optional<std::string> currentUserId() const override { return "u1"; }
  bool hasLiveSession() const override { return true; }
};

local_db::LocalDatabaseOptions optionsFor(const std::filesystem::path& folder) {
  local_db::LocalDatabaseOptions options;
  options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder.string(); };
  return options;
}

// Writes `count` completed, unsent markings of one harvest object into a new
// database file in `folder` (made by the program's own database layer).
void seedMarkings(const std::filesystem::path& folder, foundation::DataProtection& protection, int count) {
  local_db::LocalDatabase local(optionsFor(folder), foundation::Clock::system(), protection);
  testing_support::runTask(local.database().run([count](local_db::Session& s) {
    s.transaction([&] {
      s.execute("INSERT INTO system_user (id, created_at, email, type) "
                "VALUES ('u1', '2025-01-01T00:00:00.000Z', 'm1@machine.local', 'machine')");
      s.execute("INSERT INTO harvest_object (id, object_user_id, contract_number, object_name) "
                "VALUES (1, 'OBJ-1', 'K-1', 'N')");
      const DateTime start = DateTime::utc(2025, 3, 1, 6);
      for (int n = 0; n < count; ++n) {
        const DateTime initiated = start.addSeconds(n * 20);
        s.execute("INSERT INTO harvest_object_unique_printer_mark (id, organization_id, harvest_object_id, "
                  "system_user_id, marking_row_1, marking_row_2, latitude, longitude, marking_initiated_at, "
                  "marking_completed_at, assortment_key) VALUES (?, 3, 1, 'u1', 'OBJ-1', ?, ?, ?, ?, ?, ?)",
                  local_db::sqlArgs("6f1c2a3e-0000-4000-8000-" + std::to_string(100000000000 + n),
                                    "T" + std::to_string(n), 62.0 + n * 1e-5, 17.0 + n * 1e-5, initiated,
                                    initiated.addSeconds(3), std::string("product:3:41")));
      }
    });
  }), std::chrono::minutes(5));
  testing_support::runTask(local.close());
}

std::int64_t unsentIn(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL", -1,
                     &statement, nullptr);
  const std::int64_t unsent = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  sqlite3_close_v2(db);
  return unsent;
}

// Sends `requests` again to `base`, one after another, each answer awaited;
// `afterAnswer(i)` runs after the i-th answer. False when an answer was not
// a success.
template <typename AfterAnswer>
bool replay(QNetworkAccessManager& network, const std::string& base,
            const std::vector<fake_backend::RecordedRequest>& requests, AfterAnswer afterAnswer) {
  // Headers the network stack writes itself, as it did for the drain.
  static const std::vector<std::string> kOwnHeaders = {"host", "content-length", "connection", "accept-encoding",
                                                       "accept-language", "user-agent"};
  QEventLoop loop;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& recorded = requests[i];
    std::string target = base + recorded.path;
    if (!recorded.rawQuery.empty()) target += "?" + recorded.rawQuery;
    QNetworkRequest request(QUrl(QString::fromStdString(target)));
    for (const auto& [name, value] : recorded.headers) {
      if (std::find(kOwnHeaders.begin(), kOwnHeaders.end(), name) != kOwnHeaders.end()) continue;
      request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    QNetworkReply* reply =
        network.sendCustomRequest(request, QByteArray::fromStdString(recorded.method), recorded.body);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    if (status < 200 || status >= 300) return false;
    afterAnswer(i);
  }
  return true;
}

void BM_MarkingOutboxAfterTheNetworkReturns(benchmark::State& state) {
  const int kRows = static_cast<int>(state.range(0));
  RemoteFake remote;
  testing_support::TempDir dir;
  foundation::KeyFileDataProtection protection(dir.file("key"));
  const auto seeded = dir.file("seeded");
  seedMarkings(seeded, protection, kRows);

  QNetworkAccessManager network;
  network.setProxy(QNetworkProxy::NoProxy);
  remote_db::BackendClient backend(remote_db::BackendConfig(remote.url(), remote.key()), foundation::Clock::system(),
                                   remote_db::BackendClient::Options(), &network);
  testing_support::runTask(backend.signInWithPassword("m1@machine.local", "secret"));
  remote_db::RemoteDatabase remoteDb(backend);
  remote.takeRequests();

  double drainSeconds = 0;
  double replaySeconds = 0;
  double floorSeconds = 0;
  int run = 0;
  for (auto _ : state) {
    // The drain, on a fresh copy of the file.
    const auto folder = dir.file("run" + std::to_string(run++));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(seeded / "app.db", folder / "app.db");
    double drained = 0;
    {
      local_db::LocalDatabase local(optionsFor(folder), foundation::Clock::system(), protection);
      remote_db::BackendAvailability availability(std::chrono::seconds(20), foundation::Clock::system());
      SignedIn user;
      quorvane_api::ControlMeasurementFeature feature(remoteDb, local, availability, user, foundation::Clock::system(),
                                                      foundation::TimerFactory::system(), [](const std::string&) {});
      // The file is open before the clock starts.
      testing_support::runTask(local.harvestObjectUniquePrinterMarkDao().loadUnsynced());
      QElapsedTimer wall;
      wall.start();
      testing_support::runTask(feature.drainOutbox(), std::chrono::minutes(10));
      drained = static_cast<double>(wall.nsecsElapsed()) / 1e9;
      testing_support::runTask(local.close());
    }
    state.SetIterationTime(drained);
    drainSeconds += drained;
    if (unsentIn(folder / "app.db") != 0) {
      state.SkipWithError("markings are left unsent");
      return;
    }
    auto requests = remote.takeRequests();
    std::erase_if(requests, [](const auto& r) { return r.path != kMarkingPath; });
    if (requests.size() != static_cast<std::size_t>(kRows)) {
      state.SkipWithError("the drain did not send one request a marking");
      return;
    }

    // The replay of the same requests.
    QElapsedTimer wall;
    wall.start();
    if (!replay(network, remote.url(), requests, [](std::size_t) {})) state.SkipWithError("a replayed request failed");
    replaySeconds += static_cast<double>(wall.nsecsElapsed()) / 1e9;
    remote.takeRequests();

    // The floor: the replay with one durable commit a row.
    const auto floorFile = folder / "floor.db";
    std::filesystem::copy_file(seeded / "app.db", floorFile);
    sqlite3* db = nullptr;
    sqlite3_open_v2(floorFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stamp = nullptr;
    sqlite3_prepare_v2(db, "UPDATE harvest_object_unique_printer_mark SET synced_at = ? WHERE id = ?", -1, &stamp,
                       nullptr);
    std::vector<std::string> ids;
    for (const auto& r : requests) ids.push_back(Json::parse(r.body.toStdString()).at("p_id").get<std::string>());
    const std::string now = "2025-03-02T06:00:00.000Z";
    wall.restart();
    replay(network, remote.url(), requests, [&](std::size_t i) {
      sqlite3_bind_text(stamp, 1, now.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(stamp, 2, ids[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(stamp);
      sqlite3_reset(stamp);
    });
    floorSeconds += static_cast<double>(wall.nsecsElapsed()) / 1e9;
    sqlite3_finalize(stamp);
    sqlite3_close_v2(db);
    remote.takeRequests();
    if (unsentIn(floorFile) != 0) state.SkipWithError("the floor left markings unsent");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = kRows;
  state.counters["drain_s"] = drainSeconds / n;
  state.counters["replay_s"] = replaySeconds / n;
  state.counters["floor_s"] = floorSeconds / n;
  state.counters["drain_over_replay"] = drainSeconds / replaySeconds;
  state.counters["drain_over_floor"] = drainSeconds / floorSeconds;
}
BENCHMARK(BM_MarkingOutboxAfterTheNetworkReturns)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

}  // namespace
