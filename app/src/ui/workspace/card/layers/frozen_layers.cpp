/*
 * Wraps a stack of map layers and, in lightweight mode, shows one image in their place once the
 * camera has rested. paint() draws the live layers and starts a timer; when it fires, the visible
 * layers are rendered into an image, which later paints use while the camera is unchanged.
 * dropPicture() discards the image and any pending one, and raises a generation number that
 * outdates a picture still being made. Taps and new drags go to the live layers, topmost first,
 * but pass through to the map while the picture is valid.
 */
#include "ui/workspace/card/layers/frozen_layers.h"

#include <cmath>

#include <QPainter>

#include "forestry_map/map_widget.h"

namespace ui::workspace {

using forestry_map::Camera;
using forestry_map::Layer;
using forestry_map::MapPointerEvent;

FrozenLayers::FrozenLayers(std::vector<std::unique_ptr<Layer>> layers, foundation::TimerFactory& timers,
                           QObject* parent)
    : Layer(parent), _timer(timers.createTimer(this)) {
  _timer->setSingleShot(true);
  connect(_timer.get(), &foundation::Timer::timeout, this, [this] {
    if (_pendingCamera) takePicture(_pendingGeneration, *_pendingCamera);
  });
  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this, [this](bool on) {
    // Switching the mode on needs no drop: the repaint finds no picture and schedules one.
    if (!on) dropPicture();
    requestRepaint();
  });
  setLayers(std::move(layers));
}

FrozenLayers::~FrozenLayers() {
  dropPicture();
  // The layers are destroyed after this body, along with the other members. A repaint request sent
  // meanwhile would run the lambda from adopt() on members already being torn down.
  for (auto& layer : _layers) disconnect(layer.get(), nullptr, this, nullptr);
}

void FrozenLayers::adopt(Layer* layer) {
  // A layer whose data changed makes the picture stale.
  connect(layer, &Layer::repaintRequested, this, [this] {
    dropPicture();
    requestRepaint();
  });
  // Without a map yet, the layer is attached later, by attached().
  if (_map) layer->attached(*_map);
}

void FrozenLayers::setLayers(std::vector<std::unique_ptr<Layer>> layers) {
  dropPicture();
  for (auto& old : _layers) {
    // Disconnected before detaching, so a repaint request made by the old layer on its way out is
    // not handled here.
    disconnect(old.get(), nullptr, this, nullptr);
    if (_map) old->detached(*_map);
  }
  _layers.clear();
  // This raw pointer would dangle now that the old layers are gone. A drag in progress stops
  // without a dragEnd(), and its later updates are ignored.
  _dragging = nullptr;
  for (auto& layer : layers) {
    if (!layer) continue;
    adopt(layer.get());
    _layers.push_back(std::move(layer));
  }
  requestRepaint();
}

std::vector<Layer*> FrozenLayers::layers() const {
  std::vector<Layer*> out;
  for (const auto& layer : _layers) out.push_back(layer.get());
  return out;
}

bool FrozenLayers::showsPicture() const {
  return services::LightweightMode::on() && !_picture.isNull() && _pictureCamera && _map &&
         *_pictureCamera == _map->camera();
}

bool FrozenLayers::isTimerPending() const { return _timer->isActive(); }

void FrozenLayers::dropPicture() {
  // Raised even when there is no picture: if a layer asks for a repaint while takePicture() is
  // painting it, the check at the end sees a newer number and discards the image.
  ++_generation;
  _timer->stop();
  _pendingCamera.reset();
  _picture = QImage();
  _pictureCamera.reset();
}

void FrozenLayers::schedulePicture(const Camera& camera) {
  _timer->stop();
  _pendingGeneration = _generation;
  _pendingCamera = camera;
  _timer->start(kStillness);
}

void FrozenLayers::takePicture(int generation, const Camera& camera) {
  _pendingCamera.reset();
  if (!_map || !camera.hasSize()) return;
  const double ratio = _map->devicePixelRatioF();
  // The size is in device pixels, rounded up so that a fraction is still covered: a view 333 wide
  // at ratio 1.5 needs 499.5, so 500.
  QImage image(static_cast<int>(std::ceil(camera.viewSize().width() * ratio)),
               static_cast<int>(std::ceil(camera.viewSize().height() * ratio)), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return;  // could not be made: the live layers stay
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    // The enclosing block ends the painter before the image is moved into _picture.
    QPainter painter(&image);
    for (const auto& layer : _layers) {
      if (!layer->isVisible()) continue;
      painter.save();
      layer->paint(painter, camera);
      painter.restore();
    }
  }
  if (generation != _generation || !services::LightweightMode::on()) return;  // an older view: dropped
  _picture = std::move(image);
  _pictureCamera = camera;
  requestRepaint();
}

