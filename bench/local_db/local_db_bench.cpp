// Local database: creating a new database file, and the bulk writes of the
// harvest mirror (stems, logs and coordinates in one transaction) measured
// side by side with plain SQLite issuing the same statements.
//
// Each write benchmark runs both per iteration on files set up alike:
//  - the project: companions built as the mirror builds them from the
//    backend's rows, checked on the caller's thread, written on the
//    database thread (AppDatabase, Session);
//  - plain SQLite: one connection of its own (foreign keys on, as the
//    project opens it) running the same SQL text (Session::upsertStatement)
//    with sqlite3_bind_* of the same values, date-times formatted with
//    localtime_r/gmtime_r and snprintf, in one transaction.
// Counters: rows/s of each (median run), their ratio by wall time and by
// CPU time (1 is as fast as plain SQLite), and for the million-row runs the
// peak memory each added (VmHWM, reset before each run).
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "local_db/app_database.h"
#include "local_db_bench_support.h"
#include "local_db/dao/harvest_mirror_dao.h"
#include "local_db/dao/harvest_object_unique_printer_mark_dao.h"
#include "local_db/schema.h"
#include "local_db/tables/all_tables.h"

using namespace local_db;
using shared_kernel::DateTime;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using local_db_bench::ScratchFolder;
using local_db_bench::wait;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---------------------------------------------------------------- memory

// Resets the peak resident size of this process to the current one.
void resetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// "VmHWM" or "VmRSS" of this process, in MiB.
double memoryMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// ---------------------------------------------------------------- the rows

const DateTime kStart = DateTime::utc(2025, 3, 1, 6);
const DateTime kHarvested = DateTime::local(2025, 3, 1, 9, 30, 15, 250);
constexpr int kLogsPerStem = 4;

std::int64_t groupOf(std::int64_t stem) { return stem % 3 + 1; }

StemCompanion stemRow(std::int64_t objectKey, std::int64_t n) {
  return StemCompanion::insert({.machineId = 5, .objectKey = objectKey, .subObjectKey = std::nullopt,
                                .hprFileStatusId = std::nullopt, .speciesGroupKey = groupOf(n), .stemNumber = n,
                                .stemKey = n * 3, .harvestDate = kHarvested.addSeconds(n * 40),
                                .processingCategory = "Normal"});
}

LogCompanion logRow(std::int64_t objectKey, std::int64_t n, std::int64_t log) {
  return LogCompanion::insert({.machineId = 5, .objectKey = objectKey, .stemNumber = n, .logKey = log,
                               .productKey = groupOf(n) * 10 + log - 1, .topOb = 180 - log * 20,
                               .midOb = 200 - log * 20, .buttOb = 220 - log * 20, .length = 4300 + log * 10});
}

StemCoordinatesCompanion coordinateRow(std::int64_t objectKey, std::int64_t n) {
  return StemCoordinatesCompanion::insert({.machineId = 5, .objectKey = objectKey, .stemNumber = n,
                                           .receiverPosition = 0,
                                           .latitude = 60.1 + static_cast<double>(n) * 1e-5, .longitude = 15.2,
                                           .altitude = 123});
}

ObjectDefinitionCompanion objectDefinition(std::int64_t objectKey) {
  return ObjectDefinitionCompanion::insert({.machineId = 5, .harvestObjectId = 1, .objectKey = objectKey,
                                           .objectUserId = "VO-1001", .objectName = "Norra skiftet",
                                           .contractNumber = "K-2025-17", .startDate = DateTime::utc(2025, 3, 1)});
}

// The parents of the stems: machine, harvest object, object 7, species
// groups and products.
struct Parents {
  MachineCompanion machine = MachineCompanion::insert(
      {.id = 5, .machineKey = "SE-5", .machineBaseManufacturer = "Ponsse", .machineBaseModel = "Scorpion King"});
  HarvestObjectCompanion harvestObject = HarvestObjectCompanion::insert(
      {.id = 1, .objectUserId = "VO-1001", .contractNumber = "K-2025-17", .objectName = "Norra skiftet"});
  std::vector<SpeciesGroupDefinitionCompanion> speciesGroups;
  std::vector<ClassifiedProductDefinitionCompanion> products;

