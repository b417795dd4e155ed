// The log cards on the map: where layOut puts them, the leader lines, taps
// and tooltips, drawn by a real map widget and probed in its image.
#include "ui/workspace/card/layers/log_cards_layer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "forestry_map/map_widget.h"
#include "i18n/locale_settings.h"
#include "testing/manual_clock.h"
#include "testing/paint_counter.h"
#include "ui/workspace/card/layer_filter/draggable_sheet.h"
#include "clip_noting_layer.h"
#include "unique_log_samples.h"

namespace {

using namespace unique_log_samples;
using forestry_map::Camera;
using forestry_map::LatLng;
using forestry_map::MapWidget;
using ui::workspace::LogCardsLayer;

bool overlap(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

double gapTo(const QPointF& anchor, const QRectF& rect) {
  const QPointF end = LogCardsLayer::leaderEnd(anchor, rect);
  return std::hypot(end.x() - anchor.x(), end.y() - anchor.y());
}

void expectApart(const std::vector<QPointF>& anchors, const std::vector<QRectF>& rects) {
  ASSERT_EQ(rects.size(), anchors.size());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i].size(), QSizeF(212, 122));
    EXPECT_GE(gapTo(anchors[i], rects[i]), 18 - 1e-9) << "card " << i << " covers its anchor";
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(overlap(rects[i], rects[j])) << "cards " << j << " and " << i;
  }
}

TEST(LogCardsLayout, ACardStandsBesideItsAnchorAwayFromTheLocation) {
  const QPointF location(500, 320);
  const struct {
    QPointF anchor;
    QRectF expected;
  } cases[] = {
      // Straight right: the card's left edge 18 past the anchor.
      {{600, 320}, QRectF(618, 259, 212, 122)},
      // Straight left.
      {{400, 320}, QRectF(400 - 18 - 212, 259, 212, 122)},
      // Diagonal down-right: the nearer edge (the top) keeps the gap.
      {{600, 420}, QRectF(600 + 79 - 106, 420 + 18, 212, 122)},
      // On the location itself, and less than a unit from it: straight up.
      {{500, 320}, QRectF(394, 320 - 18 - 122, 212, 122)},
      {{500.5, 320.5}, QRectF(394.5, 320.5 - 18 - 122, 212, 122)},
  };
  for (const auto& c : cases) {
    const auto rects = LogCardsLayer::layOut(location, {c.anchor});
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].left(), c.expected.left(), 1e-9) << c.anchor.x() << "," << c.anchor.y();
    EXPECT_NEAR(rects[0].top(), c.expected.top(), 1e-9) << c.anchor.x() << "," << c.anchor.y();
  }
  EXPECT_TRUE(LogCardsLayer::layOut(location, {}).empty());
}

TEST(LogCardsLayout, CardsNeverOverlapWhetherTheirAnchorsAreSpreadOrShared) {
  const QPointF location(520, 320);
  // Four spread anchors round the machine.
  const std::vector<QPointF> spread{{600, 300}, {450, 330}, {540, 250}, {500, 400}};
  expectApart(spread, LogCardsLayer::layOut(location, spread));

  // Two logs in one pile: the second card is turned away from the first.
  const std::vector<QPointF> shared{{620, 320}, {620, 320}};
  const auto fanned = LogCardsLayer::layOut(location, shared);
  expectApart(shared, fanned);
  EXPECT_NEAR(fanned[0].center().y(), 320, 1e-9);
  EXPECT_GT(fanned[1].center().y(), 320 + 18) << "turned clockwise, below the first";

  // Four logs in one pile, anchors within 4 units, and a crowd round them.
  const std::vector<QPointF> pile{{620, 320}, {621, 321}, {622.5, 320}, {620, 322}};
  expectApart(pile, LogCardsLayer::layOut(location, pile));
  const std::vector<QPointF> crowd{{530, 330}, {560, 300}, {480, 290}, {525, 355}, {600, 330}, {440, 340}};
  expectApart(crowd, LogCardsLayer::layOut(location, crowd));

  // Rectangles that only touch do not overlap: a card may sit right against
  // another.
  const auto touching = LogCardsLayer::layOut({500, 320}, {{600, 320}, {812, 320}});
  EXPECT_NEAR(touching[1].left(), touching[0].right(), 1e-9);
  EXPECT_NEAR(touching[1].top(), touching[0].top(), 1e-9);
}

