/*
 * Keeps a position with its accuracy and turns them into rings and label spots, which the parts
 * draw. rebuild makes the parts when the position comes or goes or the plain flag changes; place
 * then fills them, and alone is enough for a move. The centre and the circles are handed their new
 * data, while the outlines and labels read the stored rings and spots at each frame. paint keeps
 * the camera, from which the next move works out the area to paint again.
 */
#include "forestry_map/forest/location_marker.h"

#include <algorithm>
#include <cmath>

#include <GeographicLib/Geodesic.hpp>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QSignalBlocker>

#include "forestry_map/forest/forestry_map_colors.h"
#include "forestry_map/primitives/circle_layer.h"
#include "forestry_map/primitives/marker_layer.h"
#include "forestry_map/primitives/painter_layer.h"

namespace forestry_map {

namespace {

constexpr QSizeF kCentreSize{30, 30};
constexpr double kOuterRadius = 10;
constexpr double kInnerRadius = 8;
constexpr QSizeF kLabelSize{30, 15};
constexpr int kLabelPixelSize = 10;
constexpr double kRingWidth = 2;
// Alpha values out of 255: about 12 % for the fills and 39 % for the borders.
constexpr int kFaintAlpha = 30;
constexpr int kBorderAlpha = 100;

QColor withAlpha(QRgb rgb, int alpha) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlpha(alpha);
  return c;
}

// Built from the application's font at each call, so a change of that font is followed;
// LabelWidths::of compares against it.
QFont labelFont() {
  QFont f = QGuiApplication::font();
  f.setPixelSize(kLabelPixelSize);
  f.setWeight(QFont::Bold);
  return f;
}

using LabelSpot = LocationMarker::LabelSpot;

std::vector<LabelSpot> labelSpots(const LatLng& position, const std::vector<LocationMarker::Ring>& rings) {
  std::vector<LabelSpot> spots;
  spots.reserve(rings.size());
  for (const auto& ring : rings) spots.push_back({LocationMarker::eastPoint(position, ring.metres), ring.label});
  return spots;
}

// The distance from a point to the nearest point of a rectangle.
double distanceTo(const QRectF& rect, const QPointF& point) {
  // At most one of the two differences is positive, and 0 wins when the point lies within the
  // sides: for a rectangle from x = 20 to 35 and a point at x = 12, dx is 8. A point inside the
  // rectangle has distance 0.
  const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
  const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
  return std::hypot(dx, dy);
}

// Each label's text centred in its box that ends at the ring's east point,
// in ring order; left out (none) where it would come near the centre disc
// or a label placed before it.
std::vector<std::optional<QRectF>> placeLabels(const LatLng& position, const std::vector<LabelSpot>& spots,
                                               const Camera& camera, LocationMarker::LabelWidths& widths) {
  const QPointF centre = camera.project(position);
  constexpr double gap = LocationMarker::kLabelClearance;
  std::vector<std::optional<QRectF>> places;
  std::vector<QRectF> shown;
  for (const auto& spot : spots) {
    const QPointF end = camera.project(spot.east);
    const double width = widths.of(spot.text);
    // For an end at (100, 50) and a text 20 wide, the box runs from x = 70 to 100, so the text
    // lies from 75 to 95 and from y = 42.5 to 57.5.
    const QRectF text(end.x() - kLabelSize.width() / 2 - width / 2, end.y() - kLabelSize.height() / 2, width,
                      kLabelSize.height());
    // A text 20 wide, level with the centre, starts 25 pixels left of its ring's east point and
    // must keep 12 from the centre, so it shows from a ring radius of 37 pixels on. Among labels
    // the earlier ring wins, so the order of the rings is also their rank.
    const bool placed =
        std::isfinite(end.x()) && std::isfinite(end.y()) &&
        distanceTo(text, centre) >= LocationMarker::kCentreRadius + gap &&
        std::none_of(shown.begin(), shown.end(),
                     [&](const QRectF& other) { return other.adjusted(-gap, -gap, gap, gap).intersects(text); });
    // A label left out still takes an entry, so that places and spots share their indices.
    places.push_back(placed ? std::optional(text) : std::nullopt);
    if (placed) shown.push_back(text);
  }
  return places;
}

}  // namespace

double LocationMarker::LabelWidths::of(const QString& text) {
  const QFont font = labelFont();
  // Widths measured in another font no longer hold.
  if (font != _font) {
    _widths.clear();
    _font = font;
  }
  if (const auto it = _widths.constFind(text); it != _widths.cend()) return *it;
  // The accuracy's label may take many values over a shift.
  if (_widths.size() >= kMost) _widths.clear();
  const double width = QFontMetricsF(font).horizontalAdvance(text);
  _widths.insert(text, width);
  return width;
}

