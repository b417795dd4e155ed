/*
 * Owns an ordered list of layers and passes the map's calls on to them. Painting goes from the
 * first part to the last, so later parts lie on top; hit tests, taps, tool tips and cursors go
 * from the last to the first and stop at the first visible part that answers. Hover and camera
 * changes reach hidden parts too.
 */
#include "forestry_map/forest/layer_group.h"

namespace forestry_map {

LayerGroup::~LayerGroup() = default;

std::vector<Layer*> LayerGroup::parts() const {
  std::vector<Layer*> out;
  out.reserve(_parts.size());
  for (const auto& part : _parts) out.push_back(part.get());
  return out;
}

void LayerGroup::setParts(std::vector<std::unique_ptr<Layer>> parts) {
  _parts.clear();
  for (auto& part : parts) {
    Layer* raw = part.get();
    // The raw pointer is taken before the part is moved into the list. Qt drops the connection
    // when the part is destroyed, so the function is not called with a pointer to a part that is
    // gone.
    connect(raw, &Layer::repaintRequested, this, [this, raw] { forwardRepaint(*raw); });
    _parts.push_back(std::move(part));
  }
  requestRepaint();
}

void LayerGroup::appendPart(std::unique_ptr<Layer> part) {
  Layer* raw = part.get();
  connect(raw, &Layer::repaintRequested, this, [this, raw] { forwardRepaint(*raw); });
  _parts.push_back(std::move(part));
  requestRepaint();
}

void LayerGroup::clearParts() {
  if (_parts.empty()) return;
  _parts.clear();
  requestRepaint();
}

void LayerGroup::paint(QPainter& painter, const Camera& camera) {
  for (const auto& part : _parts) {
    if (!part->isVisible()) continue;
    // Keeps a part's pen, font, transform or clip from reaching the next part.
    painter.save();
    part->paint(painter, camera);
    painter.restore();
  }
}

bool LayerGroup::hitTest(const QPointF& position, const Camera& camera) const {
  for (auto it = _parts.rbegin(); it != _parts.rend(); ++it) {
    if ((*it)->isVisible() && (*it)->hitTest(position, camera)) return true;
  }
  return false;
}

bool LayerGroup::tap(const MapPointerEvent& event, const Camera& camera) {
  for (auto it = _parts.rbegin(); it != _parts.rend(); ++it) {
    if ((*it)->isVisible() && (*it)->tap(event, camera)) return true;
  }
  return false;
}

void LayerGroup::hover(const std::optional<QPointF>& position, const Camera& camera) {
  for (const auto& part : _parts) part->hover(position, camera);
}

std::optional<QString> LayerGroup::toolTip(const QPointF& position, const Camera& camera) const {
  for (auto it = _parts.rbegin(); it != _parts.rend(); ++it) {
    if (!(*it)->isVisible()) continue;
    // A part without a text here leaves the question to the parts below it.
    if (auto text = (*it)->toolTip(position, camera)) return text;
  }
  return std::nullopt;
}

std::optional<Qt::CursorShape> LayerGroup::cursor(const QPointF& position, const Camera& camera) const {
  for (auto it = _parts.rbegin(); it != _parts.rend(); ++it) {
    if (!(*it)->isVisible()) continue;
    if (auto shape = (*it)->cursor(position, camera)) return shape;
  }
  return std::nullopt;
}

void LayerGroup::cameraChanged(const Camera& camera) {
  for (const auto& part : _parts) part->cameraChanged(camera);
}

}  // namespace forestry_map