void FrozenLayers::paint(QPainter& painter, const Camera& camera) {
  if (services::LightweightMode::on()) {
    if (!_picture.isNull() && _pictureCamera && *_pictureCamera == camera) {
      painter.drawImage(QPointF(0, 0), _picture);
      return;
    }
    // A wait already running for this camera is left alone, since restarting it at every repaint
    // would keep putting the picture off. A different camera starts the wait afresh, and this
    // frame is painted live below.
    if (!_pendingCamera || !(*_pendingCamera == camera)) {
      dropPicture();
      schedulePicture(camera);
    }
  } else if (!_picture.isNull() || _pendingCamera) {
    dropPicture();
  }
  for (const auto& layer : _layers) {
    if (!layer->isVisible()) continue;
    painter.save();
    layer->paint(painter, camera);
    painter.restore();
  }
}

Layer* FrozenLayers::liveLayerAt(const QPointF& position, const Camera& camera) const {
  if (!_picture.isNull() && _pictureCamera && *_pictureCamera == camera && services::LightweightMode::on()) {
    return nullptr;  // the picture lets pointer events through to the map
  }
  // Layers are painted first to last, so the last lies on top and is asked first.
  for (auto it = _layers.rbegin(); it != _layers.rend(); ++it) {
    if ((*it)->isVisible() && (*it)->hitTest(position, camera)) return it->get();
  }
  return nullptr;
}

bool FrozenLayers::hitTest(const QPointF& position, const Camera& camera) const {
  return liveLayerAt(position, camera) != nullptr;
}

bool FrozenLayers::tap(const MapPointerEvent& event, const Camera& camera) {
  if (!_picture.isNull() && _pictureCamera && *_pictureCamera == camera && services::LightweightMode::on()) {
    return false;
  }
  for (auto it = _layers.rbegin(); it != _layers.rend(); ++it) {
    // Unlike a drag, a tap is offered without a hitTest() and moves on to the next visible layer
    // down until one accepts it.
    if ((*it)->isVisible() && (*it)->tap(event, camera)) return true;
  }
  return false;
}

bool FrozenLayers::dragStart(const MapPointerEvent& event, const Camera& camera) {
  _dragging = nullptr;
  Layer* layer = liveLayerAt(event.position, camera);
  // Only the topmost layer hit is asked; if it declines, the layers below are not tried.
  if (layer && layer->dragStart(event, camera)) {
    _dragging = layer;
    return true;
  }
  return false;
}

void FrozenLayers::dragUpdate(const MapPointerEvent& event, const Camera& camera) {
  // Goes to the layer that accepted the drag, even if the pointer has since left it.
  if (_dragging) _dragging->dragUpdate(event, camera);
}

void FrozenLayers::dragEnd(const MapPointerEvent& event, const Camera& camera) {
  if (_dragging) _dragging->dragEnd(event, camera);
  _dragging = nullptr;
}

void FrozenLayers::hover(const std::optional<QPointF>& position, const Camera& camera) {
  // Reaches hidden layers too, and also while the picture is shown.
  for (const auto& layer : _layers) layer->hover(position, camera);
}

std::optional<QString> FrozenLayers::toolTip(const QPointF& position, const Camera& camera) const {
  Layer* layer = liveLayerAt(position, camera);
  return layer ? layer->toolTip(position, camera) : std::nullopt;
}

std::optional<Qt::CursorShape> FrozenLayers::cursor(const QPointF& position, const Camera& camera) const {
  Layer* layer = liveLayerAt(position, camera);
  return layer ? layer->cursor(position, camera) : std::nullopt;
}

void FrozenLayers::cameraChanged(const Camera& camera) {
  for (const auto& layer : _layers) layer->cameraChanged(camera);
}

void FrozenLayers::attached(forestry_map::MapWidget& map) {
  _map = &map;
  for (const auto& layer : _layers) layer->attached(map);
}

void FrozenLayers::detached(forestry_map::MapWidget& map) {
  // Stops the timer before the map goes. The layers themselves are kept, and the next attached()
  // hands them the new map.
  dropPicture();
  for (const auto& layer : _layers) layer->detached(map);
  _map = nullptr;
}

}  // namespace ui::workspace
