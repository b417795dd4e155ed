#include "forestry_map/forest/machine_track_layer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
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

// An image of `size` device pixels at `ratio`, cleared: `image` itself when
// it has that size already (no new memory to fill for the first time).
void clearedImage(QImage& image, QSize size, qreal ratio) {
  if (image.size() != size || image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
  }
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
}

// Lays the border and the line of `picture` together into its shown image,
// over `area` (device pixels).
void compose(Picture& picture, const Polyline& line, QRect area) {
  area = area.intersected(picture.shown.rect());
  if (area.isEmpty()) return;
  const qreal ratio = picture.shown.devicePixelRatio();
  const QRectF target(QPointF(area.topLeft()) / ratio, QSizeF(area.size()) / ratio);
  QPainter painter(&picture.shown);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(target, Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (line.borderWidth > 0 && line.borderColour.alpha() > 0) {
    painter.setOpacity(line.borderColour.alphaF());
    painter.drawImage(target, picture.border, QRectF(area));
  }
  painter.setOpacity(line.colour.alphaF());
  painter.drawImage(target, picture.fill, QRectF(area));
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
  for (QImage* image : {&picture.border, &picture.fill, &picture.shown}) clearedImage(*image, size, ratio);
  if (picture.shown.isNull()) return picture;
  {
    QPainter border(&picture.border);
    QPainter fill(&picture.fill);
    drawer.paintParts(0, border, fill, camera);
  }
  compose(picture, drawer.polylines().front(), picture.shown.rect());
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
    _inFrame->appendPoints(0, std::vector<LatLng>(_points.begin() + static_cast<std::ptrdiff_t>(had), _points.end()));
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

QRectF MachineTrackLayer::extendPicture(std::size_t from) {
  if (!_picture.camera || _picture.shown.isNull() || from == 0 || from >= _points.size()) {
    _picture.points = std::max(_picture.points, _points.size());
    return {};
  }
  const Camera& camera = *_picture.camera;
  std::vector<QPointF> run;
  for (std::size_t i = from - 1; i < _points.size(); ++i) {
    const LatLng& p = _points[i];
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) continue;
    run.push_back(camera.project(p));
  }
  _picture.points = _points.size();
  if (run.size() < 2) return {};
  const Polyline line = lineOf({}, drawnStyle());
  const double reach = line.width / 2 + line.borderWidth + 2;
  double left = run.front().x(), right = left, top = run.front().y(), bottom = top;
  for (const QPointF& p : run) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  const qreal ratio = _picture.shown.devicePixelRatio();
  const QRect area = QRectF(QPointF(left - reach, top - reach) * ratio, QPointF(right + reach, bottom + reach) * ratio)
                         .toAlignedRect();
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
  compose(_picture, line, area);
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
    LayerGroup::paint(painter, camera);
    return;
  }
  if (!camera.hasSize()) return;
  const qreal ratio = paintRatio(painter);
  const QImage& shown = _picture.shown;
  _laid.reset();
  if (!shown.isNull() && _picture.camera && *_picture.camera == camera && shown.devicePixelRatio() == ratio) {
    painter.drawImage(QPointF(0, 0), shown);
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
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRectF(topLeft, was.viewSize() * scale), shown);
  painter.restore();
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
