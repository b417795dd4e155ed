#include "forestry_map/primitives/polyline_layer.h"

#include <algorithm>
#include <cmath>

#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include "forestry_map/primitives/path_simplify.h"

namespace forestry_map {

DiscStamps::DiscStamps(const QColor& c, double r) : colour(c.rgba()), radius(r) {
  pad = static_cast<int>(std::ceil(radius)) + 1;
  const int side = 2 * pad + 1;
  images.reserve(kSteps * kSteps);
  for (int sy = 0; sy < kSteps; ++sy) {
    for (int sx = 0; sx < kSteps; ++sx) {
      QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(Qt::NoPen);
      painter.setBrush(c);
      painter.drawEllipse(QPointF(pad + double(sx) / kSteps, pad + double(sy) / kSteps), radius, radius);
      painter.end();
      images.push_back(std::move(image));
    }
  }
}

void DiscStamps::stamp(QPainter& painter, const QPointF& p) const {
  const double x = std::floor(p.x() * kSteps + 0.5) / kSteps;
  const double y = std::floor(p.y() * kSteps + 0.5) / kSteps;
  const double left = std::floor(x);
  const double top = std::floor(y);
  const auto sx = static_cast<int>((x - left) * kSteps);
  const auto sy = static_cast<int>((y - top) * kSteps);
  painter.drawImage(QPoint(static_cast<int>(left) - pad, static_cast<int>(top) - pad), images[sy * kSteps + sx]);
}

namespace {

double reach(const Polyline& line) { return line.width / 2 + line.borderWidth; }

QRectF segmentBox(const QPointF& a, const QPointF& b) {
  return QRectF(a, b).normalized();
}

bool boxesMeet(const QRectF& a, const QRectF& b) {
  return a.left() <= b.right() && a.right() >= b.left() && a.top() <= b.bottom() && a.bottom() >= b.top();
}

// Calls `take` with each run of consecutive segments of `points` that meet
// `area`.
template <typename Take>
void forEachRunIn(const std::vector<QPointF>& points, const QRectF& area, Take take) {
  std::vector<QPointF> run;
  auto flush = [&] {
    if (run.size() >= 2) take(std::move(run));
    run.clear();
  };
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (boxesMeet(segmentBox(points[i - 1], points[i]), area)) {
      if (run.empty()) run.push_back(points[i - 1]);
      run.push_back(points[i]);
    } else {
      flush();
    }
  }
  flush();
}

bool overlapsItself(const std::vector<std::vector<QPointF>>& runs) {
  return runs.size() > 1 || (runs.size() == 1 && runs.front().size() > 2);
}

QRectF runsBounds(const std::vector<std::vector<QPointF>>& runs, double reach) {
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const auto& run : runs) {
    for (const QPointF& p : run) {
      left = std::fmin(left, p.x());
      right = std::fmax(right, p.x());
      top = std::fmin(top, p.y());
      bottom = std::fmax(bottom, p.y());
    }
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-reach, -reach, reach, reach);
}

}  // namespace