  Parents() {
    for (std::int64_t group = 1; group <= 3; ++group) {
      speciesGroups.push_back(SpeciesGroupDefinitionCompanion::insert(
          {.machineId = 5, .speciesGroupKey = group, .speciesGroupModificationDate = kStart,
           .speciesGroupUserId = std::to_string(group), .speciesGroupName = "Group " + std::to_string(group)}));
      for (std::int64_t product = 0; product < 4; ++product) {
        products.push_back(ClassifiedProductDefinitionCompanion::insert(
            {.machineId = 5, .speciesGroupKey = group, .productKey = group * 10 + product,
             .productUserId = std::to_string(product), .productName = "Timber " + std::to_string(product),
             .modificationDate = kStart}));
      }
    }
  }

  void write(Session& s, std::int64_t objectKey) const {
    s.upsertRow(machine);
    s.upsertRow(harvestObject);
    s.upsertRow(objectDefinition(objectKey));
    s.upsertRows(speciesGroups);
    s.upsertRows(products);
  }
};

// ---------------------------------------------------------------- plain SQLite

class PlainSqlite {
 public:
  explicit PlainSqlite(const fs::path& file) {
    check(sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr));
    sqlite3_busy_timeout(_db, 5000);
    exec("PRAGMA foreign_keys = ON");
  }
  ~PlainSqlite() {
    for (auto& [sql, statement] : _statements) sqlite3_finalize(statement);
    sqlite3_close_v2(_db);
  }

  void exec(const std::string& sql) { check(sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr)); }
  // A statement prepared once and kept.
  sqlite3_stmt* prepare(const std::string& sql) {
    auto it = _statements.find(sql);
    if (it != _statements.end()) return it->second;
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr));
    _statements.emplace(sql, statement);
    return statement;
  }
  void run(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) check(rc);
  }
  void check(int rc) const {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(_db));
  }

 private:
  sqlite3* _db = nullptr;
  std::map<std::string, sqlite3_stmt*> _statements;
};

