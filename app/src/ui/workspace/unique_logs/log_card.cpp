/*
 * Draws a unique log as a card, for its own widget and for callers that bring a painter. The
 * drawing is split in two: a body, which can be compared through bodyOf and reused, and a headline
 * painted separately over it. lookOf gathers the fonts and the silhouette's look beforehand, and
 * paintBody works from them. The widget keeps the content and a callback, and turns a left press
 * and release inside it into a tap.
 */
#include "ui/workspace/unique_logs/log_card.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include "ui/workspace/unique_logs/findability.h"
#include "ui/workspace/unique_logs/log_silhouette.h"

namespace ui::workspace {
namespace {

// Sized in pixels, not points, so the text keeps its proportion to the card's fixed dimensions
// whatever the screen's DPI.
QFont pixelFont(int size, bool bold = false) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(size);
  font.setBold(bold);
  return font;
}

// A push-pin in `box`, pointing down to the left.
void drawPin(QPainter& painter, const QRectF& box, const QColor& colour) {
  painter.save();
  // The shapes below are drawn upright around (0, 0) in a 24-unit space. They are scaled, turned
  // 45° clockwise and then moved to the box's centre, so the needle ends at the lower left.
  painter.translate(box.center());
  painter.rotate(45);
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  QPainterPath head;
  head.addRoundedRect(QRectF(-4, -10, 8, 3), 1, 1);
  head.addRect(QRectF(-2.5, -7, 5, 6));
  QPolygonF collar;
  collar << QPointF(-2.5, -1) << QPointF(2.5, -1) << QPointF(5.5, 3) << QPointF(-5.5, 3);
  head.addPolygon(collar);
  head.closeSubpath();
  // Merging the touching parts into one outline avoids thin antialiased seams between them.
  painter.drawPath(head.simplified());
  painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(0, 3), QPointF(0, 10.5));
  painter.restore();
}

}  // namespace

bool LogCard::isHeld(const services::UniqueLog& log, const std::optional<services::UniqueLog>& held) {
  return held && held->log.id == log.log.id;
}

QString LogCard::headline(const Content& content) {
  QStringList parts;
  if (content.log.speciesName) parts << QString::fromStdString(*content.log.speciesName);
  // A distance of 0 still shows as "0 m"; an empty optional leaves it out. With no species either,
  // the result is empty, which paintHeadline tests for.
  if (content.metresToPile) parts << QString::number(*content.metresToPile) + QStringLiteral(" m");
  return parts.join(QStringLiteral(" \u00B7 "));
}

QRectF LogCard::silhouetteRect() {
  // Measured up from the bottom edge: 122 - 9 - 74 = 39, which leaves 6 pixels under the badge
  // ending at 33.
  return QRectF(kPaddingAcross, kHeight - kPaddingDown - kSilhouetteHeight, kSilhouetteWidth, kSilhouetteHeight);
}

void LogCard::paintCard(QPainter& painter, const QPointF& topLeft, const Content& content) {
  paintBody(painter, topLeft, content);
  paintHeadline(painter, topLeft, content);
}

namespace {

const QRectF kBadgeRect(LogCard::kPaddingAcross, LogCard::kPaddingDown, LogCard::kBadge, LogCard::kBadge);

}  // namespace

// Whatever paintBody comes to draw from the content must be copied here too, or two bodies that
// look different would compare equal.
LogCard::Body LogCard::bodyOf(const Content& content) {
  Body body;
  body.log = content.log.log;
  // The grade is kept instead of the margin, so margins of 2.5 and 3, which get the same colour,
  // do not make two bodies differ.
  body.findability = static_cast<int>(findabilityOf(content.log));
  if (const auto& comparison = content.log.comparison) {
    body.medianLength = comparison->medianLength;
    body.medianButt = comparison->medianButt;
    body.medianTop = comparison->medianTop;
  }
  body.number = content.number;
  body.held = content.held;
  return body;
}

LogCard::Look LogCard::lookOf(const Content& content) {
  return {pixelFont(13, true), LogSilhouette::lookOf(content.log.log, true, kFigureFontSize)};
}

void LogCard::paintBody(QPainter& painter, const QPointF& topLeft, const Content& content) {
  // Reads the application font at this point, so this overload belongs on the UI thread.
  paintBody(painter, topLeft, content, lookOf(content));
}

