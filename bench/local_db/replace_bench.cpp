// Local database: the whole replace of the database in use with an imported
// file, from the question to the staged file, beside its plain-SQLite floor.
//
// The replace makes the calls the database handler makes: the import is
// checked and rebuilt, the question counts what goes over and what the
// rebuilt file keeps of its own, and the replace carries the unsent rows of
// the database in use into the rebuilt file and stages it, with every check
// in force. The floor moves the same rows once with the program's own
// statements in one transaction on one connection: every declared table of
// the import into a new database of the program's schema, then the unsent
// rows of the database in use into it (INSERT OR REPLACE).
//
// Two sizes: a day's backlog (markings, measurements, loads with claims,
// drops and tracks, landings, machine events) in a database in use of about
// 200 MB, and a backlog of about a million unsent outbox rows. The import is
// the same data as of yesterday (a backup), everything in it sent.
// A second argument runs the flow as it was before the question's carry
// was kept for the replace (three carries), for comparison.
// Counters: seconds of the question, of the replace after it, of the whole
// replace and of the floor (medians of the iterations), and their ratio (1
// is as fast as plain SQLite; the goal is at most 1.5).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "local_db/app_database.h"
#include "local_db_bench_support.h"
#include "local_db/dao/dao_support.h"
#include "local_db/dao/sign_out_cache_dao.h"
#include "local_db/database_files.h"
#include "local_db/database_snapshot.h"
#include "local_db/outbox_carry.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"
#include "local_db/tables/database_tables.h"

using namespace local_db;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using local_db_bench::ScratchFolder;
using local_db_bench::wait;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---------------------------------------------------------------- the data

constexpr const char* kSent = "'2026-12-15T16:00:00Z'";
constexpr const char* kToday = "'2026-12-16T09:30:00Z'";

std::string numbers(std::int64_t count) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) + ") ";
}

// Yesterday's data, all of it sent: an object of `stems` stems with four
// logs each and their positions, the loads that forwarded a quarter of
// them with their claims, drops and tracks, and the markings and control
// measurements of a season.
void makeBase(const fs::path& file, std::int64_t stems) {
  schema::createDatabaseFile(file);
  auto connection = Connection::open(file);
  const std::string ts = kSent;
  const std::int64_t claimed = stems / 4;  // the first quarter of the stems, with their logs
  const std::int64_t loads = claimed / 100;
  connection->executeScript(
      "PRAGMA foreign_keys = OFF; BEGIN;"
      "INSERT INTO machine VALUES (1, 'machine-1', 'Brand', 'Model');"
      "INSERT INTO harvest_object VALUES (1, 'user-object-1', 'contract-1', 'Object 1');"
      "INSERT INTO system_user VALUES ('user-1', " + ts + ", 'driver@example.org', 'user', NULL);"
      "INSERT INTO log_match_criteria VALUES ('criteria-1', 1, " + ts + ", 'Standard', '', 10, 10, 10, 20, 50);" +
      numbers(stems) +
      "INSERT INTO stem (machine_id, object_key, sub_object_key, hpr_file_status_id, species_group_key, stem_number, "
      "stem_key, harvest_date, processing_category) SELECT 1, 1, NULL, NULL, 1 + i % 3, i, i, " + ts +
      ", 'normal' FROM n;" + numbers(stems * 4) +
      "INSERT INTO log (machine_id, object_key, stem_number, log_key, product_key, top_ob, mid_ob, butt_ob, length) "
      "SELECT 1, 1, (i - 1) / 4 + 1, (i - 1) % 4 + 1, 10 + i % 5, 200 + i % 100, 250 + i % 100, 300 + i % 100, "
      "400 + i % 200 FROM n;" + numbers(stems) +
      "INSERT INTO stem_coordinates (machine_id, object_key, stem_number, receiver_position, latitude, longitude, "
      "altitude) SELECT 1, 1, i, 1, 60.0 + i * 1e-6, 15.0 + i * 1e-6, 100 FROM n;" + numbers(20) +
      "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at, synced_at, "
      "outline, deleted_at) SELECT 'landing-' || i, 1, 1, 60.1, 15.1, 'Landing ' || i, " + ts + ", " + ts +
      ", NULL, NULL FROM n;" + numbers(loads) +
      "INSERT INTO forwarder_load (id, organization_id, harvest_object_id, harvest_sub_object_id, assortment_keys, "
      "started_at, unloaded_at, landing_id, synced_at) SELECT 'load-' || i, 1, 1, NULL, '[\"saw\"]', " + ts + ", " +
      ts + ", 'landing-' || (i % 20 + 1), " + ts + " FROM n;" + numbers(loads) +
      "INSERT INTO forwarder_load_drop (forwarder_load_id, assortment_key, landing_id, dropped_at, synced_at) "
      "SELECT 'load-' || i, 'saw', 'landing-' || (i % 20 + 1), " + ts + ", " + ts + " FROM n;" + numbers(loads) +
      "INSERT INTO forwarder_load_track (forwarder_load_id, points) SELECT 'load-' || i, hex(randomblob(1500)) "
      "FROM n;" + numbers(claimed * 4) +
      "INSERT INTO forwarder_load_log (machine_id, object_key, stem_number, log_key, forwarder_load_id, "
      "assortment_key, synced_at, released_at) SELECT 1, 1, (i - 1) / 4 + 1, (i - 1) % 4 + 1, "
      "'load-' || ((i - 1) / 400 + 1), 'saw', " + ts + ", NULL FROM n;" + numbers(stems / 8) +
      "INSERT INTO harvest_object_unique_printer_mark (id, organization_id, synced_at, harvest_object_id, "
      "harvest_sub_object_id, system_user_id, marking_row_1, marking_row_2, latitude, longitude, "
      "marking_initiated_at, marking_completed_at, forwarder_load_id, assortment_key) SELECT 'mark-' || i, 1, " +
      ts + ", 1, NULL, 'user-1', 'A' || i, 'B', 60.2, 15.2, " + ts + ", " + ts + ", NULL, NULL FROM n;" +
      "COMMIT;");
}

