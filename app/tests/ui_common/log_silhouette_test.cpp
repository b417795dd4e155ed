// The silhouette of a unique log: its shape to scale, the dashed typical
// outline, the fill and the figures, probed in painted images.
#include "ui/workspace/unique_logs/log_silhouette.h"

#include <functional>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "unique_log_samples.h"

namespace {

using namespace unique_log_samples;
using ui::workspace::LogSilhouette;

const QColor kGreen = QColor::fromRgba(0xFF29BC2E);

QImage painted(const services::UniqueLog& log, const QRectF& rect, QSize image, bool figures = false) {
  QImage result(image, QImage::Format_ARGB32);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  LogSilhouette::paint(painter, rect, log, kGreen, figures, 14);
  return result;
}

int count(const QImage& image, const QRect& region, const std::function<bool(const QColor&)>& match) {
  int n = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) n += match(image.pixelColor(x, y)) ? 1 : 0;
  }
  return n;
}

bool bright(const QColor& c) { return c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() > 200; }

TEST(LogSilhouette, OutlineIsToScaleWithCapsAndAThinnestEnd) {
  const QRectF area(10, 20, 188, 74);
  const struct {
    double length;
    std::optional<double> butt, top;
    QPolygonF expected;
  } cases[] = {
      // A 10 m log fills the width, a 700 mm butt the height.
      {1000, 700, 700, QPolygonF({{10, 20}, {198, 20}, {198, 94}, {10, 94}})},
      {325, 300, 150, QPolygonF({{10, 38.5}, {104, 47.75}, {104, 66.25}, {10, 75.5}})},
      // A missing diameter takes the other's value.
      {650, 300, std::nullopt, QPolygonF({{10, 38.5}, {198, 38.5}, {198, 75.5}, {10, 75.5}})},
      {650, std::nullopt, 300, QPolygonF({{10, 38.5}, {198, 38.5}, {198, 75.5}, {10, 75.5}})},
      // A very thin end is still 3 high.
      {650, 600, 6, QPolygonF({{10, 20}, {198, 55.5}, {198, 58.5}, {10, 94}})},
  };
  for (const auto& c : cases) {
    const auto outline = LogSilhouette::outline(c.length, c.butt, c.top, area);
    ASSERT_TRUE(outline.has_value()) << c.length;
    ASSERT_EQ(outline->size(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR((*outline)[i].x(), c.expected[i].x(), 1e-9) << c.length << " corner " << i;
      EXPECT_NEAR((*outline)[i].y(), c.expected[i].y(), 1e-9) << c.length << " corner " << i;
    }
  }
  EXPECT_EQ(LogSilhouette::outline(450, std::nullopt, std::nullopt, area), std::nullopt);
  EXPECT_EQ(LogSilhouette::drawingArea(area, false, 14), area);
  EXPECT_EQ(LogSilhouette::drawingArea(area, true, 14), QRectF(10, 36, 188, 58));
}

TEST(LogSilhouette, ALongThickLogIsFilledEdgeToEdgeInItsColour) {
  const QImage image = painted(uniqueLog({.length = 1000, .butt = 700, .top = 700}), QRectF(0, 0, 188, 74), {188, 74});
  // 40 % of the colour inside, the outline at the edges.
  for (const QPoint p : {QPoint(94, 37), QPoint(4, 4), QPoint(183, 69)}) {
    const QColor c = image.pixelColor(p);
    EXPECT_NEAR(c.alpha(), 102, 3) << p.x() << "," << p.y();
    EXPECT_NEAR(c.red(), kGreen.red(), 2) << p.x() << "," << p.y();
    EXPECT_NEAR(c.green(), kGreen.green(), 2) << p.x() << "," << p.y();
  }
  EXPECT_GT(image.pixelColor(187, 37).alpha(), 150);
  EXPECT_GT(image.pixelColor(94, 0).alpha(), 150);
}

TEST(LogSilhouette, WithoutDiametersOnlyTheDashedTypicalOutlineIsDrawn) {
  const QRectF rect(10, 10, 188, 74);
  const auto bare = uniqueLog({.butt = std::nullopt, .top = std::nullopt});
  EXPECT_EQ(count(painted(bare, rect, {208, 94}), QRect(0, 0, 208, 94), [](const QColor& c) { return c.alpha() > 0; }),
            0);

  // The typical log: 450 cm, butt 300 mm → from x 10 to 140, its butt end
  // from y 28.5 to 65.5.
  const QImage image = painted(uniqueLog({.butt = std::nullopt, .top = std::nullopt, .comparison = typical(450, 300, 170)}),
                               rect, {208, 94});
  EXPECT_EQ(image.pixelColor(70, 47).alpha(), 0) << "no fill inside";
  const int dashed = count(image, QRect(10, 31, 1, 32), [](const QColor& c) { return c.alpha() > 0; });
  EXPECT_GT(dashed, 8) << "dashes along the butt end";
  EXPECT_LT(dashed, 28) << "gaps between them";
  EXPECT_EQ(count(image, QRect(150, 0, 58, 94), [](const QColor& c) { return c.alpha() > 0; }), 0);
}

TEST(LogSilhouette, FiguresStandAboveTheEndsAndTheLengthInTheMiddle) {
  const QRectF rect(0, 0, 188, 74);
  // Butt 435 mm: its end from y 24.6 to 69.4 of the area below the 16-px band.
  const auto both = painted(uniqueLog({.length = 1250, .butt = 435, .top = 180}), rect, {188, 74}, true);
  const QRect overButt(0, 0, 30, 26);
  const QRect overTop(150, 0, 38, 36);
  const QRect middle(70, 38, 48, 24);
  EXPECT_GT(count(both, overButt, bright), 4);
  EXPECT_GT(count(both, overTop, bright), 4);
  EXPECT_GT(count(both, middle, bright), 4);

  const auto buttOnly = painted(uniqueLog({.length = 1250, .butt = 435, .top = std::nullopt}), rect, {188, 74}, true);
  EXPECT_GT(count(buttOnly, overButt, bright), 4);
  EXPECT_EQ(count(buttOnly, overTop, bright), 0) << "a missing top figure is not drawn";

  // A short log keeps its top figure clear of the butt figure.
  const auto shortLog = painted(uniqueLog({.length = 50, .butt = 300, .top = 280}), rect, {188, 74}, true);
  EXPECT_GT(count(shortLog, QRect(20, 0, 20, 34), bright), 4);
}

}  // namespace
