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
//
// BM_WaitingRowsAfterTheNetworkReturns measures the whole program's
// catch-up instead (markings and machine events, the catch-up's wait
// included) against a raw replay of its uploads over one connection; see
// there.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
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
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>

#include "fake_backend/fake_backend.h"
#include "foundation/async.h"
#include "foundation/data_protection.h"
#include "local_db/local_database.h"
#include "local_db/sql_value.h"
#include "quorvane_api/current_user.h"
#include "quorvane_api/features/control_measurement/control_measurement_feature.h"
#include "quorvane_api/quorvane_client.h"
#include "remote_db/backend_availability.h"
#include "remote_db/backend_client.h"
#include "remote_db/remote_database.h"
#include "services/backend/backend_catch_up.h"
#include "services/backend/harvest_sync.h"
#include "services/backend/machine_account_backend.h"
#include "services/backend/machine_session.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace {

using remote_db::Json;
using shared_kernel::DateTime;

constexpr const char* kMarkingPath = "/rest/v1/rpc/create_printer_marking";

// The fake backend, built, served and destroyed on its own thread (as a
// remote service would be); `serve` sets it up there and starts it.
class FakeOnThread {
 public:
  ~FakeOnThread() { stop(); }

  std::string url() const { return _url; }
  std::string key() const { return _key; }
  quint16 port() const { return _port; }

  void refuseConnections() {
    onThread([this] { _fake->refuseConnections(); });
  }
  void acceptConnections() {
    onThread([this] { _fake->acceptConnections(); });
  }

  // The requests recorded since the last call, and forgets them.
  std::vector<fake_backend::RecordedRequest> takeRequests() {
    std::vector<fake_backend::RecordedRequest> requests;
    onThread([&] {
      requests = _fake->requests();
      _fake->clearRequests();
    });
    return requests;
  }

 protected:
  void serve(const std::function<void(fake_backend::FakeBackend&)>& setUp) {
    _thread.start();
    _context.moveToThread(&_thread);
    onThread([&] {
      _fake = std::make_unique<fake_backend::FakeBackend>();
      setUp(*_fake);
      _fake->start();
      _url = _fake->url();
      _key = _fake->key();
      _port = _fake->port();
    });
  }

  // Destroys the fake on its thread and ends the thread; a fake whose
  // handlers use its own members stops before they go.
  void stop() {
    if (!_thread.isRunning()) return;
    onThread([this] { _fake.reset(); });
    _thread.quit();
    _thread.wait();
  }

  template <typename F>
  void onThread(F fn) {
    QMetaObject::invokeMethod(&_context, std::move(fn), Qt::BlockingQueuedConnection);
  }

  QObject& context() { return _context; }
  fake_backend::FakeBackend& fake() { return *_fake; }

 private:
  QThread _thread;
  QObject _context;
  std::unique_ptr<fake_backend::FakeBackend> _fake;
  std::string _url;
  std::string _key;
  quint16 _port = 0;
};

