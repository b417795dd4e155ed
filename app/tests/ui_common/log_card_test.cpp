// A log card and the row of cards: what a card shows, which one is held,
// and what a tap hands back.
#include "ui/workspace/unique_logs/log_card.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/workspace/unique_logs/findability.h"
#include "ui/workspace/unique_logs/log_cards_row.h"
#include "unique_log_samples.h"

namespace {

using namespace unique_log_samples;
using ui::workspace::LogCard;
using ui::workspace::LogCardsRow;

QImage paintedCard(const LogCard::Content& content) {
  QImage image(232, 142, QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  LogCard::paintCard(painter, QPointF(10, 10), content);
  return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 24) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(LogCard, HeadlineJoinsWhatIsKnown) {
  const struct {
    std::optional<std::string> species;
    std::optional<std::int64_t> metres;
    const char* expected;
  } cases[] = {{"Spruce", 23, "Spruce · 23 m"}, {"Spruce", std::nullopt, "Spruce"}, {std::nullopt, 0, "0 m"},
               {std::nullopt, std::nullopt, ""}};
  for (const auto& c : cases) {
    LogCard::Content content{.log = uniqueLog({.species = c.species}), .metresToPile = c.metres};
    EXPECT_EQ(LogCard::headline(content), QString::fromUtf8(c.expected));
  }
  // Held is decided by the log's id, not by its record.
  const auto log = uniqueLog({.logKey = 4, .eyeMargin = 3});
  EXPECT_TRUE(LogCard::isHeld(log, uniqueLog({.logKey = 4, .eyeMargin = 1})));
  EXPECT_FALSE(LogCard::isHeld(log, uniqueLog({.logKey = 5})));
  EXPECT_FALSE(LogCard::isHeld(log, std::nullopt));
}

TEST(LogCard, DarkBoxWithARingOfItsColourAndAWhiteBorderOnlyWhenHeld) {
  const auto doubtful = uniqueLog({.eyeMargin = 1.5});
  const QImage free = paintedCard({.log = doubtful, .number = 2});
  const QImage held = paintedCard({.log = doubtful, .number = 2, .held = true});
  // The translucent dark box over black stays dark; beside the card black.
  EXPECT_TRUE(near(free.pixelColor(10 + 106, 10 + 40), QColor(0x0a, 0x0a, 0x0a), 8));
  // The badge ring (24 across at 12, 9) in the amber of a doubtful log.
  EXPECT_TRUE(near(free.pixelColor(10 + 12 + 1, 10 + 9 + 12), ui::workspace::findabilityColor(ui::workspace::Findability::doubtful), 60))
      << free.pixelColor(10 + 12 + 1, 10 + 9 + 12).name().toStdString();
  // The border runs along the edge of the held card only.
  EXPECT_TRUE(near(held.pixelColor(10 + 106, 10 + 1), Qt::white, 40));
  EXPECT_TRUE(near(held.pixelColor(10 + 1, 10 + 61), Qt::white, 40));
  EXPECT_FALSE(near(free.pixelColor(10 + 106, 10 + 1), Qt::white, 120));
  // The held card carries a pin at the top right.
  int pin = 0;
  for (int y = 10 + 9; y < 10 + 33; ++y) {
    for (int x = 10 + 212 - 12 - 18; x < 10 + 212 - 12; ++x) pin += near(held.pixelColor(x, y), Qt::white, 40) ? 1 : 0;
  }
  EXPECT_GT(pin, 10);
}

TEST(LogCard, ATapHandsBackItsLogAndTheToolTipSaysWhatSetsItApart) {
  std::vector<std::int64_t> tapped;
  const auto log = uniqueLog({.logKey = 8, .standout = services::Standout::thickestButt, .species = std::nullopt});
  LogCard card({.log = log, .number = 1}, [&](const services::UniqueLog& u) { tapped.push_back(u.log.id.logKey); });
  card.show();
  EXPECT_EQ(card.size(), QSize(212, 122));
  EXPECT_EQ(card.toolTip(), QString::fromUtf8("Thickest butt · 32 cm"));
  QTest::mouseClick(&card, Qt::RightButton, {}, QPoint(50, 50));
  EXPECT_TRUE(tapped.empty());
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(tapped, std::vector<std::int64_t>{8});
}

TEST(LogCardsRow, NumbersTheCardsMarksTheHeldOneAndSurvivesATapThatRebuildsIt) {
  LogCardsRow row;
  std::vector<services::UniqueLog> logs;
  for (std::int64_t key : {11, 12, 13, 14}) logs.push_back(uniqueLog({.logKey = key}));
  std::vector<std::int64_t> tapped;
  std::function<void(const services::UniqueLog&)> tap;
  const auto metres = [](const services::UniqueLog& u) -> std::optional<std::int64_t> {
    if (u.log.id.logKey == 12) return std::nullopt;
    return u.log.id.logKey * 2;
  };
  // Tapping a card holds it and rebuilds the row, as the map card does.
  tap = [&](const services::UniqueLog& u) {
    tapped.push_back(u.log.id.logKey);
    row.setCards(logs, metres, u, tap);
  };
  row.setCards(logs, metres, uniqueLog({.logKey = 13, .eyeMargin = 0.5}), tap);
  row.resize(1000, row.sizeHint().height());
  row.show();
  QCoreApplication::processEvents();

  auto cards = row.cards();
  ASSERT_EQ(cards.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cards[i]->content().number, i + 1);
    EXPECT_EQ(cards[i]->content().held, i == 2);
    EXPECT_EQ(cards[i]->x(), i * (212 + 8));
  }
  EXPECT_EQ(cards[0]->content().metresToPile, 22);
  EXPECT_EQ(cards[1]->content().metresToPile, std::nullopt);
  // The held card shows its fresh record, not the held one.
  EXPECT_EQ(cards[2]->content().log.eyeMargin, 3);

  QTest::mouseClick(cards[1], Qt::LeftButton, {}, QPoint(100, 60));
  QCoreApplication::processEvents();
  EXPECT_EQ(tapped, std::vector<std::int64_t>{12});
  cards = row.cards();
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_TRUE(cards[1]->content().held);
  EXPECT_FALSE(cards[2]->content().held);

  row.setCards({}, {}, std::nullopt, {});
  EXPECT_TRUE(row.cards().empty());
}

}  // namespace