// The unsent rows the database in use gathered since: `markings` markings,
// a fifth as many control measurements of them, `loads` loads of 120
// claims each with a drop and a track, `events` machine events and ten
// landings. Their ids and logs are of none of the base's rows.
void addBacklog(const fs::path& file, std::int64_t stems, std::int64_t markings, std::int64_t loads,
                std::int64_t events) {
  auto connection = Connection::open(file);
  const std::string ts = kToday;
  const std::string firstStem = std::to_string(stems / 2);
  connection->executeScript(
      "PRAGMA foreign_keys = OFF; BEGIN;" + numbers(10) +
      "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at, synced_at, "
      "outline, deleted_at) SELECT 'day-landing-' || i, 1, 1, 60.3, 15.3, 'New landing ' || i, " + ts +
      ", NULL, NULL, NULL FROM n;" + numbers(markings) +
      "INSERT INTO harvest_object_unique_printer_mark (id, organization_id, synced_at, harvest_object_id, "
      "harvest_sub_object_id, system_user_id, marking_row_1, marking_row_2, latitude, longitude, "
      "marking_initiated_at, marking_completed_at, forwarder_load_id, assortment_key) SELECT 'day-mark-' || i, 1, "
      "NULL, 1, NULL, 'user-1', 'D' || i, 'E', 60.4, 15.4, " + ts + ", " + ts + ", NULL, NULL FROM n;" +
      numbers(markings / 5) +
      "INSERT INTO control_measurement (id, organization_id, synced_at, harvest_object_id, harvest_sub_object_id, "
      "harvest_object_unique_printer_mark_id, log_match_criteria_id, deviation_policy_id, "
      "measured_by_organization_id, machine_id, object_key, stem_number, log_key, marking_row_1, marking_row_2, "
      "top_ob, mid_ob, butt_ob, length, system_user_id, measurement_date, butt_log, candidate_count, "
      "runner_up_margin) SELECT 'day-measure-' || i, 1, NULL, 1, NULL, 'day-mark-' || i, 'criteria-1', NULL, 1, 1, "
      "1, i, 1, 'D' || i, 'E', 210, 260, 310, 420, 'user-1', " + ts + ", 1, 3, 5 FROM n;" + numbers(loads) +
      "INSERT INTO forwarder_load (id, organization_id, harvest_object_id, harvest_sub_object_id, assortment_keys, "
      "started_at, unloaded_at, landing_id, synced_at) SELECT 'day-load-' || i, 1, 1, NULL, '[\"saw\"]', " + ts +
      ", " + ts + ", 'day-landing-' || (i % 10 + 1), NULL FROM n;" + numbers(loads) +
      "INSERT INTO forwarder_load_drop (forwarder_load_id, assortment_key, landing_id, dropped_at, synced_at) "
      "SELECT 'day-load-' || i, 'saw', 'day-landing-' || (i % 10 + 1), " + ts + ", NULL FROM n;" + numbers(loads) +
      "INSERT INTO forwarder_load_track (forwarder_load_id, points) SELECT 'day-load-' || i, hex(randomblob(1500)) "
      "FROM n;" + numbers(loads * 120) +
      "INSERT INTO forwarder_load_log (machine_id, object_key, stem_number, log_key, forwarder_load_id, "
      "assortment_key, synced_at, released_at) SELECT 1, 1, " + firstStem + " + (i - 1) / 4 + 1, (i - 1) % 4 + 1, "
      "'day-load-' || ((i - 1) / 120 + 1), 'saw', NULL, NULL FROM n;" + numbers(events) +
      "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, value, details, "
      "merge_key, count, build, refusals) SELECT 'event-' || i, 'printer.status', 'info', 'printer', " + ts + ", " +
      ts + ", i * 0.5, '{\"code\": ' || (i % 40) || '}', 'printer.status.' || (i % 40), 1, 6, 0 FROM n;" +
      "COMMIT;");
}

