// Frames of the map's drawing primitives on the raster engine, one 1045 x 640
// ARGB32 image: 10,000 stem dots, a 5,000-point machine track 3 px wide with
// a border, 300 pins, 100 areas, each alone and all together, still and
// while panning 8 px a frame. Goal: a full frame well under 16 ms (60
// frames/s) on one core without a GPU; each layer is measured so a slow one
// shows.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "forestry_map/camera.h"
#include "forestry_map/primitives/circle_layer.h"
#include "forestry_map/primitives/marker_layer.h"
#include "forestry_map/primitives/polygon_layer.h"
#include "forestry_map/primitives/polyline_layer.h"

namespace {

using namespace forestry_map;

// Builds synthetic map layers from fixed random seeds and times how long they take to paint into
// an image in memory. The builders place points in pixels of one shared camera and unproject them
// to coordinates, so painting with that camera puts them back on the same pixels. Each benchmark
// builds its layers before the timed loop and keeps them alive while a common loop paints them
// through raw pointers. One benchmark times the track's run computation without painting.
const QSizeF kView(1045, 640);
// Has to stay below kView: constants in one file are initialised in order of definition, and this
// one reads kView.
const Camera kCamera({60.0, 17.0}, 15, 0, kView);

// Points spread over the view (and a little beyond it).
std::vector<LatLng> scatter(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> x(-50, kView.width() + 50);
  std::uniform_real_distribution<double> y(-50, kView.height() + 50);
  std::vector<LatLng> out;
  // Braces evaluate left to right, so x is drawn before y and a seed gives the same points on each
  // run.
  for (int i = 0; i < count; ++i) out.push_back(kCamera.unproject({x(random), y(random)}));
  return out;
}

std::unique_ptr<CircleLayer> stems(bool antialiased) {
  std::vector<CircleMarker> circles;
  const QColor colours[] = {QColor(0x2e7d32), QColor(0xf9a825), QColor(0xc62828)};
  int i = 0;
  for (const LatLng& p : scatter(10000, 1)) circles.push_back({p, 4, false, colours[i++ % 3], Qt::black, 1, {}});
  auto layer = std::make_unique<CircleLayer>(std::move(circles));
  layer->setAntialiased(antialiased);
  return layer;
}

std::unique_ptr<PolylineLayer> track(bool antialiased) {
  // A wandering drive across the view: 5,000 points about 0.3 px apart.
  std::vector<LatLng> points;
  std::mt19937 random(2);
  std::normal_distribution<double> turn(0, 0.08);
  QPointF at(50, 320);
  double heading = 0;
  for (int i = 0; i < 5000; ++i) {
    heading += turn(random);
    // Steps cycle through 0.3, 0.6 and 0.9 px, 0.6 on average, so 5,000 points make a drive of
    // about 3,000 px.
    at += QPointF(std::cos(heading), std::sin(heading)) * 0.3 * (i % 3 + 1);
    // Adding the width first keeps fmod's result from going negative: -0.4 becomes 1044.6, and
    // 1045.3 becomes 0.3.
    at.setX(std::fmod(at.x() + 1045, 1045));
    at.setY(std::fmod(at.y() + 640, 640));
    points.push_back(kCamera.unproject(at));
  }
  auto layer = std::make_unique<PolylineLayer>(
      std::vector<Polyline>{{points, QColor(0x1565c0), 3, QColor(Qt::white), 1, {}}});
  layer->setAntialiased(antialiased);
  return layer;
}

std::unique_ptr<MarkerLayer> pins() {
  std::vector<Marker> markers;
  // A seed of its own matters: with the stems' seed, the pins would fall exactly on the first 300
  // stems.
  for (const LatLng& p : scatter(300, 3)) {
    Marker m;
    m.point = p;
    m.size = {20, 30};
    m.anchor = {0.5, 1};
    m.draw = [](QPainter& painter, const QRectF& box) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0xd32f2f));
      // Of a 20 x 30 box this fills a 20 x 20 circle at the top and leaves the lowest 10 px empty.
      painter.drawEllipse(box.adjusted(0, 0, 0, -10));
    };
    markers.push_back(std::move(m));
  }
  return std::make_unique<MarkerLayer>(std::move(markers));
}

