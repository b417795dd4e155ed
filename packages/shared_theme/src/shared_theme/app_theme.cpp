/*
 * Turns colour roles, a base font and a few options into the look of a Qt Widgets program. build()
 * stores them in a value object; palette(), textStyle() and styleSheet() compute their results
 * from it on each call. apply() hands palette, font and style sheet to the application and keeps a
 * copy in one process-wide slot, which current() reads. Widgets choose their rules by dynamic
 * properties, so setSelected() must polish a widget again after changing one. The order of the
 * style rules matters: between selectors of equal weight, Qt takes the later one.
 */
#include "shared_theme/app_theme.h"

#include <memory>
#include <mutex>

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace shared_theme {
namespace {

// Returns the pointer by reference, so that apply() and current() work on the same slot. The slot
// owns its theme: replacing it ends the life of the object that earlier current() calls referred
// to.
std::unique_ptr<AppTheme>& currentSlot() {
  static std::unique_ptr<AppTheme> slot;
  return slot;
}

// The style sheet repeats two of these sizes as literals, 22px for the title role and 14px for
// secondaryText; change them together.
int pixelSize(TextStyle style) {
  switch (style) {
    case TextStyle::titleLarge: return 22;
    case TextStyle::titleMedium: return 16;
    case TextStyle::bodyLarge: return 16;
    case TextStyle::bodyMedium: return 14;
    case TextStyle::bodySmall: return 12;
    case TextStyle::labelLarge: return 14;
    case TextStyle::labelMedium: return 12;
  }
  // Reached only by a value outside the enumerators. Having no default case lets the compiler warn
  // when a new style has no size here.
  return 14;
}

// A new style falls into the default case and gets the normal weight, so a heavier one has to be
// listed here.
QFont::Weight weight(TextStyle style) {
  switch (style) {
    case TextStyle::titleMedium:
    case TextStyle::labelLarge:
    case TextStyle::labelMedium: return QFont::DemiBold;
    default: return QFont::Normal;
  }
}

}  // namespace

// The result holds no percent sign, so a colour already filled into a rule can't be mistaken for a
// place marker by a later arg() call.
QString cssColor(const QColor& color) {
  if (color.alpha() == 255) return color.name(QColor::HexRgb);
  // Alpha is written on the 0 to 255 scale, as Qt style sheets accept it: an alpha of 38 ends up
  // as the last number, 38.
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

QFont scaledFont(QFont font, double factor) {
  // A font sized in points reports a pixel size of -1, so this test tells which unit the font
  // carries.
  if (font.pixelSize() > 0) {
    // Pixel sizes are whole numbers: 14 px at a factor of 1.25 is 17.5 and becomes 18. The lower
    // bound matters because Qt rejects a size of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
  } else if (font.pointSizeF() > 0) {
    font.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
  }
  return font;
}

void setSelected(QWidget* widget, bool selected) {
  const QVariant old = widget->property("selected");
  // A widget that never had the property returns an invalid value, so even a first call with false
  // goes through and sets it. Later calls with the same state skip the costly restyling.
  if (old.isValid() && old.toBool() == selected) return;
  widget->setProperty("selected", selected);
  // Qt matches property selectors when it polishes a widget and doesn't look again when a dynamic
  // property changes. Without this pair the widget would keep the look of its old state.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

AppTheme AppTheme::build(const ColorRoles& colors, const QFont& font, ThemeOptions options) {
  AppTheme theme;
  // Filling the gaps here means that palette() and styleSheet() can read the containers and the
  // outline without checking them. The spacing isn't a parameter: it keeps the defaults of
  // AppSpacing.
  theme._colors = colors.withFallbacks();
  theme._font = font;
  theme._options = std::move(options);
  return theme;
}

// Needs the application object to exist, since Qt's font database depends on it.
QFont AppTheme::loadFont() {
  static std::once_flag once;
  static bool loaded = false;
  // Registers the files on the first call only; later calls reuse the result in `loaded`, which
  // the lambda can reach without a capture because it is static.
  std::call_once(once, [] {
    for (const char* file : {":/shared_theme/fonts/OpenSans-Regular.ttf", ":/shared_theme/fonts/OpenSans-Semibold.ttf",
                             ":/shared_theme/fonts/OpenSans-Bold.ttf", ":/shared_theme/fonts/OpenSans-Italic.ttf"}) {
      // A negative id means that the file couldn't be registered. One success among the files is
      // enough to choose the carried family.
      if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0) loaded = true;
    }
  });
  QFont font = loaded ? QFont(QString::fromLatin1(kFontFamily)) : QFont();
  font.setPixelSize(14);
  return font;
}

QFont AppTheme::textStyle(TextStyle style) const {
  // Works on a copy, so the family and the other traits of the base font carry over and only size
  // and weight change.
  QFont f = _font;
  f.setPixelSize(pixelSize(style));
  f.setWeight(weight(style));
  return f;
}

// Colours what the style sheet leaves to the Fusion style. Setting a colour without naming a group
// sets it for the active, inactive and disabled groups alike.
QPalette AppTheme::palette() const {
  const ColorRoles& c = _colors;
  QPalette p;
  p.setColor(QPalette::Window, c.surface);
  p.setColor(QPalette::WindowText, c.onSurface);
  p.setColor(QPalette::Base, c.surfaceContainerHigh);
  p.setColor(QPalette::AlternateBase, c.surfaceContainer);
  p.setColor(QPalette::Text, c.onSurface);
  p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
  p.setColor(QPalette::Button, c.surfaceContainerHigh);
  p.setColor(QPalette::ButtonText, c.onSurface);
  p.setColor(QPalette::BrightText, c.error);
  p.setColor(QPalette::Highlight, c.primary);
  p.setColor(QPalette::HighlightedText, c.onPrimary);
  p.setColor(QPalette::Link, c.primary);
  p.setColor(QPalette::LinkVisited, c.secondary);
  p.setColor(QPalette::ToolTipBase, c.inverseSurface);
  p.setColor(QPalette::ToolTipText, c.onInverseSurface);
  p.setColor(QPalette::Light, c.surfaceContainerHighest);
  p.setColor(QPalette::Midlight, c.surfaceContainerHigh);
  p.setColor(QPalette::Mid, c.outlineVariant);
  p.setColor(QPalette::Dark, c.surfaceContainerLowest);
  p.setColor(QPalette::Shadow, c.shadow);
  QColor disabled = c.onSurface;
  // 97 of 255 is about 38 % opacity, the same value styleSheet() uses for disabled text.
  disabled.setAlpha(97);
  // Has to come after the calls above: they write the disabled group too and would overwrite these
  // three colours.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled);
  }
  return p;
}

namespace {

// The rules of radio marks, menus, check boxes, tabs, scroll bars and tool tips.
QString choiceAndScrollingStyleSheet(const ColorRoles& c);

}  // namespace

// Builds the whole sheet anew on each call. In each rule the arg() calls fill the lowest markers
// still open, so their order must follow the marker numbers. A marker used twice is filled in both
// places by one argument, as %4 in the toggle rule, which colours both background and border.
QString AppTheme::styleSheet() const {
  const ColorRoles& c = _colors;
  const AppSpacing& s = _spacing;
  // An option left unset falls back to a colour role, so a scheme change carries over to the app
  // bar and the dividers unless the application overrides them.
  const QColor appBar = _options.appBarBackground.value_or(c.surfaceContainer);
  const QColor divider = _options.dividerColor.value_or(c.outline);
  // Translucent, so the final colour depends on what lies beneath. textColorPairs() in
  // contrast.cpp repeats the alpha of 38 to work out that blend; keep both the same.
  QColor primaryTint = c.primary;
  primaryTint.setAlpha(38);  // 15 %
  // 31 of 255 is about 12 %: a faint fill under the stronger disabled text.
  QColor disabledFill = c.onSurface;
  disabledFill.setAlpha(31);
  QColor disabledText = c.onSurface;
  disabledText.setAlpha(97);
  // With the dark orange scheme the red channel is already at 255, so lighter() can't raise the
  // brightness and lowers the saturation instead, which gives a paler orange.
  QColor pressed = c.primary.lighter(115);

  QString css;
  css += QStringLiteral("QMainWindow, QDialog { background: %1; }\n")
             .arg(cssColor(c.surface));
  // Has the same weight as the rule before it, which also names QDialog. Being later, it wins, and
  // dialogs get the container colour while main windows keep the surface.
  css += QStringLiteral("QDialog { background: %1; border-radius: %2px; }\n")
             .arg(cssColor(c.surfaceContainer))
             .arg(s.radiusLg);
  // Matches every widget class, with no more weight than a rule for a single class such as
  // QPushButton. It must stay ahead of those, or their text colours would be lost.
  css += QStringLiteral("QWidget { color: %1; }\n").arg(cssColor(c.onSurface));
  // App bar.
  css += QStringLiteral("*[role=\"appBar\"] { background: %1; color: %2; border: none; %3 }\n")
             .arg(cssColor(appBar), cssColor(c.onSurface),
                  _options.appBarBorder ? QStringLiteral("border-bottom: 1px solid %1;").arg(cssColor(c.outline))
                                        : QString());
  // Titles and secondary text.
  css += QStringLiteral("QLabel[role=\"title\"] { font-size: 22px; }\n");
  css += QStringLiteral("QLabel[role=\"secondaryText\"] { font-size: 14px; color: %1; }\n")
             .arg(cssColor(c.onSurfaceVariant));
  // Cards.
  css += QStringLiteral("QFrame[role=\"card\"] { background: %1; border: none; border-radius: %2px; }\n")
             .arg(cssColor(c.surfaceContainer))
             .arg(s.radiusLg);
  // Banners.
  css += QStringLiteral("*[role=\"errorBanner\"] { background: %1; color: %2; border-radius: %3px; padding: 8px 16px; }\n")
             .arg(cssColor(c.errorContainer), cssColor(c.onErrorContainer))
             .arg(s.radiusMd);
  // The two colours fill %1 and %2 in one call; the radius then takes the lowest marker left, %3.
  css += QStringLiteral("*[role=\"successBanner\"] { background: %1; color: %2; border-radius: %3px; padding: 8px 16px; }\n")
             .arg(cssColor(c.successContainer), cssColor(c.onSuccessContainer))
             .arg(s.radiusMd);
  // Filled buttons.
  css += QStringLiteral(
             "QPushButton { background: %1; color: %2; border: none; border-radius: %3px; padding: 14px 24px;"
             " font-size: 14px; font-weight: 600; }\n"
             "QPushButton:disabled { background: %4; color: %5; }\n")
             .arg(cssColor(c.primary), cssColor(c.onPrimary))
             .arg(s.radiusMd)
             .arg(cssColor(disabledFill), cssColor(disabledText));
  // A pressed state weighs as much as a role, so the role rules further down override this one.
  // Placed after them, it would give pressed toggles and unselected tiles the filled button's
  // colour.
  if (pressFeedback()) {
    css += QStringLiteral("QPushButton:pressed { background: %1; }\n").arg(cssColor(pressed));
  }
  // Text buttons.
  css += QStringLiteral(
             "QPushButton[role=\"textButton\"] { background: transparent; color: %1; padding: 12px 12px; }\n"
             "QPushButton[role=\"textButton\"]:disabled { color: %2; }\n")
             .arg(cssColor(c.secondary), cssColor(disabledText));
  // Role and state together outweigh the plain role rule, so the tint replaces its transparent
  // background. In lightweight mode the rule is left out and a pressed text button keeps its
  // background.
  if (pressFeedback()) {
    QColor tint = c.secondary;
    tint.setAlpha(31);
    css += QStringLiteral("QPushButton[role=\"textButton\"]:pressed { background: %1; }\n").arg(cssColor(tint));
  }
  // Text buttons of a removing action (delete, remove): the error colour on
  // the surface they stand on, never on the filled buttons' primary fill.
  css += QStringLiteral(
             "QPushButton[role=\"dangerButton\"] { background: transparent; color: %1; padding: 10px 12px; }\n"
             "QPushButton[role=\"dangerButton\"]:disabled { color: %2; }\n")
             .arg(cssColor(c.error), cssColor(disabledText));
  if (pressFeedback()) {
    QColor tint = c.error;
    // The same 12 % tint as for text buttons, here from the error colour, so that the label in
    // full error colour stays distinct from its own background.
    tint.setAlpha(31);
    css += QStringLiteral("QPushButton[role=\"dangerButton\"]:pressed { background: %1; }\n").arg(cssColor(tint));
  }
  // Toggles: outlined while off, primary fill while checked.
  css += QStringLiteral(
             "QPushButton[role=\"toggle\"] { background: transparent; color: %1; border: 1px solid %2; border-radius: %3px;"
             " padding: 6px 12px; }\n"
             "QPushButton[role=\"toggle\"]:checked { background: %4; color: %5; border: 1px solid %4; }\n")
             .arg(cssColor(c.onSurface), cssColor(c.outline))
             .arg(s.radiusMd / 2)
             .arg(cssColor(c.primary), cssColor(c.onPrimary));
  // Tiles of a grid and chips; a selected one is outlined and tinted in the
  // primary colour.
  css += QStringLiteral(
             "QPushButton[role=\"tile\"] { background: %1; color: %2; border: 1px solid %3; border-radius: 0;"
             " padding: 4px; font-weight: 600; }\n"
             "QPushButton[role=\"chip\"] { background: transparent; color: %2; border: 1px solid %4; border-radius: 8px;"
             " padding: 4px 12px; font-weight: 600; }\n"
             "QPushButton[role=\"tile\"][selected=\"true\"], QPushButton[role=\"chip\"][selected=\"true\"],"
             " QPushButton[role=\"chip\"]:checked { background: %5; color: %6; border: 2px solid %6; }\n")
             .arg(cssColor(c.surfaceContainerHigh), cssColor(c.onSurface), cssColor(c.outlineVariant),
                  cssColor(c.outline), cssColor(primaryTint), cssColor(c.primary));
  // Floating action buttons: primary, round.
  css += QStringLiteral(
             "QPushButton[role=\"fab\"] { background: %1; color: %2; border-radius: 28px; min-width: 56px;"
             " max-width: 56px; min-height: 56px; max-height: 56px; padding: 0; }\n")
             .arg(cssColor(c.primary), cssColor(c.onPrimary));
  // Text fields.
  css += QStringLiteral(
             "QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QPlainTextEdit, QTextEdit {"
             " background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 14px 16px; }\n"
             // The arrow sits inside the field's border, on its padding.
             "QComboBox { padding-right: 36px; }\n"
             "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 32px;"
             " border: none; background: transparent; }\n"
             "QComboBox::down-arrow { image: url(:/shared_theme/icons/arrow_drop_down.svg); width: 24px; height: 24px; }\n"
             "QComboBox::down-arrow:disabled { image: url(:/shared_theme/icons/arrow_drop_down_disabled.svg); }\n"
             "QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QPlainTextEdit:focus,"
             " QTextEdit:focus { border: 2px solid %5; }\n"
             "*[error=\"true\"] { border: 2px solid %6; }\n")
             .arg(cssColor(c.surfaceContainerHigh), cssColor(c.onSurface), cssColor(c.outline))
             .arg(s.radiusMd)
             .arg(cssColor(c.primary), cssColor(c.error));
  // Dividers.
  css += QStringLiteral("QFrame[role=\"divider\"] { background: %1; border: none; min-height: 1px; max-height: 1px;"
                        " margin: 0; }\n")
             .arg(cssColor(divider));
  // List tiles and the navigation rail.
  css += QStringLiteral("QListWidget, QListView { background: transparent; border: none; }\n"
                        "QListWidget::item, QListView::item { border-radius: %1px; padding: 4px 16px; }\n")
             .arg(s.radiusMd);
  // Adds to the general list rules above: items keep their rounding and padding from there, and
  // only the colours are set here. The tint lies over the rail's surface colour, the blend that
  // textColorPairs() lists for the selected navigation item.
  css += QStringLiteral(
             "QListWidget[role=\"navigationRail\"] { background: %1; }\n"
             "QListWidget[role=\"navigationRail\"]::item:selected { background: %2; color: %3; }\n")
             .arg(cssColor(c.surface), cssColor(primaryTint), cssColor(c.primary));
  // Rules for a selector that already occurred add to it: the chip gets its least height in this
  // part and keeps the colours and padding set above.
  css += choiceAndScrollingStyleSheet(c);
  return css;
}

namespace {

// The sizes here are sums. A radio mark is 16 px plus two 2 px borders, so 20 px across, and its
// radius of 10 makes it round. A chip is 34 px plus 8 px padding and 2 px border, 44 in all. A
// menu row has 26 px of padding and needs a text line of 18 px to reach 44. A check box's margins
// are (44 - 20) / 2 = 12 px above and below its 20 px square. Changing one part means working out
// the others again.
QString choiceAndScrollingStyleSheet(const ColorRoles& c) {
  QString css;
  // Radio marks: a ring, filled in the primary colour when chosen.
  css += QStringLiteral(
             "QRadioButton { spacing: 10px; }\n"
             "QRadioButton::indicator { width: 16px; height: 16px; border: 2px solid %1; border-radius: 10px;"
             " background: transparent; }\n"
             "QRadioButton::indicator:checked { border: 2px solid %2; background: qradialgradient(cx: 0.5, cy: 0.5,"
             " radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %2, stop: 0.55 %2, stop: 0.6 transparent, stop: 1 transparent);"
             " }\n")
             .arg(cssColor(c.onSurfaceVariant), cssColor(c.primary));
  // Controls a gloved finger hits: icon buttons, chips, radio buttons,
  // sliders (across their track) and menu rows are at least kMinimumTarget
  // high (and icon buttons as wide). Push buttons set their own least height:
  // a min-height here would replace it when the style sheet polishes them,
  // and add only the theme's padding, not a button's own.
  css += QStringLiteral(
             "QToolButton { min-width: %1px; min-height: %1px; }\n"
             "QPushButton[role=\"chip\"] { min-height: %2px; }\n"
             "QRadioButton { min-height: %1px; }\n"
             "QSlider:horizontal { min-height: %1px; }\n"
             "QSlider:vertical { min-width: %1px; }\n"
             "QMenu::item { padding: 13px 24px 13px 16px; }\n"
             "QMenu::item:selected { background: %3; color: %4; }\n"
             // A menu's check marks as its check boxes: seen at a glance.
             "QMenu::indicator { width: 20px; height: 20px; margin-left: 12px; }\n"
             "QMenu::indicator:non-exclusive:unchecked { border: 2px solid %5; border-radius: 4px;"
             " background: transparent; }\n"
             "QMenu::indicator:non-exclusive:checked { border: 2px solid %6; border-radius: 4px; background: %6;"
             " image: url(:/shared_theme/icons/check.svg); }\n")
             .arg(kMinimumTarget)
             .arg(kMinimumTarget - 10)  // the chip's border and padding add the rest
             .arg(cssColor(c.primaryContainer), cssColor(c.onPrimaryContainer))
             .arg(cssColor(c.onSurfaceVariant), cssColor(c.primary));
  // Check boxes: an outlined square that a glove can hit, filled in the
  // primary colour with a check mark when checked. The square's margins
  // make its mark the box's whole height: the toolkit takes a check box's
  // tap on its mark and its text, and tells that area to the accessibility
  // bus as the control.
  css += QStringLiteral(
             "QCheckBox { spacing: 12px; min-height: %3px; }\n"
             "QCheckBox::indicator { width: 20px; height: 20px; margin: %5px 0; border: 2px solid %1;"
             " border-radius: 4px; background: transparent; }\n"
             "QCheckBox::indicator:checked { border: 2px solid %2; background: %2;"
             " image: url(:/shared_theme/icons/check.svg); }\n"
             "QCheckBox::indicator:disabled { border-color: %4; }\n")
             .arg(cssColor(c.onSurfaceVariant), cssColor(c.primary))
             .arg(kMinimumTarget)
             .arg(cssColor(c.outlineVariant))
             .arg((kMinimumTarget - 20) / 2);
  // Tabs: the chosen tab's label in the primary colour over an indicator line.
  css += QStringLiteral(
             "QTabWidget::pane { border: none; }\n"
             "QTabBar { border-style: solid; border-color: %1; border-width: 0 0 1px 0; }\n"
             "QTabBar::tab { background: transparent; color: %2; border-style: solid; border-color: transparent;"
             " border-width: 0 0 3px 0; padding: 10px 16px; min-height: 22px; font-weight: 600; }\n"
             "QTabBar::tab:selected { color: %3; border-color: %3; }\n")
             .arg(cssColor(c.outlineVariant), cssColor(c.onSurfaceVariant), cssColor(c.primary));
  // Scroll bars: a slim rounded handle on a clear groove, no arrow buttons.
  css += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }\n"
             "QScrollBar::handle { background: %1; border-radius: 4px; margin: 1px; }\n"
             "QScrollBar::handle:vertical { min-height: 32px; }\n"
             "QScrollBar::handle:horizontal { min-width: 32px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
             .arg(cssColor(c.outline));
  // Comes after the general QWidget colour and so replaces it; otherwise tips would show light
  // text on a light fill. palette() gives tool tips the same two colours.
  css += QStringLiteral("QToolTip { background: %1; color: %2; border: none; padding: 4px 8px; }\n")
             .arg(cssColor(c.inverseSurface), cssColor(c.onInverseSurface));
  return css;
}

}  // namespace

void AppTheme::apply(QApplication& app) const {
  // The factory returns null when it has no such style, and the running style then stays. The
  // application takes ownership of the new one.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  // Follows the style, because switching styles can reset the application's palette.
  app.setPalette(palette());
  app.setFont(_font);
  // Sets each effect explicitly in both directions, so applying a normal theme after a lightweight
  // one turns the animations on again.
  const bool animate = !_options.lightweight;
  for (auto effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo, Qt::UI_AnimateTooltip,
                      Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox}) {
    app.setEffectEnabled(effect, animate);
  }
  app.setStyleSheet(styleSheet());
  // The copy is complete before the old theme is destroyed, so this also works when the method is
  // called on the object that current() returned. Later changes to the caller's theme don't reach
  // the stored copy.
  currentSlot() = std::make_unique<AppTheme>(*this);
}

const AppTheme& AppTheme::current() {
  auto& slot = currentSlot();
  // Only fills the slot: the application's style, palette and fonts stay untouched until apply()
  // runs. The font is the default one, and no font files are registered here.
  if (!slot) slot = std::make_unique<AppTheme>(build(ColorRoles::darkOrange(), QFont()));
  return *slot;
}

}  // namespace shared_theme
