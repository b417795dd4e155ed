#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QString>

#include "forestry_map/forest/zoom_scale.h"
#include "forestry_map/layer.h"
#include "forestry_map/primitives/marker_layer.h"
#include "services/forwarding/piles.h"

namespace ui::workspace {

// The badge of a pile where one of the first four unique logs lies: its
// place (1 to 4) in the finder's list and the colour of its findability.
struct PileMark {
  int number = 0;
  QColor color;
  friend bool operator==(const PileMark&, const PileMark&) = default;
};

// Marks by pile key (EstimatedPile::key()).
using PileMarks = std::map<std::string, PileMark>;

// The piles at one stop position, in the order they were met, and the
// mark shown there.
struct PilePlace {
  shared_kernel::LatLng position;
  std::vector<services::PileAssortment> piles;
  std::optional<PileMark> mark;
  friend bool operator==(const PilePlace&, const PilePlace&) = default;
};

// How a place dot is drawn.
struct PlaceDotLook {
  QColor fill;
  QColor ring;
  double ringWidth = 0;
  friend bool operator==(const PlaceDotLook&, const PlaceDotLook&) = default;
};

// A place dot (20 × 20 at close zoom, smaller further out: see
// EstimatedPilesLayer::dotSize): dark green without a mark, white with one (80 %
// opaque outside lightweight mode); a white ring of 2 pixels (90 % opaque
// outside lightweight mode) without a mark, the mark's colour 3 pixels wide
// with one. With a mark its badge overhangs the dot's upper right by 9
// pixels.
class PlaceDot {
 public:
  static constexpr double kSize = 20;
  static constexpr double kMinimumSize = 8;
  static constexpr double kBadgeOverhang = 9;

  // The look of a dot of `size` pixels: the ring's width shrinks with the
  // dot (never below 1 pixel).
  static PlaceDotLook look(const std::optional<PileMark>& mark, bool lightweight, double size = kSize);
  // One line per pile ("name: count, ≈ volume m³"), then the line saying
  // the position is estimated; joined by line feeds.
  static QString toolTip(const std::vector<services::PileAssortment>& piles);
  // Paints the dot into `box` (and the badge beyond it).
  static void paint(QPainter& painter, const QRectF& box, const std::optional<PileMark>& mark, bool lightweight);
};

// A 16 × 16 badge: 0xFF222222 with a 2-pixel ring in the mark's colour and
// the mark's number centred in white bold 9-point text.
class MarkBadge {
 public:
  static constexpr double kSize = 16;
  static constexpr QRgb kFill = 0xFF222222;
  static void paint(QPainter& painter, const QRectF& box, const PileMark& mark);
};

// Where the harvester left its piles: one dot per stop position, with a
// tooltip of the assortments piled there and, where the first unique logs
// lie, a numbered badge (the smallest number of the stop's marks).
//
// So that the piles of a dense object do not cover it as a mesh, the dots
// follow the zoom (dotSize) and a stop whose centre lies within the dot of
// one drawn before it at this zoom is not drawn on its own: its piles join
// that dot's tooltip and its mark competes for that dot's badge. The dots
// are made anew only when the zoom step changes.
class EstimatedPilesLayer : public forestry_map::Layer {
  Q_OBJECT
 public:
  EstimatedPilesLayer(const std::vector<services::EstimatedPile>& piles = {}, PileMarks marks = {},
                      QObject* parent = nullptr);

  void setPiles(const std::vector<services::EstimatedPile>& piles, const PileMarks& marks);
  // The piles grouped by position in order of first appearance, each with
  // its mark.
  static std::vector<PilePlace> placesOf(const std::vector<services::EstimatedPile>& piles, const PileMarks& marks);

  const std::vector<PilePlace>& places() const { return _places; }
  const forestry_map::MarkerLayer& markers() const { return _markers; }
  // The dot's size in pixels at `zoom`: 20 from the full-size zoom in,
  // halved at every zoom level out, never below kMinimumSize.
  static double dotSize(double zoom);

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;
  bool hitTest(const QPointF& position, const forestry_map::Camera& camera) const override {
    return _markers.hitTest(position, camera);
  }
  std::optional<QString> toolTip(const QPointF& position, const forestry_map::Camera& camera) const override {
    return _markers.toolTip(position, camera);
  }

 private:
  void rebuildMarkers();

  std::vector<PilePlace> _places;
  double _zoomStep = forestry_map::kFullSizeZoom;
  forestry_map::MarkerLayer _markers;
};

}  // namespace ui::workspace