std::unique_ptr<PolygonLayer> areas(bool antialiased = true) {
  std::vector<Polygon> polygons;
  int i = 0;
  for (const LatLng& c : scatter(100, 4)) {
    Polygon p;
    const double d = 0.0004 * (1 + i++ % 4);
    for (int k = 0; k < 12; ++k) {
      const double a = k * 3.14159265 / 6;
      // Twelve corners 30 degrees apart, the first not repeated at the end. Latitude gets half the
      // offset because at 60 degrees north a degree of longitude is about half as long as one of
      // latitude, which keeps the shape nearly round.
      p.points.push_back({c.latitude + d * std::sin(a) / 2, c.longitude + d * std::cos(a)});
    }
    p.fill = QColor(255, 160, 0, 60);
    p.border = QColor(0xef6c00);
    p.borderWidth = 2;
    polygons.push_back(std::move(p));
  }
  auto layer = std::make_unique<PolygonLayer>(std::move(polygons));
  layer->setAntialiased(antialiased);
  return layer;
}

void frame(benchmark::State& state, const std::vector<Layer*>& layers, bool pan) {
  QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  Camera camera = kCamera;
  int step = 0;
  for (auto _ : state) {
    // Offsets run from -160 to 152 px over 40 frames, then jump back. Each is taken from kCamera,
    // not from the previous frame, so nothing accumulates.
    if (pan) camera = kCamera.pannedBy({8.0 * (step++ % 40) - 160, 0});
    // The clear is part of the measured time. Without it, translucent fills would build up from
    // frame to frame.
    image.fill(QColor(0xe8e4d8));
    QPainter painter(&image);
    for (Layer* layer : layers) {
      // Keeps one layer's pen, brush and render hints from reaching the next.
      painter.save();
      layer->paint(painter, camera);
      painter.restore();
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetLabel(pan ? "panning 8 px a frame" : "still");
}

void BM_StemDots(benchmark::State& state) {
  auto layer = stems(state.range(0) != 0);
  frame(state, {layer.get()}, false);
}
BENCHMARK(BM_StemDots)->Arg(0)->Arg(1)->ArgName("antialiased")->Unit(benchmark::kMillisecond);

void BM_Track(benchmark::State& state) {
  auto layer = track(state.range(0) != 0);
  frame(state, {layer.get()}, false);
  std::size_t points = 0;
  // Counted after the timed loop, so it adds nothing to the frame time.
  for (const auto& run : layer->screenRuns(0, kCamera)) points += run.size();
  state.counters["drawn_points"] = static_cast<double>(points);
}
BENCHMARK(BM_Track)->Arg(0)->Arg(1)->ArgName("antialiased")->Unit(benchmark::kMillisecond);

// The line's share without drawing: culling, projecting, simplifying.
void BM_TrackRunsOnly(benchmark::State& state) {
  auto layer = track(false);
  for (auto _ : state) benchmark::DoNotOptimize(layer->screenRuns(0, kCamera));
}
BENCHMARK(BM_TrackRunsOnly)->Unit(benchmark::kMillisecond);

void BM_Pins(benchmark::State& state) {
  auto layer = pins();
  frame(state, {layer.get()}, false);
}
BENCHMARK(BM_Pins)->Unit(benchmark::kMillisecond);

void BM_Areas(benchmark::State& state) {
  auto layer = areas(state.range(0) != 0);
  frame(state, {layer.get()}, false);
}
BENCHMARK(BM_Areas)->Arg(0)->Arg(1)->ArgName("antialiased")->Unit(benchmark::kMillisecond);

void BM_FullFrame(benchmark::State& state) {
  auto a = areas();
  auto t = track(true);
  auto s = stems(true);
  auto p = pins();
  // List order is paint order: areas lie at the bottom and pins on top.
  frame(state, {a.get(), t.get(), s.get(), p.get()}, state.range(0) != 0);
}
BENCHMARK(BM_FullFrame)->Arg(0)->Arg(1)->ArgName("pan")->Unit(benchmark::kMillisecond);

}  // namespace
