#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMenu>
#include <QPointer>

#include "shared_theme/app_spacing.h"

namespace ui {

// The map's buttons down its right edge, 8 pixels in: the base-map button
// (row 0) at the top, then the layer menu, the assortment menu, drawing a
// landing and the log-card mode. Each is a glove's target (44 pixels
// square), 4 pixels under the one above it.
inline constexpr int kMapColumnButton = shared_theme::kMinimumTarget;
constexpr int mapColumnTop(int row) { return 8 + row * (kMapColumnButton + 4); }

// The icons drawn on the map's menu buttons.
enum class MapButtonIcon { tune, filter, category };
// `icon` drawn in `colour` into a square of `size` pixels.
QPixmap mapButtonIcon(MapButtonIcon icon, const QColor& colour, int size);

// A menu whose check items keep it open: choosing one triggers it and
// leaves the menu where it is. Other items close it as usual. A press
// outside closes it without reaching what lies under the pointer, so the
// button that opened it closes it with one tap.
class StayOpenMenu : public QMenu {
  Q_OBJECT
 public:
  explicit StayOpenMenu(QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// The face of a map menu button: an icon on a dark translucent surface
// (0xAD222222) with rounded corners and the lightweight-aware elevation;
// optionally a number after the icon. Tapping opens its menu 4 pixels
// below it, or closes the menu when it is open.
class MapMenuButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr QRgb kSurface = 0xAD222222;
  static constexpr QRgb kAmber = 0xFFFFC107;

  MapMenuButton(MapButtonIcon icon, QMenu* menu, QWidget* parent = nullptr);

  void setIconColour(const QColor& colour);
  QColor iconColour() const { return _iconColour; }
  // A number shown after the icon in `colour`; empty text shows none.
  void setBadge(const QString& text, const QColor& colour);
  QString badge() const { return _badge; }

  QMenu* menu() const { return _menu; }
  bool isMenuOpen() const;
  // Opens the menu below the button, or closes it when it is open.
  void toggleMenu();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MapButtonIcon _icon;
  QPointer<QMenu> _menu;
  QColor _iconColour;
  QString _badge;
  QColor _badgeColour;
};

}  // namespace ui
