/*
 * Paints one cell made of a log's silhouette and the text that sets it apart, either for the
 * widget itself or for a list that calls the static functions. Both ways end in the paintCell that
 * takes two colours, so a list and a widget look alike. silhouetteRect and textRectOf divide the
 * cell, and the two fits tests choose between one line, wrapped lines and an ellipsis.
 */
#include "ui/workspace/unique_logs/standout_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "shared_theme/app_theme.h"
#include "ui/workspace/unique_logs/findability.h"
#include "ui/workspace/unique_logs/log_silhouette.h"

namespace ui::workspace {

QRect StandoutLabel::silhouetteRect(const QRect& rect) {
  // Centred in height: a cell 48 high puts it 12 down, while a cell lower than the silhouette lets
  // it stick out above and below.
  return QRect(rect.left() + kBefore, rect.top() + (rect.height() - kSilhouetteHeight) / 2, kSilhouetteWidth,
               kSilhouetteHeight);
}

QString StandoutLabel::textOf(const services::UniqueLog& log) { return findability::standoutText(log); }

QString StandoutLabel::toolTipOf(const services::UniqueLog& log) { return findability::marginsToolTip(log); }

QColor StandoutLabel::disabledColor() {
  QColor colour = shared_theme::AppTheme::current().colors().onSurface;
  // 97 of 255 is an opacity of about 38 %.
  colour.setAlpha(97);
  return colour;
}

void StandoutLabel::paintCell(QPainter& painter, const QRect& rect, const services::UniqueLog& log, const QFont& font,
                              const QColor& textColour, const QColor& disabledColour) {
  const QRect silhouette = silhouetteRect(rect);
  // The silhouette is drawn without figures, so the font size passed here has no effect.
  LogSilhouette::paint(painter, QRectF(silhouette), log, findabilityColor(log), false, kFigureFontSize);
  const QRect textRect = textRectOf(rect);
  const QFontMetrics metrics(font);
  const QString whole = textOf(log);
  // Wraps just when one line is too narrow and the wrapped lines fit the height. Otherwise the
  // text goes through elidedText, which returns it unchanged if it fits.
  const bool wraps = !fitsOnOneLine(metrics, whole, textRect.width()) && fitsWrapped(metrics, whole, textRect);
  painter.save();
  painter.setFont(font);
  const bool alike = findabilityOf(log) == Findability::alike;
  painter.setPen(alike ? disabledColour : textColour);
  if (wraps) {
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, whole);
  } else {
    const QString text = metrics.elidedText(whole, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  painter.restore();
}

QRect StandoutLabel::textRectOf(const QRect& rect) {
  // QRect's right() is the last pixel inside, hence the + 1. In a cell from 0 to 200 the
  // silhouette covers 12 to 107, and the text starts at 116 and is 84 wide. A cell too narrow for
  // text gets width 0, not a negative one.
  const int textLeft = silhouetteRect(rect).right() + 1 + kAfter;
  return QRect(textLeft, rect.top(), std::max(0, rect.right() + 1 - textLeft), rect.height());
}

bool StandoutLabel::fitsOnOneLine(const QFontMetrics& metrics, const QString& text, int width) {
  return metrics.horizontalAdvance(text) <= width;
}

bool StandoutLabel::fitsWrapped(const QFontMetrics& metrics, const QString& text, const QRect& textRect) {
  if (textRect.width() <= 0) return false;
  // The height of 65536 leaves the wrapping unbounded downwards. The width is tested as well
  // because word wrap does not break a single word that is longer than the column.
  const QRect needed = metrics.boundingRect(QRect(0, 0, textRect.width(), 1 << 16), Qt::TextWordWrap, text);
  return needed.width() <= textRect.width() && needed.height() <= textRect.height();
}

// Uses the same tests as paintCell and has to change with them, or it would report a text as whole
// that is drawn cut.
bool StandoutLabel::showsWholeText(const QRect& rect, const services::UniqueLog& log, const QFont& font) {
  const QFontMetrics metrics(font);
  const QRect textRect = textRectOf(rect);
  const QString whole = textOf(log);
  return fitsOnOneLine(metrics, whole, textRect.width()) || fitsWrapped(metrics, whole, textRect);
}

void StandoutLabel::paintCell(QPainter& painter, const QRect& rect, const services::UniqueLog& log, const QFont& font,
                              const QPalette& palette) {
  // The active group is named outright, so the text keeps its colour when the window loses focus.
  paintCell(painter, rect, log, font, palette.color(QPalette::Active, QPalette::WindowText), disabledColor());
}

StandoutLabel::StandoutLabel(const services::UniqueLog& log, QWidget* parent) : QWidget(parent), _log(log) {
  setToolTip(toolTipOf(_log));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StandoutLabel::setLog(const services::UniqueLog& log) {
  if (log == _log) return;
  _log = log;
  setToolTip(toolTipOf(_log));
  // The size hint contains the text's width, so the layout has to ask again.
  updateGeometry();
  update();
}

QSize StandoutLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  return {kBefore + kSilhouetteWidth + kAfter + metrics.horizontalAdvance(text()),
          std::max(kSilhouetteHeight, metrics.height())};
}

QSize StandoutLabel::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  // Leaves out the text's width: a layout may squeeze the label down to its silhouette, and the
  // text is then cut.
  return {kBefore + kSilhouetteWidth + kAfter, std::max(kSilhouetteHeight, metrics.height())};
}

void StandoutLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintCell(painter, rect(), _log, font(), palette());
}

void StandoutLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    // The tooltip is stored as a finished string, so it must be fetched again in the new language;
    // the cell's text is fetched at each paint.
    setToolTip(toolTipOf(_log));
    updateGeometry();
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace ui::workspace
