// The map card's layer switches (LayerFilterBloc), the layer menu over a
// real map widget and the assortment menu, driven with clicks offscreen.
#include <gtest/gtest.h>

#include <limits>

#include <QAction>
#include <QApplication>
#include <QTest>

#include "forestry_map/map_widget.h"
#include "i18n/locale_settings.h"
#include "services/forwarding/assortments.h"
#include "shared_theme/app_theme.h"
#include "testing/manual_clock.h"
#include "ui/workspace/card/layer_filter/assortment_filter.h"
#include "ui/workspace/card/layer_filter/layer_filter_bloc.h"
#include "ui/workspace/card/layer_filter/layer_filter_selector.h"

namespace {

using services::Assortment;
using services::LayerType;
using ui::workspace::AssortmentFilter;
using ui::workspace::LayerFilterBloc;
using ui::workspace::LayerFilterEvent;
using ui::workspace::LayerFilterLayer;
using ui::workspace::LayerFilterSelector;
using ui::workspace::LayerFilterState;
using ui::workspace::LayerSwitches;

// Clicks the menu item as the pointer would.
void clickItem(QMenu* menu, QAction* action) {
  // A fatal assertion returns from this helper alone, so after a failure here the calling test
  // still runs on to its own checks. The macros also require the void return type.
  ASSERT_TRUE(menu->isVisible());
  const QRect where = menu->actionGeometry(action);
  // For an action it does not lay out, QMenu returns an empty rectangle, whose centre would aim
  // the click at a wrong spot.
  ASSERT_FALSE(where.isEmpty());
  // The move lets QMenu make the item under the pointer its current one before the press and
  // release arrive.
  QTest::mouseMove(menu, where.center());
  QTest::mouseClick(menu, Qt::LeftButton, {}, where.center());
  QCoreApplication::processEvents();
}

class LayerFilterTest : public ::testing::Test {
 protected:
  // The locale is one setting for the whole process and the labels are compared in English, so it
  // is set anew for each test, whatever ran before.
  LayerFilterTest() { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }
};

TEST_F(LayerFilterTest, TheSwitchesStartAtTheCardDefaultsInTheSavedOrder) {
  LayerFilterBloc bloc;
  // Six layers start on; estimatedPiles and forwarderTrack, on the last line, start off.
  const LayerSwitches expected{
      {LayerType::machineToStem, true},   {LayerType::machineTrack, true}, {LayerType::machineMarkings, true},
      {LayerType::stems, true},           {LayerType::uniqueLogs, true},   {LayerType::uniqueLogsDistribution, true},
      {LayerType::estimatedPiles, false}, {LayerType::forwarderTrack, false}};
  EXPECT_EQ(bloc.current().switches, expected);
  EXPECT_EQ(ui::workspace::layerTypeText(LayerType::uniqueLogsDistribution), "LayerType.uniqueLogsDistribution");
}

// The third field of an event tells a stored value (true) from a user's choice (false). Once the
// user has switched a layer, stored values for that layer are dropped, however late they arrive,
// while untouched layers still take theirs.
TEST_F(LayerFilterTest, AStoredSwitchNeverOverridesTheUsersToggle) {
  LayerFilterBloc bloc;
  std::vector<LayerFilterState> states;
  QObject::connect(&bloc, &LayerFilterBloc::changed, [&](const LayerFilterState& s) { states.push_back(s); });

  bloc.add({LayerType::estimatedPiles, true, false});   // the user: on
  bloc.add({LayerType::estimatedPiles, false, false});  // the user: off again
  // The stored switches arrive late.
  bloc.add({LayerType::estimatedPiles, true, true});
  // The user has not touched stems and it starts on, so a stored false that applies is visible as
  // a change.
  bloc.add({LayerType::stems, false, true});

  EXPECT_FALSE(bloc.current().isOn(LayerType::estimatedPiles)) << "the user's off stays";
  EXPECT_FALSE(bloc.current().isOn(LayerType::stems)) << "a stored switch of another layer applies";
  // The three states are piles on, piles off and stems off; the stored piles event between them
  // emits nothing.
  EXPECT_EQ(states.size(), 3u) << "the ignored stored switch makes no state";
  // Stems was switched too, but by a stored event, so it is not recorded as the user's.
  EXPECT_EQ(bloc.userSwitched(), (std::set<LayerType>{LayerType::estimatedPiles}));

  // A map without an entry gets it added.
  LayerFilterState partial = bloc.current().copyWith({{LayerType::stems, true}});
  EXPECT_FALSE(partial.isOn(LayerType::forwarderTrack)) << "missing counts as off";
}

// Runs the whole circle on a real map: a click on a menu item reaches the bloc as a user's event,
// and the bloc's new state comes back as the item's check mark.
TEST_F(LayerFilterTest, TheLayerMenuSitsTopRightAndAChoiceSwitchesTheLayerAndKeepsTheMenuOpen) {
  testing_support::ManualClock clock;
  forestry_map::MapWidget map(clock, clock, forestry_map::Camera({63, 15}, 5));
  map.resize(600, 400);
  LayerFilterBloc bloc;
  // The map takes ownership of the layer; the returned pointer serves for looking at it while the
  // map lives.
  auto* layer = map.add(std::make_unique<LayerFilterLayer>(bloc));
  map.show();
  QCoreApplication::processEvents();

  LayerFilterSelector* selector = layer->selector();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->geometry().top(), LayerFilterLayer::kTop);
  // QRect::right() is the last column inside the rectangle. On a map 600 wide the last column is
  // 599, so the selector must end at 599 - kRight.
  EXPECT_EQ(selector->geometry().right(), map.width() - 1 - LayerFilterLayer::kRight);
  EXPECT_EQ(selector->button()->toolTip(), "Layer Filter");

