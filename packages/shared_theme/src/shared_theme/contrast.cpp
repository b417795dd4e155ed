/*
 * Measures how well text stands out from its background and lists the colour pairs the theme
 * draws, each with a label for its use. contrastRatio() first flattens a translucent foreground
 * onto its background, then compares the two luminances. textColorPairs() takes its notice colours
 * from noticeColors(), so the list follows any change there.
 */
#include "shared_theme/contrast.h"

#include <algorithm>
#include <cmath>

namespace shared_theme {
namespace {

// Expects a channel from 0 to 1, not 0 to 255, and undoes the sRGB encoding so that the weighted
// sum is one of light.
double linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Treats the background as opaque and ignores its alpha; a blended result is opaque too.
QColor over(const QColor& foreground, const QColor& background) {
  const double a = foreground.alphaF();
  if (a >= 1.0) return foreground;
  auto mix = [a](double f, double b) { return f * a + b * (1.0 - a); };
  return QColor::fromRgbF(static_cast<float>(mix(foreground.redF(), background.redF())),
                          static_cast<float>(mix(foreground.greenF(), background.greenF())),
                          static_cast<float>(mix(foreground.blueF(), background.blueF())));
}

}  // namespace

// Ignores alpha, so a translucent colour has to go through over() first.
double relativeLuminance(const QColor& color) {
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrastRatio(const QColor& foreground, const QColor& background) {
  const double f = relativeLuminance(over(foreground, background));
  const double b = relativeLuminance(background);
  // Putting the lighter one on top keeps the ratio at 1 or more, whichever colour is the text.
  // Equal colours give 1; black and white give 1.05 / 0.05 = 21. The 0.05 also prevents a division
  // by zero.
  return (std::max(f, b) + 0.05) / (std::min(f, b) + 0.05);
}

NoticeColors noticeColors(const ColorRoles& c, NoticeKind kind) {
  switch (kind) {
    case NoticeKind::success: return {c.successContainer, c.onSuccessContainer};
    case NoticeKind::error: return {c.errorContainer, c.onErrorContainer};
    case NoticeKind::info: break;
  }
  // Serves info notices and any value outside the enumerators.
  return {c.inverseSurface, c.onInverseSurface};
}

std::vector<ColorPair> textColorPairs(const ColorRoles& colors) {
  const ColorRoles c = colors.withFallbacks();
  QColor primaryTint = c.primary;
  // Must equal the tint's alpha in AppTheme::styleSheet(). Over the dark orange scheme's surface
  // container, red becomes 255 * 0.149 + 39 * 0.851, about 71.
  primaryTint.setAlpha(38);
  std::vector<ColorPair> pairs = {
      {QStringLiteral("text on the window"), c.onSurface, c.surface},
      {QStringLiteral("text in dialogs and cards"), c.onSurface, c.surfaceContainer},
      {QStringLiteral("text in fields and tiles"), c.onSurface, c.surfaceContainerHigh},
      {QStringLiteral("secondary text"), c.onSurfaceVariant, c.surface},
      {QStringLiteral("secondary text and tab labels in dialogs"), c.onSurfaceVariant, c.surfaceContainer},
      {QStringLiteral("selected tab on the window"), c.primary, c.surface},
      {QStringLiteral("selected tab in dialogs"), c.primary, c.surfaceContainer},
      {QStringLiteral("filled button, checked toggle"), c.onPrimary, c.primary},
      {QStringLiteral("text button"), c.secondary, c.surfaceContainer},
      {QStringLiteral("selected tile or chip"), c.primary, over(primaryTint, c.surfaceContainer)},
      {QStringLiteral("selected navigation item"), c.primary, over(primaryTint, c.surface)},
      {QStringLiteral("selected list row"), c.onPrimaryContainer, c.primaryContainer},
      {QStringLiteral("error banner"), c.onErrorContainer, c.errorContainer},
      {QStringLiteral("success banner"), c.onSuccessContainer, c.successContainer},
      {QStringLiteral("error text in dialogs"), c.error, c.surfaceContainer},
      {QStringLiteral("removing button in dialogs"), c.error, c.surfaceContainer},
      {QStringLiteral("removing button on the window"), c.error, c.surface},
      {QStringLiteral("check box and radio mark"), c.onSurfaceVariant, c.surfaceContainer},
      {QStringLiteral("checked check box and radio mark"), c.primary, c.surfaceContainer},
      {QStringLiteral("check mark"), c.onPrimary, c.primary},
      {QStringLiteral("\"Installed\" chip"), c.onSuccess, c.success},
      {QStringLiteral("tooltip"), c.onInverseSurface, c.inverseSurface},
  };
  const std::pair<NoticeKind, const char*> notices[] = {
      {NoticeKind::info, "info notice"}, {NoticeKind::success, "success notice"}, {NoticeKind::error, "error notice"}};
  for (const auto& [kind, use] : notices) {
    const NoticeColors n = noticeColors(c, kind);
    // The pair takes the text colour first, while noticeColors() lists the background first.
    pairs.push_back({QString::fromLatin1(use), n.foreground, n.background});
  }
  return pairs;
}

}  // namespace shared_theme