TEST(LogCardsLayout, CardsStayInsideTheAreaAndClearOfTheHostsButtonsAndPanels) {
  // A map of 575 × 500 less a margin, with the host's controls over it:
  // the load panel at the top left, the buttons down the right edge and
  // the sheet along the bottom.
  const QRectF area(6, 6, 563, 488);
  const std::vector<QRectF> controls{{8, 8, 300, 120}, {523, 8, 44, 340}, {523, 400, 44, 90}, {0, 466, 575, 34}};
  const struct {
    const char* name;
    QPointF location;
    std::vector<QPointF> anchors;
  } cases[] = {
      {"piles near the right edge, under the buttons", {400, 250}, {{540, 200}, {520, 300}}},
      {"piles at the top left, under the panel", {250, 250}, {{60, 60}, {120, 90}}},
      {"piles at the bottom, by the sheet", {300, 200}, {{200, 470}, {260, 460}, {320, 455}, {380, 470}}},
      {"a pile beyond the view", {300, 250}, {{900, -100}}},
      {"four logs in one pile in the middle", {290, 250}, {{300, 260}, {301, 261}, {300, 262}, {302, 260}}},
  };
  for (const auto& c : cases) {
    const auto rects = LogCardsLayer::layOut(c.location, c.anchors, area, controls);
    ASSERT_EQ(rects.size(), c.anchors.size()) << c.name;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_TRUE(area.contains(rects[i])) << c.name << ": card " << i;
      for (const QRectF& control : controls) EXPECT_FALSE(overlap(rects[i], control)) << c.name << ": card " << i;
      for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(overlap(rects[i], rects[j])) << c.name << ": cards " << j << ", " << i;
    }
  }
  // Where the cards are free beside their anchors they stand as without
  // bounds.
  const std::vector<QPointF> free{{260, 280}, {260, 320}};
  EXPECT_EQ(LogCardsLayer::layOut({260, 300}, free, area, controls), LogCardsLayer::layOut({260, 300}, free));
  // An area smaller than a card: the card starts at its top-left corner.
  const auto squeezed = LogCardsLayer::layOut({50, 50}, {{80, 60}}, QRectF(10, 10, 100, 80), {});
  ASSERT_EQ(squeezed.size(), 1u);
  EXPECT_EQ(squeezed[0].topLeft(), QPointF(10, 10));
}

class LogCardsOnMap : public ::testing::Test {
 protected:
  static constexpr QRgb kGround = 0xFF3A5F3A;

  LogCardsOnMap() : map(clock, clock, Camera({62.39, 17.30}, 18)) {
    map.resize(1045, 640);
    map.setBackground(QColor::fromRgba(kGround));
    map.show();
  }

  LatLng at(const QPointF& screen) const { return map.camera().unproject(screen); }
  QImage image() { return map.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
  void click(const QPointF& at) {
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, at, map.mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&map, &e);
    }
    clock.advance(std::chrono::seconds(1));
  }

  testing_support::ManualClock clock;
  MapWidget map;
};

