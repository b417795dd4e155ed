#pragma once

#include <QColor>

namespace shared_theme {

// The colour roles of the theme. Pages colour what they draw by role
// (`AppTheme::current().colors().errorContainer`), never with a literal.
struct ColorRoles {
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  // Good news (connected, print completed) and caution, beside the error roles.
  QColor success, onSuccess, successContainer, onSuccessContainer;
  QColor warning, onWarning, warningContainer, onWarningContainer;
  QColor background, onBackground;
  QColor surface, onSurface, onSurfaceVariant;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  QColor outline, outlineVariant;
  QColor inverseSurface, onInverseSurface, inversePrimary;
  QColor shadow, scrim;

  // The dark scheme with the orange primary the program uses.
  static ColorRoles darkOrange();

  // Surface containers fall back to the surface and the outline to the
  // on-background colour where a scheme leaves them unset.
  ColorRoles withFallbacks() const;

  bool operator==(const ColorRoles&) const = default;
};

}  // namespace shared_theme
