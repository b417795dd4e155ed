/*
 * Turns estimated piles into map dots in two stages. placesOf() groups piles with identical
 * coordinates into stops, whatever the zoom; rebuildMarkers() then merges stops too close together
 * at the current zoom step and hands one marker per remaining dot to the marker layer. The second
 * stage runs again when the stops, the zoom step or the language change. A switch of lightweight
 * mode needs only a repaint, because the markers read the mode as they draw.
 */
#include "ui/workspace/card/layers/estimated_piles_layer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QPainter>
#include <QStringList>

#include "forestry_map/projection.h"
#include "i18n/texts.h"
#include "services/preferences/lightweight_mode.h"

namespace ui::workspace {

PlaceDotLook PlaceDot::look(const std::optional<PileMark>& mark, bool lightweight, double size) {
  PlaceDotLook look;
  look.fill = mark ? QColor(Qt::white) : QColor::fromRgba(0xFF2E7D32);
  if (!lightweight) look.fill.setAlphaF(0.8f);
  if (mark) {
    look.ring = mark->color;
    look.ringWidth = 3;
  } else {
    look.ring = QColor(Qt::white);
    if (!lightweight) look.ring.setAlphaF(0.9f);
    look.ringWidth = 2;
  }
  // A marked dot of 10 pixels gets round(3 × 10 / 20) = 2 pixels of ring; an unmarked one of 8
  // gets round(2 × 8 / 20) = 1.
  if (size < kSize) look.ringWidth = std::max(1.0, std::round(look.ringWidth * size / kSize));
  return look;
}

QString PlaceDot::toolTip(const std::vector<services::PileAssortment>& piles) {
  QStringList lines;
  for (const auto& pile : piles) {
    const QString name = pile.name ? QString::fromStdString(*pile.name) : i18n::t("map.pileUnclassified");
    lines << i18n::t("map.pileProductLine", {name, QString::number(pile.logCount),
                                             i18n::decimal(pile.volumeM3, 1)});
  }
  lines << i18n::t("map.pileEstimated");
  return lines.join(QLatin1Char('\n'));
}

void PlaceDot::paint(QPainter& painter, const QRectF& box, const std::optional<PileMark>& mark, bool lightweight) {
  const PlaceDotLook l = look(mark, lightweight, box.width());
  painter.setRenderHint(QPainter::Antialiasing, !lightweight);
  // The ring lies inside the box.
  const double inset = l.ringWidth / 2;
  painter.setBrush(l.fill);
  painter.setPen(QPen(l.ring, l.ringWidth));
  // QPainter centres a stroke on the outline, hence half the ring's width on each side: in a
  // 20-pixel box a 3-pixel ring runs along an ellipse 17 across, and its outer edge touches the
  // box.
  painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
  if (mark) {
    // The badge keeps its size however small the dot is. For a dot box from (0, 0) to (20, 20) it
    // spans 13 to 29 across and -9 to 7 down.
    const QRectF badge(box.right() + kBadgeOverhang - MarkBadge::kSize, box.top() - kBadgeOverhang, MarkBadge::kSize,
                       MarkBadge::kSize);
    MarkBadge::paint(painter, badge, *mark);
  }
}

void MarkBadge::paint(QPainter& painter, const QRectF& box, const PileMark& mark) {
  // The badge is antialiased even in lightweight mode and sets its own font, so the caller's
  // painter state is put back afterwards.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor::fromRgba(kFill));
  painter.setPen(QPen(mark.color, 2));
  painter.drawEllipse(box.adjusted(1, 1, -1, -1));
  QFont font = painter.font();
  font.setPointSizeF(9);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, QString::number(mark.number));
  painter.restore();
}

EstimatedPilesLayer::EstimatedPilesLayer(const std::vector<services::EstimatedPile>& piles, PileMarks marks,
                                         QObject* parent)
    : Layer(parent), _places(placesOf(piles, marks)) {
  // The tooltips are finished strings inside the markers, so a new language needs the markers
  // rebuilt, not just repainted.
  i18n::relabelOnLanguageChange(this, [this] {
    rebuildMarkers();
    requestRepaint();
  });
  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
          [this](bool) { requestRepaint(); });
}

