/*
 * Answers what a log-card mode means for the interface: where its cards lie, how many there are,
 * which mode a tap leads to and its tooltip. The functions are pure, and each switch goes without
 * a default, so a compiler that warns of unhandled enumerators points here when a mode is added.
 */
#include "ui/workspace/unique_logs/log_cards_mode.h"

#include "i18n/texts.h"

namespace ui::workspace {

using services::LogCards;

bool logCardsAtPiles(LogCards mode) { return mode == LogCards::twoAtPiles || mode == LogCards::fourAtPiles; }

int logCardsCount(LogCards mode) {
  switch (mode) {
    case LogCards::off: return 0;
    case LogCards::twoAtPiles: return 2;
    case LogCards::fourAtPiles:
    case LogCards::fourAtBottom: return 4;
  }
  return 0;
}

LogCards nextLogCards(LogCards mode) {
  switch (mode) {
    case LogCards::off: return LogCards::twoAtPiles;
    case LogCards::twoAtPiles: return LogCards::fourAtPiles;
    case LogCards::fourAtPiles: return LogCards::fourAtBottom;
    case LogCards::fourAtBottom: break;
  }
  // Closes the cycle: `fourAtBottom` breaks out to here, and so does a value that no case names.
  return LogCards::off;
}

QString logCardsToolTip(LogCards mode) {
  switch (mode) {
    case LogCards::off: return i18n::t("uniqueLog.cardsOff");
    case LogCards::twoAtPiles: return i18n::t("uniqueLog.cardsTwoAtPiles");
    case LogCards::fourAtPiles: return i18n::t("uniqueLog.cardsFourAtPiles");
    case LogCards::fourAtBottom: break;
  }
  return i18n::t("uniqueLog.cardsFourAtBottom");
}

}  // namespace ui::workspace
