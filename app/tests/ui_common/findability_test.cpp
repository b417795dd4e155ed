// Findability, its colours and the texts that present a unique log, in the
// program's language.
#include "ui/workspace/unique_logs/findability.h"

#include <cmath>
#include <limits>

#include <QLocale>
#include <gtest/gtest.h>

#include "i18n/locale_settings.h"
#include "unique_log_samples.h"

namespace {

using namespace unique_log_samples;
using services::Relative;
using services::Standout;
using ui::workspace::Findability;
using ui::workspace::findabilityColor;
using ui::workspace::findabilityOf;
namespace findability = ui::workspace::findability;

// The tests built on this fixture change two process-wide settings, the program's language and
// Qt's default locale. Both are put back after each test, so no test depends on which one ran
// before it.
class FindabilityTexts : public ::testing::Test {
 protected:
  void TearDown() override {
    // TearDown also runs after a failed ASSERT has left a test body early, so a switch to Swedish
    // cannot leak into the tests that expect English.
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    QLocale::setDefault(QLocale::c());
  }
  // ASSERT_TRUE needs a function that returns void, and a failure returns from this helper only:
  // the test is marked as failed but its body goes on.
  static void use(i18n::AppLocale locale) { ASSERT_TRUE(i18n::LocaleSettings::instance().setLocale(locale)); }
};

// Both bounds are closed on the outside: 2.0 is already easy and 1.0 is still alike, so doubtful
// is the open range between them. A NaN margin must end as alike; since every ordered comparison
// with NaN is false, the order of the checks in findabilityOf matters.
TEST(Findability, ClassesAtTheirBoundsAndTheirColours) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double eyeMargin;
    Findability expected;
  } cases[] = {{2.0, Findability::easy},    {kInfinity, Findability::easy}, {1.99, Findability::doubtful},
               {1.01, Findability::doubtful}, {1.0, Findability::alike},    {0.0, Findability::alike},
               {-kInfinity, Findability::alike}, {nan, Findability::alike}};
  for (const auto& c : cases) EXPECT_EQ(findabilityOf(c.eyeMargin), c.expected) << c.eyeMargin;

  // rgba() packs alpha first, so the leading FF also checks that the colour is opaque.
  EXPECT_EQ(findabilityColor(Findability::easy).rgba(), 0xFF29BC2Eu);
  EXPECT_EQ(findabilityColor(Findability::doubtful).rgba(), 0xFFFFC107u);
  EXPECT_EQ(findabilityColor(Findability::alike).rgba(), 0xFF8A8A8Au);
  // The overload for a whole log goes by its eye margin: 1.5 lies between 1 and 2, which gives the
  // doubtful amber.
  EXPECT_EQ(findabilityColor(uniqueLog({.eyeMargin = 1.5})).rgba(), 0xFFFFC107u);
}

// A figure is rounded to one decimal and keeps a trailing zero, so 3 gives 3.0 and -2.26 gives
// -2.3. Thousands are not grouped, and both infinities give the same sign without a minus.
TEST_F(FindabilityTexts, FiguresHaveOneDecimalAndACommaOnlyInTheProgramsSwedish) {
  const struct {
    double value;
    const char* english;
    const char* swedish;
  } cases[] = {{12.5, "12.5", "12,5"},     {3, "3.0", "3,0"},       {0.04, "0.0", "0,0"},
               {-2.26, "-2.3", "-2,3"},    {1234.56, "1234.6", "1234,6"},
               {kInfinity, "\u221E", "\u221E"}, {-kInfinity, "\u221E", "\u221E"}};
  // The language is passed in here, so both columns are checked without touching the program's
  // setting.
  for (const auto& c : cases) {
    EXPECT_EQ(findability::figure(c.value, i18n::AppLocale::en), QString::fromUtf8(c.english)) << c.value;
    EXPECT_EQ(findability::figure(c.value, i18n::AppLocale::sv), QString::fromUtf8(c.swedish)) << c.value;
  }
  // The system's locale does not decide; the program's language does.
  QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
  // Without a language argument the figure follows the program, which is still English here, so
  // the point stays although Qt's default is Swedish.
  EXPECT_EQ(findability::figure(12.5), "12.5");
  // Now the two are swapped: an English default with a Swedish program must give the comma.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  use(i18n::AppLocale::sv);
  EXPECT_EQ(findability::figure(12.5), "12,5");
  // Lengths are held in centimetres and shown in metres: 1250 becomes 12,5.
  EXPECT_EQ(findability::lengthFigure(uniqueLog({.length = 1250}).log), "12,5");
}

