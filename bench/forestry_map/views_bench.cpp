// Frames of the object map card's view at 1045 x 640 on the raster engine:
// the street-map tiles (decoded, in memory), 10,000 stems, a 5,000-point
// machine track, 500 markings and the location marker, anti-aliased and in
// the plain drawing of lightweight mode; 60 frames of a pan with their 99th
// percentile; and the still frame of lightweight mode once the frozen
// layers' picture stands in for the forest layers (the tiles and one image).
// The machine track is long, so it is drawn anti-aliased on a worker: the
// frames are measured once its picture for the camera has landed (the label
// says when it did not), and the event loop turns between the pan's frames,
// as on the screen. Goals: a frame under 8 ms, the pan's p99 under 16 ms, a
// frozen still frame under 1 ms.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "bench_log_file.h"
#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/camera.h"
#include "forestry_map/forest/location_marker.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/forest/markings_layer.h"
#include "forestry_map/forest/stem_layer.h"
#include "forestry_map/tiles/decoded_tile_cache.h"
#include "forestry_map/tiles/tile_http.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_provider.h"
#include "forestry_map/tiles/tile_source.h"

namespace {

using namespace forestry_map;

const QSizeF kView(1045, 640);
const Camera kCamera(LatLng{62.39, 17.31}, 16, 0, kView);

std::vector<LatLng> scatter(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> x(-50, kView.width() + 50);
  std::uniform_real_distribution<double> y(-50, kView.height() + 50);
  std::vector<LatLng> out;
  for (int i = 0; i < count; ++i) out.push_back(kCamera.unproject({x(random), y(random)}));
  return out;
}

// A machine wandering over the view: 5,000 points about 0.6 px apart.
std::vector<LatLng> drive() {
  std::vector<LatLng> points;
  std::mt19937 random(2);
  std::normal_distribution<double> turn(0, 0.08);
  QPointF at(50, 320);
  double heading = 0;
  for (int i = 0; i < 5000; ++i) {
    heading += turn(random);
    at += QPointF(std::cos(heading), std::sin(heading)) * 0.3 * (i % 3 + 1);
    at.setX(std::fmod(at.x() + 1045, 1045));
    at.setY(std::fmod(at.y() + 640, 640));
    points.push_back(kCamera.unproject(at));
  }
  return points;
}

std::vector<shared_kernel::Marking> markings() {
  std::vector<shared_kernel::Marking> out;
  int i = 0;
  for (const LatLng& p : scatter(500, 5)) {
    shared_kernel::Marking m;
    m.id.id = ++i;
    m.markingRow2 = std::to_string(100 + i % 900);
    m.location = p;
    out.push_back(std::move(m));
  }
  return out;
}

// The tiles of the view, loaded once from the fake server into memory.
struct Tiles {
  fake_tiles::FakeTileServer server;
  TileGate gate{2};
  TileHttpClient client{gate, tileUserAgent("Brannoc", "bench")};
  DecodedTileCache cache;
  std::unique_ptr<TileLayer> layer;

