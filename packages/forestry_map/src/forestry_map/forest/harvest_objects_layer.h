#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>

#include "forestry_map/forest/forestry_map_colors.h"
#include "forestry_map/primitives/marker_layer.h"
#include "shared_kernel/harvest_object.h"

namespace forestry_map {

// Harvest objects on the map: for each object a location pin (30 x 30, its
// tip on the object's point) in the pin colour, and a label to the right of
// the point (a box of 250 x 50 whose left edge's middle is the point) with
// the object name, contract number and the object's user id in stroke text,
// moved 10 px right and 10 px up. All labels are drawn first, then all pins,
// so no label covers a pin. The pointer is a hand over a pin; a tap on a pin
// hands its object to the tap callback. Labels take no taps.
class HarvestObjectsLayer : public MarkerLayer {
  Q_OBJECT
 public:
  using TapCallback = std::function<void(const shared_kernel::HarvestObjectInfo& object)>;

  static constexpr QSizeF kPinSize{30, 30};
  static constexpr QSizeF kLabelSize{250, 50};

  explicit HarvestObjectsLayer(std::vector<shared_kernel::HarvestObjectInfo> objects = {}, TapCallback onTap = {},
                               QColor pinColour = QColor::fromRgba(forest_palette::kRed),
                               QObject* parent = nullptr);

  void setObjects(std::vector<shared_kernel::HarvestObjectInfo> objects);
  const std::vector<shared_kernel::HarvestObjectInfo>& objects() const { return _objects; }
  void setOnObjectTap(TapCallback onTap) { _onObjectTap = std::move(onTap); }
  QColor pinColour() const { return _pinColour; }

  // The three lines of an object's label.
  static QString labelText(const shared_kernel::HarvestObject& object);

  // Only pins answer: the marker index of the topmost pin under the point.
  std::optional<std::size_t> itemAt(const QPointF& position, const Camera& camera) const override;
  std::optional<Qt::CursorShape> cursor(const QPointF& position, const Camera& camera) const override;

 private:
  void rebuild();

  std::vector<shared_kernel::HarvestObjectInfo> _objects;
  TapCallback _onObjectTap;
  QColor _pinColour;
};

}  // namespace forestry_map