TEST_F(LogCardsOnMap, CardsWithLeaderLinesAndNothingAtTheLocation) {
  const QPointF location = map.camera().project(map.camera().centre()) + QPointF(0, 0.5);
  // Two logs in piles to the right and the left of the machine, all on half
  // pixels so that the leader lines fill whole pixel rows; the second is
  // held (by its id, with another record).
  const QPointF right = location + QPointF(100, 0);
  const QPointF left = location + QPointF(-120, 0);
  const auto first = uniqueLog({.logKey = 1, .position = at(right)});
  const auto second = uniqueLog({.logKey = 2, .standout = services::Standout::shortest, .position = at({0, 0})});
  std::vector<std::int64_t> tapped;
  LogCardsLayer::Inputs inputs;
  inputs.logs = {first, second};
  inputs.location = at(location);
  inputs.held = uniqueLog({.logKey = 2, .eyeMargin = 0.2});
  inputs.tap = [&](const services::UniqueLog& u) { tapped.push_back(u.log.id.logKey); };
  // The second log's pile lies elsewhere than the log.
  inputs.place = [&](const services::UniqueLog& u) { return u.log.id.logKey == 2 ? at(left) : u.position; };
  inputs.metresToPile = [](const services::UniqueLog& u) { return std::optional<std::int64_t>(u.log.id.logKey * 10); };
  auto* layer = map.add(std::make_unique<LogCardsLayer>(std::move(inputs)));

  const auto cards = layer->placed(map.camera());
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_NEAR(cards[0].rect.left(), right.x() + 18, 1e-6);
  EXPECT_NEAR(cards[0].rect.top(), right.y() - 61, 1e-6);
  EXPECT_NEAR(cards[1].rect.right(), left.x() - 18, 1e-6);
  EXPECT_NEAR(cards[1].rect.top(), left.y() - 61, 1e-6);

  const QImage shot = image();
  const QColor ground = QColor::fromRgba(kGround);
  // Nothing at the machine's location; a light leader line between each
  // pile and its card; the cards' dark boxes, the held one with a white edge.
  EXPECT_EQ(shot.pixelColor(location.toPoint()), ground);
  for (const QPointF& p : {right + QPointF(9, 0), left - QPointF(9, 0)}) {
    const QColor line = shot.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
    EXPECT_GT(line.green(), 200) << p.x();
    EXPECT_GT(line.red(), 200) << p.x();
  }
  EXPECT_EQ(shot.pixelColor(static_cast<int>(right.x() + 9), static_cast<int>(right.y()) + 3), ground);
  const QColor box = shot.pixelColor((cards[0].rect.topLeft() + QPointF(150, 45)).toPoint());
  EXPECT_LT(box.green(), ground.green() / 2 + 10);
  EXPECT_GT(shot.pixelColor((cards[1].rect.topLeft() + QPointF(106, 1)).toPoint()).red(), 200);
  EXPECT_LT(shot.pixelColor((cards[0].rect.topLeft() + QPointF(106, 1)).toPoint()).red(), 100);

  // Tooltips and taps belong to the cards; a tap on a line goes to the map.
  QHelpEvent help(QEvent::ToolTip, cards[1].rect.center().toPoint(),
                  map.mapToGlobal(cards[1].rect.center().toPoint()));
  QCoreApplication::sendEvent(&map, &help);
  EXPECT_EQ(QToolTip::text(), QString::fromUtf8("Spruce · Shortest · 4.5 m"));
  QSignalSpy mapTaps(&map, &MapWidget::tapped);
  click(cards[1].rect.center());
  click(cards[0].rect.topLeft() + QPointF(10, 10));
  click(right + QPointF(9, 0));
  EXPECT_EQ(tapped, (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(mapTaps.count(), 1);

  // A language switch repaints the cards with the new texts.
  QSignalSpy repaints(layer, &forestry_map::Layer::repaintRequested);
  ASSERT_TRUE(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv));
  EXPECT_GE(repaints.count(), 1);
  EXPECT_EQ(layer->toolTip(cards[1].rect.center(), map.camera()), QString::fromUtf8("Spruce · Kortast · 4,5 m"));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);

  // New inputs take the old cards away.
  layer->setInputs({});
  EXPECT_TRUE(layer->placed(map.camera()).empty());
  EXPECT_EQ(image().pixelColor((cards[0].rect.topLeft() + QPointF(150, 45)).toPoint()), ground);
}

