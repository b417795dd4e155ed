// Figures follow the language chosen: one Swedish screen never shows "4,1 m"
// beside "≈ 7.7 m³".
#include <gtest/gtest.h>

#include "i18n/locale_settings.h"
#include "i18n/text_args.h"
#include "i18n/texts.h"
#include "ui/workspace/forwarding/nearby_landings.h"
#include "ui/workspace/card/layers/estimated_piles_layer.h"
#include "ui/workspace/unique_logs/findability.h"

namespace {

class DecimalMarkTest : public ::testing::Test {
 protected:
  // The language belongs to a program-wide object, so it is set back to English here. A destructor
  // does this even when a check has ended the test early.
  ~DecimalMarkTest() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }
};

TEST_F(DecimalMarkTest, EveryFigureTakesTheDecimalMarkOfTheLanguage) {
  // 7.66 is rounded to one decimal, giving 7.7 or 7,7, while 12.5 is written without a fixed
  // number of decimals. The name "Spruce" is data and stays the same in both languages.
  const struct {
    i18n::AppLocale locale;
    const char* oneDecimal;
    const char* shortest;
    const char* pileLine;
  } cases[] = {
      {i18n::AppLocale::en, "7.7", "12.5", "Spruce: 3, ≈ 7.7 m³"},
      {i18n::AppLocale::sv, "7,7", "12,5", "Spruce: 3 st, ≈ 7,7 m³"},
  };
  for (const auto& c : cases) {
    i18n::LocaleSettings::instance().setLocale(c.locale);
    SCOPED_TRACE(i18n::languageCode(c.locale).toStdString());
    EXPECT_EQ(i18n::decimal(7.66, 1), QString::fromUtf8(c.oneDecimal));
    EXPECT_EQ(i18n::Arg(12.5).text(), QString::fromUtf8(c.shortest));
    // With zero decimals there is no mark at all, so both languages give the same text.
    EXPECT_EQ(i18n::decimal(3.0, 0), QStringLiteral("3"));
    // What the screens put side by side: log lengths, volumes of loads,
    // landings and piles.
    EXPECT_EQ(ui::workspace::findability::figure(7.66), QString::fromUtf8(c.oneDecimal));
    EXPECT_EQ(ui::workspace::forwarding::oneDecimal(7.66), QString::fromUtf8(c.oneDecimal));
    services::PileAssortment pile{"s", std::string("Spruce"), 3, 7.66};
    // Only the beginning is compared, so the tool tip may go on after the line for this pile.
    EXPECT_TRUE(ui::workspace::PlaceDot::toolTip({pile}).startsWith(QString::fromUtf8(c.pileLine)))
        << ui::workspace::PlaceDot::toolTip({pile}).toStdString();
  }
}

}  // namespace
