/*
 * Lays text out line by line and draws it as glyph outlines, either as a widget or straight onto a
 * painter. Measuring and painting share one font, line spacing and margin, so a change to one has
 * to be made in the other or the text no longer fits its measured size.
 */
#include "forestry_map/forest/stroke_text.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace forestry_map {

namespace {

// The outline reaches this far beyond the glyphs.
constexpr double kMargin = StrokeText::kOutlineWidth / 2;

}  // namespace

StrokeText::StrokeText(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void StrokeText::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  updateGeometry();
  update();
}

// Rounded up, as a fraction cut off would clip the outline.
QSize StrokeText::sizeHint() const {
  const QSizeF size = measure(_text);
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QFont StrokeText::font() {
  QFont f = QGuiApplication::font();
  f.setPixelSize(kPixelSize);
  f.setWeight(QFont::Normal);
  return f;
}

QSizeF StrokeText::measure(const QString& text) {
  const QFontMetricsF metrics(font());
  const QStringList lines = text.split(QLatin1Char('\n'));
  double width = 0;
  // The widest line sets the width. Empty text still splits into one empty line, so it measures 2
  // wide and one line high plus 2.
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  return {width + 2 * kMargin, metrics.lineSpacing() * static_cast<double>(lines.size()) + 2 * kMargin};
}

void StrokeText::paint(QPainter& painter, const QPointF& topLeft, const QString& text) {
  if (text.isEmpty()) return;
  const QFont f = font();
  const QFontMetricsF metrics(f);
  QPainterPath path;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    // Text is placed by its baseline, hence the ascent below the top margin.
    const QPointF baseline(topLeft.x() + kMargin, topLeft.y() + kMargin + metrics.ascent() + i * metrics.lineSpacing());
    path.addText(baseline, f, lines[i]);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The white outline underneath, the black letters on top.
  painter.strokePath(path, QPen(Qt::white, kOutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The stroke is centred on the contour, so half of its width lies inside the letters; filling
  // afterwards covers that half.
  painter.fillPath(path, Qt::black);
  painter.restore();
}

void StrokeText::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  paint(painter, QPointF(0, 0), _text);
}

}  // namespace forestry_map
