/*
 * Drives the settings page, its language and lightweight mode tabs, and the support page against
 * in-memory fakes, so a test decides what is stored, what opens and what fails. A click reaches a
 * fake through a coroutine; the fake takes the value or throws, and errors nobody catches land in
 * UncaughtErrors, which holds the global error hook while it lives. Results may arrive after the
 * click has returned, so tests wait for a condition or run the event loop before they look. The
 * language and the application's style sheet are shared by the whole process, so they are put back
 * after a change.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <qcoro/qcorosignal.h>

#include "foundation/error_hooks.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "page_test_support.h"
#include "program/program.h"
#include "services/printer/ink_cleaning.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/ink/ink_page.h"
#include "ui/pages/settings/language_settings.h"
#include "ui/pages/settings/lightweight_settings.h"
#include "ui/pages/settings/printer_settings_page.h"
#include "ui/pages/support/support_page.h"

namespace {

using page_tests::RecordingStore;

// Counts the errors that reach the handler of uncaught errors.
class UncaughtErrors {
 public:
  // The old hook is saved before the new one replaces it. The new hook captures this object's
  // address, so the object must stay in place while the hook is installed.
  UncaughtErrors() : _previous(foundation::asyncErrorHook()) {
    foundation::setAsyncErrorHook([this](std::exception_ptr error, const std::string&) {
      messages.push_back(foundation::errorText(error));
      return true;
    });
  }
  // Without this the global hook would keep pointing at a destroyed object. Nested instances have
  // to end in reverse order for the right hook to come back.
  ~UncaughtErrors() { foundation::setAsyncErrorHook(_previous); }
  std::vector<std::string> messages;

 private:
  foundation::ErrorHook _previous;
};

// Answers `current` when `answer` is emitted (or at once when `immediate`);
// `set` switches the program's texts, or fails.
class FakeLanguagePreference : public QObject, public ui::LanguagePreferenceAccess {
  Q_OBJECT
 public:
  std::optional<i18n::AppLocale> stored;
  // False holds the answer back until `answer` is emitted, which lets a test act while the page is
  // still waiting.
  bool immediate = true;
  bool failSet = false;

  QCoro::Task<std::optional<i18n::AppLocale>> current() override {
    // `stored` is read after this wait, so the reply is the value at the time of the signal, not
    // of the call.
    if (!immediate) co_await qCoro(this, &FakeLanguagePreference::answer);
    co_return stored;
  }
  QCoro::Task<> set(std::optional<i18n::AppLocale> locale) override {
    // Thrown before anything is assigned, so a failed call leaves both `stored` and the program's
    // language as they were. In a coroutine the exception travels in the task to whoever awaits
    // it.
    if (failSet) throw std::runtime_error("preference store is read-only");
    stored = locale;
    if (locale) {
      i18n::LocaleSettings::instance().setLocale(*locale);
    } else {
      // No locale means following the device; the fake takes English for that, so the outcome does
      // not depend on the machine running the test.
      i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    }
    co_return;
  }

 signals:
  void answer();
};

class FakeLightweightMode : public ui::LightweightModeAccess {
 public:
  bool flag = false;
  bool failSet = false;
  bool enabled() const override { return flag; }
  QCoro::Task<> set(bool on) override {
    if (failSet) throw std::runtime_error("preference store is read-only");
    // The flag changes before the signal goes out, so a listener that asks enabled() gets the new
    // value.
    flag = on;
    emit changed(on);
    co_return;
  }
};

class FakeUrlOpener : public ui::UrlOpener {
 public:
  bool answer = true;
  std::vector<QUrl> opened;
  QCoro::Task<bool> open(const QUrl& url) override {
    // Recorded before the answer is given, so an address that fails to open is counted too.
    opened.push_back(url);
    co_return answer;
  }
};

class SettingsPageTest : public ::testing::Test {
 protected:
  // Some tests leave the program in Swedish, and later ones compare English labels.
  void TearDown() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }

  // The page works on the fixture's own fakes, so a test can still set `failSet` after this call.
  // What the page reads at the start, `stored` and `immediate`, is set before it.
  std::unique_ptr<ui::PrinterSettingsPage> make() {
    return std::make_unique<ui::PrinterSettingsPage>(
        ui::PrinterSettingsPage::Services{*store.store, cleaning, ui::ServiceAccessCode(), accessText, language,
                                          lightweight});
  }

  RecordingStore store;
  // Must stay below `store`: members are initialised in the order of declaration, and this one
  // takes the store and clock from it.
  services::InkCleaning cleaning{*store.store, store.clock};
  ui::ServiceAccessText accessText;
  FakeLanguagePreference language;
  FakeLightweightMode lightweight;
  UncaughtErrors errors;
};

TEST_F(SettingsPageTest, TabsInOrderTheFirstChosen) {
  auto page = make();
  QStringList labels;
  for (int i = 0; i < page->tabs()->count(); ++i) labels << page->tabs()->tabText(i);
  EXPECT_EQ(labels, (QStringList{"Text format", "Ink", "Connection", "Language", "Lightweight mode"}));
  EXPECT_EQ(page->tabs()->currentIndex(), 0);
  EXPECT_EQ(page->title()->text(), "Settings");
}

// The views of other features take their places between connection and
// language: GPS fourth, pairing fifth; without GPS, pairing follows the
// connection tab. Each tab shows the view its feature made, labelled in the
// current language.
TEST_F(SettingsPageTest, FeatureTabsTakeTheirPlacesInOrder) {
  // Makes a factory whose widget carries `name` as its object name, by which the test later
  // recognises whose view sits in a tab.
  auto view = [](const char* name) {
    return [name](QWidget* parent) {
      auto* w = new QWidget(parent);
      w->setObjectName(QString::fromLatin1(name));
      return w;
    };
  };
  struct Case {
    bool gps;
    QStringList labels;
    int pairingIndex;
  };
  // Indexes count from 0: with GPS at 3 pairing is at 4, and without GPS it moves up to 3.
  const Case cases[] = {
      {true, {"Text format", "Ink", "Connection", "GPS", "Pairing", "Language", "Lightweight mode"}, 4},
      {false, {"Text format", "Ink", "Connection", "Pairing", "Language", "Lightweight mode"}, 3},
  };
  for (const Case& c : cases) {
    std::vector<program::SettingsTab> pages;
    // Pairing is listed before the GPS tab it asks to follow, so the page cannot simply take the
    // list's order. When no GPS tab exists, pairing must still land after connection.
    pages.push_back({"pairing", "settings.pairing", view("pairingView"), "gps"});
    if (c.gps) pages.push_back({"gps", "settings.gps", view("gpsView"), ui::kConnectionTab});
    ui::PrinterSettingsPage page(
        ui::PrinterSettingsPage::Services{*store.store, cleaning, ui::ServiceAccessCode(), accessText, language,
                                          lightweight, pages});
    QStringList labels;
    for (int i = 0; i < page.tabs()->count(); ++i) labels << page.tabs()->tabText(i);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(page.tabs()->widget(c.pairingIndex)->objectName(), QStringLiteral("pairingView"));
    EXPECT_EQ(page.tabs()->currentIndex(), 0);
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
    EXPECT_EQ(page.tabs()->tabText(c.pairingIndex), i18n::t("settings.pairing"));
    // The comparison above would also hold if both sides had stayed English; this shows that the
    // label really changed.
    EXPECT_NE(page.tabs()->tabText(c.pairingIndex), QStringLiteral("Pairing"));
    EXPECT_EQ(page.tabs()->tabText(c.pairingIndex + 1), i18n::t("settings.language"));
    // The next case expects English labels again.
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  }
}

// A tab a feature registers with the program by name shows on the page after
// the tab it names, labelled with its text.
TEST_F(SettingsPageTest, ATabRegisteredWithTheProgramTakesItsPlace) {
  program::Program program;
  program.addSettingsTab("feature", "nav.hpr", [](QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("featureView"));
    return w;
  }, ui::kInkTab);
  ui::PrinterSettingsPage page(ui::PrinterSettingsPage::Services{*store.store, cleaning, ui::ServiceAccessCode(),
                                                                 accessText, language, lightweight,
                                                                 program.settingsTabs()});
  QStringList labels;
  for (int i = 0; i < page.tabs()->count(); ++i) labels << page.tabs()->tabText(i);
  // Text format is 0 and ink 1, so the tab placed after ink gets index 2 and connection moves to
  // 3.
  EXPECT_EQ(labels, (QStringList{"Text format", "Ink", "HPR", "Connection", "Language", "Lightweight mode"}));
  EXPECT_EQ(page.tabs()->widget(2)->objectName(), QStringLiteral("featureView"));
}

TEST_F(SettingsPageTest, NoStoredLanguageMarksFollowTheDeviceAndSwedishRelabelsAtOnce) {
  auto page = make();
  // Without feature tabs the language tab is the fourth, index 3. The cast gives null if the order
  // changes, and the assertion stops the test before it is used.
  auto* tab = qobject_cast<ui::LanguageSettings*>(page->tabs()->widget(3));
  ASSERT_NE(tab, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(tab->isReady(), 30000);
  // Choice 0 follows the device, 1 is Swedish and 2 is English.
  EXPECT_TRUE(tab->choice(0)->isChecked());
  EXPECT_FALSE(tab->choice(1)->isChecked());

  tab->choice(1)->click();
  QTRY_VERIFY_WITH_TIMEOUT(tab->choice(1)->isChecked(), 30000);
  EXPECT_FALSE(tab->choice(0)->isChecked());
  EXPECT_EQ(i18n::LocaleSettings::instance().currentLocale(), i18n::AppLocale::sv);
  EXPECT_EQ(page->tabs()->tabText(0), i18n::t("settings.textFormat"));
  EXPECT_NE(page->tabs()->tabText(0), "Text format");
  EXPECT_EQ(page->title()->text(), i18n::t("settings.title"));
  EXPECT_EQ(tab->heading()->text(), i18n::t("language.title"));
  EXPECT_EQ(tab->choice(1)->text(), i18n::t("language.swedish"));
  EXPECT_TRUE(errors.messages.empty());
}

TEST_F(SettingsPageTest, AFailedLanguageStoreKeepsTheMarkAndReportsTheError) {
  // English marks choice 2, which differs from the mark shown with nothing stored, so a fallback
  // to choice 0 would be noticed.
  language.stored = i18n::AppLocale::en;
  auto page = make();
  auto* tab = qobject_cast<ui::LanguageSettings*>(page->tabs()->widget(3));
  QTRY_VERIFY_WITH_TIMEOUT(tab->isReady(), 30000);
  EXPECT_TRUE(tab->choice(2)->isChecked());
  language.failSet = true;
  tab->choice(1)->click();
  // The reported error tells that the failed attempt has run; checking the marks earlier could
  // pass before anything had happened.
  QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1u, 30000);
  EXPECT_TRUE(tab->choice(2)->isChecked());
  EXPECT_FALSE(tab->choice(1)->isChecked());
}

TEST_F(SettingsPageTest, ClosingThePageBeforeTheAnswerRaisesNothing) {
  language.immediate = false;
  auto page = make();
  auto* tab = qobject_cast<ui::LanguageSettings*>(page->tabs()->widget(3));
  EXPECT_FALSE(tab->isReady());
  // The page goes while the fake's coroutine still waits for `answer`. The signal then resumes
  // that coroutine with nobody left to take the result, and the event loop runs once so that a
  // late error would show.
  page.reset();
  emit language.answer();
  QCoreApplication::processEvents();
  EXPECT_TRUE(errors.messages.empty());
}

// Every control of every tab, the switches of the ink and lightweight tabs
// too, takes a gloved finger where it takes a tap (and as the
// accessibility bus tells it), in both languages, at the page's size in a
// 1045 x 640 window and on a 1024 x 768 screen.
TEST_F(SettingsPageTest, EveryControlOfEveryTabIsAGloveTarget) {
  // Control sizes depend on the theme's style sheet and font, so they are measured as the operator
  // gets them.
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  auto page = make();
  page_tests::showPage(*page);
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    // The page beside the side menu and under the app bar.
    for (const QSize size : {QSize(1045 - 221, 640 - 52), QSize(1024 - 221, 768 - 52)}) {
      // The two sizes come to 824 x 588 and 803 x 716: the second is narrower but taller.
      page->resize(size);
      for (int tab = 0; tab < page->tabs()->count(); ++tab) {
        page->tabs()->setCurrentIndex(tab);
        // One round of events can queue more layout work, so several run before anything is
        // measured.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const std::string shot = "settings tab " + std::to_string(tab) + " " +
                                 i18n::languageCode(locale).toStdString() + " " + std::to_string(size.width()) +
                                 "x" + std::to_string(size.height());
        // No list of known exceptions is passed here, so a small control fails the test whatever
        // its reason.
        for (const auto& small : testing_support::smallTargets(*page)) ADD_FAILURE() << shot << ": " << small;
      }
    }
  }
  // The style sheet belongs to the application and would otherwise carry over into later tests.
  qApp->setStyleSheet(QString());
}

TEST_F(SettingsPageTest, LightweightSwitchFollowsTheFlag) {
  ui::LightweightSettings tab(lightweight);
  EXPECT_FALSE(tab.toggle()->isChecked());
  tab.toggle()->click();
  QTRY_VERIFY_WITH_TIMEOUT(lightweight.flag, 30000);
  EXPECT_TRUE(tab.toggle()->isChecked());

  lightweight.failSet = true;
  // The click would turn the switch off, but the store fails, so it has to return to on, in line
  // with the unchanged flag.
  tab.toggle()->click();
  QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1u, 30000);
  EXPECT_TRUE(lightweight.flag);
  EXPECT_TRUE(tab.toggle()->isChecked());

  // The assignment is evaluated first, so the flag is already false when the signal arrives.
  emit lightweight.changed(lightweight.flag = false);  // switched elsewhere
  EXPECT_FALSE(tab.toggle()->isChecked());
}

TEST(SupportPage, AFailingOpenerGivesExactlyOneError) {
  UncaughtErrors errors;
  FakeUrlOpener opener;
  const ui::SupportContacts contacts{"+46 8 123 45 67", "https://service.example.org/help",
                                     "https://service.example.org/remote"};
  ui::SupportPage page(opener, contacts);
  EXPECT_EQ(page.callUs()->text(), QString::fromStdString("Call us on " + contacts.phone));

  page.websiteButton()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(errors.messages.empty());
  opener.answer = false;
  page.remoteButton()->click();
  QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1u, 30000);
  // Gives a second error the chance to arrive; the wait above ends at the first one.
  QCoreApplication::processEvents();
  EXPECT_EQ(errors.messages, (std::vector<std::string>{"Could not launch " + contacts.remoteSupportUrl}));
  ASSERT_EQ(opener.opened.size(), 2u);
  EXPECT_EQ(opener.opened[0].toString().toStdString(), contacts.websiteUrl);
}

// Nothing is built in: what is not set up is not shown, and with nothing set
// up the page says so instead of offering a placeholder.
TEST(SupportPage, ShowsOnlyTheContactsThatAreSetUp) {
  FakeUrlOpener opener;
  struct Case {
    ui::SupportContacts contacts;
    bool phone, website, remote, notSetUp;
  };
  for (const auto& c : std::vector<Case>{
           {{}, false, false, false, true},
           {{"+46 8 123 45 67", "", ""}, true, false, false, false},
           {{"", "https://service.example.org/help", ""}, false, true, false, false},
           {{"+46 8 123 45 67", "https://service.example.org/help", "https://service.example.org/remote"},
            true, true, true, false}}) {
    ui::SupportPage page(opener, c.contacts);
    // A child of a window that is not shown reports itself invisible, so the expected contacts
    // would seem missing without this.
    page.show();
    EXPECT_EQ(page.callUs()->isVisible(), c.phone) << c.contacts.phone;
    EXPECT_EQ(page.websiteButton()->isVisible(), c.website) << c.contacts.websiteUrl;
    EXPECT_EQ(page.remoteButton()->isVisible(), c.remote);
    EXPECT_EQ(page.notSetUp()->isVisible(), c.notSetUp);
  }
  EXPECT_TRUE(opener.opened.empty());
}

TEST(SupportContacts, AreConfigurationWithWebAddressesOnly) {
  foundation::MemoryPreferences preferences;
  EXPECT_EQ(ui::SupportContacts::fromPreferences(preferences), ui::SupportContacts{});
  preferences.setString("supportPhone", "+46 8 123 45 67");
  preferences.setString("supportWebsiteUrl", "https://service.example.org/help");
  // Not a web address, so it must come back empty, which the support page treats as not set up and
  // shows no button for. The other two values are kept as written.
  preferences.setString("remoteSupportUrl", "file:///usr/bin/xterm");
  const auto contacts = ui::SupportContacts::fromPreferences(preferences);
  EXPECT_EQ(contacts.phone, "+46 8 123 45 67");
  EXPECT_EQ(contacts.websiteUrl, "https://service.example.org/help");
  EXPECT_EQ(contacts.remoteSupportUrl, "");
}

}  // namespace

#include "settings_and_support_test.moc"
