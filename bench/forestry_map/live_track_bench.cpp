// Work repeated over a shift on the map, measured beside its floor in the
// same run:
// - the forwarder's live track (5,000 points, anti-aliased, the card's style)
//   at a fix that adds one point: BM_LiveTrackFix (the frame after the fix,
//   with whatever drawing the layer waits for); BM_LiveTrackRedraw, a full
//   drawing for a new camera (to its picture landing on the event loop);
//   BM_TrackPlainLoop, the floor: the same line drawn by the polyline layer
//   in a plain loop on this thread, into one image kept between runs.
// - the orthophoto tile choice at a camera change: whether each tile of the
//   view and one ring around it has a coverage, at 10,000 and 100,000
//   coverage rectangles (goal under 1 ms).
#include <cmath>
#include <numbers>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "forestry_map/camera.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/primitives/polyline_layer.h"
#include "forestry_map/tiles/orthophoto_tiles.h"

namespace {

using namespace forestry_map;

const QSizeF kView(1045, 640);
const Camera kCamera(LatLng{62.39, 17.31}, 16, 0, kView);

// A forwarder's track over the view: 5,000 points about 0.6 px apart.
std::vector<LatLng> track(int count = 5000) {
  std::vector<LatLng> points;
  QPointF at(40, 320);
  double heading = 0;
  for (int i = 0; i < count; ++i) {
    heading += 0.03 * std::sin(i / 97.0);
    at += QPointF(std::cos(heading), std::sin(heading)) * 0.6;
    at.setX(std::fmod(at.x() + 1045, 1045));
    at.setY(std::fmod(at.y() + 640, 640));
    points.push_back(kCamera.unproject(at));
  }
  return points;
}

MachineTrackStyle liveStyle() {
  MachineTrackStyle style;
  style.colours = ForestryMapColors::withTrackLine(0xFFFFEB3B);
  style.strokeWidth = 7;
  style.borderWidth = 2;
  style.borderColour = 0xDE000000;
  return style;
}

// Paints frames until the layer's picture is the one of `camera`.
void frameUntilLanded(MachineTrackLayer& layer, QImage& frame, const Camera& camera) {
  for (;;) {
    {
      QPainter painter(&frame);
      layer.paint(painter, camera);
    }
    if (layer.pictureCamera() == camera) return;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

void BM_LiveTrackFix(benchmark::State& state) {
  std::vector<LatLng> points = track(5000);
  MachineTrackLayer layer(points, liveStyle());
  QImage frame(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  frameUntilLanded(layer, frame, kCamera);
  QPointF at = kCamera.project(points.back());
  for (auto _ : state) {
    at += QPointF(0.7, 0.2);
    points.push_back(kCamera.unproject(at));
    layer.setPoints(points);
    frameUntilLanded(layer, frame, kCamera);
  }
}
BENCHMARK(BM_LiveTrackFix)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveTrackRedraw(benchmark::State& state) {
  MachineTrackLayer layer(track(5000), liveStyle());
  QImage frame(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  frameUntilLanded(layer, frame, kCamera);
  int i = 0;
  for (auto _ : state) {
    frameUntilLanded(layer, frame, kCamera.pannedBy(QPointF(++i % 2 ? 3 : -3, 0)));
  }
}
BENCHMARK(BM_LiveTrackRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrackPlainLoop(benchmark::State& state) {
  Polyline line;
  line.points = track(5000);
  line.colour = QColor::fromRgba(0xFFFFEB3B);
  line.width = 7;
  line.borderColour = QColor::fromRgba(0xDE000000);
  line.borderWidth = 2;
  PolylineLayer layer({line});
  QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  int i = 0;
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    layer.paint(painter, kCamera.pannedBy(QPointF(++i % 2 ? 3 : -3, 0)));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_TrackPlainLoop)->Unit(benchmark::kMillisecond);

// Coverage rectangles about 2.5 km on a side over a band of Sweden.
OrthophotoTiles coverages(int count) {
  OrthophotoTiles tiles;
  const int columns = static_cast<int>(std::sqrt(count * 2.0));
  for (int i = 0; i < count; ++i) {
    const double west = 11.0 + (i % columns) * 0.047;
    const double south = 58.0 + (i / columns) * 0.0225;
    tiles.coverages.push_back({west, south, west + 0.05, south + 0.0235, 10, 19});
  }
  return tiles;
}

double tileX(double longitude, int z) { return (longitude + 180.0) / 360.0 * std::exp2(z); }
double tileY(double latitude, int z) {
  const double phi = latitude * std::numbers::pi / 180.0;
  return (1.0 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2.0 * std::exp2(z);
}

void BM_OrthoTileChoice(benchmark::State& state) {
  const OrthophotoTiles tiles = coverages(static_cast<int>(state.range(0)));
  const int z = 16;
  int i = 0;
  std::size_t found = 0;
  const auto choose = [&](const Camera& camera) {
    const LatLngBounds view = camera.visibleBounds();
    const int left = static_cast<int>(std::floor(tileX(view.west, z))) - 1;
    const int right = static_cast<int>(std::floor(tileX(view.east, z))) + 1;
    const int top = static_cast<int>(std::floor(tileY(view.north, z))) - 1;
    const int bottom = static_cast<int>(std::floor(tileY(view.south, z))) + 1;
    std::size_t count = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) count += tiles.hasTile(TileId{z, x, y});
    }
    return count;
  };
  choose(kCamera);  // anything made on first use
  for (auto _ : state) {
    // A pan of a quarter view each change.
    found = choose(kCamera.pannedBy(QPointF((++i % 8) * 260.0, 0)));
    benchmark::DoNotOptimize(found);
  }
  state.counters["tiles with coverage"] = static_cast<double>(found);
}
BENCHMARK(BM_OrthoTileChoice)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