// Round-joined, round-capped strokes of `runs`, drawn as flat-capped
// segments with a disc at every point: the raster engine fills flat-capped
// segments with its fast line rasterizer, where a wide joined path or
// round-capped segments go through its general stroker (many times slower
// when anti-aliased). The result looks the same as the joined path. With a
// plain move (or no) transform the discs are stamped from `discs`.
void strokeRoundRuns(QPainter& painter, const std::vector<std::vector<QPointF>>& runs, const QColor& colour,
                     double width, std::vector<DiscStamps>& discs, bool joinFirst) {
  QList<QLineF> segments;
  for (const auto& run : runs) {
    for (std::size_t i = 1; i < run.size(); ++i) segments.append(QLineF(run[i - 1], run[i]));
  }
  painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawLines(segments);
  const double radius = width / 2;
  if (!(radius > 0)) return;
  const QTransform toDevice = painter.combinedTransform();
  if (toDevice.type() <= QTransform::TxTranslate && radius <= 32) {
    auto found = std::find_if(discs.begin(), discs.end(),
                              [&](const DiscStamps& d) { return d.colour == colour.rgba() && d.radius == radius; });
    if (found == discs.end()) {
      if (discs.size() >= 8) discs.clear();
      found = discs.emplace(discs.end(), colour, radius);
    }
    painter.save();
    painter.resetTransform();  // also the window and viewport, restored with the rest
    for (const auto& run : runs) {
      for (std::size_t i = joinFirst ? 0 : 1; i < run.size(); ++i) found->stamp(painter, toDevice.map(run[i]));
    }
    painter.restore();
    return;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  for (const auto& run : runs) {
    for (std::size_t i = joinFirst ? 0 : 1; i < run.size(); ++i) painter.drawEllipse(run[i], radius, radius);
  }
  painter.setBrush(Qt::NoBrush);
}

// One colour of line `runs`. Opaque and without anti-aliasing: straight onto
// the painter. A translucent colour over more than one segment would darken
// where the pieces overlap (at every join), so the line is drawn opaque into
// a scratch image first and that is laid over with the colour's alpha, as a
// single translucent path would look.
void PolylineLayer::drawRuns(QPainter& painter, const std::vector<std::vector<QPointF>>& runs, const QColor& colour,
                             double width) {
  if (runs.empty()) return;
  if (!antialiased()) {
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const auto& run : runs) painter.drawPolyline(run.data(), static_cast<int>(run.size()));
    return;
  }
  if (colour.alpha() == 255) {
    strokeRoundRuns(painter, runs, colour, width, _discs);
    return;
  }
  if (!overlapsItself(runs)) {  // one segment: nothing overlaps
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(runs.front().front(), runs.front().back());
    return;
  }
  // The part of the device the line covers, in device pixels.
  const QTransform toDevice = painter.combinedTransform();
  const QPaintDevice* device = painter.device();
  const double ratio = device ? device->devicePixelRatio() : 1;
  const QRect deviceRect = device ? QRect(0, 0, static_cast<int>(std::ceil(device->width() * ratio)),
                                          static_cast<int>(std::ceil(device->height() * ratio)))
                                  : QRect();
  const QRect box = toDevice.mapRect(runsBounds(runs, width / 2 + 1)).toAlignedRect().intersected(deviceRect);
  if (box.isEmpty()) return;
  // Made as large as the device at once: a pan grows the line's box a few
  // pixels a frame, and a new image (its memory touched for the first time)
  // each frame costs more than the whole line.
  if (_scratch.width() < box.width() || _scratch.height() < box.height()) {
    _scratch = QImage(std::max(_scratch.width(), deviceRect.width()), std::max(_scratch.height(), deviceRect.height()),
                      QImage::Format_ARGB32_Premultiplied);
  }
  const QRect area(QPoint(0, 0), box.size());
  {
    QPainter scratch(&_scratch);
    scratch.setCompositionMode(QPainter::CompositionMode_Source);
    scratch.fillRect(area, Qt::transparent);
    scratch.setCompositionMode(QPainter::CompositionMode_SourceOver);
    scratch.setClipRect(area);
    scratch.setRenderHint(QPainter::Antialiasing, true);
    scratch.setTransform(toDevice * QTransform::fromTranslate(-box.left(), -box.top()));
    QColor solid = colour;
    solid.setAlpha(255);
    strokeRoundRuns(scratch, runs, solid, width, _discs);
  }
  painter.save();
  painter.resetTransform();
  painter.setOpacity(painter.opacity() * colour.alphaF());
  painter.drawImage(box.topLeft(), _scratch, area);
  painter.restore();
}

PolylineLayer::PolylineLayer(std::vector<Polyline> lines, QObject* parent) : ItemLayer(parent) {
  setPolylines(std::move(lines));
}

void PolylineLayer::setPolylines(std::vector<Polyline> lines) {
  _lines = std::move(lines);
  _prepared.clear();
  _prepared.reserve(_lines.size());
  for (const Polyline& line : _lines) {
    Prepared p;
    p.world.reserve(line.points.size());
    for (const LatLng& point : line.points) {
      if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude)) continue;
      p.world.push_back(latLngToWorld(point, 0));
    }
    if (!p.world.empty()) p.bounds = QPolygonF(QList<QPointF>(p.world.begin(), p.world.end())).boundingRect();
    _prepared.push_back(std::move(p));
  }
  requestRepaint();
}

