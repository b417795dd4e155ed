/*
 * Keeps the log cards side by side on a strip widget inside a scroll area of fixed height. The
 * strip's layout is the sole record of the cards: setCards empties and refills it, and cards()
 * reads them back from it.
 */
#include "ui/workspace/unique_logs/log_cards_row.h"

#include <QHBoxLayout>
#include <QScrollBar>

namespace ui::workspace {

LogCardsRow::LogCardsRow(QWidget* parent) : QScrollArea(parent), _strip(new QWidget) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* row = new QHBoxLayout(_strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The scroll area does not resize the strip, so the layout holds it at the size its cards need.
  row->setSizeConstraint(QLayout::SetFixedSize);
  setWidget(_strip);
  // The map shows through between and under the cards (setWidget made the
  // strip fill its background).
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  _strip->setAutoFillBackground(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The height includes a scroll bar's, so the bar has its own room below the cards when it
  // appears.
  setFixedHeight(sizeHint().height());
}

void LogCardsRow::setCards(std::vector<services::UniqueLog> logs, LogCard::MetresToPile metresToPile,
                           std::optional<services::UniqueLog> held, LogCard::Tap tap) {
  auto* row = static_cast<QHBoxLayout*>(_strip->layout());
  // A card's tap may have brought these cards here: they go once the event
  // that called it is over.
  for (LogCard* card : cards()) {
    // cards() returned a separate vector, so emptying the layout does not disturb this loop. The
    // spacers stay behind for the next loop.
    row->removeWidget(card);
    card->hide();
    card->deleteLater();
  }
  while (auto* item = row->takeAt(0)) delete item;
  int number = 1;
  for (auto& log : logs) {
    LogCard::Content content;
    content.number = number++;
    content.held = LogCard::isHeld(log, held);
    if (metresToPile) content.metresToPile = metresToPile(log);
    // Moved last, because isHeld and metresToPile above still read the log.
    content.log = std::move(log);
    row->addWidget(new LogCard(std::move(content), tap, _strip));
    row->addSpacing(kGap);
  }
  _strip->adjustSize();
}

std::vector<LogCard*> LogCardsRow::cards() const {
  std::vector<LogCard*> result;
  auto* row = _strip->layout();
  for (int i = 0; i < row->count(); ++i) {
    // The gaps between cards are items without a widget; the cast gives null for them.
    if (auto* card = qobject_cast<LogCard*>(row->itemAt(i)->widget())) result.push_back(card);
  }
  return result;
}

QSize LogCardsRow::sizeHint() const {
  const int width = _strip->sizeHint().width();
  return {width, static_cast<int>(LogCard::kHeight) + horizontalScrollBar()->sizeHint().height()};
}

}  // namespace ui::workspace