// ---------------------------------------------------------------- the floor

// The tables and rows the carry takes, as the outbox passes read them.
std::vector<std::pair<std::string, std::string>> unsentRows() {
  const std::string loads = std::string("forwarder_load_id IN ") + kLoadsWithUnsentWork;
  const std::string objects = "harvest_object_id IN (SELECT harvest_object_id FROM assortment_group_outbox)";
  return {
      {"log_match_criteria", "synced_at IS NULL"},
      {"harvest_object_unique_printer_mark", "synced_at IS NULL"},
      {"control_measurement", "synced_at IS NULL"},
      {"landing", "synced_at IS NULL"},
      {"forwarder_load", std::string("id IN ") + kLoadsWithUnsentWork},
      {"forwarder_load_log", loads},
      {"forwarder_load_drop", loads},
      {"forwarder_load_track", loads},
      {"assortment_group_outbox", "1"},
      {"assortment_group", objects},
      {"assortment_group_product", objects},
      {"application_setting", "synced_at IS NULL"},
      {"machine_event_outbox", "1"},
  };
}

std::string columnsOf(const std::string& table) {
  for (const TableSpec* spec : DatabaseTables::allTableSpecs()) {
    if (spec->sqlName != table) continue;
    std::string columns;
    for (const ColumnSpec& column : spec->columns) {
      columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column.sqlName);
    }
    return columns;
  }
  throw std::logic_error("no table " + table);
}

// Plain SQLite moving the same rows once: the import's declared tables into
// a new database of the schema, the unsent rows of the database in use over
// them, in one transaction; the file then put on the disk.
void floorReplace(const fs::path& import, const fs::path& inUse, const fs::path& into) {
  schema::createDatabaseFile(into);
  sqlite3* db = nullptr;
  sqlite3_open_v2(inUse.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // Plain: none of the triggers that count a database's local changes
  // (the carry too copies without them).
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  std::string sql = "PRAGMA foreign_keys = OFF; ATTACH DATABASE '" + into.string() + "' AS target; ATTACH DATABASE '" +
                    import.string() + "' AS imported; BEGIN;";
  for (const TableSpec* spec : DatabaseTables::allTableSpecs()) {
    const std::string table = quoteIdentifier(spec->sqlName);
    const std::string columns = columnsOf(std::string(spec->sqlName));
    sql += "INSERT INTO target." + table + " (" + columns + ") SELECT " + columns + " FROM imported." + table +
           " ORDER BY rowid;";
  }
  for (const auto& [name, where] : unsentRows()) {
    const std::string columns = columnsOf(name);
    sql += "INSERT OR REPLACE INTO target." + quoteIdentifier(name) + " (" + columns + ") SELECT " + columns +
           " FROM main." + quoteIdentifier(name) + " WHERE " + where + ";";
  }
  sql += "COMMIT;";
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close_v2(db);
  if (rc != SQLITE_OK) throw std::runtime_error("the floor failed: " + message);
}

// ---------------------------------------------------------------- the replace

// The database folder made known as the database handler has it: app.db
// opened once through connect.
void connectOnce(const fs::path& folder) {
  LocalDatabaseOptions options;
  options.initialDatabase = []() -> QCoro::Task<std::optional<Bytes>> { co_return std::nullopt; };
  options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder.string(); };
  AppDatabase db(connect(options));
  wait(db.run([](Session& s) { return readInteger(s.select("SELECT COUNT(*) FROM machine")[0].at(std::size_t{0})); }));
  wait(db.close());
}

