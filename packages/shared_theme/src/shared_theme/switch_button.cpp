/*
 * Draws a check box as a switch and sizes it to match. The size hint, the click area and the
 * painting rest on the same constants and on trackRect(), so the room sizeHint() reserves for the
 * text is the room paintEvent() draws it in. The checked state and the toggling stay with
 * QCheckBox.
 */
#include "shared_theme/switch_button.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "shared_theme/app_theme.h"

namespace shared_theme {

SwitchButton::SwitchButton(QWidget* parent) : QCheckBox(parent) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

SwitchButton::SwitchButton(const QString& text, QWidget* parent) : SwitchButton(parent) { setText(text); }

QSize SwitchButton::sizeHint() const {
  // Two pixels are kept on each side of the track: 44 + 4 = 48 without text, 48 + 10 + 60 = 118
  // with a text 60 wide.
  int width = kTrackWidth + 4;
  if (!text().isEmpty()) width += kGap + fontMetrics().horizontalAdvance(text());
  return {width, std::max({kMinimumTarget, kTrackHeight + 4, fontMetrics().height() + 4})};
}

QSize SwitchButton::minimumSizeHint() const { return {kTrackWidth + 4, sizeHint().height()}; }

QRect SwitchButton::trackRect() const {
  return {2, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight};
}

bool SwitchButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void SwitchButton::paintEvent(QPaintEvent*) {
  const ColorRoles& c = AppTheme::current().colors();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  const QRectF track = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor trackFill = on ? c.primary : c.surfaceContainerHighest;
  QColor trackLine = on ? c.primary : c.outline;
  QColor knob = on ? c.onPrimary : c.outline;
  QColor textColour = palette().color(QPalette::WindowText);
  if (!isEnabled()) {
    for (QColor* colour : {&trackFill, &trackLine, &knob, &textColour}) colour->setAlphaF(colour->alphaF() * 0.38);
  }
  painter.setPen(QPen(trackLine, 1.5));
  painter.setBrush(trackFill);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

  // The knob: larger while on, as the track's ends.
  const double diameter = on ? track.height() - 6 : track.height() - 10;
  // The gap at the side equals the gap above and below: (23 - 17) / 2 = 3 while on, (23 - 13) / 2
  // = 5 while off.
  const double x = on ? track.right() - 3 - diameter : track.left() + 5;
  painter.setPen(Qt::NoPen);
  painter.setBrush(knob);
  painter.drawEllipse(QRectF(x, track.center().y() - diameter / 2, diameter, diameter));

  if (!text().isEmpty()) {
    // QRect::right() is the last column inside the track, hence the + 1.
    const QRect textBox = rect().adjusted(trackRect().right() + 1 + kGap, 0, 0, 0);
    painter.setPen(textColour);
    painter.setFont(font());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
  }
}

}  // namespace shared_theme
