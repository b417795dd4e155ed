#include "forestry_map/forest/machine_track_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPainter>
#include <QPolygonF>
#include <QSignalBlocker>
#include <QPointer>

#include "forestry_map/forest/plain_polyline_layer.h"
#include "forestry_map/forest/svg_icon.h"
#include "foundation/async.h"
#include "foundation/worker.h"

namespace forestry_map {

namespace {

using Picture = MachineTrackLayer::Picture;

Polyline lineOf(const std::vector<LatLng>& points, const MachineTrackStyle& style) {
  Polyline line;
  line.points = points;
  line.colour = QColor::fromRgba(style.colours.trackLine);
  line.width = style.strokeWidth;
  line.borderWidth = style.borderWidth;
  line.borderColour = QColor::fromRgba(style.borderColour);
  return line;
}

// The device pixels a piece of the line from `a` to `b` (screen points) may
// colour: the box around both ends `reach` wide, at `ratio`.
QRect pieceArea(const QPointF& a, const QPointF& b, double reach, qreal ratio) {
  const QRectF box = QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach);
  return QRectF(box.topLeft() * ratio, box.bottomRight() * ratio).toAlignedRect();
}

// How far from the line's middle its pieces may colour a pixel: half the
// line, the border, the anti-aliased edge and the disc images' rounding.
double reachOf(const Polyline& line) { return line.width / 2 + line.borderWidth + 2; }

// Makes `areas` (device pixels, inside the image) of `image` transparent.
void clearAreas(QImage& image, const std::vector<QRect>& areas) {
  if (image.isNull()) return;
  uchar* const bits = image.bits();
  const qsizetype line = image.bytesPerLine();
  for (const QRect& area : areas) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      std::memset(bits + y * line + area.left() * qsizetype(sizeof(QRgb)), 0,
                  static_cast<std::size_t>(area.width()) * sizeof(QRgb));
    }
  }
}

// Makes `image` transparent, of `size` device pixels at `ratio`. Kept at that
// size, it is transparent already but in the `touched` areas, and only those
// are cleared (no memory filled that nothing was drawn into); made anew, it
// is cleared whole.
void clearedImage(QImage& image, QSize size, qreal ratio, const std::vector<QRect>& touched) {
  if (image.size() != size || image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
  } else {
    clearAreas(image, touched);
  }
  image.setDevicePixelRatio(ratio);
}

// Lays the border and the line of `picture` together into its shown image
// over `areas` (device pixels, inside it, apart from each other), which are
// transparent there.
void compose(Picture& picture, const Polyline& line, const std::vector<QRect>& areas) {
  if (areas.empty()) return;
  const qreal ratio = picture.shown.devicePixelRatio();
  QPainter painter(&picture.shown);
  auto lay = [&](const QImage& part, qreal opacity) {
    painter.setOpacity(opacity);
    for (const QRect& area : areas) {
      painter.drawImage(QRectF(QPointF(area.topLeft()) / ratio, QSizeF(area.size()) / ratio), part, QRectF(area));
    }
  };
  if (line.borderWidth > 0 && line.borderColour.alpha() > 0) lay(picture.border, line.borderColour.alphaF());
  lay(picture.fill, line.colour.alphaF());
}

// The track drawn for `camera` into the images of `picture` at `ratio` (on a
// worker thread: the line drawer and the images are used by this drawing
// alone).
Picture drawTrack(PolylineLayer& drawer, Picture picture, const Camera& camera, qreal ratio, std::size_t points) {
  const QSize size(static_cast<int>(std::ceil(camera.viewSize().width() * ratio)),
                   static_cast<int>(std::ceil(camera.viewSize().height() * ratio)));
  picture.camera = camera;
  picture.points = points;
  if (size.isEmpty()) {
    picture.shown = QImage();
    return picture;
  }
  const std::vector<QRect> touched = picture.touched.rects();
  for (QImage* image : {&picture.border, &picture.fill, &picture.shown}) clearedImage(*image, size, ratio, touched);
  picture.touched.reset(size);
  if (picture.shown.isNull()) return picture;
  std::vector<std::vector<QPointF>> runs;
  {
    QPainter border(&picture.border);
    QPainter fill(&picture.fill);
    runs = drawer.paintParts(0, border, fill, camera);
  }
  const Polyline& line = drawer.polylines().front();
  const double reach = reachOf(line);
  for (const auto& run : runs) {
    for (std::size_t i = 0; i < run.size(); ++i) {
      picture.touched.mark(pieceArea(run[i ? i - 1 : 0], run[i], reach, ratio));
    }
  }
  compose(picture, line, picture.touched.rects());
  return picture;
}

}  // namespace