LocationMarker::LocationMarker(std::optional<LatLng> position, double accuracyMetres, int referenceDistance,
                               bool plain, QObject* parent)
    : LayerGroup(parent), _reference(referenceDistance), _plain(plain) {
  _position = position;
  _accuracy = std::isfinite(accuracyMetres) && accuracyMetres > 0 ? accuracyMetres : 0;
  rebuild();
}

void LocationMarker::setPosition(std::optional<LatLng> position, double accuracyMetres) {
  // Made the same way as in the constructor, before the comparison: a NaN given again becomes 0
  // and equals the stored 0, while NaN itself would differ at each call.
  const double accuracy = std::isfinite(accuracyMetres) && accuracyMetres > 0 ? accuracyMetres : 0;
  if (position == _position && accuracy == _accuracy) return;
  // Taken before the position and the spots change, as screenBox reads both.
  const QRectF was = _painted ? screenBox(*_painted) : QRectF();
  const bool comesOrGoes = position.has_value() != _position.has_value();
  _position = position;
  _accuracy = accuracy;
  {
    // The parts ask for repaints of their own while they change; with this layer's signals
    // blocked, the one request after the block stands for them all.
    const QSignalBlocker quiet(this);
    if (comesOrGoes) {
      rebuild();
    } else if (_position) {
      place();
    }
  }
  // Covers the old and the new place; when the position comes or goes, one of the two boxes is
  // null and the other remains. Before the first frame there is no camera to measure with, so the
  // area stays null.
  const QRectF area = _painted ? was | screenBox(*_painted) : QRectF();
  requestRepaint(area);
}

void LocationMarker::paint(QPainter& painter, const Camera& camera) {
  _painted = camera;
  LayerGroup::paint(painter, camera);
}

QRectF LocationMarker::screenBox(const Camera& camera) const {
  if (!_position) return {};
  const QPointF at = camera.project(*_position);
  double reach = std::max({kCentreRadius, kLabelSize.width(), kLabelSize.height()});
  // Each ring's east point, kept with its label, gives its screen radius.
  for (const LabelSpot& spot : _spots) {
    const QPointF d = camera.project(spot.east) - at;
    const double r = std::hypot(d.x(), d.y());
    // A ring of 80 pixels gives a reach of 110, and 114 with the margin added below. A radius that
    // is not finite is skipped, so it cannot spoil the box.
    if (std::isfinite(r)) reach = std::max(reach, r + kLabelSize.width());
  }
  if (!std::isfinite(at.x()) || !std::isfinite(at.y())) return {};
  reach += kRingWidth + 2;
  QRectF box(at - QPointF(reach, reach), at + QPointF(reach, reach));
  // A text wider than its 30 pixel box may run past the reach, so the labels shown are joined in.
  for (const auto& place : placeLabels(*_position, _spots, camera, _labelWidths)) {
    if (place) box |= place->adjusted(-2, -2, 2, 2);
  }
  return box;
}

void LocationMarker::setReferenceDistance(int metres) {
  if (metres == _reference) return;
  _reference = metres;
  // Without a position there are no parts to fill; the next rebuild takes the new distance.
  if (_position) place();
}

void LocationMarker::setPlain(bool plain) {
  if (plain == _plain) return;
  _plain = plain;
  rebuild();
}

std::vector<LocationMarker::Ring> LocationMarker::rings() const {
  const QColor blue = QColor::fromRgba(forest_palette::kBlue);
  const QColor grey = QColor::fromRgba(forest_palette::kGrey);
  using Kind = Ring::Kind;
  std::vector<Ring> out;
  // Only the text is rounded: an accuracy of 3.6 reads "4m", but its ring keeps a radius of 3.6
  // metres.
  if (_accuracy > 0) out.push_back({Kind::accuracy, _accuracy, QStringLiteral("%1m").arg(std::lround(_accuracy)), blue});
  out.push_back({Kind::reference, static_cast<double>(_reference), QStringLiteral("%1m").arg(_reference), blue});
  out.push_back({Kind::distance, 5, QStringLiteral("5m"), grey});
  out.push_back({Kind::distance, 10, QStringLiteral("10m"), grey});
  return out;
}

LatLng LocationMarker::eastPoint(const LatLng& from, double metres) {
  double latitude = 0;
  double longitude = 0;
  // A geodesic that sets out due east does not stay on its parallel away from the equator, so the
  // latitude is taken from the result too.
  GeographicLib::Geodesic::WGS84().Direct(from.latitude, from.longitude, 90.0, metres, latitude, longitude);
  return {latitude, longitude};
}

