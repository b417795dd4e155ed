#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "forestry_map/layer.h"
#include "services/forwarding/forwarding_values.h"
#include "ui/workspace/forwarding/map_forwarding_parts.h"

namespace forestry_map {
class MapWidget;
}
namespace ui::workspace::forwarding {
class MapForwarding;
}

namespace ui::workspace {

class MapCardController;

// The forwarding rows of the object map card on its map: the landings
// (row 3), the drawing (row 4, its bar), the load review (row 12, its bar),
// the load panel and the "Draw a new landing" button. The flows are
// MapForwarding's; the draft, the review and its answer are the
// controller's state. Fed from the controller: the organization id, the
// object's assortments and its landings; a load started from the panel
// chooses its assortments on the card.
class MapCardForwarding : public QObject {
  Q_OBJECT

 public:
  // Layers the rows are placed against in the map's stack.
  struct Anchors {
    // Rows 3 and 4 go right under it (the layer right over the markings).
    QPointer<forestry_map::Layer> underRow3;
    // Row 12 goes right over it (the highest layer of the rows under 12).
    QPointer<forestry_map::Layer> underRow12;
  };

  MapCardForwarding(MapCardController& controller, forwarding::MapForwardingParts parts,
                    forestry_map::MapWidget& map, Anchors anchors, QObject* parent = nullptr);
  ~MapCardForwarding() override;

  forwarding::MapForwarding& rows() { return *_rows; }

 private:
  // Puts a layer right under (rows 3, 4) or over (row 12) its anchor.
  void place(std::unique_ptr<forestry_map::Layer> layer, bool reviewRow);
  void follow();

  MapCardController& _controller;
  QPointer<forestry_map::MapWidget> _map;
  Anchors _anchors;
  std::unique_ptr<forwarding::MapForwarding> _rows;
  std::optional<std::vector<services::Landing>> _landings;
};

}  // namespace ui::workspace