MachineTrackStyle MachineTrackStyle::atZoom(double zoom) const {
  if (!followsZoom) return *this;
  MachineTrackStyle drawn = *this;
  drawn.strokeWidth = zoomScaledSize(strokeWidth, zoom, kMinimumWidth);
  drawn.borderWidth = zoomScaledSize(borderWidth, zoom, kMinimumBorderWidth);
  return drawn;
}

void MachineTrackLayer::TouchedBlocks::reset(QSize size) {
  _size = size;
  _columns = (size.width() + kSide - 1) / kSide;
  const int rows = (size.height() + kSide - 1) / kSide;
  _touched.assign(static_cast<std::size_t>(std::max(_columns, 0)) * static_cast<std::size_t>(std::max(rows, 0)), false);
}

void MachineTrackLayer::TouchedBlocks::mark(const QRect& area) {
  const QRect inside = area.intersected(QRect(QPoint(0, 0), _size));
  if (inside.isEmpty()) return;
  for (int row = inside.top() / kSide; row <= inside.bottom() / kSide; ++row) {
    for (int column = inside.left() / kSide; column <= inside.right() / kSide; ++column) {
      _touched[static_cast<std::size_t>(row) * _columns + column] = true;
    }
  }
}

std::vector<QRect> MachineTrackLayer::TouchedBlocks::rects() const {
  std::vector<QRect> rects;
  if (_columns <= 0) return rects;
  const QRect whole(QPoint(0, 0), _size);
  const auto columns = static_cast<std::size_t>(_columns);
  const std::size_t rows = _touched.size() / columns;
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < columns;) {
      if (!_touched[row * columns + column]) {
        ++column;
        continue;
      }
      std::size_t end = column;
      while (end < columns && _touched[row * columns + end]) ++end;
      rects.push_back(QRect(static_cast<int>(column) * kSide, static_cast<int>(row) * kSide,
                            static_cast<int>(end - column) * kSide, kSide)
                          .intersected(whole));
      column = end;
    }
  }
  return rects;
}

MachineTrackLayer::MachineTrackLayer(std::vector<LatLng> points, const MachineTrackStyle& style, QObject* parent)
    : LayerGroup(parent), _points(std::move(points)), _style(style) {
  rebuild();
}

void MachineTrackLayer::setPoints(std::vector<LatLng> points) {
  // A track that grew keeps its picture and takes the new pieces into it.
  const std::size_t had = _points.size();
  const bool wasBackground = drawsInBackground();
  const bool grew = wasBackground && points.size() > had && std::equal(_points.begin(), _points.end(), points.begin());
  _points = std::move(points);
  if (!grew) {
    rebuild();
    return;
  }
  tookPoints(had, wasBackground);
}

void MachineTrackLayer::appendPoints(const std::vector<LatLng>& added) {
  if (added.empty()) return;
  const std::size_t had = _points.size();
  const bool wasBackground = drawsInBackground();
  _points.insert(_points.end(), added.begin(), added.end());
  tookPoints(had, wasBackground);
}

void MachineTrackLayer::tookPoints(std::size_t had, bool wasBackground) {
  if (wasBackground) {
    // The picture takes the new pieces; the drawer takes the points before
    // its next drawing.
    // Only the new pieces change on the screen while the picture is laid
    // as it is.
    const QRectF area = _picture.camera ? extendPicture(_picture.points) : QRectF();
    if (!area.isEmpty() && _laid && _laid == _picture.camera) requestRepaint(area);
    else requestRepaint();
    return;
  }
  if (_inFrame && had > 0 && !drawsInBackground()) {
    {
      // The line would ask for the whole view: on the screen only its new
      // pieces change.
      const QSignalBlocker quiet(_inFrame);
      _inFrame->appendPoints(0,
                             std::vector<LatLng>(_points.begin() + static_cast<std::ptrdiff_t>(had), _points.end()));
    }
    QRectF area;
    if (_framed) {
      const std::vector<QPointF> run = screenRun(*_framed, had);
      const double reach = reachOf(lineOf({}, drawnStyle()));
      if (run.size() >= 2) area = QPolygonF(QList<QPointF>(run.begin(), run.end())).boundingRect().adjusted(-reach, -reach, reach, reach);
    }
    requestRepaint(area);  // none: the whole view
    return;
  }
  rebuild();
}

