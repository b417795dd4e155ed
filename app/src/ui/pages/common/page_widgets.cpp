/*
 * Builds the small widgets, drawn icons and label factories that pages are put together from, with
 * colours taken from palette roles. The widgets keep a little state and derive their look from it:
 * a setter, a resize or an animation tick changes a value, and a repaint or a freshly cut or
 * counted label text follows. The icon functions pass drawnIcon() a colour and a lambda that
 * strokes the shape in fixed coordinates centred near (24, 24). The factories at the end return
 * plain widgets that the caller places in a layout.
 */
#include "ui/pages/common/page_widgets.h"

#include <algorithm>
#include <utility>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "shared_theme/app_theme.h"
#include "ui/common/drawn_icon.h"

namespace ui {

// ---------------------------------------------------------------- BusySpinner

BusySpinner::BusySpinner(int diameter, QWidget* parent)
    : QWidget(parent), _diameter(diameter), _animation(new QVariantAnimation(this)) {
  setFixedSize(diameter, diameter);
  // 0 and 360 degrees draw the same arc, so the jump back at the end of a loop does not show.
  _animation->setStartValue(0);
  _animation->setEndValue(360);
  _animation->setDuration(1000);
  // -1 loops until stopped; showEvent() and hideEvent() start and stop it, so a hidden spinner
  // causes no ticks or repaints.
  _animation->setLoopCount(-1);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _angle = value.toInt();
    update();
  });
}

QSize BusySpinner::sizeHint() const { return {_diameter, _diameter}; }

void BusySpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // An eighth of the diameter, but at least 2: a diameter of 20 gives 2, one of 40 gives 5.
  const int pen = std::max(2, _diameter / 8);
  painter.setPen(QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::RoundCap));
  // Half the stroke falls outside the path it follows, so the box is inset to keep the arc and its
  // round caps from being cut at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
  // drawArc() takes sixteenths of a degree and counts counter-clockwise, so the negated angle
  // turns the arc clockwise. 270 * 16 leaves a quarter of the circle open, which makes the turning
  // visible.
  painter.drawArc(box, -_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent*) { _animation->start(); }
void BusySpinner::hideEvent(QHideEvent*) { _animation->stop(); }

// ---------------------------------------------------------------- ElidedLabel

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // The layout alone decides the width. Otherwise each cut text would change the size hint, and
  // with it the width the text was cut for.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
  // QLabel's own text holds the cut version, so the whole text is kept here; refresh() cuts from
  // it again after a resize, and a wider label gets its letters back.
  _fullText = text;
  setToolTip(text);
  refresh();
}

// A zero minimum width lets a layout squeeze the label below the length of its text; the height
// still comes from QLabel.
QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refresh();
}

void ElidedLabel::refresh() { setText(fontMetrics().elidedText(_fullText, Qt::ElideRight, std::max(0, width()))); }

// ---------------------------------------------------------------- CountedTextField

CountedTextField::CountedTextField(int maxLength, QWidget* parent)
    : QWidget(parent), _caption(new QLabel(this)), _edit(new QLineEdit(this)), _count(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(_caption);
  layout->addWidget(_edit);
  layout->addWidget(_count, 0, Qt::AlignRight);
  // The limit is stored in the line edit alone, and updateCount() reads it back from there, so
  // count and limit cannot drift apart.
  _edit->setMaxLength(maxLength);
  QFont small = _count->font();
  small = shared_theme::scaledFont(small, 0.85);
  _count->setFont(small);
  _count->setForegroundRole(QPalette::PlaceholderText);
  // textChanged fires for typing and for setText() alike, so setText() needs no count update of
  // its own.
  connect(_edit, &QLineEdit::textChanged, this, [this] { updateCount(); });
  // An empty field has not emitted textChanged yet; this first call shows "0/40" for a limit of
  // 40.
  updateCount();
}

void CountedTextField::setText(const QString& text) { _edit->setText(text); }
void CountedTextField::setCaption(const QString& caption) {
  _caption->setText(caption);
  // The caption names the field for a screen reader.
  _caption->setBuddy(_edit);
  _edit->setAccessibleName(caption);
}
void CountedTextField::setEditFont(const QFont& font) { _edit->setFont(font); }

void CountedTextField::setCentered(bool centered) {
  const Qt::Alignment alignment = centered ? Qt::AlignHCenter : Qt::AlignLeft;
  // setAlignment() replaces both directions at once, so the vertical centring has to be given
  // again with the horizontal part.
  _edit->setAlignment(alignment | Qt::AlignVCenter);
  _caption->setAlignment(alignment);
}

QString CountedTextField::countText() const { return _count->text(); }

void CountedTextField::updateCount() {
  // Both numbers count UTF-16 units, so a character outside the basic plane, such as many emoji,
  // counts as two.
  _count->setText(QStringLiteral("%1/%2").arg(_edit->text().size()).arg(_edit->maxLength()));
}

