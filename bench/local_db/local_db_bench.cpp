// Local database: creating a new database file, and upserting harvest
// mirror rows (stems and logs) in one transaction with prepared statements,
// through the full path that the mirror uses (companions, validation,
// background connection).
#include <filesystem>
#include <memory>

#include <QEventLoop>
#include <QPointer>
#include <benchmark/benchmark.h>

#include "foundation/async.h"
#include "local_db/app_database.h"
#include "local_db/dao/harvest_mirror_dao.h"
#include "local_db/schema.h"
#include "local_db/tables/all_tables.h"

using namespace local_db;
using shared_kernel::DateTime;
namespace fs = std::filesystem;

namespace {

template <typename T>
T wait(QCoro::Task<T> task) {
  auto outcome = foundation::startPending(std::move(task));
  if (!outcome->done()) {
    QEventLoop loop;
    outcome->whenSettled([target = QPointer<QEventLoop>(&loop)] {
      if (target) target->quit();
    });
    loop.exec();
  }
  return outcome->take();
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "brannoc-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    _path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(_path, ignored);
  }
  fs::path file(const std::string& name) const { return _path / name; }

 private:
  fs::path _path;
};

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

ObjectDefinitionCompanion objectDefinition(std::int64_t objectKey) {
  return ObjectDefinitionCompanion::insert({.machineId = 5, .harvestObjectId = 1, .objectKey = objectKey,
                                           .objectUserId = "VO-1001", .objectName = "Norra skiftet",
                                           .contractNumber = "K-2025-17", .startDate = DateTime::utc(2025, 3, 1)});
}

void seedParents(Session& s) {
  const DateTime start = DateTime::utc(2025, 3, 1, 6);
  s.insert(forInsert(MachineCompanion::insert(
      {.id = 5, .machineKey = "SE-5", .machineBaseManufacturer = "Ponsse", .machineBaseModel = "Scorpion King"})));
  s.insert(forInsert(HarvestObjectCompanion::insert(
      {.id = 1, .objectUserId = "VO-1001", .contractNumber = "K-2025-17", .objectName = "Norra skiftet"})));
  s.insert(forInsert(objectDefinition(7)));
  for (std::int64_t group = 1; group <= 3; ++group) {
    s.insert(forInsert(SpeciesGroupDefinitionCompanion::insert({.machineId = 5, .speciesGroupKey = group,
                                                                .speciesGroupModificationDate = start,
                                                                .speciesGroupUserId = std::to_string(group),
                                                                .speciesGroupName = "Group " + std::to_string(group)})));
    for (std::int64_t product = 0; product < 4; ++product) {
      s.insert(forInsert(ClassifiedProductDefinitionCompanion::insert(
          {.machineId = 5, .speciesGroupKey = group, .productKey = group * 10 + product,
           .productUserId = std::to_string(product), .productName = "Timber " + std::to_string(product),
           .modificationDate = start})));
    }
  }
}

