// The log-card modes and the button that switches them.
#include "ui/workspace/unique_logs/log_cards_button.h"

#include <QAccessible>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "i18n/locale_settings.h"
#include "ui/workspace/unique_logs/log_cards_mode.h"

namespace {

using services::LogCards;
using ui::workspace::LogCardsButton;

// The modes form a ring: off, two at the piles, four at the piles, four along the bottom, and off
// again. Both off and fourAtBottom are not at the piles, so only the count tells those two apart.
TEST(LogCardsMode, CountsPlacesAndTheOrderOfTheModes) {
  const struct {
    LogCards mode;
    int count;
    bool atPiles;
    LogCards next;
    const char* english;
    const char* swedish;
  } cases[] = {
      {LogCards::off, 0, false, LogCards::twoAtPiles, "Log cards: off", "Stockkort: av"},
      {LogCards::twoAtPiles, 2, true, LogCards::fourAtPiles, "Log cards: two by the piles",
       "Stockkort: två vid högarna"},
      {LogCards::fourAtPiles, 4, true, LogCards::fourAtBottom, "Log cards: four by the piles",
       "Stockkort: fyra vid högarna"},
      {LogCards::fourAtBottom, 4, false, LogCards::off, "Log cards: four along the bottom",
       "Stockkort: fyra längst ner"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::workspace::logCardsCount(c.mode), c.count);
    EXPECT_EQ(ui::workspace::logCardsAtPiles(c.mode), c.atPiles);
    EXPECT_EQ(ui::workspace::nextLogCards(c.mode), c.next);
    EXPECT_EQ(ui::workspace::logCardsToolTip(c.mode), QString::fromUtf8(c.english));
  }
  ASSERT_TRUE(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv));
  for (const auto& c : cases) EXPECT_EQ(ui::workspace::logCardsToolTip(c.mode), QString::fromUtf8(c.swedish));
  // These tests have no fixture to restore the language, so each one that switches it must set
  // English again at its end.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// The brightest pixel of a region.
int brightest(const QImage& image, const QRect& region) {
  // Starting from 0 means an empty region counts as black.
  int most = 0;
  // QRect's bottom() and right() are the last pixels inside it, hence <=: a region 20 wide from x
  // = 10 covers 10 to 29.
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) most = std::max(most, qGray(image.pixel(x, y)));
  }
  return most;
}

// The button only reports the mode that follows its own; it keeps showing the old one until the
// owner calls setMode. So a tap at fourAtBottom hands back off, and only after setMode(off) does
// the next tap hand back twoAtPiles.
TEST(LogCardsButton, ATapChoosesTheNextModeAndTheOwnerShowsIt) {
  std::vector<LogCards> chosen;
  LogCardsButton button(LogCards::fourAtBottom, [&](LogCards mode) { chosen.push_back(mode); });
  button.show();
  EXPECT_EQ(button.toolTip(), "Log cards: four along the bottom");
  // It shows no text: a screen reader names it as its tool tip says.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Name),
            "Log cards: four along the bottom");
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(chosen, std::vector<LogCards>{LogCards::off});
  EXPECT_EQ(button.mode(), LogCards::fourAtBottom) << "the owner decides";
  button.setMode(LogCards::off);
  EXPECT_EQ(button.toolTip(), "Log cards: off");
  QTest::mouseClick(&button, Qt::LeftButton);
  // The extra parentheses keep the comma between the braces from splitting the macro's argument.
  EXPECT_EQ(chosen, (std::vector<LogCards>{LogCards::off, LogCards::twoAtPiles}));

  // The tooltip follows the language.
  ASSERT_TRUE(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv));
  // Lets events posted by the language switch be delivered before the texts are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(button.toolTip(), QString::fromUtf8("Stockkort: av"));
  EXPECT_EQ(button.accessibleName(), QString::fromUtf8("Stockkort: av"));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// Each mode is drawn into its own image, then compared by the brightest pixel in two regions, one
// over the icon and one over the digit. The thresholds leave a gap, below 170 against above 230
// for the icon, so smoothed edges do not decide the result.
TEST(LogCardsButton, WhiteWithItsCountWhenOnDimmedWithoutWhenOff) {
  LogCardsButton button(LogCards::off, {});
  // The regions below are in the pixels of a 40 by 40 button and must move with any change of this
  // size.
  button.resize(40, 40);
  const QRect icon(10, 10, 20, 16);
  const QRect count(30, 28, 8, 10);
  const QImage off = button.grab().toImage();
  button.setMode(LogCards::twoAtPiles);
  const QImage two = button.grab().toImage();
  button.setMode(LogCards::fourAtBottom);
  const QImage bottom = button.grab().toImage();
  EXPECT_LT(brightest(off, icon), 170);
  EXPECT_GT(brightest(two, icon), 230);
  EXPECT_GT(brightest(bottom, icon), 230);
  EXPECT_LT(brightest(off, count), 120);
  EXPECT_GT(brightest(two, count), 200);
  EXPECT_NE(two, bottom) << "another icon along the bottom";
}

}  // namespace
