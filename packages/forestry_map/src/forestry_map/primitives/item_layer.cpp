/*
 * Builds hit tests, taps, tooltips and the cursor on the subclass's itemAt, so they agree on which
 * item lies under a point.
 */
#include "forestry_map/primitives/item_layer.h"

namespace forestry_map {

void ItemLayer::setAntialiased(bool on) {
  if (_antialiased == on) return;
  _antialiased = on;
  requestRepaint();
}

bool ItemLayer::hitTest(const QPointF& position, const Camera& camera) const {
  return itemAt(position, camera).has_value();
}

bool ItemLayer::tap(const MapPointerEvent& event, const Camera& camera) {
  // Checked before the lookup: without a handler, or with another button, no search is made and
  // the tap is reported as not taken.
  if (!_onTap || event.button != Qt::LeftButton) return false;
  const auto index = itemAt(event.position, camera);
  if (!index) return false;
  _onTap(*index, event);
  return true;
}

std::optional<QString> ItemLayer::toolTip(const QPointF& position, const Camera& camera) const {
  const auto index = itemAt(position, camera);
  if (!index) return std::nullopt;
  QString text = toolTipOf(*index);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

std::optional<Qt::CursorShape> ItemLayer::cursor(const QPointF& position, const Camera& camera) const {
  if (!_onTap || !itemAt(position, camera)) return std::nullopt;
  return Qt::PointingHandCursor;
}

}  // namespace forestry_map
