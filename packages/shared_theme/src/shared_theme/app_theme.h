#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "shared_theme/app_spacing.h"
#include "shared_theme/color_roles.h"

class QApplication;
class QWidget;

namespace shared_theme {

// The text styles of the theme's type scale.
enum class TextStyle { titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium };

// What the application changes on the shared theme.
struct ThemeOptions {
  // App-bar background and its bottom border line (default: the surface
  // container, with a line in the outline colour).
  std::optional<QColor> appBarBackground;
  bool appBarBorder = true;
  // Divider colour (default: the outline colour).
  std::optional<QColor> dividerColor;
  // Lightweight mode: no press feedback, no page transitions, no animations.
  bool lightweight = false;
};

// The look of the program: a dark scheme with an orange primary colour, the
// carried font, the spacing of AppSpacing, and component rules expressed as
// a Qt palette and style sheet over the Fusion style.
//
// Widgets pick a component rule with the dynamic property "role":
//   "appBar"          a top bar (QFrame/QWidget)
//   "card"            a card (QFrame): surface container, large radius
//   "title"           a large title label
//   "secondaryText"   a medium body label in the on-surface-variant colour
//   "textButton"      a QPushButton drawn as a text button
//   "fab"             a round primary QPushButton
//   "navigationRail"  a QListWidget used as a navigation rail
//   "divider"         a QFrame line
//   "errorBanner" / "successBanner"  a QFrame or QLabel in the error or success container colours
//   "toggle"          a checkable QPushButton of a row of choices: outlined,
//                     with the primary fill while checked
//   "tile"            a QPushButton drawn as a square tile of a grid
//   "chip"            a small QPushButton with a rounded outline
// A tile or chip whose property "selected" is true (see setSelected), and a
// checked chip, get a primary border and a primary tint.
// Any QPushButton without a role is a filled button; QLineEdit, QComboBox,
// QSpinBox and QPlainTextEdit are filled text fields; a text field with the
// property "error" set to true gets the error outline.
class AppTheme {
 public:
  // The family name the carried font registers under.
  static constexpr const char* kFontFamily = "Open Sans";

  // The shared theme for a colour scheme and a base font.
  static AppTheme build(const ColorRoles& colors, const QFont& font, ThemeOptions options = {});

  // Registers the carried font files with the font database (once) and
  // returns the base font of the theme: the carried family when it loaded,
  // else the platform's default family; 14 pixels.
  static QFont loadFont();

  const ColorRoles& colors() const { return _colors; }
  const AppSpacing& spacing() const { return _spacing; }
  const QFont& font() const { return _font; }
  const ThemeOptions& options() const { return _options; }
  bool lightweight() const { return _options.lightweight; }
  // Press feedback (the highlight of a pressed button) and page transitions
  // are off in lightweight mode.
  bool pressFeedback() const { return !_options.lightweight; }
  bool pageTransitions() const { return !_options.lightweight; }
  // 0 in lightweight mode (no shadows), else `normal`.
  int elevation(int normal = 2) const { return _options.lightweight ? 0 : normal; }

  QFont textStyle(TextStyle style) const;
  QPalette palette() const;
  QString styleSheet() const;

  // Makes this the application's theme: Fusion style, palette, font, style
  // sheet and the toolkit's UI effects; current() returns it from then on.
  void apply(QApplication& app) const;

  // The theme last applied (the shared dark theme before any).
  static const AppTheme& current();

 private:
  ColorRoles _colors;
  AppSpacing _spacing;
  QFont _font;
  ThemeOptions _options;
};

// "#rrggbb" or "rgba(r, g, b, a)" for a style sheet.
QString cssColor(const QColor& color);

// `font` made `factor` times as large in the unit it carries: its pixel size
// when it has one (the theme's fonts do), its point size otherwise. The
// result is never below one pixel or one point.
QFont scaledFont(QFont font, double factor);

// Sets the dynamic property "selected" of `widget` and restyles it, so that
// the theme's selected rules take effect at once.
void setSelected(QWidget* widget, bool selected);

}  // namespace shared_theme
