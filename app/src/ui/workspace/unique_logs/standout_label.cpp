#include "ui/workspace/unique_logs/standout_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "shared_theme/app_theme.h"
#include "ui/workspace/unique_logs/findability.h"
#include "ui/workspace/unique_logs/log_silhouette.h"

namespace ui {

QRect StandoutLabel::silhouetteRect(const QRect& rect) {
  return QRect(rect.left() + kBefore, rect.top() + (rect.height() - kSilhouetteHeight) / 2, kSilhouetteWidth,
               kSilhouetteHeight);
}

QString StandoutLabel::textOf(const services::UniqueLog& log) { return findability::standoutText(log); }

QString StandoutLabel::toolTipOf(const services::UniqueLog& log) { return findability::marginsToolTip(log); }

QColor StandoutLabel::disabledColor() {
  QColor colour = shared_theme::AppTheme::current().colors().onSurface;
  colour.setAlpha(97);
  return colour;
}

void StandoutLabel::paintCell(QPainter& painter, const QRect& rect, const services::UniqueLog& log, const QFont& font,
                              const QColor& textColour, const QColor& disabledColour) {
  const QRect silhouette = silhouetteRect(rect);
  LogSilhouette::paint(painter, QRectF(silhouette), log, findabilityColor(log), false, kFigureFontSize);
  const int textLeft = silhouette.right() + 1 + kAfter;
  const QRect textRect(textLeft, rect.top(), std::max(0, rect.right() + 1 - textLeft), rect.height());
  const QFontMetrics metrics(font);
  const QString text = metrics.elidedText(textOf(log), Qt::ElideRight, textRect.width());
  painter.save();
  painter.setFont(font);
  const bool alike = findabilityOf(log) == Findability::alike;
  painter.setPen(alike ? disabledColour : textColour);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter.restore();
}

void StandoutLabel::paintCell(QPainter& painter, const QRect& rect, const services::UniqueLog& log, const QFont& font,
                              const QPalette& palette) {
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
  return {kBefore + kSilhouetteWidth + kAfter, std::max(kSilhouetteHeight, metrics.height())};
}

void StandoutLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintCell(painter, rect(), _log, font(), palette());
}

void StandoutLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    setToolTip(toolTipOf(_log));
    updateGeometry();
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace ui
