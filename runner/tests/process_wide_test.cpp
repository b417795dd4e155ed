// The composition root's process-wide objects: made before everything else
// of the program, reachable through their accessors while it lives, gone
// after every other part, and no accessor answers once the program is gone.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/preferences.h"
#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "program/program.h"
#include "program_features.h"
#include "services/language_preference.h"
#include "services/lightweight_mode.h"
#include "services/preference_cache.h"
#include "services/process_wide.h"
#include "startup/main_window.h"

namespace {

// A part made after the process-wide objects; going, it reads through every
// accessor what the program's parts read.
struct LastWords {
  explicit LastWords(std::vector<std::string>& out) : heard(out) {}
  ~LastWords() {
    heard.push_back(i18n::t("nav.dashboard").toStdString());
    heard.push_back(services::LightweightMode::on() ? "lightweight" : "full");
    heard.push_back(services::PreferenceCache::instance().getString("colour").value_or("none"));
    heard.push_back(i18n::languageCode(i18n::AppLocaleUtils::instance().parse(u"sv-SE")).toStdString());
    services::LanguagePreference::registerTextHolder("lastWords", [] {});
  }
  std::vector<std::string>& heard;
};

void runProgramAndEnd(std::vector<std::string>* heard = nullptr) {
  foundation::MemoryPreferences store;
  store.setString("colour", "green");
  program::Program program;
  auto& processWide = runner::provideProcessWide(program, store);
  auto& window = program.adoptObject(new startup::MainWindow());
  runner::provideBasics(program, window);
  if (heard) program.make<LastWords>(*heard);

  EXPECT_EQ(&program.get<services::ProcessWide>(), &processWide);
  EXPECT_EQ(&services::PreferenceCache::instance(), &processWide.preferences());
  EXPECT_EQ(&program.get<foundation::Preferences>(), &processWide.preferences());
  EXPECT_EQ(&i18n::LocaleSettings::instance(), &processWide.locale());
  services::LightweightMode::set(true);
  EXPECT_EQ(store.getString(services::LightweightMode::kKey), "true");
}

TEST(ProcessWideTest, TheRootMakesThemFirstAndTheyOutliveEveryOtherPart) {
  std::vector<std::string> heard;
  runProgramAndEnd(&heard);
  EXPECT_EQ(heard, (std::vector<std::string>{"Dashboard", "lightweight", "green", "sv"}));
}

TEST(ProcessWideDeathTest, NoAccessorAnswersOnceTheProgramIsGone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::pair<std::string, std::function<void()>>> accessors{
      {"AppLocaleUtils", [] { i18n::AppLocaleUtils::instance(); }},
      {"PreferenceCache", [] { services::PreferenceCache::instance(); }},
      {"LocaleSettings", [] { i18n::t("nav.dashboard"); }},
      {"LanguageTextHolders", [] { services::LanguagePreference::clearTextHolders(); }},
      {"LightweightMode", [] { services::LightweightMode::on(); }},
  };
  runProgramAndEnd();
  for (const auto& [name, reach] : accessors) {
    EXPECT_DEATH(reach(), name + ": none installed by the program") << name;
  }
}

}  // namespace
