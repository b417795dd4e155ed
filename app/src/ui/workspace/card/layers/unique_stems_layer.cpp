/*
 * Draws lines, circles and numbered markers that lead from a location to the first few unique
 * logs, and gives a tooltip for the marker under the pointer. stemsOf turns logs into stems,
 * setStems stores them and asks for a repaint, and paint draws them with the camera it is given.
 * That camera is remembered, so a later setStems can limit the repaint to the old and new drawing.
 * Painting and hit tests share markers(), so the pointer finds just the markers that are drawn.
 * Circles and markers come from a small picture cache that stampOf fills on demand.
 */
#include "ui/workspace/card/layers/unique_stems_layer.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <QPainter>
#include <QPen>

#include "forestry_map/forest/svg_icon.h"
#include "i18n/texts.h"
#include "ui/workspace/unique_logs/findability.h"

namespace ui::workspace {

namespace {

QString diameterOrNull(const std::optional<std::int64_t>& diameter) {
  return diameter ? QString::number(*diameter) : QStringLiteral("null");
}

// Scales the alpha the colour already has: one at 0.5 with an opacity of 0.7 ends at 0.35.
QColor withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
  return colour;
}

}  // namespace

UniqueStemsLayer::UniqueStemsLayer(QObject* parent) : forestry_map::Layer(parent) {}

std::vector<UniqueStem> UniqueStemsLayer::stemsOf(const std::vector<services::UniqueLog>& logs,
                                                  const PileLookup& pileOf, const NumberShown& pileShowsNumber) {
  std::vector<UniqueStem> stems;
  stems.reserve(logs.size());
  for (const auto& log : logs) {
    const int index = static_cast<int>(stems.size());
    UniqueStem stem{log, log.position, findabilityColor(log), std::nullopt, false};
    // Every log gets a stem, but the two lookups run only for those that can be drawn; later stems
    // keep no pile and a false flag.
    if (index < kShown) {
      if (pileOf) stem.pile = pileOf(log);
      if (pileShowsNumber) stem.pileShowsNumber = pileShowsNumber(log, index);
    }
    stems.push_back(std::move(stem));
  }
  return stems;
}

void UniqueStemsLayer::setStems(std::optional<shared_kernel::LatLng> location, std::vector<UniqueStem> stems) {
  if (location == _location && stems == _stems) return;
  // The old box must be measured before the members change, or the area of the previous drawing
  // would be lost and its lines could stay on the screen.
  const QRectF was = _painted ? screenBox(*_painted) : QRectF();
  _location = location;
  _stems = std::move(stems);
  if (!_painted) {
    requestRepaint();
    return;
  }
  // Uniting with an empty rectangle gives the other one, so clearing the stems still repaints the
  // place where they were.
  const QRectF area = was | screenBox(*_painted);
  // Nothing drawn before and nothing now: the screen stays as it is.
  if (area.isEmpty()) return;
  requestRepaint(area);
}

QRectF UniqueStemsLayer::screenBox(const forestry_map::Camera& camera) const {
  if (!_location || _stems.empty()) return {};
  const int shown = std::min<int>(kShown, static_cast<int>(_stems.size()));
  const QPointF here = camera.project(*_location);
  double left = here.x(), right = here.x(), top = here.y(), bottom = here.y();
  const auto take = [&](const shared_kernel::LatLng& point) {
    const QPointF at = camera.project(point);
    left = std::min(left, at.x());
    right = std::max(right, at.x());
    top = std::min(top, at.y());
    bottom = std::max(bottom, at.y());
  };
  for (int i = 0; i < shown; ++i) {
    const UniqueStem& stem = _stems[static_cast<std::size_t>(i)];
    take(stem.position);
    if (stem.pile) take(*stem.pile);
  }
  // Infinite bounds can't describe a screen area, so the box is then empty.
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return {};
  // The widest of: the edged line, the location's circle, a marker and its
  // number's box.
  const double reach = std::max({kLineWidth / 2 + kLineEdge, kLocationRadius + kLocationEdge,
                                 kMarkerDiameter / 2 + kMarkerEdge, 10.0}) +
                       2;
  // With the present constants reach is max(4, 12, 7, 10) + 2 = 14. The location's picture extends
  // 13 from its centre before it is rounded to device pixels, so the rest leaves room for that
  // shift.
  return QRectF(QPointF(left - reach, top - reach), QPointF(right + reach, bottom + reach));
}

