#include "forestry_map/forest/location_marker.h"

#include <cmath>

#include <GeographicLib/Geodesic.hpp>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>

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
constexpr int kFaintAlpha = 30;
constexpr int kBorderAlpha = 100;

QColor withAlpha(QRgb rgb, int alpha) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlpha(alpha);
  return c;
}

QFont labelFont() {
  QFont f = QGuiApplication::font();
  f.setPixelSize(kLabelPixelSize);
  f.setWeight(QFont::Bold);
  return f;
}

}  // namespace

LocationMarker::LocationMarker(std::optional<LatLng> position, double accuracyMetres, int referenceDistance,
                               bool plain, QObject* parent)
    : LayerGroup(parent), _reference(referenceDistance), _plain(plain) {
  _position = position;
  _accuracy = std::isfinite(accuracyMetres) && accuracyMetres > 0 ? accuracyMetres : 0;
  rebuild();
}

void LocationMarker::setPosition(std::optional<LatLng> position, double accuracyMetres) {
  const double accuracy = std::isfinite(accuracyMetres) && accuracyMetres > 0 ? accuracyMetres : 0;
  if (position == _position && accuracy == _accuracy) return;
  _position = position;
  _accuracy = accuracy;
  rebuild();
}

void LocationMarker::setReferenceDistance(int metres) {
  if (metres == _reference) return;
  _reference = metres;
  rebuild();
}

void LocationMarker::setPlain(bool plain) {
  if (plain == _plain) return;
  _plain = plain;
  rebuild();
}

std::vector<LocationMarker::Ring> LocationMarker::rings() const {
  const QColor blue = QColor::fromRgba(forest_palette::kBlue);
  const QColor grey = QColor::fromRgba(forest_palette::kGrey);
  return {
      {_accuracy, QStringLiteral("%1m").arg(std::lround(_accuracy)), blue},
      {static_cast<double>(_reference), QStringLiteral("%1m").arg(_reference), blue},
      {5, QStringLiteral("5m"), grey},
      {10, QStringLiteral("10m"), grey},
  };
}

LatLng LocationMarker::eastPoint(const LatLng& from, double metres) {
  double latitude = 0;
  double longitude = 0;
  GeographicLib::Geodesic::WGS84().Direct(from.latitude, from.longitude, 90.0, metres, latitude, longitude);
  return {latitude, longitude};
}

double LocationMarker::screenRadius(const LatLng& from, double metres, const Camera& camera) {
  const QPointF d = camera.project(eastPoint(from, metres)) - camera.project(from);
  return std::hypot(d.x(), d.y());
}

void LocationMarker::rebuild() {
  clearParts();
  if (!_position) return;
  const LatLng position = *_position;
  const std::vector<Ring> ringList = rings();

  // The centre.
  Marker centre;
  centre.point = position;
  centre.size = kCentreSize;
  centre.draw = [](QPainter& painter, const QRectF& box) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(box.center(), kOuterRadius, kOuterRadius);
    painter.setBrush(QColor::fromRgba(forest_palette::kBlue));
    painter.drawEllipse(box.center(), kInnerRadius, kInnerRadius);
  };
  addPart(std::make_unique<MarkerLayer>(std::vector<Marker>{std::move(centre)}));

  // The rings.
  if (_plain) {
    addPart(std::make_unique<PainterLayer>([position, ringList](QPainter& painter, const Camera& camera) {
      const QPointF at = camera.project(position);
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setBrush(Qt::NoBrush);
      for (const Ring& ring : ringList) {
        const double r = screenRadius(position, ring.metres, camera);
        if (!(r > 0) || !std::isfinite(r)) continue;
        painter.setPen(QPen(ring.colour, kRingWidth));
        painter.drawEllipse(at, r, r);
      }
    }));
  } else {
    const QRgb blue = forest_palette::kBlue;
    const QRgb grey = forest_palette::kGrey;
    std::vector<CircleMarker> circles(4);
    for (std::size_t i = 0; i < circles.size(); ++i) {
      circles[i].point = position;
      circles[i].radius = ringList[i].metres;
      circles[i].radiusInMetres = true;
    }
    circles[0].fill = withAlpha(blue, kFaintAlpha);
    circles[0].border = Qt::transparent;
    circles[1].fill = withAlpha(blue, kFaintAlpha);
    circles[1].border = withAlpha(blue, kBorderAlpha);
    circles[1].borderWidth = kRingWidth;
    for (std::size_t i : {2, 3}) {
      circles[i].fill = Qt::transparent;
      circles[i].border = withAlpha(grey, kBorderAlpha);
      circles[i].borderWidth = kRingWidth;
    }
    addPart(std::make_unique<CircleLayer>(std::move(circles)));
  }

  // The labels, each ending at its ring's east point.
  std::vector<Marker> labels;
  for (const Ring& ring : ringList) {
    Marker label;
    label.point = eastPoint(position, ring.metres);
    label.size = kLabelSize;
    label.anchor = {1, 0.5};
    label.draw = [text = ring.label](QPainter& painter, const QRectF& box) {
      painter.setFont(labelFont());
      painter.setPen(QColor::fromRgba(forest_palette::kGrey));
      painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
    };
    labels.push_back(std::move(label));
  }
  addPart(std::make_unique<MarkerLayer>(std::move(labels)));
}

}  // namespace forestry_map
