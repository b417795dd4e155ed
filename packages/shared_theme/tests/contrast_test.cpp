#include <gtest/gtest.h>

#include "shared_theme/app_theme.h"
#include "shared_theme/contrast.h"

namespace shared_theme {
namespace {

TEST(Contrast, RatiosFollowTheWcagFormula) {
  const struct {
    QColor foreground, background;
    double ratio;
  } cases[] = {
      {Qt::white, Qt::black, 21.0},
      {Qt::black, Qt::black, 1.0},
      {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
      // What the notices drew before: light text on light green and on pink.
      {QColor(0xF0, 0xDF, 0xD6), QColor(0x81, 0xC7, 0x84), 1.56},
      {QColor(0xF0, 0xDF, 0xD6), QColor(0xFF, 0xB4, 0xAB), 1.31},
      // Half-transparent white over black is a mid grey.
      {QColor(255, 255, 255, 128), Qt::black, 5.32},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(contrastRatio(c.foreground, c.background), c.ratio, 0.01) << c.foreground.name(QColor::HexArgb).toStdString();
    if (c.foreground.alpha() == 255) {
      EXPECT_NEAR(contrastRatio(c.background, c.foreground), contrastRatio(c.foreground, c.background), 0.01);
    }
  }
}

// Every text and state mark of the theme can be read against its background.
TEST(Contrast, EveryTextAndMarkOfTheThemeReachesTheMinimum) {
  const auto pairs = textColorPairs(AppTheme::current().colors());
  ASSERT_GE(pairs.size(), 20u);
  for (const ColorPair& pair : pairs) {
    EXPECT_GE(contrastRatio(pair.foreground, pair.background), kMinimumContrast)
        << pair.use.toStdString() << ": " << pair.foreground.name().toStdString() << " on "
        << pair.background.name().toStdString();
  }
}

TEST(Contrast, NoticesAreDarkOnLightOrLightOnDarkInEveryKind) {
  const ColorRoles& c = AppTheme::current().colors();
  for (auto kind : {NoticeKind::info, NoticeKind::success, NoticeKind::error}) {
    const NoticeColors n = noticeColors(c, kind);
    EXPECT_GE(contrastRatio(n.foreground, n.background), kMinimumContrast);
  }
  EXPECT_NE(noticeColors(c, NoticeKind::error).background, noticeColors(c, NoticeKind::success).background);
}

}  // namespace
}  // namespace shared_theme