std::vector<UniqueStemsLayer::NumberMarker> UniqueStemsLayer::markers() const {
  std::vector<NumberMarker> result;
  if (!_location) return result;
  const int shown = std::min<int>(kShown, static_cast<int>(_stems.size()));
  for (int i = 0; i < shown; ++i) {
    const UniqueStem& stem = _stems[static_cast<std::size_t>(i)];
    if (stem.pileShowsNumber) continue;
    // The index is the place in _stems, not in this result: if log 1 is skipped, logs 0 and 2
    // still become markers 1 and 3.
    result.push_back({i, stem.pile.value_or(stem.position)});
  }
  return result;
}

QString UniqueStemsLayer::markerToolTip(const services::UniqueLog& log) {
  return QStringList{i18n::t("uniqueLog.markerLength", {log.log.length}),
                     i18n::t("uniqueLog.markerButt", {diameterOrNull(log.log.buttDiameter)}),
                     i18n::t("uniqueLog.markerMid", {diameterOrNull(log.log.midDiameter)}),
                     i18n::t("uniqueLog.markerTop", {diameterOrNull(log.log.topDiameter)})}
      .join(QLatin1Char('\n'));
}

void UniqueStemsLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  // Stored before the early return, so that stems arriving after an empty paint also repaint just
  // their own box.
  _painted = camera;
  if (!_location || _stems.empty()) return;
  const int shown = std::min<int>(kShown, static_cast<int>(_stems.size()));
  const std::span<const UniqueStem> stems(_stems.data(), static_cast<std::size_t>(shown));
  const QPointF here = camera.project(*_location);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);

  // Lines: pile to log dotted, then location to pile (or log) with an edge
  // in the log's colour.
  for (const UniqueStem& stem : stems) {
    if (!stem.pile) continue;
    QPen dotted(withOpacity(stem.colour, kDottedOpacity), kDottedWidth, Qt::DotLine, Qt::FlatCap);
    painter.setPen(dotted);
    painter.drawLine(camera.project(*stem.pile), camera.project(stem.position));
  }
  // A loop of its own puts the solid lines above all dotted ones, also where lines of different
  // logs cross.
  for (const UniqueStem& stem : stems) {
    const QPointF to = camera.project(stem.pile.value_or(stem.position));
    // The edge is a wider line underneath: 2 + 2 * 3 = 8 wide, of which the 2 wide line on top
    // leaves 3 visible on each side.
    painter.setPen(QPen(stem.colour, kLineWidth + 2 * kLineEdge, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(here, to);
    painter.setPen(QPen(QColor::fromRgba(kLineColour), kLineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(here, to);
  }

  // Circles: the location (its white edge outside the radius), and each
  // log that lies in a pile; numbered markers on top.
  const qreal ratio = forestry_map::paintRatio(painter);
  QFont font = painter.font();
  font.setPointSizeF(10);
  const auto place = [&](const QImage& image, const QPointF& centre) {
    const QSizeF half = image.deviceIndependentSize() / 2;
    const QPointF at = centre - QPointF(half.width(), half.height());
    // Rounds in device pixels and converts back, so that the picture isn't blurred by resampling.
    // At a ratio of 1.5, x = 10.4 becomes round(15.6) / 1.5, about 10.67, which is device pixel
    // 16.
    painter.drawImage(QPointF(std::round(at.x() * ratio) / ratio, std::round(at.y() * ratio) / ratio), image);
  };
  place(stampOf(kLocation, Qt::red, 0, ratio, font), here);
  for (const UniqueStem& stem : stems) {
    if (stem.pile) place(stampOf(kLogInPile, stem.colour, 0, ratio, font), camera.project(stem.position));
  }
  for (const NumberMarker& marker : markers()) {
    const UniqueStem& stem = _stems[static_cast<std::size_t>(marker.index)];
    place(stampOf(kNumbered, stem.colour, marker.index + 1, ratio, font), camera.project(marker.at));
  }
  painter.restore();
}

// The reference holds only until the next call, which may clear the vector or move its elements as
// it grows. paint therefore draws each picture before it asks for another.
const QImage& UniqueStemsLayer::stampOf(int kind, const QColor& colour, int number, qreal ratio, const QFont& font) {
  for (const Stamp& stamp : _stamps) {
    // The font counts only for numbered markers, as the other kinds contain no text; a font change
    // leaves their pictures usable.
    if (stamp.kind == kind && stamp.colour == colour.rgba() && stamp.number == number && stamp.ratio == ratio &&
        (kind != kNumbered || stamp.font == font)) {
      return stamp.image;
    }
  }
  // A few looks at a time: four colours, four numbers.
  if (_stamps.size() >= 64) _stamps.clear();
  const double radius = kind == kLocation    ? kLocationRadius + kLocationEdge
                        : kind == kLogInPile ? kLogRadius
                                             : kMarkerDiameter / 2 + kMarkerEdge;
  // Whole pixels round the centre and one more for the anti-aliased edge
  // (a number's box is 20 pixels wide).
  const double half = std::max(std::ceil(radius), kind == kNumbered ? 10.0 : 0.0) + 1;
  // Sizes are logical until here. The location has half = 12 + 1 = 13, so at a ratio of 1.5 its
  // picture is 2 * 13 * 1.5 = 39 pixels wide.
  const int side = static_cast<int>(std::ceil(2 * half * ratio));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // With the ratio set, the painter below works in logical pixels and the constants apply
  // unscaled.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Moves the origin to the centre of the picture, the point that paint puts on the map position.
  p.translate(half, half);
  if (kind == kLocation) {
    p.setPen(QPen(Qt::white, kLocationEdge));
    p.setBrush(colour);
    // The pen is centred on its path: a radius of 8 + 4 / 2 = 10 spreads the white edge from 8 to
    // 12 and leaves the full radius of 8 in the fill colour.
    const double edged = kLocationRadius + kLocationEdge / 2;
    p.drawEllipse(QPointF(0, 0), edged, edged);
  } else if (kind == kLogInPile) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(0, 0), kLogRadius, kLogRadius);
  } else {
    // Likewise 5 + 2 / 2 = 6, with the coloured edge from 5 to 7.
    const double r = kMarkerDiameter / 2 + kMarkerEdge / 2;
    p.setPen(QPen(colour, kMarkerEdge));
    p.setBrush(QColor::fromRgba(kMarkerColour));
    p.drawEllipse(QPointF(0, 0), r, r);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(-10, -10, 20, 20), Qt::AlignCenter, QString::number(number));
  }
  // The painter still refers to the image, so it ends before the image is moved into the cache.
  p.end();
  _stamps.push_back({kind, colour.rgba(), number, ratio, font, std::move(image)});
  return _stamps.back().image;
}

std::optional<UniqueStemsLayer::NumberMarker> UniqueStemsLayer::markerAt(const QPointF& position,
                                                                         const forestry_map::Camera& camera) const {
  const auto drawn = markers();
  // A marker can be hit up to the outer rim of its edge, 5 + 2 = 7 logical pixels from its centre.
  // The location and the small log circles don't respond.
  const double reach = kMarkerDiameter / 2 + kMarkerEdge;
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
    const QPointF d = camera.project(it->at) - position;
    if (std::hypot(d.x(), d.y()) <= reach) return *it;
  }
  return std::nullopt;
}

bool UniqueStemsLayer::hitTest(const QPointF& position, const forestry_map::Camera& camera) const {
  return markerAt(position, camera).has_value();
}

std::optional<QString> UniqueStemsLayer::toolTip(const QPointF& position, const forestry_map::Camera& camera) const {
  const auto marker = markerAt(position, camera);
  if (!marker) return std::nullopt;
  return markerToolTip(_stems[static_cast<std::size_t>(marker->index)].log);
}

}  // namespace ui::workspace