// Diameters are held in millimetres and shown in whole centimetres. 125 is 12.5 cm and gives 13,
// and 5 is 0.5 cm and gives 1; rounding halves to even would give 12 and 0. A measured 0 shows as
// 0, while only a missing value gives the dash.
TEST_F(FindabilityTexts, DiameterFiguresRoundHalvesAwayFromZeroAndShowADashWhenMissing) {
  const struct {
    std::optional<std::int64_t> mm;
    const char* cm;
  } cases[] = {{125, "13"}, {124, "12"}, {435, "44"}, {5, "1"}, {4, "0"}, {0, "0"}, {std::nullopt, "\u2014"}};
  for (const auto& c : cases) {
    const auto log = uniqueLog({.butt = c.mm, .top = c.mm}).log;
    EXPECT_EQ(findability::buttFigure(log), QString::fromUtf8(c.cm));
    EXPECT_EQ(findability::topFigure(log), QString::fromUtf8(c.cm));
  }
}

// The parts are joined in the order species, what stands out, figure. With onlySpecies the name
// moves into the phrase itself instead of standing in front.
TEST_F(FindabilityTexts, StandoutTextsInEnglishAndSwedish) {
  // The defaults of 435 and 180 mm show as 44 and 18 cm. No comparison is set, so a combination
  // built here gets the general wording about length and thickness.
  const auto log = [](Standout standout, std::optional<std::string> species = std::nullopt,
                      std::optional<std::int64_t> butt = 435, std::optional<std::int64_t> top = 180) {
    return uniqueLog({.length = 1250, .butt = butt, .top = top, .standout = standout, .species = species});
  };
  // A combination with a comparison is worded by its relatives, here longer and thinner than
  // typical. The diameter shown is the butt's, the top's when the butt is missing, and none when
  // both are.
  const auto sized = [](std::optional<std::int64_t> butt, std::optional<std::int64_t> top) {
    return uniqueLog({.length = 1250,
                      .butt = butt,
                      .top = top,
                      .standout = Standout::combination,
                      .species = std::nullopt,
                      .comparison = typical(480, 300, 170, Relative::more, Relative::less)});
  };
  const struct {
    services::UniqueLog log;
    const char* english;
    const char* swedish;
  } cases[] = {
      {log(Standout::alone), "The only log", "Enda stocken"},
      {log(Standout::alone, "Pine"), "Pine · The only log", "Pine · Enda stocken"},
      {log(Standout::onlySpecies, "Birch"), "The only Birch", "Enda Birch"},
      {log(Standout::onlySpecies), "The only one of its species", "Enda av sitt trädslag"},
      {log(Standout::longest), "Longest · 12.5 m", "Längst · 12,5 m"},
      {log(Standout::shortest, "Spruce"), "Spruce · Shortest · 12.5 m", "Spruce · Kortast · 12,5 m"},
      {log(Standout::length), "Its length · 12.5 m", "Längden · 12,5 m"},
      {log(Standout::thickestButt), "Thickest butt · 44 cm", "Grövst rot · 44 cm"},
      {log(Standout::thinnestButt), "Thinnest butt · 44 cm", "Klenast rot · 44 cm"},
      {log(Standout::butt, std::nullopt, std::nullopt), "Its butt · — cm", "Roten · — cm"},
      {log(Standout::thickestTop), "Thickest top · 18 cm", "Grövst topp · 18 cm"},
      {log(Standout::thinnestTop), "Thinnest top · 18 cm", "Klenast topp · 18 cm"},
      {log(Standout::top, std::nullopt, 435, std::nullopt), "Its top · — cm", "Toppen · — cm"},
      {log(Standout::combination), "Length and thickness", "Längd och grovlek"},
      {sized(435, 180), "Long and thin · 12.5 m · 44 cm", "Lång och klen · 12,5 m · 44 cm"},
      {sized(std::nullopt, 180), "Long and thin · 12.5 m · 18 cm", "Lång och klen · 12,5 m · 18 cm"},
      {sized(std::nullopt, std::nullopt), "Long and thin · 12.5 m", "Lång och klen · 12,5 m"},
      {log(Standout::none, "Spruce"), "Spruce · Like another log", "Spruce · Lik en annan stock"},
  };
  for (const auto& c : cases) EXPECT_EQ(findability::standoutText(c.log), QString::fromUtf8(c.english));
  // The same logs are read again after the switch, so the texts must be made from the language at
  // the time of the call.
  use(i18n::AppLocale::sv);
  for (const auto& c : cases) EXPECT_EQ(findability::standoutText(c.log), QString::fromUtf8(c.swedish));
}

