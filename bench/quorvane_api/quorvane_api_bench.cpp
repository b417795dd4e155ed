// The first sync of one large harvest object: 10,000 or 50,000 stems with 4
// logs and 2 coordinates each, in detail pages of 2,000 stems, from the fake
// backend (on a thread of its own, as a remote service would be, building
// each page when it is asked for) over the loopback into a new database
// file. Reports the wall time, the mirror rows written per second, the
// longest stall of the event loop meanwhile (the worst lateness of a 1 ms
// repeating timer), and the peak resident growth of the whole process during
// the sync beside that of plain SQLite writing the same rows into a new file
// of the same schema (the floor).
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "fake_backend/fake_backend.h"
#include "foundation/data_protection.h"
#include "harvest_detail_seed.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/tables/all_tables.h"
#include "quorvane_api/quorvane_client.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace {

using remote_db::Json;

constexpr std::int64_t kLogsPerStem = 4;
constexpr std::int64_t kPageStems = 2000;

// Resets the peak resident size of this process to the current one.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// "VmHWM" or "VmRSS" of this process, in MiB.
double memoryMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// The fake backend, built, served and destroyed on its own thread. Each
// detail page is built when it is asked for.
class RemoteFake {
 public:
  explicit RemoteFake(std::int64_t stems) {
    _thread.start();
    _context.moveToThread(&_thread);
    QMetaObject::invokeMethod(
        &_context,
        [this, stems] {
          _fake = std::make_unique<fake_backend::FakeBackend>();
          _fake->onRpc("get_org_object_detail", [stems](const fake_backend::RpcRequest& request) {
            const std::int64_t first = request.params.at("p_after_stem_number").get<std::int64_t>() + 1;
            const std::int64_t last = first + kPageStems - 1;
            return Json(quorvane_api_test::detailPage(17, 4, 170, first, kPageStems, kLogsPerStem,
                                                      last < stems ? Json(last) : Json(nullptr)));
          });
          _fake->start();
          _url = _fake->url();
          _key = _fake->key();
        },
        Qt::BlockingQueuedConnection);
  }

  ~RemoteFake() {
    QMetaObject::invokeMethod(&_context, [this] { _fake.reset(); }, Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
  }

  std::string url() const { return _url; }
  std::string key() const { return _key; }

 private:
  QThread _thread;
  QObject _context;
  std::unique_ptr<fake_backend::FakeBackend> _fake;
  std::string _url;
  std::string _key;
};

// Plain SQLite writing a sync's rows: per page the parents, per stem the
// stem, its logs and its coordinates, one transaction a page, with the
// statements the mirror runs. Gives the peak resident growth in MiB.
double plainSqlitePeak(const std::filesystem::path& file, std::int64_t stems) {
  using namespace local_db;
  schema::createDatabaseFile(file);
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  const auto prepare = [db](const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    return statement;
  };
  const auto all = [](const TableSpec& table) { return (std::uint64_t{1} << table.columns.size()) - 1; };
  const auto step = [](sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error("plain SQLite: a write failed");
    sqlite3_reset(statement);
  };
  malloc_trim(0);
  const double before = memoryMiB("VmRSS");
  resetPeakMemory();
  const int parentsWritten = sqlite3_exec(db,
               "INSERT INTO machine (id, machine_key, machine_base_manufacturer, machine_base_model) "
               "VALUES (17, 'M17', 'Ponsse', 'Scorpion');"
               "INSERT INTO harvest_object (id, object_user_id, contract_number, object_name) "
               "VALUES (170, 'U170', 'C170', 'Object 170');"
               "INSERT INTO object_definition (machine_id, harvest_object_id, object_key, object_user_id, object_name, "
               "contract_number, start_date) VALUES (17, 170, 4, 'U170', 'Object 170', 'C170', "
               "'2024-05-01T06:00:00.000Z');"
               "INSERT INTO species_group_definition (machine_id, species_group_key, species_group_modification_date, "
               "species_group_user_id, species_group_name) VALUES (17, 1, '2024-05-01T06:00:00.000Z', 'TA', 'Pine');"
               "INSERT INTO classified_product_definition (machine_id, species_group_key, product_key, product_name) "
               "VALUES (17, 1, 1, 'Product 1'), (17, 1, 2, 'Product 2');",
               nullptr, nullptr, nullptr);
  if (parentsWritten != SQLITE_OK) throw std::runtime_error("plain SQLite: the parents were not written");
  sqlite3_stmt* stem = prepare(Session::upsertStatement(Stem::tableSpec(), all(Stem::tableSpec())));
  sqlite3_stmt* log = prepare(Session::upsertStatement(LogTable::tableSpec(), all(LogTable::tableSpec())));
  sqlite3_stmt* coordinate =
      prepare(Session::upsertStatement(StemCoordinates::tableSpec(), all(StemCoordinates::tableSpec())));
  for (std::int64_t first = 1; first <= stems; first += kPageStems) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (std::int64_t n = first; n < first + kPageStems; ++n) {
      const std::int64_t stemValues[] = {17, 4, 0, 0, 1, n, n};
      for (int i = 0; i < 7; ++i) sqlite3_bind_int64(stem, i + 1, stemValues[i]);
      sqlite3_bind_null(stem, 3);
      sqlite3_bind_null(stem, 4);
      sqlite3_bind_text(stem, 8, "2024-05-02T07:00:00.000Z", -1, SQLITE_STATIC);
      sqlite3_bind_text(stem, 9, "normal", -1, SQLITE_STATIC);
      step(stem);
      for (int position = 0; position < 2; ++position) {
        const std::int64_t keys[] = {17, 4, n, position};
        for (int i = 0; i < 4; ++i) sqlite3_bind_int64(coordinate, i + 1, keys[i]);
        sqlite3_bind_double(coordinate, 5, 62.0 + static_cast<double>(n) * 1e-5);
        sqlite3_bind_double(coordinate, 6, 17.0 + position * 1e-5);
        sqlite3_bind_int64(coordinate, 7, 120);
        step(coordinate);
      }
      for (std::int64_t l = 1; l <= kLogsPerStem; ++l) {
        const std::int64_t values[] = {17, 4, n, l, 1, 180, 0, 260, 430};
        for (int i = 0; i < 9; ++i) sqlite3_bind_int64(log, i + 1, values[i]);
        sqlite3_bind_null(log, 7);
        step(log);
      }
    }
    sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
  }
  const double peak = memoryMiB("VmHWM") - before;
  for (sqlite3_stmt* statement : {stem, log, coordinate}) sqlite3_finalize(statement);
  sqlite3_close_v2(db);
  return peak;
}