struct Timings {
  std::vector<double> question;
  std::vector<double> replace;
  std::vector<double> floor;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_WholeReplace(benchmark::State& state) {
  const bool million = state.range(0) == 1;
  // The flow as it was before the question's carry was kept for the
  // replace, for comparison: a trial carry for the question's count, a
  // trial before the release and the carry after it.
  const bool threeCarries = state.range(1) == 1;
  // A day: 3,000 markings, 600 measurements, 40 loads (4,800 claims), 20,000
  // events. A million: 400,000 markings, 80,000 measurements, 2,500 loads
  // (300,000 claims), 220,000 events.
  const std::int64_t stems = 420'000;
  const std::int64_t markings = million ? 400'000 : 3'000;
  const std::int64_t loads = million ? 2'500 : 40;
  const std::int64_t events = million ? 220'000 : 20'000;

  ScratchFolder folder("brannoc-replace-bench");
  const fs::path base = folder.file("base.db");
  makeBase(base, stems);
  const fs::path inUseTemplate = folder.file("in-use-template.db");
  fs::copy_file(base, inUseTemplate);
  addBacklog(inUseTemplate, stems, markings, loads, events);
  const fs::path inUse = folder.file("app.db");
  fs::copy_file(inUseTemplate, inUse);
  connectOnce(folder.path());
  std::int64_t unsent = 0;
  {
    auto connection = Connection::open(inUse);
    Session session(*connection);
    for (const auto& [name, where] : unsentRows()) {
      unsent += readCount(session, "SELECT COUNT(*) FROM " + quoteIdentifier(name) + " WHERE " + where);
    }
  }

  Timings timings;
  std::int64_t carried = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove(inUse, ignored);
    fs::copy_file(inUseTemplate, inUse);
    const fs::path import = folder.file("import.db");
    fs::copy_file(base, import, fs::copy_options::overwrite_existing);
    state.ResumeTiming();

    // The question: the import checked and rebuilt, what goes over counted.
    const auto asked = Clock::now();
    const fs::path rebuilt = checkAndRebuildForReplacement(import);
    std::shared_ptr<PreparedCarry> carry;
    UnsentOutboxRows going;
    if (threeCarries) {
      going = unsentRowsToCarry(inUse, rebuilt);
      benchmark::DoNotOptimize(PreparedCarry(inUse, rebuilt).staying());
    } else {
      carry = std::make_shared<PreparedCarry>(inUse, rebuilt);
      going = carry->carried();
      benchmark::DoNotOptimize(carry->staying());
    }
    // The replace: released, carried, staged.
    const auto replacing = Clock::now();
    if (threeCarries) unsentRowsToCarry(inUse, rebuilt);  // the trial before the release
    const ReplacedDatabase replaced =
        wait(replaceWithRebuiltDatabase(rebuilt, []() -> QCoro::Task<> { co_return; }, std::move(carry)));
    const auto done = Clock::now();
    carried = replaced.carried.total();
    if (carried != going.total()) state.SkipWithError("the replace carried other rows than the question counted");

    state.PauseTiming();
    fs::remove(stagedDatabasePath(folder.path(), "app.db"), ignored);
    const fs::path floorFile = folder.file("floor.db");
    fs::remove(floorFile, ignored);
    fs::copy_file(base, import, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    const auto floorStart = Clock::now();
    floorReplace(import, inUse, floorFile);
    const auto floorDone = Clock::now();
    state.PauseTiming();
    fs::remove(floorFile, ignored);
    state.ResumeTiming();

    timings.question.push_back(seconds(replacing - asked));
    timings.replace.push_back(seconds(done - asked));
    timings.floor.push_back(seconds(floorDone - floorStart));
  }
  const double whole = median(timings.replace);
  const double floor = median(timings.floor);
  state.counters["file_MB"] = static_cast<double>(fs::file_size(inUseTemplate)) / 1e6;
  state.counters["unsent_rows"] = static_cast<double>(unsent);
  state.counters["carried"] = static_cast<double>(carried);
  state.counters["question_s"] = median(timings.question);
  state.counters["replace_s"] = whole;
  state.counters["floor_s"] = floor;
  state.counters["ratio"] = floor > 0 ? whole / floor : 0;
}
BENCHMARK(BM_WholeReplace)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"million", "three_carries"})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