// Four cards by piles crowded round the machine, on the map of the object
// map card at 1045 × 640 and on a 1024 × 768 screen (with the card's panel,
// button column and sheet kept clear) and in a cell of the HPR grid under
// its name bar, in both languages: no card lies on another (no pixel shows
// two cards' boxes one over the other), and none lies under what it keeps
// clear.
TEST_F(LogCardsOnMap, CardsNeverLieOnOneAnotherWhereTheMapIsSmall) {
  // The card's sheet, collapsed.
  constexpr int kSheet = ui::workspace::Grabber::kHeight;
  const struct {
    const char* name;
    QSize size;
    std::function<std::vector<QRectF>(const QSize&)> controls;
  } scenes[] = {
      {"map card at 1045 x 640", {575, 587},
       [](const QSize& s) {
         return std::vector<QRectF>{{8, 8, 300, 150}, {s.width() - 52.0, 60, 44, 320}, {0, s.height() - double(kSheet), 575, double(kSheet)}};
       }},
      {"map card on 1024 x 768", {554, 715},
       [](const QSize& s) {
         return std::vector<QRectF>{{8, 8, 300, 150}, {s.width() - 52.0, 60, 44, 320}, {0, s.height() - double(kSheet), 554, double(kSheet)}};
       }},
      {"HPR grid cell", {348, 200}, [](const QSize& s) { return std::vector<QRectF>{{0, 0, double(s.width()), 26}}; }},
  };
  const QColor ground = QColor::fromRgba(kGround);
  // A card's box over the ground, and two boxes one over the other.
  const auto over = [](const QColor& under) {
    const double a = 0x99 / 255.0;
    return QColor(qRound(under.red() * (1 - a) + 0x11 * a), qRound(under.green() * (1 - a) + 0x11 * a),
                  qRound(under.blue() * (1 - a) + 0x11 * a));
  };
  const QColor twice = over(over(ground));
  for (const auto& scene : scenes) {
    for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
      SCOPED_TRACE(std::string(scene.name) + (locale == i18n::AppLocale::en ? " en" : " sv"));
      ASSERT_TRUE(i18n::LocaleSettings::instance().setLocale(locale));
      map.resize(scene.size);
      QCoreApplication::processEvents();
      const QPointF location = map.camera().project(map.camera().centre());
      const QPointF piles[] = {{60, -40}, {60, -40}, {-70, 30}, {20, 70}};
      LogCardsLayer::Inputs inputs;
      for (std::int64_t key = 1; key <= 4; ++key) {
        inputs.logs.push_back(uniqueLog({.logKey = key, .position = at(location + piles[key - 1])}));
      }
      inputs.location = at(location);
      inputs.metresToPile = [](const services::UniqueLog& u) { return std::optional<std::int64_t>(u.log.id.logKey); };
      auto layer = map.add(std::make_unique<LogCardsLayer>(std::move(inputs)));
      const auto controls = scene.controls(scene.size);
      layer->setKeepClear([&] { return controls; });
      const QImage shot = image();
      const auto cards = layer->placed(map.camera());
      ASSERT_EQ(cards.size(), 4u);
      for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_TRUE(QRectF(map.rect()).contains(cards[i].rect)) << "card " << i;
        for (const QRectF& control : controls) EXPECT_FALSE(overlap(cards[i].rect, control)) << "card " << i;
        // A card that shares another's rectangle is shown on it.
        for (std::size_t j = 0; j < i; ++j) {
          if (cards[i].rect != cards[j].rect) {
            EXPECT_FALSE(overlap(cards[i].rect, cards[j].rect)) << j << ", " << i;
          }
        }
      }
      // Cards that only touch blend their smoothed edges: a band along
      // each edge is not counted.
      const auto onEdge = [&cards](int x, int y) {
        const QPointF p(x + 0.5, y + 0.5);
        return std::any_of(cards.begin(), cards.end(), [&p](const LogCardsLayer::Placed& card) {
          return card.rect.adjusted(-2, -2, 2, 2).contains(p) && !card.rect.adjusted(2, 2, -2, -2).contains(p);
        });
      };
      int doubled = 0;
      for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
          if (onEdge(x, y)) continue;
          const QColor c = shot.pixelColor(x, y);
          doubled += std::abs(c.red() - twice.red()) <= 2 && std::abs(c.green() - twice.green()) <= 2 &&
                     std::abs(c.blue() - twice.blue()) <= 2;
        }
      }
      EXPECT_LT(doubled, 40) << "pixels where one card's box lies over another's";
      map.clearLayers();
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