  // Tapping the button opens the menu 4 pixels below it.
  QTest::mouseClick(selector->button(), Qt::LeftButton);
  QMenu* menu = selector->menu();
  ASSERT_TRUE(menu->isVisible());
  // The menu is a window of its own, so both sides are compared in global coordinates. The point
  // at the button's height is the first row below it, and adding 4 leaves four rows free.
  EXPECT_EQ(menu->geometry().top(), selector->button()->mapToGlobal(QPoint(0, selector->button()->height())).y() + 4);
  QStringList labels;
  for (QAction* action : menu->actions()) labels << action->text();
  // The menu has an order of its own: Stems comes before Machine Markings here, while the default
  // switches list machineMarkings before stems.
  EXPECT_EQ(labels, (QStringList{"Machine to Stem", "Machine Track", "Stems", "Machine Markings", "Unique Logs",
                                 "Logs Distribution", "Estimated piles", "Forwarder track"}));
  EXPECT_FALSE(selector->item(LayerType::forwarderTrack)->isChecked());

  clickItem(menu, selector->item(LayerType::forwarderTrack));
  EXPECT_TRUE(bloc.current().isOn(LayerType::forwarderTrack));
  EXPECT_TRUE(bloc.userSwitched().contains(LayerType::forwarderTrack)) << "a choice comes from the user";
  EXPECT_TRUE(menu->isVisible()) << "the menu stays open after a choice";
  EXPECT_TRUE(selector->item(LayerType::forwarderTrack)->isChecked());

  // This click works only because the menu is still open after the first one. It covers the other
  // direction, from on to off.
  clickItem(menu, selector->item(LayerType::stems));
  EXPECT_FALSE(bloc.current().isOn(LayerType::stems));
  EXPECT_FALSE(selector->item(LayerType::stems)->isChecked());

  // The button closes the open menu.
  selector->button()->toggleMenu();
  EXPECT_FALSE(menu->isVisible());
}