bool MachineTrackLayer::drawsInBackground() const {
  return !_style.plain && _points.size() >= kBackgroundPoints;
}

void MachineTrackLayer::setStyle(const MachineTrackStyle& style) {
  if (style == _style) return;
  _style = style;
  rebuild();
}

void MachineTrackLayer::rebuild() {
  // A drawing under way or a picture of the old track never shows; its
  // images are drawn into next.
  ++_generation;
  if (!_picture.shown.isNull()) _spare = std::move(_picture);
  _picture = Picture();
  _wanted.reset();
  _drawer.reset();
  _drawerPoints = 0;
  _inFrame = nullptr;
  clearParts();
  if (_points.empty()) return;
  const MachineTrackStyle drawn = drawnStyle();
  if (drawsInBackground()) {
    _drawer = std::make_shared<PolylineLayer>(std::vector<Polyline>{lineOf(_points, drawn)});
    _drawerPoints = _points.size();
    return;
  }
  if (_style.plain) {
    PlainPolyline line;
    line.points = _points;
    line.width = drawn.strokeWidth;
    line.colour = drawn.colours.trackLine;
    line.borderWidth = drawn.borderWidth;
    line.borderColour = drawn.borderColour;
    addPart(std::make_unique<PlainPolylineLayer>(std::vector<PlainPolyline>{std::move(line)}));
  } else {
    _inFrame = addPart(std::make_unique<PolylineLayer>(std::vector<Polyline>{lineOf(_points, drawn)}));
  }
}

std::vector<QPointF> MachineTrackLayer::screenRun(const Camera& camera, std::size_t from) const {
  std::vector<QPointF> run;
  for (std::size_t i = from > 0 ? from - 1 : 0; i < _points.size(); ++i) {
    const LatLng& p = _points[i];
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) continue;
    run.push_back(camera.project(p));
  }
  return run;
}

QRectF MachineTrackLayer::extendPicture(std::size_t from) {
  if (!_picture.camera || _picture.shown.isNull() || from == 0 || from >= _points.size()) {
    _picture.points = std::max(_picture.points, _points.size());
    return {};
  }
  std::vector<QPointF> run = screenRun(*_picture.camera, from);
  _picture.points = _points.size();
  if (run.size() < 2) return {};
  const Polyline line = lineOf({}, drawnStyle());
  double left = run.front().x(), right = left, top = run.front().y(), bottom = top;
  for (const QPointF& p : run) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  const qreal ratio = _picture.shown.devicePixelRatio();
  const QRect area = pieceArea(QPointF(left, top), QPointF(right, bottom), reachOf(line), ratio);
  auto solid = [](QColor colour) {
    colour.setAlpha(255);
    return colour;
  };
  const std::vector<std::vector<QPointF>> runs{std::move(run)};
  {
    QPainter border(&_picture.border);
    QPainter fill(&_picture.fill);
    border.setRenderHint(QPainter::Antialiasing, true);
    fill.setRenderHint(QPainter::Antialiasing, true);
    if (line.borderWidth > 0 && line.borderColour.alpha() > 0) {
      strokeRoundRuns(border, runs, solid(line.borderColour), line.width + 2 * line.borderWidth, _discs, false);
    }
    strokeRoundRuns(fill, runs, solid(line.colour), line.width, _discs, false);
  }
  const QRect inside = area.intersected(_picture.shown.rect());
  if (!inside.isEmpty()) {
    _picture.touched.mark(inside);
    clearAreas(_picture.shown, {inside});
    compose(_picture, line, {inside});
  }
  return QRectF(QPointF(area.topLeft()) / ratio, QSizeF(area.size()) / ratio);
}

