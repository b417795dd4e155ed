/*
 * Draws a log as a four-cornered shape at a fixed scale, over the dashed outline of a typical one.
 * A repaint goes from paintEvent to the paint that takes a figures flag, which gathers colour,
 * texts and font with lookOf and hands them to the paint that takes a Look; that one calls outline
 * for both shapes. The setters store a value and ask for a repaint when it differs from the one
 * held.
 */
#include "ui/workspace/unique_logs/log_silhouette.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "shared_theme/app_theme.h"
#include "ui/workspace/unique_logs/findability.h"

namespace ui::workspace {
namespace {

std::optional<double> millimetres(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

// addPolygon leaves the path open; closing it gives the stroke its fourth side and a proper join
// at the first corner.
QPainterPath closedPath(const QPolygonF& outline) {
  QPainterPath path;
  path.addPolygon(outline);
  path.closeSubpath();
  return path;
}

// White text with a soft dark shadow round it, so it reads on any ground.
// The text is laid out once and its glyphs drawn at each of the ten places.
void shadowedText(QPainter& painter, const QPointF& baseline, const QString& text) {
  QTextLayout layout(text, painter.font(), painter.device());
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return;
  const QList<QGlyphRun> runs = layout.glyphRuns();
  // The glyph positions count from the layout's top, and the baseline lies one ascent below that,
  // so the ascent is taken off here.
  const QPointF origin = baseline - QPointF(0, line.ascent());
  const auto draw = [&](const QPointF& offset) {
    for (const QGlyphRun& run : runs) painter.drawGlyphRun(origin + offset, run);
  };
  // Eight faint copies one pixel around make the halo and a ninth, one pixel down, weights it
  // below. The white text must come last to lie on top.
  painter.setPen(QColor(0, 0, 0, 70));
  for (double dx : {-1.0, 0.0, 1.0}) {
    for (double dy : {-1.0, 0.0, 1.0}) {
      if (dx == 0 && dy == 0) continue;
      draw(QPointF(dx, dy));
    }
  }
  painter.setPen(QColor(0, 0, 0, 90));
  draw(QPointF(0, 1));
  painter.setPen(Qt::white);
  draw(QPointF(0, 0));
}

}  // namespace

std::optional<QPolygonF> LogSilhouette::outline(double length, std::optional<double> butt, std::optional<double> top,
                                                const QRectF& area) {
  if (!butt && !top) return std::nullopt;
  const double b = butt ? *butt : *top;
  const double t = top ? *top : *butt;
  const double h = area.height();
  // In an area 24 high a butt of 300 mm becomes 300 / 600 * 24 = 12 high; a top of 50 mm would be
  // 2 and is raised to 3, so a thin end stays visible. From 600 mm on the end takes the full
  // height.
  const double buttHeight = std::max(kThinnestEnd, std::min(b, kFullDiameter) / kFullDiameter * h);
  const double topHeight = std::max(kThinnestEnd, std::min(t, kFullDiameter) / kFullDiameter * h);
  // In an area 96 wide a log of 325 cm is 48 wide, and one of 650 cm or longer takes the full 96.
  const double width = area.width() * std::min(length, kFullLength) / kFullLength;
  const double left = area.left();
  const double cy = area.center().y();
  QPolygonF shape;
  // The corners run clockwise from the butt's upper one. paint places the figures by the first
  // two, so their order must stay.
  shape << QPointF(left, cy - buttHeight / 2) << QPointF(left + width, cy - topHeight / 2)
        << QPointF(left + width, cy + topHeight / 2) << QPointF(left, cy + buttHeight / 2);
  return shape;
}

QRectF LogSilhouette::drawingArea(const QRectF& rect, bool figures, double figureFontSize) {
  if (!figures) return rect;
  // The band comes off the top: with a font size of 11, a rectangle 24 high leaves the lower 11
  // for the shape.
  return rect.adjusted(0, figureFontSize + 2, 0, 0);
}

LogSilhouette::Look LogSilhouette::lookOf(const shared_kernel::Log& log, bool figures, double figureFontSize) {
  Look look;
  look.typical = shared_theme::AppTheme::current().colors().onSurface;
  look.typical.setAlphaF(0.6f);
  look.figures = figures;
  // Without figures the texts and the font stay unset; paint does not read them then.
  if (!figures) return look;
  look.butt = findability::buttFigure(log);
  look.top = findability::topFigure(log);
  look.length = findability::lengthFigure(log) + QStringLiteral(" m");
  look.font = QGuiApplication::font();
  // Qt refuses a pixel size of 0 or less, so a font size that rounds to 0, such as 0.3, becomes 1.
  look.font.setPixelSize(std::max(1, static_cast<int>(std::lround(figureFontSize))));
  return look;
}

void LogSilhouette::paint(QPainter& painter, const QRectF& rect, const services::UniqueLog& u, const QColor& colour,
                          bool figures, double figureFontSize) {
  paint(painter, rect, u, colour, lookOf(u.log, figures, figureFontSize), figureFontSize);
}

// `figureFontSize` should be the size the look was made with: the look's font sets how large the
// figures are, this value how much room is kept for them.
void LogSilhouette::paint(QPainter& painter, const QRectF& rect, const services::UniqueLog& u, const QColor& colour,
                          const Look& look, double figureFontSize) {
  const bool figures = look.figures;
  const QRectF area = drawingArea(rect, figures, figureFontSize);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  // Drawn first, so the log's own shape goes over it, and in the same area, so the two compare at
  // one scale.
  if (u.comparison) {
    const auto typical = outline(static_cast<double>(u.comparison->medianLength), millimetres(u.comparison->medianButt),
                                 millimetres(u.comparison->medianTop), area);
    if (typical) {
      QPen pen(look.typical, 1.0);
      // Dashes of 3 with gaps of 3, started again on each contour.
      pen.setDashPattern({3.0, 3.0});
      // Flat caps keep the dashes at their length; square ones would reach into the gaps.
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(closedPath(*typical));
    }
  }

  const auto& log = u.log;
  const auto shape = outline(static_cast<double>(log.length), millimetres(log.buttDiameter),
                             millimetres(log.topDiameter), area);
  if (shape) {
    QColor fill = colour;
    // The fill takes 0.4 of the colour's own opacity: a colour at 0.5 is filled at 0.2.
    fill.setAlphaF(0.4f * colour.alphaF());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(closedPath(*shape));
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(closedPath(*shape));
  }

  if (figures) {
    painter.setFont(look.font);
    const QFontMetricsF metrics(look.font);
    // Line height 1: a line is as tall as the font size, the baseline at
    // its bottom less the descent.
    const double descent = metrics.descent();
    const double cy = area.center().y();
    // Worked out again rather than read from the shape, because a log with no diameter has no
    // shape but still gets its length figure.
    const double width = area.width() * std::min(static_cast<double>(log.length), kFullLength) / kFullLength;
    if (shape) {
      const QPointF buttCorner = (*shape)[0];
      const QPointF topCorner = (*shape)[1];
      // outline lends a missing diameter the other end's value; testing the log itself keeps that
      // borrowed value from being labelled as measured.
      if (log.buttDiameter) shadowedText(painter, QPointF(area.left(), buttCorner.y() - 1 - descent), look.butt);
      if (log.topDiameter) {
        // The top figure ends at the shape's right end, but on a short log no nearer to the left
        // edge than 2.2 font sizes (24.2 at size 11), which leaves the text some room.
        const double right = std::max(topCorner.x(), area.left() + 2.2 * figureFontSize);
        shadowedText(painter, QPointF(right - metrics.horizontalAdvance(look.top), topCorner.y() - 1 - descent),
                     look.top);
      }
    }
    // Centred on the log's length; a text wider than the log would start left of the area, so it
    // starts at the edge instead.
    const double x = area.left() + std::max(0.0, (width - metrics.horizontalAdvance(look.length)) / 2);
    // Centres the line on the middle: with ascent 10 and descent 4 the baseline lies 3 below it,
    // and the text reaches 7 to either side.
    const double baseline = cy + (metrics.ascent() - metrics.descent()) / 2;
    shadowedText(painter, QPointF(x, baseline), look.length);
  }
  painter.restore();
}

LogSilhouette::LogSilhouette(const services::UniqueLog& log, const QColor& colour, const QSize& size, bool figures,
                             double figureFontSize, QWidget* parent)
    : QWidget(parent), _log(log), _colour(colour), _figures(figures), _figureFontSize(figureFontSize) {
  setFixedSize(size);
}

void LogSilhouette::setLog(const services::UniqueLog& log) {
  if (log == _log) return;
  _log = log;
  update();
}

void LogSilhouette::setColor(const QColor& colour) {
  if (colour == _colour) return;
  _colour = colour;
  update();
}

void LogSilhouette::setFigures(bool figures) {
  if (figures == _figures) return;
  _figures = figures;
  update();
}

void LogSilhouette::setFigureFontSize(double size) {
  if (size == _figureFontSize) return;
  _figureFontSize = size;
  update();
}

void LogSilhouette::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Theme colour, texts and font are gathered anew at each paint, so a plain update() is enough
  // after one of them changes.
  paint(painter, QRectF(rect()), _log, _colour, _figures, _figureFontSize);
}

void LogSilhouette::changeEvent(QEvent* event) {
  // The figures follow the program's language (a decimal comma in Swedish).
  if (event->type() == QEvent::LanguageChange) update();
  QWidget::changeEvent(event);
}

}  // namespace ui::workspace
