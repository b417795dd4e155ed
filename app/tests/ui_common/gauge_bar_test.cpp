// The gauge of the unique-log sheet: the share as text, the count over the
// total, and the ring that fills with the share (green only while a log is
// unique).
#include "ui/workspace/unique_logs/gauge_bar.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <QImage>

using ui::workspace::GaugeBar;

namespace {

struct PercentCase {
  std::int64_t total;
  std::int64_t count;
  const char* text;
};

// A pixel on the ring's centre line at `degrees` clockwise from the top.
QColor ringPixel(const QImage& image, double degrees) {
  const double r = (GaugeBar::kSize - GaugeBar::kStroke) / 2;
  const double a = degrees * std::numbers::pi / 180;
  const QPointF centre(GaugeBar::kSize / 2.0, GaugeBar::kSize / 2.0);
  return image.pixelColor((centre + QPointF(r * std::sin(a), -r * std::cos(a))).toPoint());
}

}  // namespace

TEST(GaugeBar, ThePercentTextKeepsFourCharactersOfTheShareWithoutADotAtTheEnd) {
  const PercentCase cases[] = {
      {3, 1, "33.3 %"},  {8, 2, "25.0 %"},  {9, 7, "77.7 %"},  {19, 1, "5.26 %"}, {5, 5, "100 %"},
      {25, 0, "0 %"},    {0, 0, "0 %"},     {4, 9, "100 %"},   {200, 1, "0.50 %"},
      {0, 3, "0.00 %"},  // no total: the share is 0, yet a log is counted
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GaugeBar::percentText(c.total, c.count), QString::fromUtf8(c.text)) << c.count << " of " << c.total;
  }
  EXPECT_EQ(GaugeBar::countText(25, 3), QStringLiteral("3 / 25"));
  EXPECT_DOUBLE_EQ(GaugeBar::valueOf(0, 3), 0.0);
  EXPECT_DOUBLE_EQ(GaugeBar::valueOf(4, 9), 1.0);
}

TEST(GaugeBar, TheRingFillsWithTheShareInGreenOnlyWhileALogIsUnique) {
  GaugeBar gauge;
  EXPECT_EQ(gauge.size(), QSize(100, 100));
  const QColor green = QColor::fromRgba(GaugeBar::kUniqueColour);
  const QColor grey = QColor::fromRgba(GaugeBar::kTrackColour);

  gauge.setCounts(3, 1);
  QImage image = gauge.grab().toImage();
  EXPECT_EQ(ringPixel(image, 60), green) << "inside the first third";
  EXPECT_EQ(ringPixel(image, 180), grey) << "beyond the share: the track";
  EXPECT_EQ(ringPixel(image, 300), grey);

  gauge.setCounts(8, 0);
  image = gauge.grab().toImage();
  for (double degrees : {10.0, 90.0, 180.0, 270.0}) EXPECT_EQ(ringPixel(image, degrees), grey) << degrees;
  EXPECT_EQ(GaugeBar::ringColour(0), grey);
  EXPECT_EQ(GaugeBar::ringColour(1), green);

  gauge.setCounts(9, 9);
  image = gauge.grab().toImage();
  for (double degrees : {10.0, 90.0, 180.0, 270.0, 350.0}) EXPECT_EQ(ringPixel(image, degrees), green) << degrees;
}