double LocationMarker::screenRadius(const LatLng& from, double metres, const Camera& camera) {
  // Measured through the projection, so the radius follows the map's scale at this place as well
  // as the zoom.
  const QPointF d = camera.project(eastPoint(from, metres)) - camera.project(from);
  return std::hypot(d.x(), d.y());
}

void LocationMarker::rebuild() {
  // This destroys the parts, so the two raw pointers into them are reset at once, ahead of the
  // return for a missing position.
  clearParts();
  _centre = nullptr;
  _circles = nullptr;
  if (!_position) return;
  _centre = addPart(std::make_unique<MarkerLayer>());
  if (_plain) {
    addPart(std::make_unique<PainterLayer>(
        [this](QPainter& painter, const Camera& camera) { paintPlainRings(painter, camera); }));
  } else {
    _circles = addPart(std::make_unique<CircleLayer>());
  }
  // The labels, each ending at its ring's east point, placed anew for each
  // camera so that none covers the centre or another label.
  addPart(std::make_unique<PainterLayer>(
      [this](QPainter& painter, const Camera& camera) { paintLabels(painter, camera); }));
  place();
}

// Needs a position and a centre part; the callers see to the first, and rebuild makes the second
// whenever there is a position.
void LocationMarker::place() {
  const LatLng position = *_position;
  _rings = rings();
  _spots = labelSpots(position, _rings);

  // The centre.
  Marker centre;
  centre.point = position;
  centre.size = kCentreSize;
  centre.draw = [](QPainter& painter, const QRectF& box) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The blue disc drawn on top leaves a white rim of 2 pixels.
    painter.drawEllipse(box.center(), kOuterRadius, kOuterRadius);
    painter.setBrush(QColor::fromRgba(forest_palette::kBlue));
    painter.drawEllipse(box.center(), kInnerRadius, kInnerRadius);
  };
  _centre->setMarkers({std::move(centre)});

  // The rings; the circle layer keeps the pictures of their looks, so a
  // move draws none of them anew.
  if (_circles) {
    // Follows the order of _rings, so later rings are later in the circle list.
    std::vector<CircleMarker> circles;
    for (const Ring& ring : _rings) {
      CircleMarker c;
      c.point = position;
      c.radius = ring.metres;
      c.radiusInMetres = true;
      switch (ring.kind) {
        case Ring::Kind::accuracy:  // a faint fill
          c.fill = withAlpha(forest_palette::kBlue, kFaintAlpha);
          break;
        case Ring::Kind::reference:  // a faint fill with a border
          c.fill = withAlpha(forest_palette::kBlue, kFaintAlpha);
          c.border = withAlpha(forest_palette::kBlue, kBorderAlpha);
          c.borderWidth = kRingWidth;
          break;
        case Ring::Kind::distance:  // a border alone
          c.fill = Qt::transparent;
          c.border = withAlpha(forest_palette::kGrey, kBorderAlpha);
          c.borderWidth = kRingWidth;
          break;
      }
      circles.push_back(c);
    }
    _circles->setCircles(std::move(circles));
  }
  // The outlines and labels read the rings and spots as they paint.
}

void LocationMarker::paintPlainRings(QPainter& painter, const Camera& camera) const {
  const LatLng position = *_position;
  const QPointF at = camera.project(position);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  for (const Ring& ring : _rings) {
    const double r = screenRadius(position, ring.metres, camera);
    // Written as a negation so that NaN is skipped along with zero.
    if (!(r > 0) || !std::isfinite(r)) continue;
    painter.setPen(QPen(ring.colour, kRingWidth));
    painter.drawEllipse(at, r, r);
  }
}

void LocationMarker::paintLabels(QPainter& painter, const Camera& camera) const {
  const auto places = placeLabels(*_position, _spots, camera, _labelWidths);
  painter.setFont(labelFont());
  painter.setPen(QColor::fromRgba(forest_palette::kGrey));
  for (std::size_t i = 0; i < _spots.size(); ++i) {
    // The rectangle is just as wide as the measured text, so clipping to it could cut the edge of
    // a letter.
    if (places[i]) painter.drawText(*places[i], Qt::AlignCenter | Qt::TextDontClip, _spots[i].text);
  }
}

std::vector<std::optional<QRectF>> LocationMarker::labelPlaces(const Camera& camera) const {
  if (!_position) return {};
  // Works the spots out from the current fields instead of the stored ones, but places them by the
  // same rules as paintLabels.
  return placeLabels(*_position, labelSpots(*_position, rings()), camera, _labelWidths);
}

}  // namespace forestry_map
