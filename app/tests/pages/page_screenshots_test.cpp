// Every page in English and Swedish at the program's two window sizes
// (1045 x 640 as it opens, 900 x 600 at its smallest), each at the size the
// shell leaves it beside the side menu and under the app bar, checked as a
// person checks its picture: no text cut, nothing past the page's edge, the
// selected tab drawn selected. With BRANNOC_PAGE_SHOTS set the pictures are
// kept there to look at:
// BRANNOC_PAGE_SHOTS=/tmp/pages app_ui_tests --gtest_filter='PageScreenshots.*'.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTabBar>
#include <QTabWidget>

#include "i18n/locale_settings.h"
#include "page_test_support.h"
#include "shared_theme/app_theme.h"
#include "state/contractor_logo.h"
#include "ui/pages/collections/collection_editors.h"
#include "ui/pages/connection/connection_page.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "services/printer/ink_cleaning.h"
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

// What the shell takes from the window: the side menu with its divider on
// the left, the app bar on top.
constexpr int kSideMenuWidth = 221;
constexpr int kAppBarHeight = 52;

struct WindowSize {
  int width;
  int height;
};
constexpr WindowSize kWindowSizes[] = {{1045, 640}, {900, 600}};

WindowSize shownSize{1045, 640};

void grab(QWidget& page, const QString& dir, const std::string& name) {
  page_tests::showPage(page);
  page.resize(shownSize.width - kSideMenuWidth, shownSize.height - kAppBarHeight);
  page_tests::RecordingStore::settle();
  page_tests::RecordingStore::settle();
  const std::string shot = name + "_" + std::to_string(shownSize.width);
  for (const auto& fault : page_tests::layoutFaults(page)) ADD_FAILURE() << shot << ": " << fault;
  if (dir.isEmpty()) return;
  ASSERT_TRUE(page.grab().save(dir + QLatin1Char('/') + QString::fromStdString(shot) + QStringLiteral(".png")));
}

// The current tab of `tabs` looks different from the same tab when another
// one is current.
void expectTheCurrentTabDrawnSelected(QTabWidget& tabs, int tab, const std::string& shot) {
  QTabBar* bar = tabs.tabBar();
  tabs.setCurrentIndex(tab);
  page_tests::RecordingStore::settle();
  const QImage selected = bar->grab(bar->tabRect(tab)).toImage();
  tabs.setCurrentIndex(tab == 0 ? 1 : 0);
  page_tests::RecordingStore::settle();
  const QImage unselected = bar->grab(bar->tabRect(tab)).toImage();
  tabs.setCurrentIndex(tab);
  page_tests::RecordingStore::settle();
  EXPECT_GT(page_tests::differingShare(selected, unselected), 0.03) << shot << ": tab " << tab << " is not drawn selected";
}

TEST(PageScreenshots, EveryPageInEnglishAndSwedish) {
  const QString dir = qEnvironmentVariable("BRANNOC_PAGE_SHOTS");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  // As the operator sees them: in the program's theme and font.
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  StoredLanguage language;
  Lightweight lightweight;
  NoOpener opener;
  for (auto [locale, size] : {std::pair{i18n::AppLocale::en, kWindowSizes[0]}, {i18n::AppLocale::sv, kWindowSizes[0]},
                               {i18n::AppLocale::en, kWindowSizes[1]}, {i18n::AppLocale::sv, kWindowSizes[1]}}) {
    shownSize = size;
    i18n::LocaleSettings::instance().setLocale(locale);
    const std::string suffix = "_" + i18n::languageCode(locale).toStdString();
    page_tests::RecordingStore store(sampleState());
    store.dispatch(ConnectionAvailablePortsAction{{{"/dev/ttyUSB0", {}}, {"/dev/ttyUSB1", {}}}});
    store.dispatch(ConnectionPortConnectionStateAction{PortConnectionState::open});
    services::InkCleaning cleaning(*store.store, store.clock);
    ui::ServiceAccessText accessText;

    { ui::ConnectionPage page(*store.store); grab(page, dir, "connection" + suffix); }
    { ui::DashboardPage page(*store.store, {}); grab(page, dir, "dashboard" + suffix); }
    { ui::ContractCollectionPage page(*store.store); grab(page, dir, "contracts" + suffix); }
    { ui::IdCollectionPage page(*store.store); grab(page, dir, "ids" + suffix); }
    { ui::InkPage page(*store.store, cleaning, ui::ServiceAccessCode(), accessText); grab(page, dir, "ink" + suffix); }
    { ui::TextFormatPage page(*store.store); grab(page, dir, "textformat" + suffix); }
    {
      ui::PrinterSettingsPage page({*store.store, cleaning, ui::ServiceAccessCode(), accessText, language, lightweight});
      for (int tab = 0; tab < page.tabs()->count(); ++tab) {
        page.tabs()->setCurrentIndex(tab);
        grab(page, dir, "settings_tab" + std::to_string(tab) + suffix);
        expectTheCurrentTabDrawnSelected(*page.tabs(), tab, "settings" + suffix);
      }
    }
    {
      // The tab row with the pairing tab (its page is shot in the assembly
      // test, over the real pairing).
      std::vector<program::SettingsTab> pages = {
          {"pairing", "settings.pairing", [](QWidget* parent) { return new QWidget(parent); }}};
      ui::PrinterSettingsPage page(
          {*store.store, cleaning, ui::ServiceAccessCode(), accessText, language, lightweight, pages});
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