void MachineTrackLayer::paint(QPainter& painter, const Camera& camera) {
  // A new zoom step draws the track anew at its widths (not every frame).
  if (_style.followsZoom && zoomStep(camera.zoom()) != _zoomStep) {
    const MachineTrackStyle was = drawnStyle();
    _zoomStep = zoomStep(camera.zoom());
    if (!(drawnStyle() == was)) rebuild();
  }
  if (!drawsInBackground()) {
    _framed = _inFrame ? std::optional(camera) : std::nullopt;
    LayerGroup::paint(painter, camera);
    return;
  }
  _framed.reset();
  if (!camera.hasSize()) return;
  const qreal ratio = paintRatio(painter);
  const QImage& shown = _picture.shown;
  _laid.reset();
  if (!shown.isNull() && _picture.camera && *_picture.camera == camera && shown.devicePixelRatio() == ratio) {
    if (painter.compositionMode() == QPainter::CompositionMode_SourceOver) layTouched(painter, QPointF(0, 0), ratio);
    else painter.drawImage(QPointF(0, 0), shown);
    _laid = camera;
    return;
  }
  if (!_wanted || !(*_wanted == camera) || _wantedRatio != ratio) {
    _wanted = camera;
    _wantedRatio = ratio;
    if (!_drawing) startDrawing();
  }
  // What is ready: the last picture where its view lies on this camera's
  // screen (a turned view is left out until its own picture lands).
  if (shown.isNull() || !_picture.camera || _picture.camera->rotation() != camera.rotation()) return;
  const Camera& was = *_picture.camera;
  const double scale = std::exp2(camera.zoom() - was.zoom());
  if (!std::isfinite(scale)) return;
  const QPointF topLeft = camera.project(was.unproject(QPointF(0, 0)));
  // Moved by whole device pixels at the same zoom (a pan), it is copied as
  // it is: only its touched areas are laid, at that offset.
  const QTransform toDevice = painter.combinedTransform();
  const QPointF offset = toDevice.map(topLeft);
  if (scale == 1 && toDevice.type() <= QTransform::TxScale && toDevice.m11() == ratio && toDevice.m22() == ratio &&
      QPointF(offset.toPoint()) == offset && painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
    layTouched(painter, toDevice.inverted().map(QPointF(offset.toPoint())), ratio);
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRectF(topLeft, was.viewSize() * scale), shown);
  painter.restore();
}

void MachineTrackLayer::layTouched(QPainter& painter, const QPointF& topLeft, qreal ratio) const {
  for (const QRect& area : _picture.touched.rects()) {
    painter.drawImage(QRectF(topLeft + QPointF(area.topLeft()) / ratio, QSizeF(area.size()) / ratio), _picture.shown,
                      QRectF(area));
  }
}

void MachineTrackLayer::startDrawing() {
  if (!_wanted || !_drawer) return;
  // The points added since the last drawing, while no worker uses the
  // drawer.
  if (_drawerPoints < _points.size()) {
    _drawer->appendPoints(0, std::vector<LatLng>(_points.begin() + static_cast<std::ptrdiff_t>(_drawerPoints),
                                                 _points.end()));
    _drawerPoints = _points.size();
  }
  _drawing = true;
  foundation::startDetached(draw(_generation, *_wanted, _wantedRatio), "machine track");
}

QCoro::Task<> MachineTrackLayer::draw(int generation, Camera camera, qreal ratio) {
  QPointer<MachineTrackLayer> self(this);
  // The drawer stays alive here until the worker is done with it.
  const std::shared_ptr<PolylineLayer> drawer = _drawer;
  PolylineLayer* line = drawer.get();
  Picture images = std::move(_spare);
  _spare = Picture();
  const std::size_t points = _drawerPoints;
  auto drawing = foundation::onWorker([line, images = std::move(images), camera, ratio, points]() mutable {
    return drawTrack(*line, std::move(images), camera, ratio, points);
  });
  Picture picture = co_await std::move(drawing);
  if (!self) co_return;
  _drawing = false;
  const bool current = generation == _generation;
  if (current && !picture.shown.isNull()) {
    _spare = std::move(_picture);
    _picture = std::move(picture);
    // Points that came while it was drawn.
    if (_picture.points < _points.size()) extendPicture(_picture.points);
    requestRepaint();
  } else if (_spare.shown.isNull()) {
    _spare = std::move(picture);
  }
  // The camera moved on (or the track changed) meanwhile: the newest view next.
  if (_wanted && !(current && *_wanted == camera && _wantedRatio == ratio)) startDrawing();
}

}  // namespace forestry_map