  Tiles() {
    server.start();
    layer = std::make_unique<TileLayer>(
        UrlTileSource::xyz(server.url() + "/osm/{z}/{x}/{y}.png", std::make_shared<NetworkTileProvider>(client)),
        cache);
    load(kCamera);
  }
  void load(const Camera& camera) {
    layer->cameraChanged(camera);
    while (layer->loading() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
};

Tiles& tiles() {
  static Tiles* shared = new Tiles();  // lives for the run
  return *shared;
}

struct ForestLayers {
  explicit ForestLayers(bool plain)
      : stems(scatter(10000, 1)),
        track(drive(), MachineTrackStyle::objectMapCard(plain)),
        marks(markings()),
        marker(kCamera.unproject({520, 330}), 3.6, 20, plain) {}
  std::vector<Layer*> all() { return {&track, &stems, &marks, &marker}; }

  StemLayer stems;
  MachineTrackLayer track;
  MarkingsLayer marks;
  LocationMarker marker;
};

// Paints the track at `camera` until its picture for that camera has landed
// (a long anti-aliased track is drawn on a worker; a frame before shows
// none), so that the frames measured draw it.
bool settleTrack(MachineTrackLayer& track, const Camera& camera) {
  if (!track.drawsInBackground()) return true;
  QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (track.pictureCamera() != camera && std::chrono::steady_clock::now() < until) {
    {
      QPainter painter(&image);
      track.paint(painter, camera);
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return track.pictureCamera() == camera;
}

void paintFrame(QImage& image, const std::vector<Layer*>& layers, const Camera& camera) {
  image.fill(QColor(0xe8e4d8));
  QPainter painter(&image);
  for (Layer* layer : layers) {
    painter.save();
    layer->paint(painter, camera);
    painter.restore();
  }
}

void BM_ViewFrame(benchmark::State& state) {
  const bool plain = state.range(0) != 0;
  ForestLayers forest(plain);
  std::vector<Layer*> layers{tiles().layer.get()};
  for (Layer* l : forest.all()) layers.push_back(l);
  QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  for (Layer* l : layers) l->cameraChanged(kCamera);
  const bool tracked = settleTrack(forest.track, kCamera);
  for (auto _ : state) {
    paintFrame(image, layers, kCamera);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetLabel(std::string(plain ? "plain" : "anti-aliased") + (tracked ? "" : ", without the track"));
}
BENCHMARK(BM_ViewFrame)->Arg(0)->Arg(1)->ArgName("plain")->Unit(benchmark::kMillisecond);

// Each layer of the frame alone (0 tiles, 1 track, 2 stems, 3 markings, 4
// location marker), so a slow one shows.
void BM_LayerAlone(benchmark::State& state) {
  const bool plain = state.range(1) != 0;
  ForestLayers forest(plain);
  const auto index = static_cast<std::size_t>(state.range(0));
  Layer* layer = index == 0 ? tiles().layer.get() : forest.all()[index - 1];
  layer->cameraChanged(kCamera);
  if (index == 1) settleTrack(forest.track, kCamera);
  QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    paintFrame(image, {layer}, kCamera);
    benchmark::DoNotOptimize(image.constBits());
  }
  const char* labels[2][5] = {
      {"tiles", "track, anti-aliased", "stems, anti-aliased", "markings, anti-aliased", "location marker, anti-aliased"},
      {"tiles", "track, plain", "stems, plain", "markings, plain", "location marker, plain"}};
  state.SetLabel(labels[plain ? 1 : 0][index]);
}
BENCHMARK(BM_LayerAlone)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"layer", "plain"})
    ->Unit(benchmark::kMillisecond);

// The markings' first frame: the layer made with 500 markings and painted
// once (what the map card does when it opens), so that what a marker's text
// keeps is weighed against what the first frame costs.
void BM_MarkingsFirstFrame(benchmark::State& state) {
  const auto list = markings();
  QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    MarkingsLayer marks(list);
    marks.cameraChanged(kCamera);
    paintFrame(image, {&marks}, kCamera);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_MarkingsFirstFrame)->Unit(benchmark::kMillisecond);

// 60 frames panning 8 px a frame; each iteration is the whole pan, and the
// counters give the slowest frames.
void BM_PanFrames(benchmark::State& state) {
  const bool plain = state.range(0) != 0;
  ForestLayers forest(plain);
  std::vector<Layer*> layers{tiles().layer.get()};
  for (Layer* l : forest.all()) layers.push_back(l);
  QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> frames;
  for (int i = 0; i < 60; ++i) tiles().load(kCamera.pannedBy({8.0 * i - 240, 0}));
  settleTrack(forest.track, kCamera.pannedBy({-240, 0}));
  for (auto _ : state) {
    for (int i = 0; i < 60; ++i) {
      const Camera camera = kCamera.pannedBy({8.0 * i - 240, 0});
      const auto start = std::chrono::steady_clock::now();
      for (Layer* l : layers) l->cameraChanged(camera);
      paintFrame(image, layers, camera);
      benchmark::DoNotOptimize(image.constBits());
      frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      // Between frames the event loop turns: a track picture drawn on the
      // worker lands there.
      QCoreApplication::processEvents();
    }
  }
  std::sort(frames.begin(), frames.end());
  const auto at = [&](double q) { return frames[std::min(frames.size() - 1, static_cast<std::size_t>(q * frames.size()))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = frames.back();
  state.SetLabel(plain ? "plain, 60 frames" : "anti-aliased, 60 frames");
}
BENCHMARK(BM_PanFrames)->Arg(0)->Arg(1)->ArgName("plain")->Unit(benchmark::kMillisecond);

// Lightweight mode's still frame: the tiles, then the forest layers'
// picture (rendered once, as the frozen layers take it) drawn in one call.
void BM_FrozenStillFrame(benchmark::State& state) {
  ForestLayers forest(true);
  QImage picture(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    for (Layer* l : forest.all()) {
      painter.save();
      l->paint(painter, kCamera);
      painter.restore();
    }
  }
  Layer* tileLayer = tiles().layer.get();
  tileLayer->cameraChanged(kCamera);
  QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  const bool withTiles = state.range(0) != 0;
  for (auto _ : state) {
    QPainter painter(&image);
    if (withTiles) tileLayer->paint(painter, kCamera);
    painter.drawImage(QPointF(0, 0), picture);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetLabel(withTiles ? "tiles and the picture" : "the picture alone");
}
BENCHMARK(BM_FrozenStillFrame)->Arg(0)->Arg(1)->ArgName("tiles")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  const std::string format = bench_support::benchmarkFormat(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_support::LogLinesToFile logLines(argv[0]);
  bench_support::runBenchmarks(logLines, format);
  benchmark::Shutdown();
  return 0;
}
