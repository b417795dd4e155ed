#pragma once

#include <memory>
#include <vector>

#include "forestry_map/layer.h"

namespace forestry_map {

// A layer made of other layers, drawn bottom to top and asked for pointer
// events top to bottom, as the map widget does with its own layers. Lets a
// forest layer be built from the engine's primitives and still be placed on
// the map (and swapped) as one layer.
class LayerGroup : public Layer {
  Q_OBJECT
 public:
  using Layer::Layer;
  ~LayerGroup() override;

  // The parts, bottom to top.
  std::vector<Layer*> parts() const;

  void paint(QPainter& painter, const Camera& camera) override;
  bool hitTest(const QPointF& position, const Camera& camera) const override;
  bool tap(const MapPointerEvent& event, const Camera& camera) override;
  void hover(const std::optional<QPointF>& position, const Camera& camera) override;
  std::optional<QString> toolTip(const QPointF& position, const Camera& camera) const override;
  std::optional<Qt::CursorShape> cursor(const QPointF& position, const Camera& camera) const override;
  void cameraChanged(const Camera& camera) override;

 protected:
  // Replaces the parts (a repaint follows); their repaint requests become
  // this layer's.
  void setParts(std::vector<std::unique_ptr<Layer>> parts);
  template <typename L>
  L* addPart(std::unique_ptr<L> part) {
    L* raw = part.get();
    appendPart(std::move(part));
    return raw;
  }
  void appendPart(std::unique_ptr<Layer> part);
  void clearParts();

 private:
  std::vector<std::unique_ptr<Layer>> _parts;
};

}  // namespace forestry_map