std::vector<PilePlace> EstimatedPilesLayer::placesOf(const std::vector<services::EstimatedPile>& piles,
                                                     const PileMarks& marks) {
  std::vector<PilePlace> places;
  for (const auto& pile : piles) {
    auto place = std::find_if(places.begin(), places.end(), [&](const PilePlace& p) {
      // The coordinates must be exactly equal. Stops that differ by the smallest fraction stay
      // separate here, though rebuildMarkers() may still merge them on screen.
      return p.position.latitude == pile.position.latitude && p.position.longitude == pile.position.longitude;
    });
    if (place == places.end()) {
      places.push_back(PilePlace{pile.position, {}, std::nullopt});
      place = std::prev(places.end());
    }
    place->piles.push_back(pile.assortment);
    if (auto mark = marks.find(pile.key()); mark != marks.end()) {
      // The smallest number wins; among equal numbers the first met.
      if (!place->mark || mark->second.number < place->mark->number) place->mark = mark->second;
    }
  }
  return places;
}

void EstimatedPilesLayer::setPiles(const std::vector<services::EstimatedPile>& piles, const PileMarks& marks) {
  auto places = placesOf(piles, marks);
  // Compares the grouped stops, so input that leads to the same positions, assortments and marks
  // costs no rebuild.
  if (places == _places) return;
  _places = std::move(places);
  rebuildMarkers();
  requestRepaint();
}

double EstimatedPilesLayer::dotSize(double zoom) {
  return forestry_map::zoomScaledSize(PlaceDot::kSize, zoom, PlaceDot::kMinimumSize);
}

void EstimatedPilesLayer::rebuildMarkers() {
  const double size = dotSize(_zoomStep);
  const double radius = size / 2;
  // The stops drawn, each with the stops it stands for.
  struct Drawn {
    QPointF world;
    PilePlace place;
  };
  std::vector<Drawn> drawn;
  drawn.reserve(_places.size());
  for (const auto& place : _places) {
    // Projected at the zoom step that also set the dot size, so the distance and the radius
    // compared below belong to the same zoom.
    const QPointF world = forestry_map::latLngToWorld(place.position, _zoomStep);
    auto under = std::find_if(drawn.begin(), drawn.end(), [&](const Drawn& d) {
      const QPointF apart = world - d.world;
      // Squares spare the root. With a radius of 10, stops 6 and 7 apart on the two axes give 85 <
      // 100 and merge; stops exactly 10 apart give 100 and stay separate.
      return QPointF::dotProduct(apart, apart) < radius * radius;
    });
    if (under == drawn.end()) {
      drawn.push_back({world, place});
      continue;
    }
    // The dot stays at its first stop's position, and later stops are measured against that one
    // point. The result therefore depends on the order of _places, and a chain of near stops does
    // not pull the dot along.
    under->place.piles.insert(under->place.piles.end(), place.piles.begin(), place.piles.end());
    if (place.mark && (!under->place.mark || place.mark->number < under->place.mark->number)) {
      under->place.mark = place.mark;
    }
  }
  std::vector<forestry_map::Marker> markers;
  markers.reserve(drawn.size());
  for (const auto& [world, place] : drawn) {
    forestry_map::Marker marker;
    marker.point = place.position;
    marker.size = QSizeF(size, size);
    marker.anchor = QPointF(0.5, 0.5);
    marker.toolTip = PlaceDot::toolTip(place.piles);
    // The mark is copied into the closure because the drawn list ends with this function, while
    // the marker is painted later.
    marker.draw = [mark = place.mark](QPainter& painter, const QRectF& box) {
      PlaceDot::paint(painter, box, mark, services::LightweightMode::on());
    };
    markers.push_back(std::move(marker));
  }
  _markers.setMarkers(std::move(markers));
}

void EstimatedPilesLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  // A new zoom step sizes and merges the dots anew (not every frame).
  if (const double step = forestry_map::zoomStep(camera.zoom()); step != _zoomStep) {
    // Must be set before the rebuild, which reads it for both the dot size and the projection.
    _zoomStep = step;
    rebuildMarkers();
  }
  _markers.paint(painter, camera);
}

}  // namespace ui::workspace
