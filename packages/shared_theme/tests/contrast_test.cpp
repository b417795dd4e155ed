/*
 * Checks the contrast arithmetic against known ratios, then holds the theme's colours to
 * kMinimumContrast. The theme tested is the one AppTheme::current() returns when the test runs,
 * not a set of colours named here. One test takes the pairs the theme itself lists, another builds
 * its pairs from the roles, so a pair missing from the list can still be caught by the second.
 */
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
    // The ratio is (lighter + 0.05) / (darker + 0.05) over the luminances, hence 1.05 / 0.05 = 21
    // for white on black. The grey 0x77 on white comes to 4.48, just under the minimum of 4.5.
    // White with alpha 128 over black blends to grey 128 with luminance 0.216, so 0.266 / 0.05 =
    // 5.32.
    EXPECT_NEAR(contrastRatio(c.foreground, c.background), c.ratio, 0.01) << c.foreground.name(QColor::HexArgb).toStdString();
    // Only opaque colours may be swapped: the foreground is the side that gets blended, so a
    // translucent one gives another ratio when it becomes the background.
    if (c.foreground.alpha() == 255) {
      EXPECT_NEAR(contrastRatio(c.background, c.foreground), contrastRatio(c.foreground, c.background), 0.01);
    }
  }
}

// Every text and state mark of the theme can be read against its background.
TEST(Contrast, EveryTextAndMarkOfTheThemeReachesTheMinimum) {
  const auto pairs = textColorPairs(AppTheme::current().colors());
  // Without a lower bound on the count, an empty or shortened list would let the loop below pass
  // without testing much.
  ASSERT_GE(pairs.size(), 20u);
  for (const ColorPair& pair : pairs) {
    EXPECT_GE(contrastRatio(pair.foreground, pair.background), kMinimumContrast)
        << pair.use.toStdString() << ": " << pair.foreground.name().toStdString() << " on "
        << pair.background.name().toStdString();
  }
}

// Every foreground role of the theme against every background role it is
// drawn on: each "on" role on its own role, and the surface texts and the
// accent colours used as text (primary, secondary, tertiary, error,
// success, warning) on the window and on every surface container.
TEST(Contrast, EveryForegroundRoleReadsOnEveryBackgroundRoleItIsDrawnOn) {
  // The fallbacks are filled in first, because a theme may leave out roles such as the surface
  // containers, and an invalid colour has no meaningful contrast.
  const ColorRoles c = AppTheme::current().colors().withFallbacks();
  struct Role {
    const char* name;
    QColor colour;
  };
  std::vector<std::pair<Role, Role>> pairs{
      {{"onPrimary", c.onPrimary}, {"primary", c.primary}},
      {{"onPrimaryContainer", c.onPrimaryContainer}, {"primaryContainer", c.primaryContainer}},
      {{"onSecondary", c.onSecondary}, {"secondary", c.secondary}},
      {{"onSecondaryContainer", c.onSecondaryContainer}, {"secondaryContainer", c.secondaryContainer}},
      {{"onTertiary", c.onTertiary}, {"tertiary", c.tertiary}},
      {{"onTertiaryContainer", c.onTertiaryContainer}, {"tertiaryContainer", c.tertiaryContainer}},
      {{"onError", c.onError}, {"error", c.error}},
      {{"onErrorContainer", c.onErrorContainer}, {"errorContainer", c.errorContainer}},
      {{"onSuccess", c.onSuccess}, {"success", c.success}},
      {{"onSuccessContainer", c.onSuccessContainer}, {"successContainer", c.successContainer}},
      {{"onWarning", c.onWarning}, {"warning", c.warning}},
      {{"onWarningContainer", c.onWarningContainer}, {"warningContainer", c.warningContainer}},
      {{"onBackground", c.onBackground}, {"background", c.background}},
      {{"onInverseSurface", c.onInverseSurface}, {"inverseSurface", c.inverseSurface}},
      {{"inversePrimary", c.inversePrimary}, {"inverseSurface", c.inverseSurface}},
  };
  const Role surfaces[] = {{"surface", c.surface},
                           {"surfaceContainerLowest", c.surfaceContainerLowest},
                           {"surfaceContainerLow", c.surfaceContainerLow},
                           {"surfaceContainer", c.surfaceContainer},
                           {"surfaceContainerHigh", c.surfaceContainerHigh},
                           {"surfaceContainerHighest", c.surfaceContainerHighest}};
  const Role texts[] = {{"onSurface", c.onSurface}, {"onSurfaceVariant", c.onSurfaceVariant},
                        {"primary", c.primary},     {"secondary", c.secondary},
                        {"tertiary", c.tertiary},   {"error", c.error},
                        {"success", c.success},     {"warning", c.warning}};
  // Adds 6 surfaces times 8 texts, 48 pairs, to the 15 listed above: 63 in all. The names travel
  // with the colours so that a failure tells which roles clash.
  for (const Role& surface : surfaces) {
    for (const Role& text : texts) pairs.push_back({text, surface});
  }
  for (const auto& [foreground, background] : pairs) {
    EXPECT_GE(contrastRatio(foreground.colour, background.colour), kMinimumContrast)
        << foreground.name << " on " << background.name << ": " << foreground.colour.name().toStdString() << " on "
        << background.colour.name().toStdString();
  }
}

TEST(Contrast, NoticesAreDarkOnLightOrLightOnDarkInEveryKind) {
  const ColorRoles& c = AppTheme::current().colors();
  for (auto kind : {NoticeKind::info, NoticeKind::success, NoticeKind::error}) {
    const NoticeColors n = noticeColors(c, kind);
    EXPECT_GE(contrastRatio(n.foreground, n.background), kMinimumContrast);
  }
  // Readable text alone would not tell a failure from a success, so these two backgrounds must
  // also differ.
  EXPECT_NE(noticeColors(c, NoticeKind::error).background, noticeColors(c, NoticeKind::success).background);
}

}  // namespace
}  // namespace shared_theme