// ---------------------------------------------------------------- LevelBar

LevelBar::LevelBar(QWidget* parent) : QWidget(parent) { setFixedSize(290, 40); }

void LevelBar::setLevel(double fraction, const QString& text) {
  _fraction = std::clamp(fraction, 0.0, 1.0);
  _text = text;
  update();
}

QSize LevelBar::sizeHint() const { return {290, 40}; }

void LevelBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A one-pixel outline reaches one pixel past the rectangle's width and height. At 290 by 40 the
  // box is 289 by 39, which keeps the right and bottom lines inside the widget.
  const QRect box = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(box, palette().color(QPalette::AlternateBase));
  QRect filled = box;
  // The cast rounds down: a fraction of 0.5 gives 144 of 289 pixels.
  filled.setWidth(static_cast<int>(box.width() * _fraction));
  painter.fillRect(filled, palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(box);
  // The text takes the fill's own text colour where it lies over the fill
  // and the bar's text colour over the rest: the fill is the accent colour,
  // on which the bar's light text cannot be read.
  QRect empty = box;
  // right() is the last pixel inside the fill, so the rest starts one further on: a fill of 144
  // ends at 143 and the rest begins at 144. With no fill right() is -1 and the rest is the whole
  // box; with a full bar the rest is empty and gets skipped below.
  empty.setLeft(filled.right() + 1);
  // Both passes lay the same text out in the same full box and differ in clip and colour, so a
  // letter that straddles the edge of the fill joins up without a shift.
  for (const auto& [part, role] : {std::pair{filled, QPalette::HighlightedText}, std::pair{empty, QPalette::Text}}) {
    if (part.isEmpty()) continue;
    painter.setClipRect(part);
    painter.setPen(palette().color(role));
    painter.drawText(box, Qt::AlignCenter, _text);
  }
}

// ---------------------------------------------------------------- icons

namespace icons {

// Each in the palette's button text colour.

QIcon addCircle(const QPalette& palette) {
  return drawnIcon(palette.color(QPalette::ButtonText), [](QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour, 4));
    p.drawEllipse(QRectF(4, 4, 40, 40));
    p.drawLine(QPointF(24, 13), QPointF(24, 35));
    p.drawLine(QPointF(13, 24), QPointF(35, 24));
  });
}

QIcon dragHandle(const QPalette& palette) {
  return drawnIcon(palette.color(QPalette::ButtonText), [](QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
    for (int y : {14, 24, 34}) p.drawLine(QPointF(8, y), QPointF(40, y));
  });
}

QIcon bin(const QPalette& palette) {
  return drawnIcon(palette.color(QPalette::ButtonText), [](QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8, 12), QPointF(40, 12));
    p.drawLine(QPointF(19, 12), QPointF(19, 6));
    p.drawLine(QPointF(19, 6), QPointF(29, 6));
    p.drawLine(QPointF(29, 6), QPointF(29, 12));
    QPainterPath body;
    // The path stays open at the top, where the lid line at y = 12 already runs; the sides lean in
    // by 3 units towards the bottom.
    body.moveTo(12, 12);
    body.lineTo(15, 42);
    body.lineTo(33, 42);
    body.lineTo(36, 12);
    p.drawPath(body);
    p.drawLine(QPointF(21, 19), QPointF(21, 35));
    p.drawLine(QPointF(27, 19), QPointF(27, 35));
  });
}

QIcon reset(const QPalette& palette) {
  return drawnIcon(palette.color(QPalette::ButtonText), [](QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
    // Starts 60 degrees counter-clockwise from three o'clock and ends at 340, leaving a gap of 80
    // degrees on the right. The arc's start lies near (32, 10), inside the arrow tip drawn next.
    p.drawArc(QRectF(8, 8, 32, 32), 60 * 16, 280 * 16);
    p.setBrush(colour);
    QPainterPath tip;
    tip.moveTo(30, 4);
    tip.lineTo(38, 12);
    tip.lineTo(28, 16);
    tip.closeSubpath();
    p.drawPath(tip);
  });
}

}  // namespace icons

QFrame* makeCard(QWidget* content, int margin) {
  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(margin, margin, margin, margin);
  // The layout makes the frame the parent of `content`, so the content is deleted with the card.
  // The frame itself has no parent until the caller places it.
  layout->addWidget(content);
  return frame;
}

QToolButton* makeAddButton(const QPalette& palette, int iconSize) {
  auto* button = new QToolButton;
  // The icon's colour comes from the palette passed in, not from the button's own.
  button->setIcon(icons::addCircle(palette));
  button->setIconSize({iconSize, iconSize});
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QLabel* makeHeading(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font = shared_theme::scaledFont(font, 1.3);
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* makeNote(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font = shared_theme::scaledFont(font, 0.9);
  label->setFont(font);
  // Naming a palette role instead of setting a colour lets the note follow a later palette change.
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  return label;
}

}  // namespace ui
