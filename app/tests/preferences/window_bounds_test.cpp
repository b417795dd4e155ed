/*
 * Checks how window bounds are kept as one text of four numbers: left, top, width and height.
 * Normal and minimized bounds have keys of their own and share the text form, but only the normal
 * ones are raised to a least size when loaded.
 */
#include <gtest/gtest.h>

#include "foundation/preferences.h"
#include "services/preferences/window_bounds_persistence.h"

namespace services {
namespace {

using WBP = WindowBoundsPersistence;

// 700 x 500 grows to 900 x 600 with the corner left at 100,50; 1200 x 800 is already large enough.
TEST(WindowBounds, NormalBoundsAreWidenedMinimizedBoundsAreNot) {
  foundation::MemoryPreferences prefs;
  prefs.setString(WBP::kNormalKey, "100.0,50.0,700.0,500.0");
  prefs.setString(WBP::kMinimizedKey, "100.0,50.0,700.0,500.0");
  EXPECT_EQ(WBP::loadNormalBounds(prefs), QRectF(100, 50, 900, 600));
  EXPECT_EQ(WBP::loadMinimizedBounds(prefs), QRectF(100, 50, 700, 500));
  prefs.setString(WBP::kNormalKey, "100.0,50.0,1200.0,800.0");
  EXPECT_EQ(WBP::loadNormalBounds(prefs), QRectF(100, 50, 1200, 800));
}

// A text reads only with exactly four finite numbers and a width and height above zero. Negative
// positions and exponents are fine: 1e3 is 1000.
TEST(WindowBounds, TextsThatReadAndTextsThatDoNot) {
  struct Case {
    std::optional<std::string> text;
    std::optional<QRectF> rect;
  } cases[] = {
      {"100,50,1045,640", QRectF(100, 50, 1045, 640)},
      {"-12.5,3.25,1e3,640.0", QRectF(-12.5, 3.25, 1000, 640)},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"1,2,3", std::nullopt},
      {"1,2,3,4,5", std::nullopt},
      {"a,2,3,4", std::nullopt},
      {"1,2,0,4", std::nullopt},
      {"1,2,3,-4", std::nullopt},
      {"1,2,inf,4", std::nullopt},
      {"nan,2,3,4", std::nullopt},
      {"1,,3,4", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WBP::parseBounds(c.text), c.rect) << c.text.value_or("<none>");
  }
}

// Whole numbers get ".0" and 0.1 stays "0.1", yet reading gives back the same values.
TEST(WindowBounds, SavedTextIsShortestRoundTripWithFraction) {
  foundation::MemoryPreferences prefs;
  WBP::saveNormalBounds(QRectF(100, 50, 1045, 640), prefs);
  EXPECT_EQ(prefs.getString(WBP::kNormalKey), "100.0,50.0,1045.0,640.0");
  WBP::saveMinimizedBounds(QRectF(12.5, -3, 0.1, 333.3), prefs);
  EXPECT_EQ(prefs.getString(WBP::kMinimizedKey), "12.5,-3.0,0.1,333.3");
  EXPECT_EQ(WBP::loadMinimizedBounds(prefs), QRectF(12.5, -3, 0.1, 333.3));
}

TEST(WindowBounds, NothingSavedGivesNone) {
  foundation::MemoryPreferences prefs;
  EXPECT_EQ(WBP::loadNormalBounds(prefs), std::nullopt);
  EXPECT_EQ(WBP::loadMinimizedBounds(prefs), std::nullopt);
}

}  // namespace
}  // namespace services