void BM_FirstSyncOfALargeObject(benchmark::State& state) {
  const std::int64_t kStems = state.range(0);
  RemoteFake remote(kStems);
  QNetworkAccessManager network;
  network.setProxy(QNetworkProxy::NoProxy);
  remote_db::BackendClient backend(remote_db::BackendConfig(remote.url(), remote.key()), foundation::Clock::system(),
                                   remote_db::BackendClient::Options(), &network);
  quorvane_api::PublicHarvestObject object;
  object.harvestObjectId = 170;
  object.machineId = 17;
  object.objectKey = 4;
  object.stemCount = kStems;
  object.logCount = kStems * kLogsPerStem;
  // Rows written: per page the machine, object, definition, species group
  // and two products; per stem the stem, its logs and two coordinates.
  const std::int64_t rows = (kStems / kPageStems) * 6 + kStems * (1 + kLogsPerStem + 2);

  double worstStallMs = 0;
  double totalSeconds = 0;
  double peakMiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testing_support::TempDir dir;
    foundation::KeyFileDataProtection protection(dir.file("key"));
    local_db::LocalDatabaseOptions options;
    const std::string folder = dir.path().string();
    options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder; };
    quorvane_api::QuorvaneClientOptions settings;
    settings.dataProtection = &protection;
    auto client = std::make_unique<quorvane_api::QuorvaneClient>(std::move(options), backend, settings);
    // Open and create the file before the clock starts.
    testing_support::runTask(client->organization.getAllCachedHarvestObjects(), std::chrono::seconds(30));

    QElapsedTimer sinceTick;
    double stallMs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      stallMs = std::max(stallMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - 1.0);
      sinceTick.restart();
    });
    QElapsedTimer wall;
    malloc_trim(0);
    const double before = memoryMiB("VmRSS");
    resetPeakMemory();
    state.ResumeTiming();

    wall.start();
    sinceTick.start();
    ticker.start(1);
    testing_support::runTask(client->organization.syncObjectDetail({object}), std::chrono::seconds(300));
    ticker.stop();
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    peakMiB = std::max(peakMiB, memoryMiB("VmHWM") - before);

    state.PauseTiming();
    const auto logs = testing_support::runTask(client->localDatabase().harvestMirrorDao().loadObjectLogCounts());
    if (logs.at("17:4") != kStems * kLogsPerStem) state.SkipWithError("the mirror is incomplete");
    testing_support::runTask(client->dispose());
    client.reset();
    worstStallMs = std::max(worstStallMs, stallMs);
    totalSeconds += seconds;
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows_per_s"] = static_cast<double>(rows) * static_cast<double>(state.iterations()) / totalSeconds;
  state.counters["worst_ui_stall_ms"] = worstStallMs;
  state.counters["peak_MiB"] = peakMiB;
  testing_support::TempDir plain;
  state.counters["sqlite_peak_MiB"] = plainSqlitePeak(plain.file("plain.db"), kStems);
}
BENCHMARK(BM_FirstSyncOfALargeObject)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
