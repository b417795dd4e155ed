/*
 * Shows a share of a total as a ring, with the percentage and the counts inside it. setCounts
 * stores the two numbers and asks for a repaint; paintEvent then derives the arc, its colour and
 * both texts from them through the static helpers.
 */
#include "ui/workspace/unique_logs/gauge_bar.h"

#include <algorithm>

#include <QPainter>

#include "shared_theme/app_theme.h"
#include "i18n/text_args.h"

namespace ui::workspace {

GaugeBar::GaugeBar(QWidget* parent) : QWidget(parent) {
  setFixedSize(kSize, kSize);
  setAttribute(Qt::WA_TranslucentBackground);
}

void GaugeBar::setCounts(std::int64_t total, std::int64_t count) {
  // Unchanged counts cause no repaint and no new accessible description.
  if (total == _total && count == _count) return;
  _total = total;
  _count = count;
  setAccessibleDescription(percentText(total, count) + QLatin1Char(' ') + countText(total, count));
  update();
}

double GaugeBar::valueOf(std::int64_t total, std::int64_t count) {
  if (total == 0) return 0;
  // The clamp keeps the arc within one turn: 30 of 25 gives 1, not 1.2.
  return std::clamp(static_cast<double>(count) / static_cast<double>(total), 0.0, 1.0);
}

QString GaugeBar::percentText(std::int64_t total, std::int64_t count) {
  QString figure;
  if (count == 0) {
    figure = QStringLiteral("0");
  } else {
    // The digits are cut, not rounded: 2 of 3 gives 66.666667 and shows "66.6". A full share is
    // cut to "100." and then loses its separator.
    figure = i18n::decimal(valueOf(total, count) * 100, 6).left(4);
    if (figure.endsWith(QLatin1Char('.')) || figure.endsWith(QLatin1Char(','))) figure.chop(1);
  }
  return figure + QStringLiteral(" %");
}

QString GaugeBar::countText(std::int64_t total, std::int64_t count) {
  return QStringLiteral("%1 / %2").arg(count).arg(total);
}

QColor GaugeBar::ringColour(std::int64_t count) { return QColor::fromRgba(count > 0 ? kUniqueColour : kTrackColour); }

void GaugeBar::paintEvent(QPaintEvent*) {
  const auto& colours = shared_theme::AppTheme::current().colors();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path, so the ring moves in by half the stroke, to 3 … 97, and its
  // outer edge stays inside the widget.
  const QRectF ring = QRectF(rect()).adjusted(kStroke / 2, kStroke / 2, -kStroke / 2, -kStroke / 2);

  painter.setPen(QPen(QColor::fromRgba(kTrackColour), kStroke, Qt::SolidLine, Qt::FlatCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(ring);
  const double value = valueOf(_total, _count);
  if (value > 0) {
    // From the top, clockwise (Qt's angles run anticlockwise in 1/16 °).
    painter.setPen(QPen(ringColour(_count), kStroke, Qt::SolidLine, Qt::FlatCap));
    // A quarter share spans 0.25 * 360 * 16 = 1440 units, a full one 5760.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(value * 360 * 16));
  }

  QFont percentFont = font();
  percentFont.setPointSizeF(18);
  percentFont.setBold(true);
  QFont countFont = font();
  countFont.setPointSizeF(12);
  const QFontMetricsF percentMetrics(percentFont), countMetrics(countFont);
  const double textHeight = percentMetrics.height() + countMetrics.height();
  // The two lines are centred as one block, whatever heights the fonts have.
  const double top = (height() - textHeight) / 2;
  // One stroke off each side leaves 9 … 91 for the text, clear of the ring.
  const QRectF inner = ring.adjusted(kStroke, 0, -kStroke, 0);

  painter.setFont(percentFont);
  painter.setPen(colours.onSurface);
  painter.drawText(QRectF(inner.left(), top, inner.width(), percentMetrics.height()), Qt::AlignCenter,
                   percentText(_total, _count));
  painter.setFont(countFont);
  painter.setPen(colours.onSurfaceVariant);
  painter.drawText(QRectF(inner.left(), top + percentMetrics.height(), inner.width(), countMetrics.height()),
                   Qt::AlignCenter, countText(_total, _count));
}

}  // namespace ui::workspace
