// Rounded faces of the controls over the map stamped from kept pictures:
// the same pixels as drawing them, drawn once, and a control's repaint
// rasterises no outline.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <gtest/gtest.h>

#include "forest/counting_paint_device.h"
#include "forestry_map/primitives/rounded_rect_picture.h"
#include "forestry_map/tiles/tile_selector.h"

namespace {

using forestry_map::fillRoundedRect;

// Checks rounded rectangles stamped from pictures in two ways: by comparing their pixels with a
// directly drawn shape, and by reading the paint calls that a counting device recorded. The helper
// returns the largest difference in a colour or alpha channel over two images, which must be of
// equal size since the first one's bounds index both. The counting tests tell pictures apart by
// cache key: the same key means that the same picture was stamped again.
int largestDifference(const QImage& a, const QImage& b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return most;
}

TEST(RoundedRectPicture, StampsWhatDrawingTheRoundedRectWouldPaint) {
  struct Case {
    QRectF box;
    double radius;
    QColor colour;
    QPoint shift;  // the painter moved by whole pixels
    double ratio;
  };
  // The cases cover translucent and opaque colours, a box off the pixel grid, a moved painter and
  // a doubled pixel ratio. fromRgba keeps the top byte as alpha (0xAD is 173), which the plain
  // QColor constructor would ignore.
  const std::vector<Case> cases = {
      {{0, 0, 48, 48}, 8, QColor(0, 0, 0, 60), {}, 1},
      {{1, 1, 36, 36}, 8, QColor::fromRgba(0xAD222222), {}, 1},
      {{0.5, 2.25, 40, 30.5}, 6, QColor(255, 255, 255, 255), {}, 1},
      {{0, 0, 48, 47}, 10, QColor::fromRgba(0xCD333333), {5, 7}, 1},
      {{0, 0, 30, 20}, 4, QColor(20, 120, 200, 200), {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "box " << c.box.x() << "," << c.box.y() << " ratio " << c.ratio);
    auto paint = [&](bool stamped) {
      QImage image((QSizeF(64, 64) * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      // Set before the painter opens, so that it draws in logical units: at ratio 2 the 64 x 64
      // area is backed by 128 x 128 pixels.
      image.setDevicePixelRatio(c.ratio);
      image.fill(QColor(90, 160, 60));
      QPainter painter(&image);
      painter.translate(c.shift);
      if (stamped) {
        fillRoundedRect(painter, c.box, c.radius, c.colour);
      } else {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.colour);
        painter.drawRoundedRect(c.box, c.radius, c.radius);
      }
      return image;
    };
    // One step per channel is allowed, as blending through an intermediate picture may round
    // differently.
    EXPECT_LE(largestDifference(paint(true), paint(false)), 1);
  }
}

TEST(RoundedRectPicture, IsDrawnOnceAndStampedAtEachRepaint) {
  // The first case of the test above has the same size, radius and colour, so its picture could
  // still be cached.
  QPixmapCache::clear();
  forest_testing::CountingPaintDevice device(QSize(100, 100));
  QPainter painter(&device);
  fillRoundedRect(painter, QRectF(0, 0, 48, 48), 8, QColor(0, 0, 0, 60));
  fillRoundedRect(painter, QRectF(0, 0, 48, 48), 8, QColor(0, 0, 0, 60));
  fillRoundedRect(painter, QRectF(0, 0, 48, 48), 8, QColor(0, 0, 0, 90));  // another look
  painter.end();
  const auto& calls = device.calls();
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& call : calls) EXPECT_EQ(call.kind, "pixmap");
  EXPECT_EQ(calls[0].cacheKey, calls[1].cacheKey);
  EXPECT_NE(calls[1].cacheKey, calls[2].cacheKey);
}

TEST(RoundedRectPicture, TheLayersButtonRepaintsWithoutRasterisingItsFace) {
  // The button repaints with every frame of the map beneath it: its face
  // comes from the kept picture, only its icon is drawn.
  forestry_map::TileSelector selector;
  selector.resize(forestry_map::TileSelector::kSize, forestry_map::TileSelector::kSize);
  forest_testing::CountingPaintDevice device(selector.size());
  // Repaints the button into an emptied record and returns the key of the picture that covers the
  // whole button; pictures of other sizes are passed over.
  auto face = [&]() -> std::optional<qint64> {
    device.clear();
    selector.render(&device);
    for (const auto& call : device.calls()) {
      if (call.kind == "pixmap" && call.imageSize == selector.size()) return call.cacheKey;
    }
    return std::nullopt;
  };
  const auto first = face();
  // Needed before the comparison, since two missing faces would also compare equal.
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(face(), first);
}

}  // namespace