// Uses the selector without a bloc, so the callback's arguments show exactly what a click reports.
// The switch map holds stems alone, yet the forwarder track must still have an item.
TEST_F(LayerFilterTest, ASwitchMapWithoutTheForwarderTrackShowsItUncheckedAndAChoiceTurnsItOn) {
  std::vector<std::pair<LayerType, bool>> calls;
  LayerFilterSelector selector({{LayerType::stems, true}},
                               [&](LayerType layer, bool value) { calls.emplace_back(layer, value); });
  selector.show();
  selector.button()->toggleMenu();
  EXPECT_FALSE(selector.item(LayerType::forwarderTrack)->isChecked());
  EXPECT_TRUE(selector.item(LayerType::stems)->isChecked());
  clickItem(selector.menu(), selector.item(LayerType::forwarderTrack));
  clickItem(selector.menu(), selector.item(LayerType::stems));
  // Each reported value is the opposite of the mark shown before the click: unchecked
  // forwarderTrack gives true, checked stems gives false.
  EXPECT_EQ(calls, (std::vector<std::pair<LayerType, bool>>{{LayerType::forwarderTrack, true},
                                                            {LayerType::stems, false}}));
  // Neither choice closed the menu, so the test closes it itself.
  selector.menu()->close();
}

// Builds an assortment from the three fields the menu needs. Without a name, its item reads
// "Unclassified".
Assortment assortment(std::string key, std::optional<std::string> name, std::int64_t logs) {
  Assortment a;
  a.key = std::move(key);
  a.name = std::move(name);
  a.logCount = logs;
  return a;
}

// The filter reports a whole new set of keys for each click on a check item, and its owner answers
// with setChosen. The grouping item has a separate callback.
TEST_F(LayerFilterTest, TheAssortmentMenuTogglesKeysKeepsOpenAndOffersGrouping) {
  std::vector<AssortmentFilter::Keys> changes;
  int groupings = 0;
  const std::vector<Assortment> offered{assortment("g1", "Timmer", 120), assortment("p:1:2", std::nullopt, 7)};
  AssortmentFilter filter(
      offered, {}, [&](AssortmentFilter::Keys keys) { changes.push_back(keys); }, [&] { ++groupings; });
  filter.show();
  EXPECT_EQ(filter.button()->toolTip(), "Show assortments");
  EXPECT_TRUE(filter.button()->badge().isEmpty());
  EXPECT_EQ(filter.button()->iconColour(), QColor(255, 255, 255, 138));

  QTest::mouseClick(filter.button(), Qt::LeftButton);
  QMenu* menu = filter.menu();
  ASSERT_TRUE(menu->isVisible());
  EXPECT_TRUE(filter.allItem()->isChecked()) << "nothing chosen: all assortments";
  EXPECT_EQ(filter.item(0)->text(), "Timmer · 120 logs");
  EXPECT_EQ(filter.item(1)->text(), "Unclassified · 7 logs");

  clickItem(menu, filter.item(1));
  // Fatal, because back() on an empty vector in the next check would be undefined.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes.back(), AssortmentFilter::Keys{"p:1:2"});
  EXPECT_TRUE(menu->isVisible()) << "check items keep the menu open";

  // The owner hands the chosen keys back.
  filter.setChosen({"p:1:2", "g1"});
  EXPECT_FALSE(filter.allItem()->isChecked());
  EXPECT_TRUE(filter.item(0)->isChecked());
  EXPECT_EQ(filter.button()->badge(), "2");
  // fromRgba reads alpha, red, green, blue, so this is opaque amber (255, 193, 7), in place of the
  // half-transparent white shown while nothing was chosen.
  EXPECT_EQ(filter.button()->iconColour(), QColor::fromRgba(0xFFFFC107));

  clickItem(menu, filter.item(0));
  // The handed-back set was p:1:2 and g1; clicking the item of g1 reports the set without it.
  EXPECT_EQ(changes.back(), AssortmentFilter::Keys{"p:1:2"}) << "a chosen key is removed";
  clickItem(menu, filter.allItem());
  EXPECT_EQ(changes.back(), AssortmentFilter::Keys{}) << "all assortments: none chosen";

  clickItem(menu, filter.groupItem());
  EXPECT_EQ(groupings, 1);
  EXPECT_FALSE(menu->isVisible()) << "grouping closes the menu";
}