// One transaction of `stems` stem upserts and four log upserts per stem:
// new rows (a new machine object each time) or rows already stored.
void BM_UpsertStemsAndLogs(benchmark::State& state) {
  const std::int64_t stems = state.range(0);
  const bool newRows = state.range(1) == 0;
  state.SetLabel(newRows ? "new rows" : "stored rows");
  ScratchFolder folder;
  AppDatabase db(DelayedConnection::forFile(folder.file("app.db")));
  wait(db.run([](Session& s) { seedParents(s); }));
  const DateTime harvested = DateTime::local(2025, 3, 1, 9, 30, 15, 250);
  std::int64_t rows = 0;
  std::int64_t objectKey = 7;
  for (auto _ : state) {
    if (newRows) {
      state.PauseTiming();
      ++objectKey;
      wait(db.run([objectKey](Session& s) { s.insert(forInsert(objectDefinition(objectKey))); }));
      state.ResumeTiming();
    }
    // The companions are built as the mirror builds them from the backend's rows.
    std::vector<StemCompanion> stemRows;
    std::vector<LogCompanion> logRows;
    stemRows.reserve(static_cast<std::size_t>(stems));
    logRows.reserve(static_cast<std::size_t>(stems * 4));
    for (std::int64_t n = 1; n <= stems; ++n) {
      const std::int64_t group = n % 3 + 1;
      stemRows.push_back(StemCompanion::insert({.machineId = 5, .objectKey = objectKey, .subObjectKey = std::nullopt,
                                                .hprFileStatusId = std::nullopt, .speciesGroupKey = group,
                                                .stemNumber = n, .stemKey = n * 3,
                                                .harvestDate = harvested.addSeconds(n * 40),
                                                .processingCategory = "Normal"}));
      for (std::int64_t log = 1; log <= 4; ++log) {
        logRows.push_back(LogCompanion::insert({.machineId = 5, .objectKey = objectKey, .stemNumber = n, .logKey = log,
                                                .productKey = group * 10 + log - 1, .topOb = 180 - log * 20,
                                                .midOb = 200 - log * 20, .buttOb = 220 - log * 20,
                                                .length = 4300 + log * 10}));
      }
    }
    auto stemWrites = forInsertAll(stemRows);
    auto logWrites = forInsertAll(logRows);
    wait(db.transaction([stemWrites = std::move(stemWrites), logWrites = std::move(logWrites)](Session& s) {
      s.upsertAll(stemWrites);
      s.upsertAll(logWrites);
    }));
    rows += stems * 5;
  }
  wait(db.close());
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UpsertStemsAndLogs)->Args({2000, 0})->Args({2000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// One detail page of 2000 stems with four logs and one coordinate each,
// stored by the harvest mirror (a first page: the object's stems are
// replaced). Rows are the page's rows: stems, logs and coordinates.
void BM_ReplaceObjectDetail(benchmark::State& state) {
  const std::int64_t stems = state.range(0);
  ScratchFolder folder;
  AppDatabase db(DelayedConnection::forFile(folder.file("app.db")));
  HarvestMirrorDao mirror(db);
  const DateTime start = DateTime::utc(2025, 3, 1, 6);
  const DateTime harvested = DateTime::local(2025, 3, 1, 9, 30, 15, 250);
  std::int64_t rows = 0;
  for (auto _ : state) {
    ObjectDetailPage page;
    page.machine = MachineCompanion::insert(
        {.id = 5, .machineKey = "SE-5", .machineBaseManufacturer = "Ponsse", .machineBaseModel = "Scorpion King"});
    page.harvestObject = HarvestObjectCompanion::insert(
        {.id = 1, .objectUserId = "VO-1001", .contractNumber = "K-2025-17", .objectName = "Norra skiftet"});
    page.objectDefinition = objectDefinition(7);
    for (std::int64_t group = 1; group <= 3; ++group) {
      page.speciesGroups.push_back(SpeciesGroupDefinitionCompanion::insert(
          {.machineId = 5, .speciesGroupKey = group, .speciesGroupModificationDate = start,
           .speciesGroupUserId = std::to_string(group), .speciesGroupName = "Group " + std::to_string(group)}));
      for (std::int64_t product = 0; product < 4; ++product) {
        page.products.push_back(ClassifiedProductDefinitionCompanion::insert(
            {.machineId = 5, .speciesGroupKey = group, .productKey = group * 10 + product,
             .productUserId = std::to_string(product), .productName = "Timber " + std::to_string(product),
             .modificationDate = start}));
      }
    }
    for (std::int64_t n = 1; n <= stems; ++n) {
      const std::int64_t group = n % 3 + 1;
      page.stems.push_back(StemCompanion::insert({.machineId = 5, .objectKey = 7, .subObjectKey = std::nullopt,
                                                  .hprFileStatusId = std::nullopt, .speciesGroupKey = group,
                                                  .stemNumber = n, .stemKey = n * 3,
                                                  .harvestDate = harvested.addSeconds(n * 40),
                                                  .processingCategory = "Normal"}));
      page.stemCoordinates.push_back(StemCoordinatesCompanion::insert(
          {.machineId = 5, .objectKey = 7, .stemNumber = n, .receiverPosition = 0,
           .latitude = 60.1 + static_cast<double>(n) * 1e-5, .longitude = 15.2, .altitude = 123}));
      for (std::int64_t log = 1; log <= 4; ++log) {
        page.logs.push_back(LogCompanion::insert({.machineId = 5, .objectKey = 7, .stemNumber = n, .logKey = log,
                                                  .productKey = group * 10 + log - 1, .topOb = 180 - log * 20,
                                                  .midOb = 200 - log * 20, .buttOb = 220 - log * 20,
                                                  .length = 4300 + log * 10}));
      }
    }
    page.firstPage = true;
    page.machineId = 5;
    page.objectKey = 7;
    rows += stems * 6;
    wait(mirror.replaceObjectDetail(std::move(page)));
  }
  wait(db.close());
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplaceObjectDetail)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
