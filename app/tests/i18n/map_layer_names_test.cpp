// The base-map menu names its overlays in the language chosen, as it does
// its base maps: no Swedish names in the English menu.
#include <gtest/gtest.h>

#include <QMenu>

#include "forestry_map/tiles/tile_selector.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"

namespace {

using forestry_map::OverlayLayerType;

class MapLayerNamesTest : public ::testing::Test {
 protected:
  // The locale lives in one process-wide object, so a Swedish setting left here would reach the
  // tests that run later. The destructor puts English back even when an assertion ends the test
  // early.
  ~MapLayerNamesTest() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }

  // The texts of the menu's rows, as the program's lookup gives them.
  static QStringList menuRows() {
    // Each call builds a new selector after the test has set the locale, so no row can carry over
    // a text from an earlier language.
    forestry_map::TileSelector selector([](const char* id) { return i18n::t(id); });
    forestry_map::TileSelector::State state;
    state.available.assign(std::begin(forestry_map::kAllOverlays), std::end(forestry_map::kAllOverlays));
    state.swedenOrthophotoAvailable = true;
    selector.setState(state);
    selector.openMenu();
    QStringList rows;
    // Separators carry no name, so the positions the test compares count named rows only.
    for (auto* action : selector.menu()->actions()) {
      if (!action->isSeparator()) rows << action->text();
    }
    selector.menu()->close();
    return rows;
  }
};

TEST_F(MapLayerNamesTest, OverlaysAreNamedInTheLanguageChosen) {
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  EXPECT_EQ(menuRows(), (QStringList{"Aerial photo (Sweden)", "Aerial photo (Germany)", "Default", "Blackout",
                                     "Key habitats & nature values", "Swamp forest", "Felling notifications",
                                     "Completed fellings", "Hillshade",
                                     QString::fromUtf8("Slope (yellow >10°, orange >20°, red >30°)")}));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  const QStringList swedish = menuRows();
  // The comparison below starts at position 4: mid(4) drops positions 0 to 3 (in the English order
  // the two aerial photos, Default and Blackout) and leaves six rows, 4 + 6 = 10. Those first four
  // count only towards this size.
  ASSERT_EQ(swedish.size(), 10);
  EXPECT_EQ(swedish.mid(4), (QStringList{QString::fromUtf8("Nyckelbiotoper & naturvärden"), "Sumpskog",
                                         QString::fromUtf8("Avverkningsanmälningar"), QString::fromUtf8("Utförda avverkningar"),
                                         QString::fromUtf8("Terrängskuggning"),
                                         QString::fromUtf8("Lutning (gul >10°, orange >20°, röd >30°)")}));
}

}  // namespace
