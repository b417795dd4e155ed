/*
 * Checks that a language switch reaches widgets that already exist, by two routes: a callback that
 * runs inside setLocale, and Qt's LanguageChange event, which arrives only once events are
 * processed. The text lookups, Qt's own among them, are expected to follow the locale set last.
 * That locale is shared by the whole process, so the fixture returns it to English after each
 * test.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "i18n/texts.h"

namespace i18n {
namespace {

// A page that labels itself the way pages do: one through the helper, one
// through Qt's LanguageChange event.
class SettingsPage : public QWidget {
 public:
  SettingsPage() {
    auto* layout = new QVBoxLayout(this);
    title = new QLabel(this);
    tab = new QLabel(this);
    layout->addWidget(title);
    layout->addWidget(tab);
    // The labels must exist before this call: the helper also runs the callback once on
    // registration. That first run is what gives the title its text, as nothing else in the
    // constructor sets it.
    relabelOnLanguageChange(this, [this] { title->setText(t("settings.title")); });
    retranslate();
  }

  QLabel* title;
  QLabel* tab;

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
  }

 private:
  void retranslate() { tab->setText(t("settings.language")); }
};

class RelabelTest : public ::testing::Test {
 protected:
  void TearDown() override { LocaleSettings::instance().setLocale(AppLocale::en); }
};

TEST_F(RelabelTest, OpenPagesShowTheNewLanguageWithoutBeingReopened) {
  ASSERT_TRUE(LocaleSettings::instance().setLocale(AppLocale::en));
  SettingsPage shown;
  shown.show();
  SettingsPage hidden;
  EXPECT_EQ(shown.title->text(), "Settings");
  EXPECT_EQ(shown.tab->text(), "Language");

  ASSERT_TRUE(LocaleSettings::instance().setLocale(AppLocale::sv));
  // The helper relabels at once; Qt delivers its LanguageChange event to the
  // widgets from the event loop, right after the switch.
  for (SettingsPage* page : {&shown, &hidden}) EXPECT_EQ(page->title->text(), "Inställningar");
  QCoreApplication::processEvents();
  for (SettingsPage* page : {&shown, &hidden}) EXPECT_EQ(page->tab->text(), "Språk");
  EXPECT_EQ(t("nav.dashboard"), "Översikt");
  EXPECT_EQ(tn("assortment.logs", 1), "1 st");

  ASSERT_TRUE(LocaleSettings::instance().setLocale(AppLocale::en));
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.title->text(), "Settings");
  EXPECT_EQ(shown.tab->text(), "Language");
  EXPECT_EQ(tn("assortment.logs", 1), "1 log");
  EXPECT_EQ(tn("assortment.logs", 7), "7 logs");
  // A null string, not merely an empty one, tells an unknown id from a text that exists but is
  // blank.
  EXPECT_TRUE(t("nav.unknown").isNull());
}

TEST_F(RelabelTest, QtsOwnLookupReadsTheSameTexts) {
  ASSERT_TRUE(LocaleSettings::instance().setLocale(AppLocale::sv));
  EXPECT_EQ(qtTrId("nav.dashboard"), "Översikt");
  EXPECT_EQ(qtTrId("pairing.syncDone", 1), "1 skördat objekt är tillgängligt offline");
  ASSERT_TRUE(LocaleSettings::instance().setLocale(AppLocale::en));
  EXPECT_EQ(qtTrId("nav.dashboard"), "Dashboard");
}

TEST_F(RelabelTest, ARelabelEndsWithItsOwner) {
  int calls = 0;
  {
    QObject owner;
    relabelOnLanguageChange(&owner, [&calls] { ++calls; });
    ASSERT_TRUE(LocaleSettings::instance().setLocale(AppLocale::sv));
  }
  ASSERT_TRUE(LocaleSettings::instance().setLocale(AppLocale::en));
  // One call comes from the registration and one from the switch to Swedish. The switch back to
  // English adds none, because the owner was destroyed at the end of the inner block.
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace i18n
