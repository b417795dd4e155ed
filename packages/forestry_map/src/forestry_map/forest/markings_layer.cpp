#include "forestry_map/forest/markings_layer.h"

#include <cmath>
#include <memory>
#include <unordered_map>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include "forestry_map/forest/svg_icon.h"

namespace forestry_map {

namespace {

constexpr double kTagSize = 40;
constexpr double kTagTurn = -135;
// The tag turns about its centre moved this far to the left.
constexpr double kTurnShift = -2;
// The text's bottom edge above the marker's bottom.
constexpr double kTextLift = 13;
constexpr int kTextPixelSize = 11;
// The picture of a marker reaches this far beyond its box on every side
// (the turned tag is wider and taller than the box).
constexpr double kOverhang = 16;

QFont tagFont() {
  QFont f = QGuiApplication::font();
  f.setPixelSize(kTextPixelSize);
  f.setWeight(QFont::Bold);
  return f;
}

// The tag in the marker colour over a black outline: four black copies
// moved by one pixel diagonally, softened by a blur of one pixel.
QImage outlinedTag(const QColor& colour, qreal ratio) {
  const QImage body = tintedSvg(kPriceTagIcon, {kTagSize, kTagSize}, colour, ratio);
  QImage shadow = tintedSvg(kPriceTagIcon, {kTagSize, kTagSize}, Qt::black, ratio);
  if (body.isNull() || shadow.isNull()) return {};
  const int pad = static_cast<int>(std::ceil(2 * ratio));
  QImage out(body.width() + 2 * pad, body.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    QImage outline(out.size(), QImage::Format_ARGB32_Premultiplied);
    outline.fill(Qt::transparent);
    QPainter painter(&outline);
    shadow.setDevicePixelRatio(1);
    const int step = static_cast<int>(std::lround(ratio));
    for (const QPoint d : {QPoint(1, 1), QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1)}) {
      painter.drawImage(QPoint(pad, pad) + d * step, shadow);
    }
    painter.end();
    // A 3 x 3 box blur of the alpha (the outline is black).
    QImage blurred(outline.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    const int w = outline.width();
    const int h = outline.height();
    for (int y = 0; y < h; ++y) {
      auto* dst = reinterpret_cast<QRgb*>(blurred.scanLine(y));
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
          const auto* src = reinterpret_cast<const QRgb*>(outline.constScanLine(yy));
          for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) sum += qAlpha(src[xx]);
        }
        dst[x] = qRgba(0, 0, 0, std::min(255, sum / 9 * 2));
      }
    }
    QPainter painter2(&out);
    painter2.drawImage(0, 0, blurred);
    QImage plainBody = body;
    plainBody.setDevicePixelRatio(1);
    painter2.drawImage(pad, pad, plainBody);
  }
  out.setDevicePixelRatio(ratio);
  return out;
}

// Marker pictures: the tag drawn once per colour and ratio, and each text's
// whole marker drawn once and stamped at every frame.
struct Sprites {
  QColor colour;
  qreal ratio = 0;
  QImage tag;
  std::unordered_map<QString, QImage> markers;

  const QImage& marker(const QString& text, qreal r) {
    if (r != ratio) {
      ratio = r;
      tag = outlinedTag(colour, r);
      markers.clear();
    }
    auto it = markers.find(text);
    if (it != markers.end()) return it->second;
    if (markers.size() > 4096) markers.clear();
    const QSizeF size(MarkingsLayer::kMarkerSize.width() + 2 * kOverhang,
                      MarkingsLayer::kMarkerSize.height() + 2 * kOverhang);
    QImage image(static_cast<int>(std::ceil(size.width() * r)), static_cast<int>(std::ceil(size.height() * r)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(r);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF box(QPointF(kOverhang, kOverhang), MarkingsLayer::kMarkerSize);
    if (!tag.isNull()) {
      const QPointF pivot = box.center() + QPointF(kTurnShift, 0);
      painter.save();
      painter.translate(pivot);
      painter.rotate(kTagTurn);
      painter.translate(-pivot);
      const QSizeF tagBox = QSizeF(tag.size()) / tag.devicePixelRatio();
      painter.drawImage(QRectF(box.center() - QPointF(tagBox.width() / 2, tagBox.height() / 2), tagBox), tag);
      painter.restore();
    }
    const QFont f = tagFont();
    const QFontMetricsF metrics(f);
    painter.setFont(f);
    painter.setPen(Qt::white);
    const double width = metrics.horizontalAdvance(text);
    const double baseline = box.bottom() - kTextLift - metrics.descent();
    painter.drawText(QPointF(box.center().x() - width / 2, baseline), text);
    painter.end();
    return markers.emplace(text, std::move(image)).first->second;
  }
};

}  // namespace

MarkingsLayer::MarkingsLayer(std::vector<shared_kernel::Marking> markings, QColor colour, QObject* parent)
    : MarkerLayer({}, parent), _markings(std::move(markings)), _colour(colour) {
  rebuild();
}

void MarkingsLayer::setMarkings(std::vector<shared_kernel::Marking> markings) {
  _markings = std::move(markings);
  rebuild();
}

QString MarkingsLayer::tagText(const shared_kernel::Marking& marking) {
  return QString::fromStdString(marking.markingRow2).toUpper();
}

void MarkingsLayer::rebuild() {
  auto sprites = std::make_shared<Sprites>();
  sprites->colour = _colour;
  std::vector<Marker> markers;
  markers.reserve(_markings.size());
  for (const auto& marking : _markings) {
    Marker m;
    m.point = marking.location;
    m.size = kMarkerSize;
    m.anchor = {0.5, 1};
    m.turnsWithMap = false;
    m.draw = [sprites, text = tagText(marking)](QPainter& painter, const QRectF& box) {
      painter.drawImage(box.topLeft() - QPointF(kOverhang, kOverhang), sprites->marker(text, paintRatio(painter)));
    };
    markers.push_back(std::move(m));
  }
  setMarkers(std::move(markers));
}

std::optional<Qt::CursorShape> MarkingsLayer::cursor(const QPointF& position, const Camera& camera) const {
  if (!itemAt(position, camera)) return std::nullopt;
  return Qt::PointingHandCursor;
}

}  // namespace forestry_map