TEST_F(FindabilityTexts, SizeTextNeedsAComparisonWithADiameterRelative) {
  EXPECT_EQ(findability::sizeText(uniqueLog({})), std::nullopt);
  // This comparison has a relative length but no relative diameter, and one without the other
  // gives no text.
  EXPECT_EQ(findability::sizeText(uniqueLog({.comparison = typical(450, 300, 170, Relative::more)})), std::nullopt);
  const struct {
    Relative length, diameter;
    const char* words;
  } cases[] = {{Relative::more, Relative::more, "Long and thick"},
               {Relative::typical, Relative::typical, "Medium long and medium thick"},
               {Relative::less, Relative::less, "Short and thin"}};
  for (const auto& c : cases) {
    // 430 cm gives 4.3 m, and 255 mm is 25.5 cm, which rounds up to 26. Only the words differ
    // between the cases.
    const auto text = findability::sizeText(
        uniqueLog({.length = 430, .butt = 255, .comparison = typical(450, 300, 170, c.length, c.diameter)}));
    // An optional compares directly with a string, so a missing text fails the check without being
    // dereferenced.
    EXPECT_EQ(text, QString::fromUtf8(c.words) + QString::fromUtf8(" · 4.3 m · 26 cm"));
  }
  use(i18n::AppLocale::sv);
  // Length and diameter get their words independently: a typical length goes with a thick
  // diameter.
  EXPECT_EQ(findability::sizeText(uniqueLog(
                {.length = 430, .butt = 255, .comparison = typical(450, 300, 170, Relative::typical, Relative::more)})),
            QString::fromUtf8("Medellång och grov · 4,3 m · 26 cm"));
}

TEST_F(FindabilityTexts, MarginsToolTipShowsInfinityAndTheOutlineHintOnlyWithAComparison) {
  EXPECT_EQ(findability::marginsToolTip(uniqueLog({.eyeMargin = kInfinity, .margin = 2.5})),
            QString::fromUtf8("By eye ∞ · margin 2.5"));
  // A comparison without any relatives is enough for the outline hint, which follows on a line of
  // its own. The margins use the one-decimal figures, so 1.26 shows as 1.3.
  EXPECT_EQ(findability::marginsToolTip(uniqueLog({.eyeMargin = 1.26, .margin = 3, .comparison = typical(450, 300, 170)})),
            QString::fromUtf8("By eye 1.3 · margin 3.0\nDashed outline: a typical log of the same species nearby."));
  use(i18n::AppLocale::sv);
  EXPECT_EQ(findability::marginsToolTip(uniqueLog({.eyeMargin = 2.5, .margin = 1.5, .comparison = typical(450, 300, 170)})),
            QString::fromUtf8("Ögonmått 2,5 · marginal 1,5\nStreckad kontur: en typisk stock av samma trädslag i närheten."));
}

}  // namespace