void PolylineLayer::appendPoints(std::size_t index, const std::vector<LatLng>& points) {
  if (index >= _lines.size() || points.empty()) return;
  Prepared& p = _prepared[index];
  for (const LatLng& point : points) {
    _lines[index].points.push_back(point);
    if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude)) continue;
    const QPointF world = latLngToWorld(point, 0);
    p.bounds = p.world.empty() ? QRectF(world, world) : p.bounds.united(QRectF(world, world));
    p.world.push_back(world);
  }
  p.cachedZoom = -1;
  requestRepaint();
}

std::vector<std::vector<QPointF>> PolylineLayer::paintParts(std::size_t index, QPainter& border, QPainter& fill,
                                                            const Camera& camera) {
  if (index >= _lines.size()) return {};
  const Polyline& line = _lines[index];
  auto runs = screenRuns(index, camera);
  auto solid = [](QColor colour) {
    colour.setAlpha(255);
    return colour;
  };
  for (QPainter* painter : {&border, &fill}) painter->setRenderHint(QPainter::Antialiasing, true);
  if (line.borderWidth > 0 && line.borderColour.alpha() > 0) {
    strokeRoundRuns(border, runs, solid(line.borderColour), line.width + 2 * line.borderWidth, _discs);
  }
  strokeRoundRuns(fill, runs, solid(line.colour), line.width, _discs);
  return runs;
}

void PolylineLayer::setSimplifyTolerance(double pixels) {
  _tolerance = pixels;
  requestRepaint();
}

std::vector<std::vector<QPointF>> PolylineLayer::screenRuns(std::size_t index, const Camera& camera) const {
  std::vector<std::vector<QPointF>> runs;
  if (index >= _prepared.size()) return runs;
  const Prepared& p = _prepared[index];
  if (p.world.size() < 2) return runs;
  const double scale = worldSize(camera.zoom()) / kTileSize;
  const double margin = (reach(_lines[index]) + 1) / scale;
  const QRectF view = camera.visibleWorldRect();
  const QRectF visible(view.left() / scale - margin, view.top() / scale - margin,
                       view.width() / scale + 2 * margin, view.height() / scale + 2 * margin);
  if (!boxesMeet(p.bounds, visible)) return runs;

  // The line around the view, simplified for this zoom, is kept while the
  // zoom stays and the view stays inside it (panning); the screen is a
  // scaled (and turned) copy of the world, so the tolerance in world units
  // is the tolerance in pixels over the scale.
  if (!(p.cachedZoom == camera.zoom() && p.cachedTolerance == _tolerance && p.cachedArea.contains(visible))) {
    p.cachedZoom = camera.zoom();
    p.cachedTolerance = _tolerance;
    p.cachedArea = visible.adjusted(-visible.width(), -visible.height(), visible.width(), visible.height());
    p.cachedRuns.clear();
    forEachRunIn(p.world, p.cachedArea, [&](std::vector<QPointF> run) {
      p.cachedRuns.push_back(simplifyPath(run, _tolerance / scale));
    });
  }

  const QTransform transform = camera.worldToScreenTransform(0);
  for (const auto& cached : p.cachedRuns) {
    forEachRunIn(cached, visible, [&](std::vector<QPointF> run) {
      for (QPointF& point : run) point = transform.map(point);
      runs.push_back(std::move(run));
    });
  }
  return runs;
}

void PolylineLayer::paint(QPainter& painter, const Camera& camera) {
  painter.setRenderHint(QPainter::Antialiasing, antialiased());
  for (std::size_t i = 0; i < _lines.size(); ++i) {
    const Polyline& line = _lines[i];
    const auto runs = screenRuns(i, camera);
    if (line.borderWidth > 0 && line.borderColour.alpha() > 0) {
      drawRuns(painter, runs, line.borderColour, line.width + 2 * line.borderWidth);
    }
    drawRuns(painter, runs, line.colour, line.width);
  }
}

std::optional<std::size_t> PolylineLayer::itemAt(const QPointF& position, const Camera& camera) const {
  for (std::size_t i = _lines.size(); i-- > 0;) {
    const double within = reach(_lines[i]) + kHitSlop;
    for (const auto& run : screenRuns(i, camera)) {
      for (std::size_t k = 1; k < run.size(); ++k) {
        if (distanceToSegment(position, run[k - 1], run[k]) <= within) return i;
      }
    }
  }
  return std::nullopt;
}

}  // namespace forestry_map
