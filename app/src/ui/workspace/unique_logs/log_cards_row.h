#pragma once

#include <optional>
#include <vector>

#include <QScrollArea>

#include "services/unique_logs/unique_logs_bloc.h"
#include "ui/workspace/unique_logs/log_card.h"

namespace ui::workspace {

// The log cards in a horizontally scrollable row along the bottom of the
// map, numbered from 1, each followed by a gap of 8.
class LogCardsRow : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kGap = 8;

  explicit LogCardsRow(QWidget* parent = nullptr);

  // Rebuilds the cards: one for each log in order, the held one (by the
  // log's id) marked, the metres to each pile from `metresToPile` (may be
  // empty: none known).
  void setCards(std::vector<services::UniqueLog> logs, LogCard::MetresToPile metresToPile,
                std::optional<services::UniqueLog> held, LogCard::Tap tap);

  std::vector<LogCard*> cards() const;

  QSize sizeHint() const override;

 private:
  QWidget* _strip;
};

}  // namespace ui::workspace
