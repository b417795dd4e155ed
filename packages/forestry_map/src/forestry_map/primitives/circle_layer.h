#pragma once

#include <cstddef>
#include <map>
#include <tuple>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>

#include "forestry_map/primitives/item_layer.h"

namespace forestry_map {

// A circle around a map point; its radius in screen pixels, or in ground
// metres when `radiusInMetres` is set (it then grows with the zoom). A
// border of `borderWidth` pixels is drawn outside the radius.
struct CircleMarker {
  LatLng point;
  double radius = 5;
  bool radiusInMetres = false;
  QColor fill{Qt::blue};
  QColor border{Qt::transparent};
  double borderWidth = 0;
  QString toolTip;
};

// Circles drawn in list order; those outside the view are skipped. Circles
// are stamped from a sprite drawn once per look, which the raster engine
// does several times faster than drawing each ellipse: the many dots of a
// stem layer, and the rings of a location marker, which keep their look
// while the marker moves and would otherwise be rasterised anew each frame.
class CircleLayer : public ItemLayer {
  Q_OBJECT
 public:
  // Circles up to this radius plus border (pixels) are stamped from sprites;
  // larger ones are drawn.
  static constexpr double kSpriteRadius = 96;
  // The sprites kept at most, in bytes (a few of the largest looks), and in
  // number; past either the kept ones are let go.
  static constexpr std::size_t kSpriteBytes = 4u << 20;
  static constexpr std::size_t kSprites = 256;

  explicit CircleLayer(std::vector<CircleMarker> circles = {}, QObject* parent = nullptr);

  void setCircles(std::vector<CircleMarker> circles);
  const std::vector<CircleMarker>& circles() const { return _circles; }

  // The circle's radius on the screen (border not included).
  static double screenRadius(const CircleMarker& circle, const Camera& camera);

  void paint(QPainter& painter, const Camera& camera) override;
  std::optional<std::size_t> itemAt(const QPointF& position, const Camera& camera) const override;

 protected:
  QString toolTipOf(std::size_t index) const override { return _circles[index].toolTip; }

 private:
  // Sprite key: radius in quarter pixels, fill, border, border width in
  // quarter pixels, anti-aliasing.
  using SpriteKey = std::tuple<int, QRgb, QRgb, int, bool>;
  const QImage& sprite(const SpriteKey& key);

  std::vector<CircleMarker> _circles;
  std::vector<QPointF> _world;  // centres in world pixels at zoom 0
  std::map<SpriteKey, QImage> _sprites;
  std::size_t _spriteBytes = 0;
};

}  // namespace forestry_map