// A date-time's stored text, as a C program would make it.
int formatDateTime(std::int64_t micros, bool utc, char* out, std::size_t size) {
  const std::time_t secs = static_cast<std::time_t>(micros / 1000000);
  const int millis = static_cast<int>(micros / 1000 % 1000);
  std::tm tm{};
  if (utc) {
    gmtime_r(&secs, &tm);
    return std::snprintf(out, size, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                         tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  }
  localtime_r(&secs, &tm);
  const long offset = tm.tm_gmtoff;
  const long abs = offset < 0 ? -offset : offset;
  return std::snprintf(out, size, "%04d-%02d-%02dT%02d:%02d:%02d.%03d %c%02ld:%02ld", tm.tm_year + 1900,
                       tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis, offset < 0 ? '-' : '+',
                       abs / 3600, abs / 60 % 60);
}

// Upserts one companion through its column map with the statement the
// project runs for it (for the few parent rows of a page).
template <typename Companion>
void writeByColumns(PlainSqlite& plain, const Companion& companion) {
  sqlite3_stmt* statement =
      plain.prepare(Session::upsertStatement(Companion::tableSpec(), companion.presentColumns().present));
  const ColumnMap columns = companion.toColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const SqlValue& v = columns[i].value;
    const int index = static_cast<int>(i + 1);
    if (auto n = std::get_if<std::int64_t>(&v)) {
      sqlite3_bind_int64(statement, index, *n);
    } else if (auto d = std::get_if<double>(&v)) {
      sqlite3_bind_double(statement, index, *d);
    } else if (auto t = std::get_if<std::string>(&v)) {
      sqlite3_bind_text(statement, index, t->c_str(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(statement, index);
    }
  }
  plain.run(statement);
}

std::uint64_t allColumns(const TableSpec& table) { return (std::uint64_t{1} << table.columns.size()) - 1; }

// The stem, log and coordinate statements, bound with plain calls.
struct PlainWriter {
  explicit PlainWriter(PlainSqlite& db)
      : db(db),
        stem(db.prepare(Session::upsertStatement(Stem::tableSpec(), allColumns(Stem::tableSpec())))),
        log(db.prepare(Session::upsertStatement(LogTable::tableSpec(), allColumns(LogTable::tableSpec())))),
        coordinate(db.prepare(
            Session::upsertStatement(StemCoordinates::tableSpec(), allColumns(StemCoordinates::tableSpec())))) {}

  void writeStem(std::int64_t objectKey, std::int64_t n) {
    char date[64];
    const std::int64_t harvested = kHarvested.microsecondsSinceEpoch() + n * 40 * 1000000;
    const int length = formatDateTime(harvested, kHarvested.isUtc(), date, sizeof date);
    sqlite3_bind_int64(stem, 1, 5);
    sqlite3_bind_int64(stem, 2, objectKey);
    sqlite3_bind_null(stem, 3);
    sqlite3_bind_null(stem, 4);
    sqlite3_bind_int64(stem, 5, groupOf(n));
    sqlite3_bind_int64(stem, 6, n);
    sqlite3_bind_int64(stem, 7, n * 3);
    sqlite3_bind_text(stem, 8, date, length, SQLITE_TRANSIENT);
    sqlite3_bind_text(stem, 9, "Normal", 6, SQLITE_STATIC);
    db.run(stem);
  }
  void writeLog(std::int64_t objectKey, std::int64_t n, std::int64_t l) {
    sqlite3_bind_int64(log, 1, 5);
    sqlite3_bind_int64(log, 2, objectKey);
    sqlite3_bind_int64(log, 3, n);
    sqlite3_bind_int64(log, 4, l);
    sqlite3_bind_int64(log, 5, groupOf(n) * 10 + l - 1);
    sqlite3_bind_int64(log, 6, 180 - l * 20);
    sqlite3_bind_int64(log, 7, 200 - l * 20);
    sqlite3_bind_int64(log, 8, 220 - l * 20);
    sqlite3_bind_int64(log, 9, 4300 + l * 10);
    db.run(log);
  }
  void writeCoordinate(std::int64_t objectKey, std::int64_t n) {
    sqlite3_bind_int64(coordinate, 1, 5);
    sqlite3_bind_int64(coordinate, 2, objectKey);
    sqlite3_bind_int64(coordinate, 3, n);
    sqlite3_bind_int64(coordinate, 4, 0);
    sqlite3_bind_double(coordinate, 5, 60.1 + static_cast<double>(n) * 1e-5);
    sqlite3_bind_double(coordinate, 6, 15.2);
    sqlite3_bind_int64(coordinate, 7, 123);
    db.run(coordinate);
  }

  PlainSqlite& db;
  sqlite3_stmt* stem;
  sqlite3_stmt* log;
  sqlite3_stmt* coordinate;
};

// ---------------------------------------------------------------- set-up

// A database file with the parents of object `objectKey` and, when asked,
// `seedStems` stems of object 6 with their logs (written plainly: set-up).
void prepareFile(const fs::path& file, std::int64_t objectKey, std::int64_t seedStems = 0) {
  {
    AppDatabase db(DelayedConnection::forFile(file));
    wait(db.transaction([objectKey](Session& s) {
      Parents().write(s, objectKey);
      s.upsertRow(objectDefinition(6));
    }));
    wait(db.close());
  }
  if (seedStems == 0) return;
  PlainSqlite plain(file);
  PlainWriter writer(plain);
  plain.exec("BEGIN IMMEDIATE");
  for (std::int64_t n = 1; n <= seedStems; ++n) {
    writer.writeStem(6, n);
    for (std::int64_t l = 1; l <= kLogsPerStem; ++l) writer.writeLog(6, n, l);
  }
  plain.exec("COMMIT TRANSACTION");
}

// Wall and CPU time (of the process: the project's caller and database
// threads together) of each run of one side.
class Runs {
 public:
  void start() {
    _wall = Clock::now();
    _cpu = cpuSeconds();
  }
  // Ends the run; gives its wall time.
  double stop() {
    const double wall = seconds(Clock::now() - _wall);
    _walls.push_back(wall);
    _cpus.push_back(cpuSeconds() - _cpu);
    return wall;
  }
  double medianWall() const { return median(_walls); }
  double medianCpu() const { return median(_cpus); }

 private:
  static double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  static double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }

  Clock::time_point _wall;
  double _cpu = 0;
  std::vector<double> _walls, _cpus;
};

// Rates from the median run of each side, and their ratios (project over
// plain SQLite: 1 is as fast) by wall time and by CPU time.
void reportRates(benchmark::State& state, double rowsPerRun, const Runs& project, const Runs& plain) {
  state.counters["project_rows/s"] = rowsPerRun / project.medianWall();
  state.counters["sqlite_rows/s"] = rowsPerRun / plain.medianWall();
  state.counters["ratio"] = plain.medianWall() / project.medianWall();
  state.counters["cpu_ratio"] = plain.medianCpu() / project.medianCpu();
}

// ---------------------------------------------------------------- benchmarks

void BM_CreateDatabase(benchmark::State& state) {
  ScratchFolder folder;
  int n = 0;
  for (auto _ : state) {
    const fs::path file = folder.file("new" + std::to_string(n++) + ".db");
    schema::createDatabaseFile(file);
    state.PauseTiming();
    fs::remove(file);
    state.ResumeTiming();
  }
  state.counters["tables"] = 41;
}
BENCHMARK(BM_CreateDatabase)->Unit(benchmark::kMillisecond);

// What a print writes to the database: the new marking (in the outbox)
// and, once the module answers, its completion, each a transaction of its
// own on a file on the disk, through the DAO; with the triggers that move
// the database's counter of local changes on (counting:1), and with them
// dropped (counting:0), which is how the file was before it kept a counter.
void BM_RecordPrint(benchmark::State& state) {
  const bool counting = state.range(0) == 1;
  ScratchFolder folder;
  const fs::path file = folder.file("print.db");
  schema::createDatabaseFile(file);
  Connection::open(file)->executeScript(
      "INSERT INTO harvest_object VALUES (1, 'user-object-1', 'contract-1', 'Object 1');");
  AppDatabase db(DelayedConnection::forFile(file));
  if (!counting) {
    // Dropped once the database is open (its opening makes them where
    // they are missing).
    wait(db.run([](Session& s) {
      std::vector<std::string> triggers;
      for (ResultRow row : s.select("SELECT name FROM sqlite_master WHERE type = 'trigger'")) {
        triggers.push_back(readText(row.at(std::size_t{0})));
      }
      for (const std::string& trigger : triggers) s.executeScript("DROP TRIGGER " + trigger + ";");
    }));
  }
  HarvestObjectUniquePrinterMarkDao dao(db);
  std::int64_t n = 0;
  for (auto _ : state) {
    shared_kernel::NewMarking marking;
    marking.organizationId = 1;
    marking.harvestObjectId = shared_kernel::HarvestObjectId{1};
    marking.markingRow1 = "R" + std::to_string(n++);
    marking.markingRow2 = "ABC";
    marking.markingInitiatedAt = DateTime::fromMicrosecondsSinceEpoch(1'765'000'000'000'000 + n, true);
    const HarvestObjectUniquePrinterMarkData stored = wait(dao.insertHarvestObjectUniquePrinterMark(marking, "user-1"));
    wait(dao.updateHarvestObjectUniquePrinterMark(stored.id, marking.markingInitiatedAt));
  }
  const std::int64_t changes = wait(db.run([](Session& s) {
    return readInteger(s.select("SELECT changes FROM local_database_identity")[0].at(std::size_t{0}));
  }));
  state.counters["changes_counted"] = static_cast<double>(changes);
  wait(db.close());
}
BENCHMARK(BM_RecordPrint)->ArgName("counting")->Arg(0)->Arg(1)->Iterations(400)->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

// One transaction of `stems` stem upserts and four log upserts per stem:
// new rows (a new machine object each time) or rows already stored.
void BM_UpsertStemsAndLogs(benchmark::State& state) {
  const std::int64_t stems = state.range(0);
  const bool newRows = state.range(1) == 0;
  state.SetLabel(newRows ? "new rows" : "stored rows");
  ScratchFolder folder;
  prepareFile(folder.file("project.db"), 7);
  prepareFile(folder.file("plain.db"), 7);
  AppDatabase db(DelayedConnection::forFile(folder.file("project.db")));
  PlainSqlite plain(folder.file("plain.db"));
  PlainWriter writer(plain);
  std::int64_t objectKey = 7;
  Runs project, plainRuns;
  for (auto _ : state) {
    if (newRows) {
      // A new object for the new rows (set-up, on both files).
      ++objectKey;
      wait(db.run([objectKey](Session& s) { s.upsertRow(objectDefinition(objectKey)); }));
      writeByColumns(plain, objectDefinition(objectKey));
    }
    plainRuns.start();
    plain.exec("BEGIN IMMEDIATE");
    for (std::int64_t n = 1; n <= stems; ++n) writer.writeStem(objectKey, n);
    for (std::int64_t n = 1; n <= stems; ++n) {
      for (std::int64_t l = 1; l <= kLogsPerStem; ++l) writer.writeLog(objectKey, n, l);
    }
    plain.exec("COMMIT TRANSACTION");
    plainRuns.stop();

    // The project: the companions are built as the mirror builds them.
    project.start();
    std::vector<StemCompanion> stemRows;
    std::vector<LogCompanion> logRows;
    stemRows.reserve(static_cast<std::size_t>(stems));
    logRows.reserve(static_cast<std::size_t>(stems * kLogsPerStem));
    for (std::int64_t n = 1; n <= stems; ++n) {
      stemRows.push_back(stemRow(objectKey, n));
      for (std::int64_t l = 1; l <= kLogsPerStem; ++l) logRows.push_back(logRow(objectKey, n, l));
    }
    validateForInsert(stemRows);
    validateForInsert(logRows);
    wait(db.transaction([stemRows = std::move(stemRows), logRows = std::move(logRows)](Session& s) {
      s.upsertRows(stemRows);
      s.upsertRows(logRows);
    }));
    state.SetIterationTime(project.stop());
  }
  wait(db.close());
  reportRates(state, static_cast<double>(stems * (1 + kLogsPerStem)), project, plainRuns);
}
BENCHMARK(BM_UpsertStemsAndLogs)
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// One detail page of 2000 stems with four logs and one coordinate each,
// stored by the harvest mirror (a first page: the object's stems are
// replaced). Rows are the page's stems, logs and coordinates.
void BM_ReplaceObjectDetail(benchmark::State& state) {
  const std::int64_t stems = state.range(0);
  ScratchFolder folder;
  prepareFile(folder.file("project.db"), 7);
  prepareFile(folder.file("plain.db"), 7);
  AppDatabase db(DelayedConnection::forFile(folder.file("project.db")));
  HarvestMirrorDao mirror(db);
  PlainSqlite plain(folder.file("plain.db"));
  PlainWriter writer(plain);
  const Parents parents;
  // The mirror's first-page deletes and parent upserts, as the same SQL.
  const std::string unsent =
      " FROM control_measurement WHERE synced_at IS NULL AND machine_id = ? AND object_key = ?)";
  sqlite3_stmt* deleteLogs = plain.prepare(
      "DELETE FROM \"log\" WHERE machine_id = ? AND object_key = ? AND (stem_number, log_key) NOT IN (SELECT "
      "stem_number, log_key" +
      unsent);
  sqlite3_stmt* deleteCoordinates =
      plain.prepare("DELETE FROM \"stem_coordinates\" WHERE machine_id = ? AND object_key = ?");
  sqlite3_stmt* deleteStems =
      plain.prepare("DELETE FROM \"stem\" WHERE machine_id = ? AND object_key = ? AND stem_number NOT IN (SELECT "
                    "stem_number" +
                    unsent);
  auto bindKey = [](sqlite3_stmt* statement, int parameters) {
    for (int i = 1; i <= parameters; i += 2) {
      sqlite3_bind_int64(statement, i, 5);
      sqlite3_bind_int64(statement, i + 1, 7);
    }
  };
  // The 18 parent rows go through their column maps (a rounding error
  // beside the 12,000 rows of the page).
  auto writeParent = [&plain](const auto& companion) { writeByColumns(plain, companion); };
  Runs project, plainRuns;
  for (auto _ : state) {
    plainRuns.start();
    plain.exec("BEGIN IMMEDIATE");
    bindKey(deleteLogs, 4);
    plain.run(deleteLogs);
    bindKey(deleteCoordinates, 2);
    plain.run(deleteCoordinates);
    bindKey(deleteStems, 4);
    plain.run(deleteStems);
    writeParent(parents.machine);
    writeParent(parents.harvestObject);
    writeParent(objectDefinition(7));
    for (const auto& group : parents.speciesGroups) writeParent(group);
    for (const auto& product : parents.products) writeParent(product);
    for (std::int64_t n = 1; n <= stems; ++n) writer.writeStem(7, n);
    for (std::int64_t n = 1; n <= stems; ++n) writer.writeCoordinate(7, n);
    for (std::int64_t n = 1; n <= stems; ++n) {
      for (std::int64_t l = 1; l <= kLogsPerStem; ++l) writer.writeLog(7, n, l);
    }
    plain.exec("COMMIT TRANSACTION");
    plainRuns.stop();

    project.start();
    ObjectDetailPage page;
    page.machine = parents.machine;
    page.harvestObject = parents.harvestObject;
    page.objectDefinition = objectDefinition(7);
    page.speciesGroups = parents.speciesGroups;
    page.products = parents.products;
    page.stems.reserve(static_cast<std::size_t>(stems));
    page.stemCoordinates.reserve(static_cast<std::size_t>(stems));
    page.logs.reserve(static_cast<std::size_t>(stems * kLogsPerStem));
    for (std::int64_t n = 1; n <= stems; ++n) {
      page.stems.push_back(stemRow(7, n));
      page.stemCoordinates.push_back(coordinateRow(7, n));
      for (std::int64_t l = 1; l <= kLogsPerStem; ++l) page.logs.push_back(logRow(7, n, l));
    }
    page.firstPage = true;
    page.machineId = 5;
    page.objectKey = 7;
    wait(mirror.replaceObjectDetail(std::move(page)));
    state.SetIterationTime(project.stop());
  }
  wait(db.close());
  reportRates(state, static_cast<double>(stems * (2 + kLogsPerStem)), project, plainRuns);
}
BENCHMARK(BM_ReplaceObjectDetail)->Arg(2000)->Iterations(15)->Unit(benchmark::kMillisecond)->UseManualTime();

// A million rows (200,000 stems with four logs each) upserted in one
// transaction into a database that holds a million rows already. The
// project builds its companions in chunks on the database thread as a
// streaming writer would, so neither side holds the batch in memory.
void BM_UpsertMillionRows(benchmark::State& state) {
  const std::int64_t stems = state.range(0);
  constexpr std::int64_t kChunk = 4096;
  ScratchFolder folder;
  prepareFile(folder.file("project.db"), 7, stems);
  prepareFile(folder.file("plain.db"), 7, stems);
  Runs project, plainRuns;
  double projectPeak = 0, plainPeak = 0;
  std::int64_t objectKey = 7;
  for (auto _ : state) {
    // A new object each run (set-up): every run writes new rows.
    ++objectKey;
    {
      PlainSqlite plain(folder.file("plain.db"));
      writeByColumns(plain, objectDefinition(objectKey));
      PlainWriter writer(plain);
      const double before = memoryMiB("VmRSS");
      resetPeakMemory();
      plainRuns.start();
      plain.exec("BEGIN IMMEDIATE");
      for (std::int64_t n = 1; n <= stems; ++n) {
        writer.writeStem(objectKey, n);
        for (std::int64_t l = 1; l <= kLogsPerStem; ++l) writer.writeLog(objectKey, n, l);
      }
      plain.exec("COMMIT TRANSACTION");
      plainRuns.stop();
      plainPeak = std::max(plainPeak, memoryMiB("VmHWM") - before);
    }
    {
      AppDatabase db(DelayedConnection::forFile(folder.file("project.db")));
      // Opened before the clock starts, as the plain file is.
      wait(db.run([objectKey](Session& s) { s.upsertRow(objectDefinition(objectKey)); }));
      const double before = memoryMiB("VmRSS");
      resetPeakMemory();
      project.start();
      wait(db.transaction([stems, objectKey](Session& s) {
        std::vector<StemCompanion> stemRows;
        std::vector<LogCompanion> logRows;
        for (std::int64_t first = 1; first <= stems; first += kChunk) {
          const std::int64_t last = std::min(stems, first + kChunk - 1);
          stemRows.clear();
          logRows.clear();
          for (std::int64_t n = first; n <= last; ++n) {
            stemRows.push_back(stemRow(objectKey, n));
            for (std::int64_t l = 1; l <= kLogsPerStem; ++l) logRows.push_back(logRow(objectKey, n, l));
          }
          validateForInsert(stemRows);
          validateForInsert(logRows);
          s.upsertRows(stemRows);
          s.upsertRows(logRows);
        }
      }));
      state.SetIterationTime(project.stop());
      projectPeak = std::max(projectPeak, memoryMiB("VmHWM") - before);
      wait(db.close());
    }
  }
  reportRates(state, static_cast<double>(stems * (1 + kLogsPerStem)), project, plainRuns);
  state.counters["project_peak_MiB"] = projectPeak;
  state.counters["sqlite_peak_MiB"] = plainPeak;
}
BENCHMARK(BM_UpsertMillionRows)->Arg(20000)->Arg(200000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// A million rows (200,000 stems with four logs each) written by the harvest
// mirror as one first page of one machine object, in one transaction, beside
// plain SQLite writing the same rows. Arg 0: the page holds every row as a
// companion, built on the caller's thread before the write (the shape of a
// page built whole); arg 1: the rows are handed to the mirror's chunked
// writer on the database thread as they are made (the sync's path). The
// peak counters are the resident growth of each side over its run, in MiB.
void BM_MirrorMillionRows(benchmark::State& state) {
  const std::int64_t stems = state.range(0);
  const bool streamed = state.range(1) == 1;
  state.SetLabel(streamed ? "rows streamed in chunks" : "rows built whole");
  ScratchFolder folder;
  Runs project, plainRuns;
  double projectPeak = 0, plainPeak = 0;
  const Parents parents;
  int run = 0;
  for (auto _ : state) {
    // Fresh files each run (set-up): every run writes new rows.
    const fs::path projectFile = folder.file("project" + std::to_string(run) + ".db");
    const fs::path plainFile = folder.file("plain" + std::to_string(run) + ".db");
    ++run;
    prepareFile(projectFile, 7);
    prepareFile(plainFile, 7);
    {
      PlainSqlite plain(plainFile);
      PlainWriter writer(plain);
      malloc_trim(0);
      const double before = memoryMiB("VmRSS");
      resetPeakMemory();
      plainRuns.start();
      plain.exec("BEGIN IMMEDIATE");
      for (std::int64_t n = 1; n <= stems; ++n) {
        writer.writeStem(7, n);
        for (std::int64_t l = 1; l <= kLogsPerStem; ++l) writer.writeLog(7, n, l);
      }
      plain.exec("COMMIT TRANSACTION");
      plainRuns.stop();
      plainPeak = std::max(plainPeak, memoryMiB("VmHWM") - before);
    }
    {
      AppDatabase db(DelayedConnection::forFile(projectFile));
      HarvestMirrorDao mirror(db);
      // Opened before the clock starts, as the plain file is.
      wait(db.run([](Session& s) { s.select("SELECT 1"); }));
      malloc_trim(0);
      const double before = memoryMiB("VmRSS");
      resetPeakMemory();
      project.start();
      ObjectDetailPage page;
      page.machine = parents.machine;
      page.harvestObject = parents.harvestObject;
      page.objectDefinition = objectDefinition(7);
      page.speciesGroups = parents.speciesGroups;
      page.products = parents.products;
      if (streamed) {
        page.streamedRows = [stems](DetailRowWriter& writer) {
          for (std::int64_t n = 1; n <= stems; ++n) {
            writer.add(stemRow(7, n));
            for (std::int64_t l = 1; l <= kLogsPerStem; ++l) writer.add(logRow(7, n, l));
          }
        };
      } else {
        page.stems.reserve(static_cast<std::size_t>(stems));
        page.logs.reserve(static_cast<std::size_t>(stems * kLogsPerStem));
        for (std::int64_t n = 1; n <= stems; ++n) {
          page.stems.push_back(stemRow(7, n));
          for (std::int64_t l = 1; l <= kLogsPerStem; ++l) page.logs.push_back(logRow(7, n, l));
        }
      }
      page.firstPage = true;
      page.machineId = 5;
      page.objectKey = 7;
      wait(mirror.replaceObjectDetail(std::move(page)));
      state.SetIterationTime(project.stop());
      projectPeak = std::max(projectPeak, memoryMiB("VmHWM") - before);
      wait(db.close());
    }
    state.PauseTiming();
    fs::remove(projectFile);
    fs::remove(plainFile);
    state.ResumeTiming();
  }
  reportRates(state, static_cast<double>(stems * (1 + kLogsPerStem)), project, plainRuns);
  state.counters["project_peak_MiB"] = projectPeak;
  state.counters["sqlite_peak_MiB"] = plainPeak;
}
BENCHMARK(BM_MirrorMillionRows)
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