using ClipNotingCards = ClipNoting<LogCardsLayer>;

TEST_F(LogCardsOnMap, NewInputsRepaintOnlyTheCardsThatLookOtherwise) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  // A button over the map far from the cards; counts its paints.
  auto* button = new QPushButton(QStringLiteral("+"));
  button->setFixedSize(44, 44);
  testing_support::PaintCounter buttonPaints(*button);
  map.addControl(button, Qt::AlignTop | Qt::AlignRight, QMargins(8, 8, 8, 8));

  // Two piles far apart, the machine between them; the metres to the piles
  // and the logs are the test's to change.
  const QPointF location = map.camera().project(map.camera().centre());
  const QPointF right = location + QPointF(250, 100);
  const QPointF left = location + QPointF(-250, 100);
  std::map<std::int64_t, std::int64_t> metres{{1, 10}, {2, 20}, {3, 30}};
  std::vector<QRectF> keepClear;
  std::int64_t fixes = 0;
  const auto inputs = [&](std::int64_t leftKey, const QPointF& machine) {
    // The distance from the finder's centre is not shown on a card.
    LogCardsLayer::Inputs in;
    in.logs = {uniqueLog({.logKey = 1, .position = at(right)}), uniqueLog({.logKey = leftKey, .position = at(left)})};
    in.logs[0].distance = ++fixes;
    in.location = at(machine);
    in.metresToPile = [&](const services::UniqueLog& u) { return std::optional(metres[u.log.id.logKey]); };
    return in;
  };
  auto* layer = map.add(std::make_unique<ClipNotingCards>(inputs(2, location)));
  layer->setKeepClear([&] { return keepClear; });
  map.repaint();
  const auto cardsNow = [&] { return layer->placed(map.camera()); };
  const auto cards = cardsNow();
  ASSERT_EQ(cards.size(), 2u);

  struct Step {
    const char* what;
    std::function<void()> change;
    enum { nothing, rightCard, leftCard, whole } repainted;
  };
  const std::vector<Step> steps = {
      {"new inputs once: the map keeps the rest as pictures", [&] { layer->setInputs(inputs(2, location)); },
       Step::whole},
      {"a fix that changes nothing the cards show", [&] { layer->setInputs(inputs(2, location)); }, Step::nothing},
      {"the right card's metres change", [&] {
         metres[1] = 11;
         layer->setInputs(inputs(2, location));
       }, Step::rightCard},
      {"the left card shows another log", [&] { layer->setInputs(inputs(3, location)); }, Step::leftCard},
      {"what the cards keep clear moves before the frame: the left card moves too", [&] {
         metres[1] = 12;
         layer->setInputs(inputs(3, location));
         keepClear = {cards[1].rect.adjusted(-30, -30, 30, 30)};
       }, Step::whole},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int paintsBefore = layer->paints;
    const int buttonBefore = buttonPaints.paints();
    step.change();
    // A card with a new body waits for it to be drawn on a worker.
    if (step.repainted == Step::rightCard || step.repainted == Step::leftCard) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return layer->paints > paintsBefore; }, 10'000));
    }
    // The update asked for, and where the frame could not show everything,
    // the whole view asked for after it and its frame.
    for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
    const auto now = cardsNow();
    switch (step.repainted) {
      case Step::nothing:
        EXPECT_EQ(layer->paints, paintsBefore);
        break;
      case Step::rightCard:
      case Step::leftCard: {
        const std::size_t changed = step.repainted == Step::rightCard ? 0 : 1;
        EXPECT_GT(layer->paints, paintsBefore);
        ASSERT_FALSE(layer->clip.isEmpty());
        EXPECT_TRUE(layer->clip.contains(now[changed].rect.toAlignedRect()));
        EXPECT_FALSE(layer->clip.intersects(now[1 - changed].rect.toAlignedRect()));
        EXPECT_EQ(buttonPaints.paints(), buttonBefore);
        break;
      }
      case Step::whole:
        EXPECT_TRUE(layer->clip.isEmpty() || layer->clip.contains(map.rect()));
        break;
    }
    const QImage shown = map.screen()->grabWindow(map.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = map.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == full);
  }
  EXPECT_NE(cardsNow()[1].rect, cards[1].rect);
}

