/*
 * Provides a map button that opens a menu, the icons it draws, and a menu that stays open while
 * checkable entries are chosen. A click runs toggleMenu(), which places the menu by the button and
 * the window's edges. The icon colour and badge are set from outside; a new badge also changes the
 * button's width, so sizeHint() and paintEvent() must measure and draw it in the same bold font.
 */
#include "ui/map/map_menu_button.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "forestry_map/primitives/rounded_rect_picture.h"
#include "services/preferences/lightweight_mode.h"

namespace ui {

QPixmap mapButtonIcon(MapButtonIcon icon, const QColor& colour, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes are given on a 24 x 24 grid and scaled to the size asked for: at 22 pixels the
  // factor is about 0.92.
  const double s = size / 24.0;
  p.scale(s, s);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  switch (icon) {
    case MapButtonIcon::tune: {
      // Three sliders with their knobs at different places.
      p.drawRect(QRectF(3, 5, 18, 2));
      p.drawRect(QRectF(3, 11, 18, 2));
      p.drawRect(QRectF(3, 17, 18, 2));
      p.setBrush(colour);
      p.drawRect(QRectF(13, 3, 2, 6));
      p.drawRect(QRectF(7, 9, 2, 6));
      p.drawRect(QRectF(15, 15, 2, 6));
      break;
    }
    case MapButtonIcon::filter: {
      QPainterPath funnel;
      funnel.moveTo(3, 4);
      funnel.lineTo(21, 4);
      funnel.lineTo(14, 12.5);
      funnel.lineTo(14, 20);
      funnel.lineTo(10, 18);
      funnel.lineTo(10, 12.5);
      funnel.closeSubpath();
      p.drawPath(funnel);
      break;
    }
    case MapButtonIcon::category: {
      QPainterPath triangle;
      triangle.moveTo(12, 2);
      triangle.lineTo(17.5, 11);
      triangle.lineTo(6.5, 11);
      triangle.closeSubpath();
      p.drawPath(triangle);
      p.drawEllipse(QRectF(13, 13, 8, 8));
      p.drawRect(QRectF(3, 13.5, 7.5, 7.5));
      break;
    }
  }
  return pixmap;
}

StayOpenMenu::StayOpenMenu(QWidget* parent) : QMenu(parent) {
  // A press outside only closes the menu.
  setAttribute(Qt::WA_NoMouseReplay);
}

// QMenu would close on a chosen entry, so a checkable one is triggered here and the event goes no
// further. Plain entries, disabled ones and submenus keep QMenu's handling.
void StayOpenMenu::mouseReleaseEvent(QMouseEvent* event) {
  QAction* action = actionAt(event->position().toPoint());
  if (action && action->isEnabled() && action->isCheckable() && !action->menu()) {
    action->trigger();
    event->accept();
    return;
  }
  QMenu::mouseReleaseEvent(event);
}

// The same rule for the keyboard: Return, Enter and Space toggle the active checkable entry
// without closing the menu.
void StayOpenMenu::keyPressEvent(QKeyEvent* event) {
  QAction* action = activeAction();
  const bool choose = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  if (choose && action && action->isEnabled() && action->isCheckable() && !action->menu()) {
    action->trigger();
    event->accept();
    return;
  }
  QMenu::keyPressEvent(event);
}

MapMenuButton::MapMenuButton(MapButtonIcon icon, QMenu* menu, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _menu(menu), _iconColour(255, 255, 255, 138) {
  setCursor(Qt::PointingHandCursor);
  // Takes no focus, so a press on the button leaves the keyboard where it was.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, &MapMenuButton::toggleMenu);
  // The shadow's height comes from the mode, so a switch must repaint the button.
  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
          [this](bool) { update(); });
}

void MapMenuButton::setIconColour(const QColor& colour) {
  if (_iconColour == colour) return;
  _iconColour = colour;
  update();
}

void MapMenuButton::setBadge(const QString& text, const QColor& colour) {
  if (_badge == text && _badgeColour == colour) return;
  _badge = text;
  _badgeColour = colour;
  // updateGeometry() tells a surrounding layout about the new width; adjustSize() resizes the
  // button where no layout does.
  updateGeometry();
  adjustSize();
  update();
}

bool MapMenuButton::isMenuOpen() const { return _menu && _menu->isVisible(); }

void MapMenuButton::toggleMenu() {
  if (!_menu) return;
  if (_menu->isVisible()) {
    _menu->close();
    return;
  }
  // Below the button (above it when only there it fits), kept inside the
  // window sideways: a menu past the window's edge is off the cab screen.
  const QSize size = _menu->sizeHint();
  const QRect inside = window()->geometry();
  QPoint at = mapToGlobal(QPoint(0, height() + 4));
  // QRect::right() is the last pixel inside, hence the + 1. In a window from 0 to 1279, a
  // 300-pixel menu under a button at 1200 moves to 980. The inner max keeps the upper bound from
  // falling below the lower one, which std::clamp requires, so a menu wider than the window starts
  // at its left edge.
  at.setX(std::clamp(at.x(), inside.left(), std::max(inside.left(), inside.right() + 1 - size.width())));
  const int above = mapToGlobal(QPoint(0, 0)).y() - 4 - size.height();
  // When neither side has room the menu stays below the button. With the window's bottom at 800
  // and the button's top at 700, a 200-pixel menu goes up to 496.
  if (at.y() + size.height() > inside.bottom() + 1 && above >= inside.top()) at.setY(above);
  _menu->popup(at);
}

QSize MapMenuButton::sizeHint() const {
  int width = kMapColumnButton;
  if (!_badge.isEmpty()) {
    QFont bold = font();
    bold.setBold(true);
    width += QFontMetrics(bold).horizontalAdvance(_badge) + 6;
  }
  return {width, kMapColumnButton};
}

void MapMenuButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int elevation = services::LightweightMode::elevation();
  // The face gives up the shadow's height at the bottom, so the shadow, the same shape moved down,
  // still ends inside the widget. At elevation 2, a 40-pixel button has a 38-pixel face.
  const QRectF face = QRectF(rect()).adjusted(0, 0, 0, -elevation);
  if (elevation > 0) forestry_map::fillRoundedRect(p, face.translated(0, elevation), 8, QColor(0, 0, 0, 60));
  forestry_map::fillRoundedRect(p, face, 8, QColor::fromRgba(isDown() ? 0xCD333333 : kSurface));
  const int iconSize = 22;
  const QPixmap pixmap = mapButtonIcon(_icon, _iconColour, iconSize);
  // Alone, the icon is centred; with a badge it moves to 9 pixels from the left, and the text
  // starts 3 pixels after it, at 34.
  const double iconX = _badge.isEmpty() ? (face.width() - iconSize) / 2 : 9;
  p.drawPixmap(QPointF(iconX, (face.height() - iconSize) / 2), pixmap);
  if (!_badge.isEmpty()) {
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(_badgeColour);
    p.drawText(QRectF(iconX + iconSize + 3, 0, face.width() - iconX - iconSize - 3, face.height()),
               Qt::AlignVCenter | Qt::AlignLeft, _badge);
  }
}

}  // namespace ui