// Draws the menu and searches its pixels, since neither the check marks nor the geometry of the
// items can tell whether the dot and the check box are painted over each other.
TEST_F(LayerFilterTest, AChosenAssortmentShowsItsCheckBoxAndItsColourDotSideBySide) {
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  // The second and third colours of the palette, far from the check box's.
  const std::vector<Assortment> offered{assortment("a", "Timmer", 1), assortment("b", "Massa", 2),
                                        assortment("c", "Energi", 3)};
  // Row 0 stays unchosen as the counterexample. No item is clicked, so both callbacks are left
  // empty.
  AssortmentFilter filter(offered, {"b", "c"}, {}, {});
  filter.show();
  QTest::mouseClick(filter.button(), Qt::LeftButton);
  QMenu* menu = filter.menu();
  ASSERT_TRUE(menu->isVisible());
  // Row rectangles are used below as pixel positions in this picture, which holds while the menu
  // is drawn at one device pixel per logical pixel.
  const QImage shot = menu->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const auto colours = services::assortmentColors(offered);
  const QColor checkFill = shared_theme::AppTheme::current().colors().primary;
  // The columns of a row where `colour` shows.
  auto columnsOf = [&](const QRect& row, const QColor& colour) {
    // The span starts out empty, so an end below 0 means that the colour was not found in the row.
    std::pair<int, int> span{std::numeric_limits<int>::max(), -1};
    for (int y = row.top(); y <= row.bottom(); ++y) {
      for (int x = row.left(); x <= row.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // The differences of the three channels are summed: 5 + 4 + 3 = 12 still matches, which
        // allows for slight rounding but not for strongly blended edge pixels.
        if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                std::abs(c.blue() - colour.blue()) <= 12) {
          span = {std::min(span.first, x), std::max(span.second, x)};
        }
      }
    }
    return span;
  };
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const QRect row = menu->actionGeometry(filter.item(i));
    const auto dot = columnsOf(row, QColor::fromRgba(colours.at(offered[i].key)));
    const auto check = columnsOf(row, checkFill);
    ASSERT_GE(dot.second, 0) << "row " << i << ": no colour dot";
    if (i == 0) {
      EXPECT_LT(check.second, 0) << "not chosen: an empty check box";
      continue;
    }
    ASSERT_GE(check.second, 0) << "row " << i << ": no check box";
    // The spans may come in either order but must share no column: a dot at 10-19 and a check box
    // at 24-37 pass, since 19 < 24.
    EXPECT_TRUE(dot.second < check.first || check.second < dot.first)
        << "row " << i << ": dot at " << dot.first << "-" << dot.second << ", check box at " << check.first << "-"
        << check.second;
    // A difference of 8 means at least nine columns; a dot partly painted over would come out
    // narrower.
    EXPECT_GE(dot.second - dot.first, 8) << "row " << i << ": the whole dot";
  }
  menu->close();
  // The style sheet belongs to the application object that all tests in the process share, so it
  // is cleared again.
  qApp->setStyleSheet(QString());
}

TEST_F(LayerFilterTest, TheMenusSpeakSwedish) {
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  LayerFilterSelector selector(LayerFilterState::initial().switches, {});
  EXPECT_EQ(selector.button()->toolTip(), "Lagerfilter");
  EXPECT_EQ(selector.item(LayerType::forwarderTrack)->text(), "Skotarens körspår");
  AssortmentFilter filter({assortment("g1", "Massa", 3)}, {}, {}, {});
  EXPECT_EQ(filter.item(0)->text(), "Massa · 3 st");
  EXPECT_EQ(filter.groupItem()->text(), "Gruppera sortiment…");
  // Going back to English does two jobs: it shows that an existing selector changes its labels,
  // and it leaves the shared locale as other tests expect it.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  EXPECT_EQ(selector.item(LayerType::forwarderTrack)->text(), "Forwarder track") << "relabelled";
}

}  // namespace
