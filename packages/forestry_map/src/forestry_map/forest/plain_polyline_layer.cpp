/*
 * Turns lists of geographic points into opaque strokes in stages: world pixels at zoom 0, a
 * simplified copy at one zoom, then segments and joints in screen pixels grouped by colour and
 * width. A new list drops all the later stages, a new zoom redoes the simplified copy, and any
 * other camera change redoes only the batches. The lists of lines, world points and simplified
 * points share one index, so a change to one has to keep the others in step.
 */
#include "forestry_map/forest/plain_polyline_layer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPen>

#include "forestry_map/forest/svg_icon.h"
#include "forestry_map/primitives/path_simplify.h"

namespace forestry_map {

namespace {

// A NaN coordinate must not get further than this: comparisons with NaN are false, so the outside
// test in `piecesInReach` would keep its segment.
bool finitePoint(const LatLng& p) { return std::isfinite(p.latitude) && std::isfinite(p.longitude); }

// Pixels a drawn line may differ from the full one.
constexpr double kTolerance = 0.5;

// Forcing alpha to 255 also makes 0x80FF0000 and 0xFFFF0000 one batch, and lets discs overlap
// segments without darker spots.
QRgb opaque(QRgb colour) { return colour | 0xFF000000u; }

// The batch of (colour, width) in `batches`, added at the end when new.
PlainPolylineLayer::Batch& batchOf(std::vector<PlainPolylineLayer::Batch>& batches, QRgb colour, double width) {
  // Batches stand in the order their colour and width first appear. Red, blue, red gives two
  // batches, so the second red line is drawn with the first, under the blue one. The returned
  // reference holds only until the next batch is added.
  for (auto& batch : batches) {
    if (batch.colour == colour && batch.width == width) return batch;
  }
  batches.push_back({colour, width, {}, {}});
  return batches.back();
}

// The pieces of a line on the screen from point `from` on (the segment into
// it included) that reach into `reach`: its segments and its joints.
void piecesInReach(const std::vector<QPointF>& screen, std::size_t from, const QRectF& reach,
                   std::vector<QLineF>& segments, std::vector<QPointF>& joints) {
  // Point 0 has no segment leading into it, and `k - 1` would wrap around there.
  for (std::size_t k = std::max<std::size_t>(from, 1); k < screen.size(); ++k) {
    const QRectF box = QRectF(screen[k - 1], screen[k]).normalized();
    // The comparisons are written out because QRectF::intersects() is false for a rectangle
    // without width or height, which is what a vertical or horizontal segment gives. A diagonal
    // that only passes near a corner may be kept, which costs a little drawing but loses nothing
    // visible.
    if (box.right() < reach.left() || box.left() > reach.right() || box.bottom() < reach.top() ||
        box.top() > reach.bottom()) {
      continue;
    }
    segments.emplace_back(screen[k - 1], screen[k]);
  }
  for (std::size_t k = from; k < screen.size(); ++k) {
    if (reach.contains(screen[k])) joints.push_back(screen[k]);
  }
}

// A stroke's width with its border on both sides, and whether it has one.
double outerWidth(const PlainPolyline& line, bool& bordered) {
  // A border of 1 on a line of width 3 gives 5. A NaN, infinite or negative border counts as none.
  bordered = line.borderWidth > 0 && std::isfinite(line.borderWidth);
  return line.width + (bordered ? 2 * line.borderWidth : 0);
}

}  // namespace

PlainPolylineLayer::PlainPolylineLayer(std::vector<PlainPolyline> lines, QObject* parent) : Layer(parent) {
  setPolylines(std::move(lines));
}

void PlainPolylineLayer::setPolylines(std::vector<PlainPolyline> lines) {
  _lines = std::move(lines);
  _world.clear();
  _world.reserve(_lines.size());
  for (const PlainPolyline& line : _lines) {
    std::vector<QPointF> world;
    world.reserve(line.points.size());
    for (const LatLng& p : line.points) {
      // A point that is not finite is skipped, so its neighbours are joined directly.
      if (finitePoint(p)) world.push_back(latLngToWorld(p, 0));
    }
    // Added even when empty, as later code looks lines up here by their index in `_lines`.
    _world.push_back(std::move(world));
  }
  _simplifiedZoom.reset();
  _simplified.clear();
  _preparedFor.reset();
  _prepared.clear();
  requestRepaint();
}

void PlainPolylineLayer::appendPoints(std::size_t index, const std::vector<LatLng>& added) {
  if (index >= _lines.size() || added.empty()) return;
  PlainPolyline& line = _lines[index];
  std::vector<QPointF>& world = _world[index];
  // Counted in `_world` and not in `line.points`, which may also hold points that were not finite.
  const std::size_t had = world.size();
  line.points.insert(line.points.end(), added.begin(), added.end());
  for (const LatLng& p : added) {
    if (finitePoint(p)) world.push_back(latLngToWorld(p, 0));
  }
  requestRepaint();
  // Without a simplified copy there is nothing to extend; the next frame builds it from `_world`,
  // which already has the new points.
  if (!_simplifiedZoom) return;
  // The simplified line takes the new points as they are, and the strokes
  // prepared for the last camera their new pieces; a line that was not
  // drawn before is prepared anew.
  std::vector<QPointF>& simple = _simplified[index];
  const std::size_t simpleHad = simple.size();
  const double scale = worldSize(*_simplifiedZoom) / kTileSize;
  for (std::size_t k = had; k < world.size(); ++k) simple.push_back(world[k] * scale);
  bool bordered = false;
  const double outer = outerWidth(line, bordered);
  auto find = [this](QRgb colour, double width) {
    return std::find_if(_prepared.begin(), _prepared.end(),
                        [&](const Batch& b) { return b.colour == colour && b.width == width; });
  };
  const auto fill = find(opaque(line.colour), line.width);
  const auto border = bordered ? find(opaque(line.borderColour), outer) : _prepared.end();
  // Extending works only if the strokes and the simplified line are at the same zoom; `batches`
  // may have been called for another camera since the last frame. A line that had one point was
  // skipped, so its first joint is missing from the batches too. Dropping the camera makes the
  // next `paint` prepare everything.
  if (!_preparedFor || _preparedFor->zoom() != *_simplifiedZoom || simpleHad < 2 || fill == _prepared.end() ||
      (bordered && border == _prepared.end())) {
    _preparedFor.reset();
    return;
  }
  const QTransform toScreen = _preparedFor->worldToScreenTransform();
  std::vector<QPointF> screen;
  screen.reserve(simple.size() - simpleHad + 1);
  // Starts at the last old point, so that the segment joining old and new exists. With 5 points
  // before and 2 added, `screen` holds points 4, 5 and 6; starting at 1 then yields two segments
  // and two joints, without stamping point 4 again.
  for (std::size_t k = simpleHad - 1; k < simple.size(); ++k) screen.push_back(toScreen.map(simple[k]));
  std::vector<QLineF> segments;
  std::vector<QPointF> joints;
  const QRectF view(QPointF(0, 0), _preparedFor->viewSize());
  piecesInReach(screen, 1, view.adjusted(-outer, -outer, outer, outer), segments, joints);
  for (auto batch : {border, fill}) {
    if (batch == _prepared.end()) continue;
    batch->segments.insert(batch->segments.end(), segments.begin(), segments.end());
    batch->joints.insert(batch->joints.end(), joints.begin(), joints.end());
  }
}

const std::vector<std::vector<QPointF>>& PlainPolylineLayer::simplified(double zoom) const {
  // Only one zoom is kept, and the returned reference is to that cache: a call with another zoom
  // overwrites what an earlier caller holds.
  if (_simplifiedZoom == zoom) return _simplified;
  // Simplified in world pixels at the zoom: a pan or a turn keeps distances
  // on the screen, so the result holds until the zoom changes.
  const double scale = worldSize(zoom) / kTileSize;
  _simplified.clear();
  _simplified.reserve(_world.size());
  std::vector<QPointF> scaled;
  for (const auto& world : _world) {
    scaled.clear();
    scaled.reserve(world.size());
    for (const QPointF& w : world) scaled.push_back(w * scale);
    _simplified.push_back(simplifyPath(scaled, kTolerance));
  }
  _simplifiedZoom = zoom;
  return _simplified;
}

std::vector<PlainPolylineLayer::Batch> PlainPolylineLayer::batches(const Camera& camera) const {
  std::vector<Batch> borders;
  std::vector<Batch> fills;
  const QTransform toScreen = camera.worldToScreenTransform();
  const QRectF view(QPointF(0, 0), camera.viewSize());
  const auto& lines = simplified(camera.zoom());
  std::vector<QPointF> screen;
  std::vector<QLineF> segments;
  std::vector<QPointF> joints;
  for (std::size_t i = 0; i < _lines.size(); ++i) {
    const PlainPolyline& line = _lines[i];
    const auto& world = lines[i];
    // Written as `!(width > 0)` so that NaN is skipped as well.
    if (_world[i].size() < 2 || world.size() < 2 || !(line.width > 0) || !std::isfinite(line.width)) continue;
    bool bordered = false;
    const double outer = outerWidth(line, bordered);
    screen.clear();
    screen.reserve(world.size());
    for (const QPointF& w : world) screen.push_back(toScreen.map(w));
    // Segments and joints wholly outside the view (with the stroke's
    // reach) are left out.
    segments.clear();
    joints.clear();
    piecesInReach(screen, 0, view.adjusted(-outer, -outer, outer, outer), segments, joints);
    // Leaving here before `batchOf` means that a line out of view creates no batch, which is why
    // `appendPoints` may find none for it.
    if (segments.empty() && joints.empty()) continue;
    auto add = [&](Batch& batch) {
      batch.segments.insert(batch.segments.end(), segments.begin(), segments.end());
      batch.joints.insert(batch.joints.end(), joints.begin(), joints.end());
    };
    if (bordered) add(batchOf(borders, opaque(line.borderColour), outer));
    add(batchOf(fills, opaque(line.colour), line.width));
  }
  // Borders go first so that where two lines cross, the border of one does not cut through the
  // other's fill.
  borders.insert(borders.end(), std::make_move_iterator(fills.begin()), std::make_move_iterator(fills.end()));
  return borders;
}

QImage PlainPolylineLayer::joint(QRgb colour, double width, qreal devicePixelRatio) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  // The 2 extra pixels leave a transparent rim around the disc. Width 5 at ratio 1 gives a side of
  // 7 and a squared radius of 6.25: offset (2, 1) is inside with 5, (2, 2) outside with 8, so the
  // disc is a 5 x 5 square without its corners.
  const int side = static_cast<int>(std::ceil(width * ratio)) + 2;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Every pixel whose centre lies in the disc (the raster engine's own
  // small ellipses without anti-aliasing are neither round nor centred).
  const double centre = side / 2.0;
  const double r2 = width * ratio / 2 * (width * ratio / 2);
  // The image format stores premultiplied colours, and the pixels are written directly, without a
  // painter to convert them.
  const QRgb fill = qPremultiply(colour);
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) {
      const double dx = x + 0.5 - centre;
      const double dy = y + 0.5 - centre;
      if (dx * dx + dy * dy <= r2) line[x] = fill;
    }
  }
  image.setDevicePixelRatio(ratio);
  return image;
}

