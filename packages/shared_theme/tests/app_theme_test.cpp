/*
 * Checks what a theme built from colour roles, a font and options puts into its style sheet,
 * palette and flags, and how fonts scale and spacing interpolates. A built theme can be inspected
 * by itself; apply() pushes it to the one QApplication, so what a test applies stays in force
 * after it. The tests use qApp without making it, so an application must exist before they run.
 */
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

#include "shared_theme/app_theme.h"

namespace shared_theme {
namespace {

TEST(AppTheme, CarriedFontLoadsAndBecomesTheApplicationFont) {
  QFont font = AppTheme::loadFont();
  EXPECT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(AppTheme::kFontFamily)));
  EXPECT_EQ(font.family(), QString::fromLatin1(AppTheme::kFontFamily));
  AppTheme theme = AppTheme::build(ColorRoles::darkOrange(), font);
  theme.apply(*qApp);
  // QFontInfo tells the font really matched, while QFont::family() only repeats what was asked
  // for, so a family that did not load shows up here.
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), QString::fromLatin1(AppTheme::kFontFamily));
  EXPECT_EQ(AppTheme::current().colors().primary, ColorRoles::darkOrange().primary);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), ColorRoles::darkOrange().surface);
}

TEST(AppTheme, LightweightModeDropsPressFeedbackAnimationsAndShadows) {
  AppTheme normal = AppTheme::build(ColorRoles::darkOrange(), QFont());
  ThemeOptions lightOptions;
  lightOptions.lightweight = true;
  AppTheme light = AppTheme::build(ColorRoles::darkOrange(), QFont(), lightOptions);
  EXPECT_TRUE(normal.styleSheet().contains(":pressed"));
  EXPECT_FALSE(light.styleSheet().contains(":pressed"));
  EXPECT_TRUE(normal.pageTransitions());
  EXPECT_FALSE(light.pageTransitions());
  EXPECT_EQ(normal.elevation(), 2);
  EXPECT_EQ(light.elevation(), 0);

  light.apply(*qApp);
  EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_AnimateCombo));
  // The normal theme goes on last: this shows that a second apply() replaces the first, and leaves
  // press feedback on.
  normal.apply(*qApp);
  EXPECT_TRUE(qApp->styleSheet().contains(":pressed"));
}

TEST(AppTheme, ApplicationChoicesReplaceAppBarAndDividerColours) {
  ColorRoles c = ColorRoles::darkOrange();
  // The default build is the control: it has the border, spelled as expected, which the second
  // build must lack.
  AppTheme shared = AppTheme::build(c, QFont());
  AppTheme app = AppTheme::build(
      c, QFont(), ThemeOptions{.appBarBackground = c.surface, .appBarBorder = false, .dividerColor = c.outlineVariant});
  EXPECT_TRUE(shared.styleSheet().contains("border-bottom: 1px solid " + cssColor(c.outline)));
  EXPECT_FALSE(app.styleSheet().contains("border-bottom"));
  EXPECT_TRUE(app.styleSheet().contains("QFrame[role=\"divider\"] { background: " + cssColor(c.outlineVariant)));
}

TEST(AppTheme, MissingSurfaceContainersAndOutlineFallBack) {
  ColorRoles c = ColorRoles::darkOrange();
  c.surfaceContainer = QColor();
  c.surfaceContainerHigh = QColor();
  c.outline = QColor();
  AppTheme theme = AppTheme::build(c, QFont());
  EXPECT_EQ(theme.colors().surfaceContainer, c.surface);
  EXPECT_EQ(theme.colors().surfaceContainerHigh, c.surface);
  EXPECT_EQ(theme.colors().outline, c.onBackground);
}

// Fonts scale in the unit they carry; a font in pixels has no point size,
// and scaling that (-1) would leave it unchanged with a warning.
TEST(ScaledFont, ScalesPixelsOrPointsAndNeverDropsBelowOne) {
  QFont pixels;
  pixels.setPixelSize(14);
  QFont points;
  points.setPointSizeF(10);
  struct Case {
    QFont font;
    double factor;
    int pixelSize;
    double pointSize;
  };
  // Pixel sizes are whole and rounded, not cut: 14 * 1.3 = 18.2 gives 18, 14 * 0.85 = 11.9 gives
  // 12. The -1 is what QFont reports for the unit a font does not carry.
  const Case cases[] = {
      {pixels, 1.3, 18, -1}, {pixels, 0.85, 12, -1}, {pixels, 0.01, 1, -1},
      {points, 1.5, -1, 15}, {points, 0.9, -1, 9},   {points, 0.01, -1, 1},
  };
  for (const auto& c : cases) {
    const QFont scaled = scaledFont(c.font, c.factor);
    EXPECT_EQ(scaled.pixelSize(), c.pixelSize) << c.factor;
    EXPECT_DOUBLE_EQ(scaled.pointSizeF(), c.pointSize) << c.factor;
  }
}

TEST(AppSpacing, ValuesAndInterpolation) {
  AppSpacing s;
  EXPECT_EQ(s.padding1, QMargins(24, 24, 24, 24));
  EXPECT_EQ(s.padding2, QMargins(24, 48, 24, 48));
  EXPECT_EQ(s.borderRadiusMd(), 12);
  EXPECT_EQ(s.borderRadiusLg(), 16);
  AppSpacing zero{QMargins(), QMargins(), 0, 0, 0};
  // Halfway from zero, margins of 24 and 48 become 12 and 24, and the radius of 16 becomes 8.
  AppSpacing half = AppSpacing::lerp(zero, s, 0.5);
  EXPECT_EQ(half.padding2, QMargins(12, 24, 12, 24));
  EXPECT_EQ(half.radiusLg, 8);
  EXPECT_EQ(AppSpacing::lerp(zero, s, 1.0), s);
}

}  // namespace
}  // namespace shared_theme
