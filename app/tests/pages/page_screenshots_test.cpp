// Grabs every page in English and Swedish at the program's window size, to
// look at once: BRANNOC_PAGE_SHOTS=/tmp/pages app_pages_tests
// --gtest_filter='PageScreenshots.*'. Skipped without the variable.
#include <gtest/gtest.h>

#include <QDir>
#include <QTabWidget>

#include "i18n/locale_settings.h"
#include "page_test_support.h"
#include "state/contractor_logo.h"
#include "ui/pages/collections/collection_editors.h"
#include "ui/pages/connection/connection_page.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "services/ink_cleaning.h"
#include "ui/pages/ink/ink_page.h"
#include "ui/pages/settings/language_settings.h"
#include "ui/pages/settings/lightweight_settings.h"
#include "ui/pages/settings/printer_settings_page.h"
#include "ui/pages/support/support_page.h"
#include "ui/pages/text_format/text_format_page.h"
#include "ui/shell/widgets/log_viewer.h"

namespace {

using namespace app_state;
using Texts = std::vector<std::string>;

class StoredLanguage : public ui::LanguagePreferenceAccess {
 public:
  QCoro::Task<std::optional<i18n::AppLocale>> current() override { co_return std::nullopt; }
  QCoro::Task<> set(std::optional<i18n::AppLocale>) override { co_return; }
};

class Lightweight : public ui::LightweightModeAccess {
 public:
  bool enabled() const override { return true; }
  QCoro::Task<> set(bool) override { co_return; }
};

class NoOpener : public ui::UrlOpener {
 public:
  QCoro::Task<bool> open(const QUrl&) override { co_return true; }
};

AppStatePtr sampleState() {
  auto state = AppState::initial({});
  auto marking = state->printer->marking->copyWith(
      {.id = "1042", .contractor = "K-2291", .logoName = ContractorLogo::all().front().name, .activeLogo = true});
  return state->copyWith(
      {.printer = state->printer->copyWith({.marking = marking}),
       .persistenceState = state->persistenceState->copyWith(
           {.printCounter = 312,
            .items = Texts{"1042", "1043", "2001", "2002"},
            .subItems = Texts{"Spruce saw log", "Pine pulp", "Birch", "Spruce"},
            .showMoreSettings = true,
            .contractItems = Texts{"K-2290", "K-2291", "K-2300", "K-2301"},
            .lastConnectedPort = "/dev/ttyUSB0",
            .passwordSuccess = true})});
}

void grab(QWidget& page, const QString& dir, const QString& name) {
  page_tests::showPage(page);
  page_tests::RecordingStore::settle();
  ASSERT_TRUE(page.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

TEST(PageScreenshots, EveryPageInEnglishAndSwedish) {
  const QString dir = qEnvironmentVariable("BRANNOC_PAGE_SHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "BRANNOC_PAGE_SHOTS not set";
  QDir().mkpath(dir);
  StoredLanguage language;
  Lightweight lightweight;
  NoOpener opener;
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    const QString suffix = QLatin1Char('_') + i18n::languageCode(locale);
    page_tests::RecordingStore store(sampleState());
    store.dispatch(ConnectionAvailablePortsAction{{{"/dev/ttyUSB0", {}}, {"/dev/ttyUSB1", {}}}});
    store.dispatch(ConnectionPortConnectionStateAction{PortConnectionState::open});
    services::InkCleaning cleaning(*store.store, store.clock);

    { ui::ConnectionPage page(*store.store); grab(page, dir, "connection" + suffix); }
    { ui::DashboardPage page(*store.store, {}); grab(page, dir, "dashboard" + suffix); }
    { ui::ContractCollectionPage page(*store.store); grab(page, dir, "contracts" + suffix); }
    { ui::IdCollectionPage page(*store.store); grab(page, dir, "ids" + suffix); }
    { ui::InkPage page(*store.store, cleaning, ui::ServiceAccessCode()); grab(page, dir, "ink" + suffix); }
    { ui::TextFormatPage page(*store.store); grab(page, dir, "textformat" + suffix); }
    {
      ui::PrinterSettingsPage page({*store.store, cleaning, ui::ServiceAccessCode(), language, lightweight});
      grab(page, dir, "settings" + suffix);
      page.tabs()->setCurrentIndex(3);
      grab(page, dir, "settings_language" + suffix);
      page.tabs()->setCurrentIndex(4);
      grab(page, dir, "settings_lightweight" + suffix);
    }
    {
      // The tab row with the pairing tab (its page is shot in the assembly
      // test, over the real pairing).
      ui::SettingsTabPages pages;
      pages.pairing = [](QWidget* parent) { return new QWidget(parent); };
      ui::PrinterSettingsPage page({*store.store, cleaning, ui::ServiceAccessCode(), language, lightweight, pages});
      page.tabs()->setCurrentIndex(3);
      grab(page, dir, "settings_pairing" + suffix);
    }
    { ui::SupportPage page(opener, {}); grab(page, dir, "support" + suffix); }
    {
      store.dispatch(LogAddEntryAction{"K-2291", "1042", shared_kernel::DateTime::local(2026, 12, 14, 9, 0, 1, 250)});
      store.dispatch(LogAddEntryAction{"K-2300", "2001", shared_kernel::DateTime::local(2026, 12, 14, 9, 2, 7, 4, 12)});
      ui::shell::LogViewer viewer(*store.store);
      grab(viewer, dir, "log" + suffix);
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