// A card that shows a new log is drawn on a worker before it is shown:
// until then the map shows, and taps, the cards before. What the worker drew
// in a language switched away from meanwhile is not shown, and a hidden map
// takes new cards at once, drawing nothing ahead. Each ends as a layer new
// to the same cards draws them.
TEST_F(LogCardsOnMap, ANewCardIsDrawnAheadAndShownWhenReady) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  const QPointF location = map.camera().project(map.camera().centre());
  const QPointF right = location + QPointF(250, 100);
  const QPointF left = location + QPointF(-250, 100);
  std::vector<std::int64_t> tapped;
  const auto inputs = [&](std::int64_t leftKey) {
    LogCardsLayer::Inputs in;
    in.logs = {uniqueLog({.logKey = 1, .position = at(right)}),
               uniqueLog({.logKey = leftKey, .length = 400 + 10 * leftKey, .position = at(left)})};
    in.location = at(location);
    in.tap = [&](const services::UniqueLog& u) { tapped.push_back(u.log.id.logKey); };
    return in;
  };
  auto* layer = map.add(std::make_unique<LogCardsLayer>(inputs(2)));
  map.repaint();
  const auto leftCard = [&] { return layer->placed(map.camera())[1].rect; };
  const auto leftKey = [&] { return layer->inputs().logs[1].log.id.logKey; };
  // The map as a layer new to the same cards draws it, all at once.
  const auto drawnAfresh = [&](std::int64_t key) {
    MapWidget other(clock, clock, map.camera());
    other.resize(map.size());
    other.setBackground(QColor::fromRgba(kGround));
    other.add(std::make_unique<LogCardsLayer>(inputs(key)));
    return other.grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const auto shown = [&] { return map.grab().toImage().convertToFormat(QImage::Format_RGB32); };

  struct Step {
    const char* what;
    std::int64_t key;
    bool switchLanguage;
    bool hidden;
  };
  const Step steps[] = {
      {"a new log on the left", 3, false, false},
      {"a new log, and the language switched while it is drawn", 4, true, false},
      {"a new log on a hidden map", 5, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::int64_t before = leftKey();
    if (step.hidden) map.hide();
    layer->setInputs(inputs(step.key));
    if (step.hidden) {
      EXPECT_EQ(leftKey(), step.key);
      map.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    } else {
      // The card before until the new one is drawn (the worker may be done
      // at once); a tap goes to the card as it stands.
      const std::int64_t seen = leftKey();
      EXPECT_TRUE(seen == before || seen == step.key) << seen;
      tapped.clear();
      click(leftCard().center());
      EXPECT_EQ(tapped, std::vector<std::int64_t>{seen});
      if (step.switchLanguage) {
        ASSERT_TRUE(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv));
      }
      ASSERT_TRUE(QTest::qWaitFor([&] { return leftKey() == step.key; }, 10'000));
    }
    EXPECT_TRUE(shown() == drawnAfresh(step.key));
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  }
}

}  // namespace
