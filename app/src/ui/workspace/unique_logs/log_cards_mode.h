#pragma once

#include <QString>

#include "services/preferences/layer_filter_preference.h"

namespace ui::workspace {

// What the log-card modes mean on the map: `off` shows no cards, the two
// "at piles" modes lay 2 or 4 cards round the machine on the map, and
// `fourAtBottom` shows 4 cards in a row along the bottom of the map.
bool logCardsAtPiles(services::LogCards mode);
// 0, 2, 4, 4: how many of the finder's first unique logs get a card.
int logCardsCount(services::LogCards mode);
// The next mode in declared order; after `fourAtBottom` again `off`.
services::LogCards nextLogCards(services::LogCards mode);
// "Log cards: two by the piles", in the program's language.
QString logCardsToolTip(services::LogCards mode);

}  // namespace ui::workspace
