// The process-wide objects of this test program, made once for all its tests.
#include "i18n/locale_settings.h"
#include "testing/process_wide_environment.h"
#include "ui/process_wide_ui.h"

namespace {

[[maybe_unused]] ::testing::Environment* const processWide =
    ::testing::AddGlobalTestEnvironment(new testing_support::ProcessWideEnvironment<ui::ProcessWideUi>);

// Every test starts in English, whichever language the test before it left
// (the picture tests go through both).
class EnglishAtEveryStart : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (i18n::LocaleSettings::instance().currentLocale() != i18n::AppLocale::en) {
      i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    }
  }
};

[[maybe_unused]] const bool englishAtEveryStart = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnglishAtEveryStart);
  return true;
}();

}  // namespace
