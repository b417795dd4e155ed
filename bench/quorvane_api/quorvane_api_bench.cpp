// The first sync of one large harvest object: 10,000 stems with 4 logs and
// 2 coordinates each, in detail pages of 2,000 stems, from the fake backend
// (on a thread of its own, as a remote service would be) over the loopback
// into a new database file. Reports the wall time, the mirror rows written
// per second and the longest stall of the event loop meanwhile (the worst
// lateness of a 1 ms repeating timer).
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "fake_backend/fake_backend.h"
#include "foundation/data_protection.h"
#include "harvest_detail_seed.h"
#include "quorvane_api/quorvane_client.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace {

using remote_db::Json;

constexpr std::int64_t kStems = 10000;
constexpr std::int64_t kLogsPerStem = 4;
constexpr std::int64_t kPageStems = 2000;

// The fake backend, built, served and destroyed on its own thread.
class RemoteFake {
 public:
  RemoteFake() {
    _thread.start();
    _context.moveToThread(&_thread);
    std::map<std::int64_t, Json> pages;
    for (std::int64_t first = 1; first <= kStems; first += kPageStems) {
      const std::int64_t last = first + kPageStems - 1;
      pages[first - 1] = quorvane_api_test::detailPage(17, 4, 170, first, kPageStems, kLogsPerStem,
                                                       last < kStems ? Json(last) : Json(nullptr));
    }
    QMetaObject::invokeMethod(
        &_context,
        [this, pages = std::move(pages)] {
          _fake = std::make_unique<fake_backend::FakeBackend>();
          _fake->onRpc("get_org_object_detail", [pages](const fake_backend::RpcRequest& request) {
            return pages.at(request.params.at("p_after_stem_number").get<std::int64_t>());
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

void BM_FirstSyncOfALargeObject(benchmark::State& state) {
  RemoteFake remote;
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
    state.ResumeTiming();

    wall.start();
    sinceTick.start();
    ticker.start(1);
    testing_support::runTask(client->organization.syncObjectDetail({object}), std::chrono::seconds(300));
    ticker.stop();
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;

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
}
BENCHMARK(BM_FirstSyncOfALargeObject)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
