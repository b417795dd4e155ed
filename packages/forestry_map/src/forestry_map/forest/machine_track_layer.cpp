#include "forestry_map/forest/machine_track_layer.h"

#include <cmath>

#include <QPainter>
#include <QPointer>

#include "forestry_map/forest/plain_polyline_layer.h"
#include "forestry_map/forest/svg_icon.h"
#include "forestry_map/primitives/polyline_layer.h"
#include "foundation/async.h"

namespace forestry_map {

namespace {

Polyline lineOf(const std::vector<LatLng>& points, const MachineTrackStyle& style) {
  Polyline line;
  line.points = points;
  line.colour = QColor::fromRgba(style.colours.trackLine);
  line.width = style.strokeWidth;
  line.borderWidth = style.borderWidth;
  line.borderColour = QColor::fromRgba(forest_palette::kTrackBorder);
  return line;
}

// The track drawn for `camera` into a transparent picture of its view at
// `ratio` (on a worker thread: plain data in, an image out).
QImage drawTrack(const std::vector<LatLng>& points, const MachineTrackStyle& style, const Camera& camera,
                 qreal ratio) {
  QImage image(static_cast<int>(std::ceil(camera.viewSize().width() * ratio)),
               static_cast<int>(std::ceil(camera.viewSize().height() * ratio)), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  PolylineLayer line({lineOf(points, style)});
  QPainter painter(&image);
  line.paint(painter, camera);
  return image;
}

}  // namespace

MachineTrackLayer::MachineTrackLayer(std::vector<LatLng> points, const MachineTrackStyle& style, QObject* parent)
    : LayerGroup(parent), _points(std::move(points)), _style(style) {
  rebuild();
}

void MachineTrackLayer::setPoints(std::vector<LatLng> points) {
  _points = std::move(points);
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
  // A drawing under way or a picture of the old track never shows.
  ++_generation;
  _picture = QImage();
  _pictureCamera.reset();
  _wanted.reset();
  _shared = drawsInBackground() ? std::make_shared<const std::vector<LatLng>>(_points) : nullptr;
  clearParts();
  if (_points.empty()) return;
  if (_style.plain) {
    PlainPolyline line;
    line.points = _points;
    line.width = _style.strokeWidth;
    line.colour = _style.colours.trackLine;
    line.borderWidth = _style.borderWidth;
    line.borderColour = forest_palette::kTrackBorder;
    addPart(std::make_unique<PlainPolylineLayer>(std::vector<PlainPolyline>{std::move(line)}));
  } else {
    addPart(std::make_unique<PolylineLayer>(std::vector<Polyline>{lineOf(_points, _style)}));
  }
}

void MachineTrackLayer::paint(QPainter& painter, const Camera& camera) {
  if (!drawsInBackground()) {
    LayerGroup::paint(painter, camera);
    return;
  }
  if (!camera.hasSize()) return;
  const qreal ratio = paintRatio(painter);
  if (!_picture.isNull() && _pictureCamera && *_pictureCamera == camera && _picture.devicePixelRatio() == ratio) {
    painter.drawImage(QPointF(0, 0), _picture);
    return;
  }
  if (!_wanted || !(*_wanted == camera) || _wantedRatio != ratio) {
    _wanted = camera;
    _wantedRatio = ratio;
    if (!_drawing) startDrawing();
  }
  // What is ready: the last picture where its view lies on this camera's
  // screen (a turned view is left out until its own picture lands).
  if (_picture.isNull() || !_pictureCamera || _pictureCamera->rotation() != camera.rotation()) return;
  const Camera& was = *_pictureCamera;
  const double scale = std::exp2(camera.zoom() - was.zoom());
  if (!std::isfinite(scale)) return;
  const QPointF topLeft = camera.project(was.unproject(QPointF(0, 0)));
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRectF(topLeft, was.viewSize() * scale), _picture);
  painter.restore();
}

void MachineTrackLayer::startDrawing() {
  if (!_wanted || !_shared) return;
  _drawing = true;
  foundation::startDetached(draw(_generation, *_wanted, _wantedRatio), "machine track");
}

QCoro::Task<> MachineTrackLayer::draw(int generation, Camera camera, qreal ratio) {
  QPointer<MachineTrackLayer> self(this);
  auto drawing = foundation::onWorker(
      [points = _shared, style = _style, camera, ratio] { return drawTrack(*points, style, camera, ratio); });
  QImage image = co_await std::move(drawing);
  if (!self) co_return;
  _drawing = false;
  const bool current = generation == _generation;
  if (current && !image.isNull()) {
    _picture = std::move(image);
    _pictureCamera = camera;
    requestRepaint();
  }
  // The camera moved on (or the track changed) meanwhile: the newest view next.
  if (_wanted && !(current && *_wanted == camera && _wantedRatio == ratio)) startDrawing();
}

}  // namespace forestry_map
