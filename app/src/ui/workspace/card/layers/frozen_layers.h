#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPointer>

#include "forestry_map/camera.h"
#include "forestry_map/layer.h"
#include "foundation/timer.h"
#include "services/preferences/lightweight_mode.h"

namespace forestry_map {
class MapWidget;
}

namespace ui::workspace {

// A stack of costly map layers that, in lightweight mode, is replaced by a
// still picture of them while the view does not move: 400 ms after the
// camera last changed the layers are rendered into an image at the screen's
// device pixel ratio, and until the camera changes again that image is
// drawn instead of them. While the picture shows, pointer events go past it
// to the map. A generation counter drops pictures taken for an older view.
// Outside lightweight mode (services::LightweightMode) the layers are drawn
// as they are.
class FrozenLayers : public forestry_map::Layer {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kStillness{400};

  FrozenLayers(std::vector<std::unique_ptr<forestry_map::Layer>> layers,
               foundation::TimerFactory& timers = foundation::TimerFactory::system(), QObject* parent = nullptr);
  ~FrozenLayers() override;

  // A new stack: the picture is dropped.
  void setLayers(std::vector<std::unique_ptr<forestry_map::Layer>> layers);
  std::vector<forestry_map::Layer*> layers() const;

  // The picture shown for the current camera, if any.
  bool showsPicture() const;
  const QImage& picture() const { return _picture; }
  const std::optional<forestry_map::Camera>& pictureCamera() const { return _pictureCamera; }
  bool isTimerPending() const;
  int generation() const { return _generation; }

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;
  bool hitTest(const QPointF& position, const forestry_map::Camera& camera) const override;
  bool tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  bool dragStart(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  void dragUpdate(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  void dragEnd(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  void hover(const std::optional<QPointF>& position, const forestry_map::Camera& camera) override;
  std::optional<QString> toolTip(const QPointF& position, const forestry_map::Camera& camera) const override;
  std::optional<Qt::CursorShape> cursor(const QPointF& position, const forestry_map::Camera& camera) const override;
  void cameraChanged(const forestry_map::Camera& camera) override;
  void attached(forestry_map::MapWidget& map) override;
  void detached(forestry_map::MapWidget& map) override;

 private:
  // The live layers under the pointer (none while the picture shows).
  forestry_map::Layer* liveLayerAt(const QPointF& position, const forestry_map::Camera& camera) const;
  void dropPicture();
  void schedulePicture(const forestry_map::Camera& camera);
  void takePicture(int generation, const forestry_map::Camera& camera);
  void adopt(forestry_map::Layer* layer);

  std::vector<std::unique_ptr<forestry_map::Layer>> _layers;
  std::unique_ptr<foundation::Timer> _timer;
  QPointer<forestry_map::MapWidget> _map;
  QImage _picture;
  std::optional<forestry_map::Camera> _pictureCamera;
  std::optional<forestry_map::Camera> _pendingCamera;
  int _generation = 0;
  int _pendingGeneration = 0;
  forestry_map::Layer* _dragging = nullptr;
};

}  // namespace ui::workspace
