// Map tiles: a tile served from the disk cache (read and decoded on the
// cache's thread, back on the calling thread), a hit in the
// decoded-tile cache, and one frame of a fully loaded tile view at
// 1045 x 640. Tiles come from the fake tile server on 127.0.0.1.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/camera.h"
#include "forestry_map/tiles/decoded_tile_cache.h"
#include "forestry_map/tiles/tile_disk_cache.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_provider.h"
#include "forestry_map/tiles/tile_source.h"

using namespace forestry_map;

namespace {

template <typename T>
T wait(QCoro::Task<T> task) {
  auto pending = foundation::startPending(std::move(task));
  while (!pending->done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return pending->take();
}

void percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_DiskCacheHit(benchmark::State& state) {
  fake_tiles::FakeTileServer server;
  server.start();
  QTemporaryDir dir;
  TileGate gate(2);
  TileHttpClient client(gate, tileUserAgent("Brannoc", "bench"));
  CachedTileProviderFactory::Options options;
  options.documentsFolder = [&dir] { return std::filesystem::path(dir.path().toStdString()); };
  CachedTileProviderFactory factory(client, options);
  auto provider = wait(factory.create());
  std::vector<QUrl> urls;
  for (int i = 0; i < 64; ++i) {
    urls.emplace_back(QString::fromStdString(server.url() + "/osm/14/" + std::to_string(8970 + i % 8) + "/" +
                                             std::to_string(4530 + i / 8) + ".png"));
    TileFetch fetch;
    fetch.url = urls.back();
    wait(provider->load(fetch));
  }
  wait(static_cast<CachedTileProvider&>(*provider).cache().flush());
  const int asked = server.requestCount();
  std::vector<double> micros;
  std::size_t i = 0;
  for (auto _ : state) {
    TileFetch fetch;
    fetch.url = urls[i++ % urls.size()];
    const auto start = std::chrono::steady_clock::now();
    QImage image = wait(provider->load(fetch));
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(image);
  }
  percentiles(state, micros);
  state.counters["requests"] = server.requestCount() - asked;
}
BENCHMARK(BM_DiskCacheHit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MemoryHit(benchmark::State& state) {
  DecodedTileCache cache;
  QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);
  tile.fill(Qt::darkGreen);
  for (int i = 0; i < 600; ++i) cache.insert({"xyz:bench", {14, 8900 + i % 30, 4500 + i / 30}}, tile);
  std::vector<double> micros;
  int i = 0;
  for (auto _ : state) {
    const DecodedTileCache::Key key{"xyz:bench", {14, 8900 + i % 30, 4500 + (i / 30) % 20}};
    ++i;
    const auto start = std::chrono::steady_clock::now();
    auto found = cache.find(key);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(found);
  }
  percentiles(state, micros);
}
BENCHMARK(BM_MemoryHit);

void BM_LoadedTileViewFrame(benchmark::State& state) {
  fake_tiles::FakeTileServer server;
  server.start();
  TileGate gate(2);
  TileHttpClient client(gate, tileUserAgent("Brannoc", "bench"));
  DecodedTileCache cache;
  TileLayer layer(UrlTileSource::xyz(server.url() + "/osm/{z}/{x}/{y}.png", std::make_shared<NetworkTileProvider>(client)),
                  cache);
  Camera camera(LatLng{62.39, 17.31}, 14.3, 0, QSizeF(1045, 640));
  layer.cameraChanged(camera);
  while (layer.loading() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QImage frame(1045, 640, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&frame);
    layer.paint(painter, camera);
  }
}
BENCHMARK(BM_LoadedTileViewFrame)->Unit(benchmark::kMillisecond);

// A full street-map view with pan and keep buffers of 10 loading from the
// fake server: the longest turn of the UI thread's event loop while the
// tiles arrive (requests, decoded images landing in the cache), apart from
// the call that starts the 600 requests. The fake server answers on the
// same thread (it paints and encodes each tile there), so its work counts
// in these turns too.
void BM_FullViewLoadStall(benchmark::State& state) {
  fake_tiles::FakeTileServer server;
  server.start();
  for (auto _ : state) {
    TileGate gate(2);
    TileHttpClient client(gate, tileUserAgent("Brannoc", "bench"));
    DecodedTileCache cache;
    TileLayerOptions options;
    options.panBuffer = 10;
    options.keepBuffer = 10;
    TileLayer layer(
        UrlTileSource::xyz(server.url() + "/osm/{z}/{x}/{y}.png", std::make_shared<NetworkTileProvider>(client)),
        cache, options);
    const Camera camera(LatLng{62.39, 17.31}, 14, 0, QSizeF(1045, 640));
    const int asked = server.requestCount();
    double longest = 0;
    const auto start = std::chrono::steady_clock::now();
    layer.cameraChanged(camera);
    state.counters["start_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    while (layer.loading() > 0) {
      // Each call handles what is pending and returns: its length is UI work.
      const auto turn = std::chrono::steady_clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - turn).count());
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["requests"] = server.requestCount() - asked;
    state.counters["load_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}
BENCHMARK(BM_FullViewLoadStall)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