// A fake backend that takes every marking.
class RemoteFake : public FakeOnThread {
 public:
  RemoteFake() {
    serve([](fake_backend::FakeBackend& fake) {
      fake.onRpc("create_printer_marking", [](const fake_backend::RpcRequest&) { return Json("marking stored"); });
      fake.addUser("m1@machine.local", "secret", "u1");
    });
  }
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
void seedMarkings(const std::filesystem::path& folder, foundation::DataProtection& protection, int count,
                  const std::string& email = "m1@machine.local") {
  local_db::LocalDatabase local(optionsFor(folder), foundation::Clock::system(), protection);
  testing_support::runTask(local.database().run([count, email](local_db::Session& s) {
    s.transaction([&] {
      s.execute("INSERT INTO system_user (id, created_at, email, type) "
                "VALUES ('u1', '2025-01-01T00:00:00.000Z', ?, 'machine')",
                local_db::sqlArgs(email));
      s.execute("INSERT INTO harvest_object (id, object_user_id, contract_number, object_name) "
                "VALUES (1, 'OBJ-1', 'K-1', 'N')");
      const DateTime start = DateTime::utc(2025, 3, 1, 6);
      for (int n = 0; n < count; ++n) {
        const DateTime initiated = start.addSeconds(n * 20);
        s.execute("INSERT INTO harvest_object_unique_printer_mark (id, organization_id, harvest_object_id, "
                  "system_user_id, marking_row_1, marking_row_2, latitude, longitude, marking_initiated_at, "
                  "marking_completed_at, assortment_key) VALUES (?, 3, 1, 'u1', 'OBJ-1', ?, ?, ?, ?, ?, ?)",
                  local_db::sqlArgs("6f1c2a3e-0000-4000-8000-" + std::to_string(100000000000 + n),
                                    std::string("T").append(std::to_string(n)), 62.0 + n * 1e-5, 17.0 + n * 1e-5, initiated,
                                    initiated.addSeconds(3), std::string("product:3:41")));
      }
    });
  }), std::chrono::minutes(5));
  testing_support::runTask(local.close());
}

// The single number `sql` answers in the database file `file`.
std::int64_t countIn(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  const std::int64_t count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  sqlite3_close_v2(db);
  return count;
}

std::int64_t unsentIn(const std::filesystem::path& file) {
  return countIn(file, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL");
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

// ---- From the network's return until the backend holds what waited ----

constexpr const char* kMachineEmail = "2340@machines.test";
constexpr const char* kMachineKey = "key-7";
constexpr const char* kEventPath = "/rest/v1/machine_event";

// The fake backend as the whole program meets it after a day offline: a
// machine account, what the harvest sync asks (no organizations), the
// markings' procedure and the machine events' table. It tells, from its own
// thread, the moment it holds `target` rows of the markings and events.
class ProgramFake : public FakeOnThread {
 public:
  ProgramFake() {
    serve([this](fake_backend::FakeBackend& fake) {
      fake.addUser(kMachineEmail, kMachineKey, "u1");
      fake.table("system_user").push_back({{"id", "u1"},
                                           {"created_at", "2025-01-02T03:04:05Z"},
                                           {"email", kMachineEmail},
                                           {"type", "harvester"},
                                           {"metadata", nullptr}});
      auto& rest = fake.rest();
      for (const char* table : {"organization", "organization_member", "organization_member_role",
                                "organization_invitation", "machine_event", "machine_status"}) {
        rest.table(table);
      }
      rest.addForeignKey({"organization_member", "system_user_id", "system_user"});
      rest.addForeignKey({"organization_member_role", "organization_member_id", "organization_member"});
      rest.addForeignKey({"organization_member_role", "role_id", "role"});
      fake.onRpc("has_global_permission", [](const fake_backend::RpcRequest&) { return Json(false); });
      fake.onRpc("accessible_organization_ids", [](const fake_backend::RpcRequest&) { return Json::array(); });
      fake.onRpc("list_shared_harvest_objects", [](const fake_backend::RpcRequest&) { return Json::array(); });
      fake.onRpc("create_printer_marking", [this](const fake_backend::RpcRequest&) {
        ++_markings;
        return Json("marking stored");
      });
      QObject::connect(&fake, &fake_backend::FakeBackend::requestReceived, &context(), [this] { check(); });
    });
  }

  ~ProgramFake() { stop(); }

  // Empties the markings and events it holds; from now on `reached` runs
  // (on the fake's thread) once it holds `target` of them.
  void expect(std::size_t target, std::function<void()> reached) {
    onThread([&] {
      _markings = 0;
      fake().table("machine_event").clear();
      _target = target;
      _reached = std::move(reached);
    });
  }
  // Markings and events held.
  std::size_t held() {
    std::size_t rows = 0;
    onThread([&] { rows = heldNow(); });
    return rows;
  }

 private:
  std::size_t heldNow() { return _markings + fake().rest().rows("machine_event").size(); }

  void check() {
    if (_reached && heldNow() >= _target) std::exchange(_reached, nullptr)();
  }

  std::size_t _markings = 0;
  std::size_t _target = 0;
  std::function<void()> _reached;
};

// Writes `count` machine events waiting in the outbox of the database file
// in `folder`, one a minute, each of its own kind (none merges).
void seedEvents(const std::filesystem::path& folder, foundation::DataProtection& protection, int count) {
  local_db::LocalDatabase local(optionsFor(folder), foundation::Clock::system(), protection);
  testing_support::runTask(local.database().run([count](local_db::Session& s) {
    s.transaction([&] {
      const DateTime start = DateTime::utc(2025, 3, 1, 6);
      for (int n = 0; n < count; ++n) {
        const DateTime at = start.addSeconds(n * 60);
        s.execute("INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, "
                  "details, merge_key) VALUES (?, 'ink_pressure_high', 'warning', 'module', ?, ?, ?, ?)",
                  local_db::sqlArgs("7a2d3b4f-0000-4000-8000-" + std::to_string(100000000000 + n), at, at,
                                    std::string(R"({"pressure_kpa": )") + std::to_string(300 + n % 50) + "}",
                                    "event-" + std::to_string(n)));
      }
    });
  }), std::chrono::minutes(5));
  testing_support::runTask(local.close());
}

// One connection of plain HTTP/1.1 with keep-alive, written directly on a
// socket: what the uploads cost on the wire and in the backend alone.
class RawConnection {
 public:
  explicit RawConnection(quint16 port) : _port(port) {
    _socket = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    _open = ::connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(_socket); }

  // Sends `request` and reads its whole answer; its status (0: none).
  int exchange(const fake_backend::RecordedRequest& request) {
    if (!_open) return 0;
    std::string text = request.method + " " + request.path;
    if (!request.rawQuery.empty()) text += "?" + request.rawQuery;
    text += " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(_port) + "\r\n";
    for (const auto& [name, value] : request.headers) {
      if (name == "host" || name == "content-length" || name == "connection") continue;
      text += name + ": " + value + "\r\n";
    }
    text += "Content-Length: " + std::to_string(request.body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    text.append(request.body.constData(), static_cast<std::size_t>(request.body.size()));
    for (std::size_t sent = 0; sent < text.size();) {
      const auto n = ::send(_socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return 0;
      sent += static_cast<std::size_t>(n);
    }
    // The head, then as many bytes of body as it announces.
    std::size_t headEnd;
    while ((headEnd = _buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return 0;
    }
    const std::string head = _buffer.substr(0, headEnd + 4);
    const int status = std::atoi(head.c_str() + 9);
    std::size_t length = 0;
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
      length = std::strtoull(lower.c_str() + at + 17, nullptr, 10);
    }
    while (_buffer.size() < head.size() + length) {
      if (!fill()) return 0;
    }
    _buffer.erase(0, head.size() + length);
    return status;
  }

 private:
  bool fill() {
    char chunk[65536];
    const auto n = ::recv(_socket, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    _buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  quint16 _port;
  int _socket = -1;
  bool _open = false;
  std::string _buffer;
};

double secondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

// The whole program's catch-up after a day offline: N/2 markings and N/2
// machine events wait in the database file, the network is down and the
// catch-up waits for its next try (the first pause after a failed run).
// Then the network returns, and the program's own requests go on (a
// telemetry reading, answered at once). Measured: from the return until the
// backend holds all N rows (return_s), against a raw replay of the same
// uploads over one keep-alive connection, each answer read before the next
// request (replay_s).
void BM_WaitingRowsAfterTheNetworkReturns(benchmark::State& state) {
  const int kRows = static_cast<int>(state.range(0));
  ProgramFake remote;
  testing_support::TempDir dir;
  foundation::KeyFileDataProtection protection(dir.file("key"));
  const auto seeded = dir.file("seeded");
  seedMarkings(seeded, protection, kRows / 2, kMachineEmail);
  seedEvents(seeded, protection, kRows - kRows / 2);

  double returnSeconds = 0;
  double replaySeconds = 0;
  int run = 0;
  for (auto _ : state) {
    const auto folder = dir.file("return" + std::to_string(run++));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(seeded / "app.db", folder / "app.db");
    std::chrono::steady_clock::time_point returned;
    std::chrono::steady_clock::time_point held;
    {
      // The client's own network managers, as in the program.
      remote_db::BackendClient backend(remote_db::BackendConfig(remote.url(), remote.key()));
      quorvane_api::QuorvaneClientOptions settings;
      settings.dataProtection = &protection;
      quorvane_api::QuorvaneClient client(optionsFor(folder), backend, settings);
      services::MachineSession session;
      services::HarvestSync sync(client, session);
      const auto account =
          testing_support::runTask(client.authentication.signInWithCredentials(kMachineEmail, kMachineKey));
      if (!account) {
        state.SkipWithError("the machine account did not sign in");
        return;
      }
      session.set(services::machineAccountFrom(account));
      auto catchUp = std::make_unique<services::BackendCatchUp>(client, session, sync);

      // Offline: the start's run fails, a try waits.
      remote.refuseConnections();
      testing_support::runTask(catchUp->run(), std::chrono::minutes(1));
      if (!catchUp->waitingPause()) {
        state.SkipWithError("no try waits after the run without network");
        return;
      }
      for (const auto& request : remote.takeRequests()) {
        if (request.path == kMarkingPath || request.path == kEventPath) {
          state.SkipWithError("rows went out before the network was down");
          return;
        }
      }

      QEventLoop loop;
      remote.expect(static_cast<std::size_t>(kRows), [&] {
        held = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
      });
      QTimer limit;
      limit.setSingleShot(true);
      QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
      limit.start(std::chrono::minutes(10));
      remote.acceptConnections();
      returned = std::chrono::steady_clock::now();
      foundation::startDetached(client.machineTelemetry.reportReadings(Json{{"ink_level_percent", 61}}),
                                "a telemetry reading");
      loop.exec();
      if (remote.held() < static_cast<std::size_t>(kRows)) {
        state.SkipWithError("the backend did not get every waiting row within 10 minutes");
        return;
      }
      // The run ends (the last rows settled) before the program goes.
      QElapsedTimer settling;
      settling.start();
      while (catchUp->running() && settling.elapsed() < 5 * 60 * 1000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
      }
      catchUp.reset();
      testing_support::runTask(client.dispose());
    }
    const double returnTook = secondsSince(returned, held);
    state.SetIterationTime(returnTook);
    returnSeconds += returnTook;

    auto requests = remote.takeRequests();
    std::erase_if(requests, [](const auto& r) {
      return !(r.method == "POST" && (r.path == kMarkingPath || r.path == kEventPath));
    });
    if (unsentIn(folder / "app.db") != 0 || countIn(folder / "app.db", "SELECT COUNT(*) FROM machine_event_outbox")) {
      state.SkipWithError("rows are left unsent");
      return;
    }

    // The raw replay of the same uploads.
    remote.expect(static_cast<std::size_t>(kRows), [] {});
    RawConnection connection(remote.port());
    const auto start = std::chrono::steady_clock::now();
    for (const auto& request : requests) {
      const int status = connection.exchange(request);
      if (status < 200 || status >= 300) {
        state.SkipWithError("a replayed upload failed");
        return;
      }
    }
    replaySeconds += secondsSince(start, std::chrono::steady_clock::now());
    if (remote.held() != static_cast<std::size_t>(kRows)) {
      state.SkipWithError("the replay did not give the backend every row");
      return;
    }
    remote.takeRequests();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = kRows;
  state.counters["return_s"] = returnSeconds / n;
  state.counters["replay_s"] = replaySeconds / n;
  state.counters["return_over_replay"] = returnSeconds / replaySeconds;
}
BENCHMARK(BM_WaitingRowsAfterTheNetworkReturns)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