void LogCard::paintBody(QPainter& painter, const QPointF& topLeft, const Content& content, const Look& look) {
  painter.save();
  painter.translate(topLeft);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QColor colour = findabilityColor(content.log);

  // The box; the held card gets a white border inside its edge.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(0x99111111));
  painter.drawRoundedRect(QRectF(0, 0, kWidth, kHeight), kRadius, kRadius);
  if (content.held) {
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    // A pen 2 wide on a rectangle moved in by 1 covers the outermost 2 pixels without spilling
    // over. The radius shrinks by 1 to follow the box's corners.
    painter.drawRoundedRect(QRectF(1, 1, kWidth - 2, kHeight - 2), kRadius - 1, kRadius - 1);
  }

  // The number in a ring of the findability colour.
  const QRectF badge = kBadgeRect;
  painter.setPen(QPen(colour, 2));
  painter.setBrush(QColor::fromRgba(0xFF222222));
  painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
  painter.setFont(look.badge);
  painter.setPen(Qt::white);
  painter.drawText(badge, Qt::AlignCenter, QString::number(content.number));

  // The pin of the held log.
  if (content.held) {
    drawPin(painter, QRectF(kWidth - kPaddingAcross - kPin, badge.center().y() - kPin / 2, kPin, kPin), Qt::white);
  }

  LogSilhouette::paint(painter, silhouetteRect(), content.log, colour, look.silhouette, kFigureFontSize);
  painter.restore();
}

void LogCard::paintHeadline(QPainter& painter, const QPointF& topLeft, const Content& content) {
  // Species and metres to the pile, left of the pin of the held log.
  const QString headlineText = headline(content);
  // The numbers of joined cards are drawn even when there is no species or distance to show.
  if (headlineText.isEmpty() && content.joined.empty()) return;
  painter.save();
  painter.translate(topLeft);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF badge = kBadgeRect;
  double right = kWidth - kPaddingAcross;
  // The pin belongs to the body, so its width and a gap of 4 are kept free here: the text ends at
  // 178 instead of 200.
  if (content.held) right -= kPin + 4;
  // The numbers of the joined cards, each in a small ring after the badge.
  double left = badge.right() + 8;
  if (!content.joined.empty()) {
    const QFont number = pixelFont(11, true);
    painter.setFont(number);
    for (const Joined& joined : content.joined) {
      // `left` is where the text would start, 8 after the last ring, and a further ring begins 4
      // before that. The badge ends at 36, so the first ring covers 40 … 60 and the second 64 …
      // 84, with the text then at 92.
      const QRectF ring(left - 4, badge.center().y() - kJoinedBadge / 2, kJoinedBadge, kJoinedBadge);
      painter.setPen(QPen(QColor::fromRgba(joined.colour), 2));
      painter.setBrush(QColor::fromRgba(0xFF222222));
      painter.drawEllipse(ring.adjusted(1, 1, -1, -1));
      painter.setPen(Qt::white);
      painter.drawText(ring, Qt::AlignCenter, QString::number(joined.number));
      left = ring.right() + 8;
    }
  }
  const QFont font = pixelFont(15);
  painter.setFont(font);
  // Many rings can pass the right limit: six on a held card put `left` at 188 against 178. The
  // width then becomes 0 instead of negative.
  const QRectF textRect(left, badge.top(), std::max(0.0, right - left), kBadge);
  const QString text = QFontMetricsF(font).elidedText(headlineText, Qt::ElideRight, textRect.width());
  painter.setPen(Qt::white);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter.restore();
}

LogCard::LogCard(Content content, Tap tap, QWidget* parent)
    : QWidget(parent), _content(std::move(content)), _tap(std::move(tap)) {
  setFixedSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
  setCursor(Qt::PointingHandCursor);
  setToolTip(findability::standoutText(_content.log));
}

void LogCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintCard(painter, QPointF(0, 0), _content);
}

void LogCard::mousePressEvent(QMouseEvent* event) {
  // Pressing another button clears the mark, so the release that follows is no tap.
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void LogCard::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that got the press, even outside it; the rectangle test
  // lets the user cancel by sliding off the card.
  const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  event->accept();
  if (tapped && _tap) {
    // The callback may rebuild the row and delete this card.
    const auto log = _content.log;
    // The function is copied as well, because deleting the card would destroy _tap while it runs.
    // Nothing after the call may touch a member.
    const auto tap = _tap;
    tap(log);
  }
}

void LogCard::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    // The tooltip is stored as finished text and must be made again, while the painted texts are
    // built anew by the repaint.
    setToolTip(findability::standoutText(_content.log));
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace ui::workspace
