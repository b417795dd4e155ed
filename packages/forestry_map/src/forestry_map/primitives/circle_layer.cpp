/*
 * Draws circles at map points and finds the one under a screen position. Centres are projected
 * once to zoom 0 when the list is set; painting and hit testing map them to the screen with the
 * camera's transform. Small circles are stamped from cached images keyed by their rounded look,
 * larger ones are drawn directly, and both ways share drawCircle(). The cache fills during
 * painting and is emptied as a whole when it would pass its limits.
 */
#include "forestry_map/primitives/circle_layer.h"

#include <cmath>
#include <optional>

#include <QPen>

namespace forestry_map {

namespace {

void drawCircle(QPainter& painter, const QPointF& centre, double r, const CircleMarker& c) {
  if (c.borderWidth > 0 && c.border.alpha() > 0) {
    // The border lies outside the radius: a pen centred half its width out.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(c.border, c.borderWidth));
    // With r 10 and a border of 4 the pen runs along radius 12 and covers 10 to 14, leaving the
    // fill its full radius.
    const double rb = r + c.borderWidth / 2;
    painter.drawEllipse(centre, rb, rb);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(c.fill);
  painter.drawEllipse(centre, r, r);
}

// Rounding lets nearly equal sizes share a sprite: 5.3 becomes 21, drawn as 5.25.
int quarters(double v) { return static_cast<int>(std::lround(v * 4)); }

}  // namespace

const QImage& CircleLayer::sprite(const SpriteKey& key) {
  auto it = _sprites.find(key);
  if (it != _sprites.end()) return it->second;
  const auto [rq, fill, border, bwq, aa] = key;
  CircleMarker c;
  c.fill = QColor::fromRgba(fill);
  c.border = QColor::fromRgba(border);
  c.borderWidth = bwq / 4.0;
  const double r = rq / 4.0;
  // The 2 leaves a spare pixel on each side for softened edges: radius 5 with border 1.5 gives 13
  // + 2 = 15.
  const int side = static_cast<int>(std::ceil(2 * (r + c.borderWidth))) + 2;
  const std::size_t bytes = static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4;
  if (_sprites.size() >= kSprites || _spriteBytes + bytes > kSpriteBytes) {
    // This invalidates every reference returned earlier, so a caller may rely only on the latest
    // one.
    _sprites.clear();
    _spriteBytes = 0;
  }
  _spriteBytes += bytes;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, and the corners around the circle are never painted.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, aa);
  drawCircle(painter, QPointF(side / 2.0, side / 2.0), r, c);
  painter.end();
  return _sprites.emplace(key, std::move(image)).first->second;
}

CircleLayer::CircleLayer(std::vector<CircleMarker> circles, QObject* parent) : ItemLayer(parent) {
  setCircles(std::move(circles));
}

void CircleLayer::setCircles(std::vector<CircleMarker> circles) {
  _circles = std::move(circles);
  _world.clear();
  _world.reserve(_circles.size());
  for (const CircleMarker& c : _circles) _world.push_back(latLngToWorld(c.point, 0));
  requestRepaint();
}

double CircleLayer::screenRadius(const CircleMarker& c, const Camera& camera) {
  if (!c.radiusInMetres) return c.radius;
  return c.radius / metresPerPixel(c.point.latitude, camera.zoom());
}

void CircleLayer::paint(QPainter& painter, const Camera& camera) {
  const QRectF view(QPointF(0, 0), camera.viewSize());
  painter.setRenderHint(QPainter::Antialiasing, antialiased());
  const QTransform transform = camera.worldToScreenTransform(0);
  // Consecutive circles mostly share a look: keep the last sprite at hand.
  std::optional<SpriteKey> lastKey;
  const QImage* lastSprite = nullptr;
  for (std::size_t i = 0; i < _circles.size(); ++i) {
    const CircleMarker& c = _circles[i];
    const double r = screenRadius(c, camera);
    // Written as a negation so that a NaN radius is skipped too.
    if (!(r > 0) || !std::isfinite(r)) continue;
    const QPointF centre = transform.map(_world[i]);
    const double outer = r + c.borderWidth;
    if (!QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer).intersects(view)) continue;
    if (outer <= kSpriteRadius) {
      const SpriteKey key{quarters(r), c.fill.rgba(), c.border.rgba(), quarters(c.borderWidth), antialiased()};
      if (!lastSprite || key != *lastKey) {
        // The pointer is replaced by the same call that may empty the cache, so it never dangles;
        // map insertions leave existing entries in place.
        lastSprite = &sprite(key);
        lastKey = key;
      }
      const QImage& image = *lastSprite;
      const double half = image.width() / 2.0;
      // Stamps land on whole pixels: a 15 pixel sprite centred at x 100.3 starts at 92.8, rounded
      // to 93.
      painter.drawImage(QPoint(static_cast<int>(std::lround(centre.x() - half)),
                               static_cast<int>(std::lround(centre.y() - half))),
                        image);
      continue;
    }
    drawCircle(painter, centre, r, c);
  }
}

std::optional<std::size_t> CircleLayer::itemAt(const QPointF& position, const Camera& camera) const {
  const QTransform transform = camera.worldToScreenTransform(0);
  // Later circles are painted over earlier ones, so searching backwards returns the topmost hit.
  // The decrement inside the condition keeps the unsigned index from wrapping in the body, also
  // for an empty list.
  for (std::size_t i = _circles.size(); i-- > 0;) {
    const CircleMarker& c = _circles[i];
    const QPointF d = position - transform.map(_world[i]);
    if (std::hypot(d.x(), d.y()) <= screenRadius(c, camera) + c.borderWidth) return i;
  }
  return std::nullopt;
}

}  // namespace forestry_map
