// Local database: a consistent snapshot (SQLite's online backup on a worker
// thread) of a 100 MB database while another connection commits every
// 10 ms, as the export and upload of the database handler take it.
// Counters: MB/s of the copy, the longest stall of the event loop of the
// calling (UI) thread meanwhile (goal below 16 ms), and the writer's commits
// that went through during the copy.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "foundation/async.h"
#include "foundation/worker.h"
#include "local_db/database_snapshot.h"
#include "local_db/sqlite.h"

namespace {

namespace fs = std::filesystem;

void makeDatabase(const fs::path& file, int megabytes) {
  auto connection = local_db::Connection::open(file);
  connection->executeScript("PRAGMA journal_mode=WAL; CREATE TABLE t(id INTEGER PRIMARY KEY, payload BLOB);");
  connection->executeScript("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(megabytes * 256) + ") INSERT INTO t(payload) SELECT randomblob(4000) FROM n;");
  connection->executeScript("PRAGMA wal_checkpoint(TRUNCATE);");
}

void BM_SnapshotWhileWriting(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const fs::path file = fs::path(dir.path().toStdString()) / "app.db";
  makeDatabase(file, megabytes);
  const double size = static_cast<double>(fs::file_size(file));

  std::atomic<bool> stop{false};
  std::atomic<long> commits{0};
  std::thread writer([&] {
    auto connection = local_db::Connection::open(file);
    while (!stop) {
      connection->executeScript("INSERT INTO t(payload) VALUES (randomblob(200));");
      ++commits;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  double longestStall = 0;
  double seconds = 0;
  long commitsDuring = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QElapsedTimer sinceTick;
    double stall = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      stall = std::max(stall, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
    });
    bool done = false;
    std::size_t copied = 0;
    const long before = commits;
    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    tick.start();
    auto run = [&]() -> QCoro::Task<> {
      auto copying = foundation::onWorker([file] { return local_db::snapshotDatabaseFile(file); });
      local_db::Bytes bytes = co_await std::move(copying);
      copied = bytes.size();
      done = true;
      loop.quit();
    };
    auto task = run();
    if (!done) loop.exec();
    tick.stop();
    seconds += static_cast<double>(wall.nsecsElapsed()) / 1e9;
    longestStall = std::max(longestStall, stall);
    commitsDuring += commits - before;
    benchmark::DoNotOptimize(copied);
  }
  stop = true;
  writer.join();
  state.counters["MB/s"] = size / 1e6 * static_cast<double>(state.iterations()) / seconds;
  state.counters["longest_ui_stall_ms"] = longestStall;
  state.counters["writer_commits_during"] = static_cast<double>(commitsDuring) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SnapshotWhileWriting)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
