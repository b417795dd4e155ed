#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "forestry_map/layer.h"

namespace forestry_map {

// A layer of a list of items (markers, circles, lines, areas) that a tap can
// hit. With a tap handler the topmost item under a primary tap is handed to
// it (by its index in the list) and the pointer shows a hand over items; an
// item's tooltip shows when the pointer rests on it.
class ItemLayer : public Layer {
  Q_OBJECT
 public:
  using TapHandler = std::function<void(std::size_t index, const MapPointerEvent& event)>;

  using Layer::Layer;

  void setOnTap(TapHandler handler) { _onTap = std::move(handler); }
  // Anti-aliased drawing (on by default; the lightweight look turns it off).
  void setAntialiased(bool on);
  bool antialiased() const { return _antialiased; }

  // The topmost item under a screen point.
  virtual std::optional<std::size_t> itemAt(const QPointF& position, const Camera& camera) const = 0;

  bool hitTest(const QPointF& position, const Camera& camera) const override;
  bool tap(const MapPointerEvent& event, const Camera& camera) override;
  std::optional<QString> toolTip(const QPointF& position, const Camera& camera) const override;
  std::optional<Qt::CursorShape> cursor(const QPointF& position, const Camera& camera) const override;

 protected:
  virtual QString toolTipOf(std::size_t /*index*/) const { return {}; }

 private:
  TapHandler _onTap;
  bool _antialiased = true;
};

}  // namespace forestry_map
