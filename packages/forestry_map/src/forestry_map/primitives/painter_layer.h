#pragma once

#include <functional>

#include "forestry_map/layer.h"

namespace forestry_map {

// A layer that draws with a function of its host, with the host's own hit
// test and tap handling (for drawings the other primitives do not cover).
class PainterLayer : public Layer {
  Q_OBJECT
 public:
  using PaintFunction = std::function<void(QPainter& painter, const Camera& camera)>;
  using HitTestFunction = std::function<bool(const QPointF& position, const Camera& camera)>;
  // True when the tap was taken.
  using TapFunction = std::function<bool(const MapPointerEvent& event, const Camera& camera)>;

  explicit PainterLayer(PaintFunction paint, HitTestFunction hitTest = {}, TapFunction onTap = {},
                        QObject* parent = nullptr)
      : Layer(parent), _paint(std::move(paint)), _hitTest(std::move(hitTest)), _onTap(std::move(onTap)) {}

  void setPaint(PaintFunction paint) {
    _paint = std::move(paint);
    requestRepaint();
  }

  void paint(QPainter& painter, const Camera& camera) override {
    if (_paint) _paint(painter, camera);
  }
  bool hitTest(const QPointF& position, const Camera& camera) const override {
    return _hitTest && _hitTest(position, camera);
  }
  bool tap(const MapPointerEvent& event, const Camera& camera) override {
    if (!_onTap || !hitTest(event.position, camera)) return false;
    return _onTap(event, camera);
  }

 private:
  PaintFunction _paint;
  HitTestFunction _hitTest;
  TapFunction _onTap;
};

}  // namespace forestry_map
