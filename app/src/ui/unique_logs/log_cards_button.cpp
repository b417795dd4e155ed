/*
 * Paints and runs a round-cornered button that steps through the log card modes. A press does not
 * change the button: it hands the mode after the current one to the callback, and the owner
 * answers with setMode, which renews the tooltip and repaints. The shadow is kept apart from the
 * painting and follows the lightweight mode's elevation.
 */
#include "ui/unique_logs/log_cards_button.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "services/lightweight_mode.h"
#include "ui/unique_logs/log_cards_mode.h"

namespace ui {
namespace {

using services::LogCards;

// A label tag pointing right, as an outline, in a 24-unit box.
void drawLabelOutline(QPainter& painter, const QColor& colour) {
  // Spans 4 to 21 across and 6 to 18 down, which leaves room in the box for the 2-unit pen.
  QPainterPath tag;
  tag.moveTo(4, 6);
  tag.lineTo(15.5, 6);
  tag.lineTo(21, 12);
  tag.lineTo(15.5, 18);
  tag.lineTo(4, 18);
  tag.closeSubpath();
  painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tag);
}

// Three columns side by side, in a 24-unit box.
void drawColumns(QPainter& painter, const QColor& colour) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  // Columns 5 wide with gaps of 1.5 run from 3 to 21, centred in the box.
  for (double x : {3.0, 9.5, 16.0}) painter.drawRoundedRect(QRectF(x, 5, 5, 14), 1, 1);
}

}  // namespace

LogCardsButton::LogCardsButton(LogCards mode, Choose choose, QWidget* parent)
    : QAbstractButton(parent), _mode(mode), _choose(std::move(choose)) {
  setCursor(Qt::PointingHandCursor);
  // Focus comes by the Tab key and not by a click, so the focus ring does not appear after a mouse
  // press.
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Until the owner calls setMode, every press offers the same next mode. The callback may be
    // empty.
    if (_choose) _choose(nextLogCards(_mode));
  });
  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
          [this](bool) { updateElevation(); });
  updateElevation();
  relabel();
}

void LogCardsButton::setMode(LogCards mode) {
  if (mode == _mode) return;
  _mode = mode;
  relabel();
  update();
}

QSize LogCardsButton::sizeHint() const { return {kSize, kSize}; }

void LogCardsButton::relabel() { setToolTip(logCardsToolTip(_mode)); }

void LogCardsButton::updateElevation() {
  const int elevation = services::LightweightMode::elevation();
  if (elevation == 0) {
    // The widget owns its effect: setting null or a new one deletes the one before, so no shadow
    // is left over. An elevation of 4 gives a blur of 8 and an offset of 2.
    setGraphicsEffect(nullptr);
    return;
  }
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(2.0 * elevation);
  shadow->setOffset(0, elevation / 2.0);
  shadow->setColor(QColor(0, 0, 0, 110));
  setGraphicsEffect(shadow);
}

void LogCardsButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(isDown() ? 0xD0222222 : 0xAD222222));
  painter.drawRoundedRect(box, 8, 8);

  const bool on = _mode != LogCards::off;
  QColor colour(Qt::white);
  if (!on) colour.setAlphaF(0.45f);
  painter.save();
  // The icon keeps its share of the box at every size: a button 40 wide has a box of 38 and an
  // icon of 24, drawn at scale 1.
  const double icon = 24.0 * box.width() / 38.0;
  painter.translate(box.center() - QPointF(icon / 2, icon / 2));
  painter.scale(icon / 24.0, icon / 24.0);
  // The off mode takes the tag as well, told apart by its fainter colour and the missing count.
  if (_mode == LogCards::fourAtBottom) {
    drawColumns(painter, colour);
  } else {
    drawLabelOutline(painter, colour);
  }
  // Undoes the shift and scale, as the count and the focus ring are placed in widget coordinates.
  painter.restore();

  if (on) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF corner(box.right() - 14, box.bottom() - 14, 12, 13);
    painter.drawText(corner, Qt::AlignRight | Qt::AlignBottom, QString::number(logCardsCount(_mode)));
  }
  if (hasFocus()) {
    painter.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
  }
}

void LogCardsButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) relabel();
  QAbstractButton::changeEvent(event);
}

}  // namespace ui