void PlainPolylineLayer::strokeBatches(QPainter& painter, const std::vector<Batch>& batches) {
  // The hint, brush and pen set here stay on the painter afterwards; a caller that needs its own
  // state has to save it.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  for (const Batch& batch : batches) {
    if (!batch.segments.empty()) {
      painter.setPen(QPen(QColor::fromRgba(batch.colour), batch.width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
      painter.drawLines(batch.segments.data(), static_cast<int>(batch.segments.size()));
    }
    if (batch.joints.empty()) continue;
    // The disc's picture lies on whole device pixels.
    const qreal ratio = paintRatio(painter);
    const QImage disc = joint(batch.colour, batch.width, ratio);
    const double half = disc.width() / 2.0;
    for (const QPointF& p : batch.joints) {
      // At ratio 2 a disc of width 3 is 8 pixels wide; for x = 10.3 its left edge is round(20.6 -
      // 4) = 17 device pixels, or 8.5 in painter units.
      painter.drawImage(QPointF(std::round(p.x() * ratio - half) / ratio, std::round(p.y() * ratio - half) / ratio),
                        disc);
    }
  }
}
void PlainPolylineLayer::paint(QPainter& painter, const Camera& camera) {
  if (_lines.empty()) return;
  // Cameras are compared by value, so strokes extended by `appendPoints` are drawn as they are
  // while the view stands still.
  if (!_preparedFor || !(*_preparedFor == camera)) {
    _prepared = batches(camera);
    _preparedFor = camera;
  }
  strokeBatches(painter, _prepared);
}

}  // namespace forestry_map
