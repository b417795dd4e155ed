/*
 * Supplies the built-in dark colour scheme and fills gaps in schemes that leave some roles unset.
 * Both functions return a new value, and AppTheme::build() passes each scheme through
 * withFallbacks() before storing it.
 */
#include "shared_theme/color_roles.h"

namespace shared_theme {

// Sets every role, so withFallbacks() returns this scheme unchanged. A role added to the struct
// needs a line here, or it stays an invalid colour.
ColorRoles ColorRoles::darkOrange() {
  ColorRoles c;
  c.primary = QColor(0xFF, 0x98, 0x00);
  c.onPrimary = QColor(0x1F, 0x12, 0x00);
  c.primaryContainer = QColor(0x6B, 0x3B, 0x00);
  c.onPrimaryContainer = QColor(0xFF, 0xDC, 0xBE);
  c.secondary = QColor(0xFF, 0xB7, 0x4D);
  c.onSecondary = QColor(0x3F, 0x2D, 0x17);
  c.secondaryContainer = QColor(0x57, 0x43, 0x2B);
  c.onSecondaryContainer = QColor(0xFC, 0xDE, 0xC0);
  c.tertiary = QColor(0xBF, 0xCC, 0x94);
  c.onTertiary = QColor(0x29, 0x34, 0x0A);
  c.tertiaryContainer = QColor(0x3F, 0x4A, 0x1E);
  c.onTertiaryContainer = QColor(0xDB, 0xE8, 0xAE);
  c.error = QColor(0xFF, 0xB4, 0xAB);
  c.onError = QColor(0x69, 0x00, 0x05);
  c.errorContainer = QColor(0x93, 0x00, 0x0A);
  c.onErrorContainer = QColor(0xFF, 0xDA, 0xD6);
  c.success = QColor(0x81, 0xC7, 0x84);
  c.onSuccess = QColor(0x00, 0x39, 0x12);
  c.successContainer = QColor(0x1B, 0x5E, 0x20);
  c.onSuccessContainer = QColor(0xC8, 0xF5, 0xC9);
  c.warning = QColor(0xFF, 0xD5, 0x4F);
  c.onWarning = QColor(0x3B, 0x2F, 0x00);
  c.warningContainer = QColor(0x55, 0x45, 0x00);
  c.onWarningContainer = QColor(0xFF, 0xE1, 0x7A);
  c.background = QColor(0x1A, 0x12, 0x0B);
  c.onBackground = QColor(0xF0, 0xDF, 0xD6);
  // The same value as background, as onSurface is the same as onBackground; change each pair
  // together to keep them equal.
  c.surface = QColor(0x1A, 0x12, 0x0B);
  c.onSurface = QColor(0xF0, 0xDF, 0xD6);
  c.onSurfaceVariant = QColor(0xD6, 0xC3, 0xB5);
  c.surfaceContainerLowest = QColor(0x14, 0x0D, 0x07);
  c.surfaceContainerLow = QColor(0x23, 0x1A, 0x13);
  c.surfaceContainer = QColor(0x27, 0x1E, 0x17);
  c.surfaceContainerHigh = QColor(0x32, 0x28, 0x20);
  c.surfaceContainerHighest = QColor(0x3D, 0x33, 0x2B);
  c.outline = QColor(0x9F, 0x8D, 0x80);
  c.outlineVariant = QColor(0x51, 0x44, 0x3A);
  c.inverseSurface = QColor(0xF0, 0xDF, 0xD6);
  c.onInverseSurface = QColor(0x39, 0x2F, 0x28);
  c.inversePrimary = QColor(0x8B, 0x50, 0x00);
  c.shadow = QColor(0, 0, 0);
  c.scrim = QColor(0, 0, 0);
  return c;
}

ColorRoles ColorRoles::withFallbacks() const {
  ColorRoles c = *this;
  // The pointers lead into the copy, so the scheme it was called on isn't changed.
  for (QColor* container : {&c.surfaceContainerLowest, &c.surfaceContainerLow, &c.surfaceContainer,
                            &c.surfaceContainerHigh, &c.surfaceContainerHighest}) {
    // An unset QColor is invalid, which differs from black. The surface itself has no fallback: if
    // it is unset too, the container stays invalid.
    if (!container->isValid()) *container = c.surface;
  }
  if (!c.outline.isValid()) c.outline = c.onBackground;
  return c;
}

}  // namespace shared_theme
