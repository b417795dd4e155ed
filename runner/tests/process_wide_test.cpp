// The composition root's process-wide objects: made before everything else
// of the program, reachable through their accessors while it lives, gone
// after every other part, and no accessor answers once the program is gone.
// The store is the program's too: its accessor gives it while it lives and
// none once it is gone.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "app_version/error_reporter.h"
#include "communication/bootloader/bundled_firmware.h"
#include "foundation/preferences.h"
#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "program/program.h"
#include "program_features.h"
#include "services/preferences/language_preference.h"
#include "services/preferences/lightweight_mode.h"
#include "services/preferences/preference_cache.h"
#include "services/process/process_wide.h"
#include "startup/main_window.h"
#include "state/store.h"
#include "state/store_install.h"
#include "testing/run_task.h"
#include "ui/pages/ink/ink_page.h"
#include "ui/process_wide_ui.h"
#include "ui/shell/widgets/app_version_banner.h"

namespace {

// A part made after the process-wide objects; going, it reads through every
// accessor what the program's parts read.
struct LastWords {
  // The reference is kept rather than copied because the destructor writes to it; the caller's
  // vector must therefore outlive the program that owns this part.
  explicit LastWords(std::vector<std::string>& out) : heard(out) {}
  ~LastWords() {
    // Each line stands for one accessor, in the order the first test expects its words. An
    // accessor whose object had already gone would end the process here instead of adding a word.
    heard.push_back(i18n::t("nav.dashboard").toStdString());
    heard.push_back(services::LightweightMode::on() ? "lightweight" : "full");
    heard.push_back(services::PreferenceCache::instance().getString("colour").value_or("none"));
    heard.push_back(i18n::languageCode(i18n::AppLocaleUtils::instance().parse(u"sv-SE")).toStdString());
    // Nothing is added to the list here; the check is that registering a text holder still works
    // this late.
    services::LanguageTextHolders::instance().add("lastWords", [] {});
    heard.push_back(app_version::ErrorReporter::instance() ? "reporter" : "no reporter");
    heard.push_back(communication::carriedFilesRoot().filename().string());
    heard.push_back(ui::shell::AppVersionStrings::current().dismiss.toStdString());
    heard.push_back(ui::ServiceAccessText::instance().typed.toStdString());
    // The expected word is "no store": this part is made before installStore runs, so the store
    // goes first and its accessor answers null.
    heard.push_back(app_state::Store::instance() ? "store" : "no store");
  }
  std::vector<std::string>& heard;
};

// Builds a program the way the composition root does, checks the accessors while it lives, and
// destroys it on return. With a list given, a LastWords part also reports from the teardown; with
// null, only the checks run.
void runProgramAndEnd(std::vector<std::string>* heard = nullptr) {
  // Declared before the program so that it outlives it; the program's preferences write through to
  // this store.
  foundation::MemoryPreferences store;
  store.setString("colour", "green");
  program::Program program;
  auto& processWide = runner::provideProcessWide(program, store);
  auto& window = program.adoptObject(new startup::MainWindow());
  runner::provideBasics(program, window);
  // Made after provideProcessWide and before the store, which places its destruction between the
  // two.
  if (heard) program.make<LastWords>(*heard);
  // The store, as the program's start-up makes it.
  app_state::installStore(program);
  // Start-up steps run one after another, each to its end, before anything is checked.
  for (const auto& step : program.startup().steps()) testing_support::runTask(step.run());

  EXPECT_EQ(&program.get<services::ProcessWide>(), &processWide);
  EXPECT_EQ(&services::PreferenceCache::instance(), &processWide.preferences());
  EXPECT_EQ(&program.get<foundation::Preferences>(), &processWide.preferences());
  EXPECT_EQ(&i18n::LocaleSettings::instance(), &processWide.locale());
  // The switch must reach the backing store as the text "true", and it stays on so that LastWords
  // later hears "lightweight".
  services::LightweightMode::set(true, processWide.preferences());
  EXPECT_EQ(store.getString(services::LightweightMode::kKey), "true");
  EXPECT_EQ(app_version::ErrorReporter::instance(), &processWide.errorReporter());
  EXPECT_EQ(communication::carriedFilesRoot(),
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "assets");
  auto& processWideUi = program.get<ui::ProcessWideUi>();
  EXPECT_EQ(&ui::shell::AppVersionStrings::current(), &processWideUi.appVersionStrings());
  EXPECT_EQ(ui::shell::AppVersionStrings::current().dismiss, ui::shell::AppVersionStrings::builtIn().dismiss);
  EXPECT_EQ(&ui::ServiceAccessText::instance(), &processWideUi.serviceAccessText());
  // Leaves a recognisable value in the shared object, which LastWords reads back as "12" during
  // the teardown.
  ui::ServiceAccessText::instance().typed = QStringLiteral("12");
  EXPECT_EQ(app_state::Store::instance(), &program.get<app_state::Store>());
}

TEST(ProcessWideTest, TheRootMakesThemFirstAndTheyOutliveEveryOtherPart) {
  std::vector<std::string> heard;
  runProgramAndEnd(&heard);
  EXPECT_EQ(heard, (std::vector<std::string>{"Dashboard", "lightweight", "green", "sv", "reporter", "assets", "Hide",
                                             "12", "no store"}));
  // The store's accessor answers null after the program, unlike the accessors in the death test,
  // which end the process.
  EXPECT_EQ(app_state::Store::instance(), nullptr);
}

TEST(ProcessWideDeathTest, NoAccessorAnswersOnceTheProgramIsGone) {
  // The threadsafe style runs the test binary again for each death check, so the child repeats
  // this test from its start, including the program's run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each name is the start of the message expected from its accessor. LocaleSettings is reached
  // through a text lookup, which needs the current locale.
  const std::vector<std::pair<std::string, std::function<void()>>> accessors{
      {"AppLocaleUtils", [] { i18n::AppLocaleUtils::instance(); }},
      {"PreferenceCache", [] { services::PreferenceCache::instance(); }},
      {"LocaleSettings", [] { i18n::t("nav.dashboard"); }},
      {"LanguageTextHolders", [] { services::LanguageTextHolders::instance(); }},
      {"LightweightMode", [] { services::LightweightMode::on(); }},
      {"ErrorReporter", [] { app_version::ErrorReporter::instance(); }},
      {"CarriedFiles", [] { communication::carriedFilesRoot(); }},
      {"AppVersionStrings", [] { ui::shell::AppVersionStrings::current(); }},
      {"ServiceAccessText", [] { ui::ServiceAccessText::instance(); }},
  };
  // A whole program runs first, so the checks cover accessors that were installed and then
  // withdrawn, not ones that were never set.
  runProgramAndEnd();
  for (const auto& [name, reach] : accessors) {
    // The second argument is a pattern searched for in the child's error output, so dying with
    // another message fails too.
    EXPECT_DEATH(reach(), name + ": none installed by the program") << name;
  }
}

}  // namespace
