// Cold start to the first painted main window (offscreen), with a 100 MB
// database file in place that the backend part opens, and the longest step
// the sequence runs on the UI thread.
//
//   startup_bench   (Release; QT_QPA_PLATFORM=offscreen is set by the program)
//
// Counters: first_paint_ms (from the first step to the window's first
// paint), longest_step_ms and the step's name in the label.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench_log_file.h"
#include <sqlite3.h>

#include "foundation/preferences.h"
#include "local_db/local_database.h"
#include "platform/service_registry.h"
#include "platform/window_service.h"
#include "program/program.h"
#include "services/preferences/preferences_install.h"
#include "services/process/process_wide.h"
#include "ui/process_wide_ui.h"
#include "startup/app_main.h"
#include "state/store_install.h"
#include "testing/run_task.h"

namespace {

using Clock = std::chrono::steady_clock;

// A database file of about 100 MB.
void writeLargeDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // With journal_mode=OFF SQLite keeps no rollback journal, so nothing here could be rolled back;
  // the file is scratch data.
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; CREATE TABLE padding(id INTEGER PRIMARY KEY, data BLOB);", nullptr,
               nullptr, nullptr);
  // One transaction holds all the inserts; without it each row would be its own commit.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO padding(data) VALUES(zeroblob(65536))", -1, &insert, nullptr);
  // 1600 rows of 65,536 zero bytes make 104,857,600 bytes of data.
  for (int i = 0; i < 1600; ++i) {
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  // The statement has to go before the close, since sqlite3_close refuses a connection that still
  // has one.
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Event filter that keeps the time of the first paint event. It sees the event before the window
// does, so the time marks the start of that paint.
class FirstPaint : public QObject {
 public:
  bool painted = false;
  Clock::time_point at;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      at = Clock::now();
    }
    // The base class returns false, so the event still reaches the window.
    return QObject::eventFilter(watched, event);
  }
};

void BM_ColdStartToFirstPaint(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  // Written once before the loop, so the iterations share one file and its creation is not timed.
  writeLargeDatabase(folder + "/app.db");
  double longestMs = 0;
  std::string longestStep;
  for (auto _ : state) {
    foundation::MemoryPreferences prefs;
    platform::WindowService service;
    startup::MainWindow window;
    FirstPaint paint;
    window.installEventFilter(&paint);
    // Declared before the program because the backend step fills it by reference; it stays null
    // until that step runs.
    std::unique_ptr<local_db::LocalDatabase> database;

    // The program's own window, store and language steps; the backend client
    // is the local database alone.
    program::Program program;
    program.provide(window);
    program.provide(service);
    program.provide<foundation::Preferences>(prefs);
    program.provide(program.make<platform::ServiceRegistry>());
    startup::installToolkit(program);
    program.startup().add(program::now("backend client", [&] {
      local_db::LocalDatabaseOptions options;
      options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder; };
      database = std::make_unique<local_db::LocalDatabase>(std::move(options));
    }));
    startup::installWindow(program);
    app_state::installStore(program);
    services::installPreferences(program);
    startup::installPlaceholderUi(program);

    // A copy taken after every install call, so a step added later would not run here.
    std::vector<program::Step> steps = program.startup().steps();
    for (auto& step : steps) {
      // Only awaited steps with something to run are wrapped; the others still run but never count
      // as the longest.
      if (!step.run || step.mode != program::Step::Mode::awaited) continue;
      step.run = [run = step.run, name = step.name, &longestMs, &longestStep]() -> QCoro::Task<> {
        const auto start = Clock::now();
        // The clock starts before this call so that work done ahead of the first suspension
        // counts. Time spent suspended counts too.
        auto running = run();
        co_await std::move(running);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // The maximum carries over from one iteration to the next.
        if (ms > longestMs) {
          longestMs = ms;
          longestStep = name;
        }
      };
    }
    // Building the window and installing the steps lie before this point and are not measured.
    const auto start = Clock::now();
    testing_support::runTask(program::runSteps(std::move(steps), {}));
    while (!paint.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    state.SetIterationTime(std::chrono::duration<double>(paint.at - start).count());
    state.counters["first_paint_ms"] = std::chrono::duration<double, std::milli>(paint.at - start).count();
    // Closing is asynchronous, so it is run to its end while the object still exists.
    if (database) testing_support::runTask(database->close());
    window.close();
  }
  state.counters["longest_step_ms"] = longestMs;
  state.SetLabel("longest step: " + longestStep);
}
BENCHMARK(BM_ColdStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a value already set in the environment. Qt picks its platform plugin in the
  // QApplication constructor, so this comes first.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  services::ProcessWide processWide;
  ui::ProcessWideUi processWideUi;
  QCoreApplication::setApplicationVersion("1.0.0+26112501");
  // Read before Initialize, which removes the flags it recognises from argv.
  const std::string format = bench_support::benchmarkFormat(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_support::LogLinesToFile logLines(argv[0]);
  bench_support::runBenchmarks(logLines, format);
  benchmark::Shutdown();
  return 0;
}
