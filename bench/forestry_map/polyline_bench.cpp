// The plain drawing of lines (lightweight mode) on the raster engine, one
// 1045 x 640 ARGB32 image: 200 tracks of 500 points, 3 px wide with a 1 px
// border, in four colours. The layer strokes each (colour, width) batch in
// one draw call (flat-capped segments, discs stamped at the points for the
// round joins and caps); measured against one draw per line, both with the
// layer's strokes and as round-joined paths, and against each batch as one
// round-joined path. Still frames reuse the prepared batches; panning frames
// prepare them again (the simplified lines are kept while the zoom stays).
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <benchmark/benchmark.h>

#include "forestry_map/camera.h"
#include "forestry_map/forest/plain_polyline_layer.h"

namespace {

using namespace forestry_map;

const QSizeF kView(1045, 640);
const Camera kCamera({60.0, 17.0}, 16, 0, kView);
constexpr int kTracks = 200;
constexpr int kPoints = 500;
const QRgb kColours[] = {0xB4838383, 0xFF00E5FF, 0xFFB22B2B, 0xFF2E7D32};

// Wandering drives over the view, about 2 px between points.
std::vector<PlainPolyline> tracks() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> startX(0, kView.width());
  std::uniform_real_distribution<double> startY(0, kView.height());
  std::uniform_real_distribution<double> startHeading(0, 6.283);
  std::normal_distribution<double> turn(0, 0.15);
  std::vector<PlainPolyline> lines;
  for (int t = 0; t < kTracks; ++t) {
    PlainPolyline line;
    line.width = 3;
    line.colour = kColours[t % 4];
    line.borderWidth = 1;
    line.borderColour = 0xCC000000;
    QPointF at(startX(random), startY(random));
    double heading = startHeading(random);
    for (int i = 0; i < kPoints; ++i) {
      heading += turn(random);
      at += QPointF(std::cos(heading), std::sin(heading)) * 2.0;
      // Turn back at the edges so the track stays in view.
      if (at.x() < 0 || at.x() > kView.width() || at.y() < 0 || at.y() > kView.height()) heading += 3.14159;
      line.points.push_back(kCamera.unproject(at));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

QPen pen(QRgb colour, double width) {
  return QPen(QColor::fromRgba(colour | 0xFF000000u), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

template <typename Draw>
void frames(benchmark::State& state, Draw draw) {
  QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(QColor(0xe8e4d8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    draw(painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// The layer: one draw call per batch (one border batch, four line batches),
// prepared once for the still camera.
void BM_PlainBatchedStill(benchmark::State& state) {
  PlainPolylineLayer layer(tracks());
  frames(state, [&](QPainter& painter) { layer.paint(painter, kCamera); });
  const auto batches = layer.batches(kCamera);
  std::size_t segments = 0;
  for (const auto& batch : batches) segments += batch.segments.size();
  state.counters["draw_calls"] = static_cast<double>(batches.size());
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_PlainBatchedStill)->Unit(benchmark::kMillisecond);

// The layer while the map pans 8 px a frame: the batches are prepared again
// for every frame.
void BM_PlainBatchedPanning(benchmark::State& state) {
  PlainPolylineLayer layer(tracks());
  int step = 0;
  frames(state, [&](QPainter& painter) {
    layer.paint(painter, kCamera.pannedBy({8.0 * (step++ % 40) - 160, 0}));
  });
}
BENCHMARK(BM_PlainBatchedPanning)->Unit(benchmark::kMillisecond);

// One draw per line and per border with the layer's strokes: each line a
// layer of its own (400 strokes).
void BM_PlainOneDrawPerLineSameStrokes(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainPolylineLayer>> layers;
  for (auto& line : tracks()) {
    layers.push_back(std::make_unique<PlainPolylineLayer>(std::vector<PlainPolyline>{std::move(line)}));
  }
  frames(state, [&](QPainter& painter) {
    for (auto& layer : layers) layer->paint(painter, kCamera);
  });
  state.counters["draw_calls"] = static_cast<double>(2 * layers.size());
}
BENCHMARK(BM_PlainOneDrawPerLineSameStrokes)->Unit(benchmark::kMillisecond);

// One draw per line and per border as round-joined paths with the same
// pens (400 draw calls).
void BM_PlainOneDrawPerLine(benchmark::State& state) {
  const auto lines = tracks();
  const QTransform toScreen = kCamera.worldToScreenTransform(0);
  std::vector<QPolygonF> screen;
  for (const auto& line : lines) {
    QPolygonF polygon;
    for (const LatLng& p : line.points) polygon << toScreen.map(latLngToWorld(p, 0));
    screen.push_back(std::move(polygon));
  }
  frames(state, [&](QPainter& painter) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      painter.setPen(pen(lines[i].borderColour, lines[i].width + 2 * lines[i].borderWidth));
      painter.drawPolyline(screen[i]);
      painter.setPen(pen(lines[i].colour, lines[i].width));
      painter.drawPolyline(screen[i]);
    }
  });
  state.counters["draw_calls"] = static_cast<double>(2 * lines.size());
}
BENCHMARK(BM_PlainOneDrawPerLine)->Unit(benchmark::kMillisecond);

// The batches stroked as one joined path each (moveTo/lineTo through every
// line of the batch) instead of as segments.
void BM_PlainBatchedAsJoinedPaths(benchmark::State& state) {
  const auto lines = tracks();
  const QTransform toScreen = kCamera.worldToScreenTransform(0);
  QPainterPath borders;
  std::vector<QPainterPath> fills(4);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    QPolygonF polygon;
    for (const LatLng& p : lines[i].points) polygon << toScreen.map(latLngToWorld(p, 0));
    borders.addPolygon(polygon);
    fills[i % 4].addPolygon(polygon);
  }
  frames(state, [&](QPainter& painter) {
    painter.strokePath(borders, pen(0xFF000000, 5));
    for (int k = 0; k < 4; ++k) painter.strokePath(fills[k], pen(kColours[k], 3));
  });
  state.counters["draw_calls"] = 5;
}
BENCHMARK(BM_PlainBatchedAsJoinedPaths)->Unit(benchmark::kMillisecond);

}  // namespace
