/*
 * Checks how language tags are mapped to the two languages of the program, English and Swedish.
 * parse handles a single tag and falls back to English for whatever is not a well-formed Swedish
 * tag. fromDeviceLanguages walks an ordered list and stops at the first entry that clearly names
 * one of the two languages.
 */
#include <gtest/gtest.h>

#include "i18n/app_locale.h"

namespace i18n {
namespace {

TEST(AppLocaleTest, NamesAndTags) {
  EXPECT_EQ(languageCode(AppLocale::en), "en");
  EXPECT_EQ(languageCode(AppLocale::sv), "sv");
  EXPECT_EQ(toString(AppLocale::sv), "AppLocale.sv");
  const auto& utils = AppLocaleUtils::instance();
  EXPECT_EQ(utils.baseLocale(), AppLocale::en);
  EXPECT_EQ(utils.locales(), (std::vector<AppLocale>{AppLocale::en, AppLocale::sv}));
  const QList<QLocale> supported = utils.supportedLocales();
  ASSERT_EQ(supported.size(), 2);
  EXPECT_EQ(supported[0].language(), QLocale::English);
  EXPECT_EQ(supported[1].language(), QLocale::Swedish);
}

TEST(AppLocaleTest, ParseTakesSwedishOnlyFromAWellFormedSwedishTag) {
  // Case matters: "SV" and "sv-se" are not accepted as Swedish. A script such as Latn may come
  // before the region, and the region is two capitals or three digits, so "sv-150" passes and
  // "sv-SWE" does not.
  const struct {
    const char* tag;
    AppLocale expected;
  } cases[] = {
      {"sv", AppLocale::sv},       {"sv-SE", AppLocale::sv},      {"sv_FI", AppLocale::sv},
      {"sv-Latn-SE", AppLocale::sv}, {"sv_Latn", AppLocale::sv},  {"sv-150", AppLocale::sv},
      {"en", AppLocale::en},       {"en-US", AppLocale::en},      {"de", AppLocale::en},
      {"fi-FI", AppLocale::en},    {"SV", AppLocale::en},         {"sv-se", AppLocale::en},
      {"", AppLocale::en},         {"sv-", AppLocale::en},        {"sv-SE-x", AppLocale::en},
      {" sv", AppLocale::en},      {"svenska", AppLocale::en},    {"sv-SWE", AppLocale::en},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppLocaleUtils::instance().parse(QString::fromUtf8(c.tag)), c.expected) << c.tag;
  }
}

TEST(AppLocaleTest, DeviceRuleTakesTheFirstLanguageThatDecides) {
  // Other languages are skipped: {"de", "sv"} gives Swedish. English must count as a decision of
  // its own, or {"en-GB", "sv-SE"} would run on to Swedish. An empty or undecided list gives
  // English.
  const struct {
    QStringList device;
    AppLocale expected;
  } cases[] = {
      {{"de", "sv"}, AppLocale::sv},
      {{"de", "en", "sv"}, AppLocale::en},
      {{"fi"}, AppLocale::en},
      {{}, AppLocale::en},
      {{"de-DE", "sv-SE", "en-US"}, AppLocale::sv},
      {{"en-GB", "sv-SE"}, AppLocale::en},
      // A tag that parses to English without being English does not decide.
      {{"EN", "sv"}, AppLocale::sv},
      {{"sv_FI"}, AppLocale::sv},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppLocaleUtils::instance().fromDeviceLanguages(c.device), c.expected) << c.device.join(',').toStdString();
  }
}

}  // namespace
}  // namespace i18n
