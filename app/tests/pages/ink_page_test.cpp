/*
 * Drives the ink page by its buttons and drop-downs and checks the actions that reach a recording
 * store, the state they lead to and the texts shown. Continuous cleaning and the nozzle sweep run
 * on the store's hand-moved clock, so a test advances time instead of waiting. The service panel
 * opens after the access code is entered, hence the logIn() call before tests that use it. After a
 * click or a step in time the store has to settle before the state is read.
 */
#include "ui/pages/ink/ink_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "i18n/locale_settings.h"
#include "page_test_support.h"
#include "services/printer/ink_cleaning.h"

using namespace std::chrono_literals;

namespace {

using namespace app_state;
using page_tests::RecordingStore;
using Payloads = std::vector<std::vector<Int>>;

class InkPageTest : public ::testing::Test {
 protected:
  // The store is declared before cleaning, which takes its store and clock, and the page comes
  // last so that it is destroyed before the things it was built with.
  explicit InkPageTest(AppStatePtr initial = nullptr) : store(std::move(initial)), cleaning(*store.store, store.clock) {}

  // Clearing the store drops whatever building the page sent, so a test sees what follows. On a
  // second call the new page is built before the old one is destroyed.
  void make() {
    page = std::make_unique<ui::InkPage>(*store.store, cleaning, ui::ServiceAccessCode("8362"), accessText);
    store.clear();
  }
  // Each payload is the nozzle followed by the arm movement: {7, 0} is nozzle 7 with the arm
  // still. The list reaches back to the last store.clear().
  Payloads cleanings() const {
    Payloads found;
    for (const auto& a : store.sent<PrintHeadCleanNozzlesAction>()) found.push_back(a.payLoad);
    return found;
  }
  void advance(std::chrono::milliseconds by) {
    store.clock.advance(by);
    store.settle();
  }
  void logIn(const QString& typed) {
    page->service()->technicianButton()->click();
    auto* dialog = page->service()->dialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->field(), typed);
    dialog->button()->click();
    store.settle();
  }

  RecordingStore store;
  services::InkCleaning cleaning;
  ui::ServiceAccessText accessText;
  std::unique_ptr<ui::InkPage> page;
};

TEST_F(InkPageTest, CleanNozzlesSendsTheNozzleAndTheArmMovement) {
  make();
  page->moveArmSwitch()->click();
  store.settle();
  EXPECT_TRUE(store.state().printer->printhead->moveHead);
  EXPECT_TRUE(page->moveArmSwitch()->isChecked());
  page->cleanButton()->click();

  // Sending activated does not move the drop-down by itself, so the "7" expected at the end has to
  // come from the page handling the choice.
  page->nozzleList()->activated(7);
  page->moveArmSwitch()->click();
  store.settle();
  page->cleanButton()->click();
  store.settle();
  EXPECT_EQ(cleanings(), (Payloads{{0, 1}, {7, 0}}));
  EXPECT_EQ(page->nozzleList()->currentText(), "7");
}

// Every text of the page is in the operator's language, the label beside the
// nozzle list too, and follows a language switch.
TEST_F(InkPageTest, TheLabelsFollowTheLanguage) {
  make();
  struct Case {
    i18n::AppLocale locale;
    const char* moveArm;
    const char* nozzle;
  };
  for (const Case& c : {Case{i18n::AppLocale::sv, "Rör armen under rengöring", "Munstycke att rengöra, 0 = alla"},
                        Case{i18n::AppLocale::en, "Move arm while cleaning", "Nozzle to clean, 0 = All"}}) {
    SCOPED_TRACE(i18n::languageCode(c.locale).toStdString());
    // The locale belongs to the whole process. English is the last case, which leaves the language
    // that other tests compare texts in.
    i18n::LocaleSettings::instance().setLocale(c.locale);
    EXPECT_EQ(page->moveArmSwitch()->text(), QString::fromUtf8(c.moveArm));
    const auto* label = page->findChild<QLabel*>(QStringLiteral("nozzleToCleanLabel"));
    ASSERT_NE(label, nullptr) << "no label named nozzleToCleanLabel beside the nozzle list";
    EXPECT_EQ(label->text(), QString::fromUtf8(c.nozzle));
  }
}

TEST_F(InkPageTest, ContinuousCleaningEveryTwoSecondsUntilAborted) {
  make();
  logIn("8362");
  store.dispatch(PrintHeadMoveHeadAction{});  // the arm switch on: continuous cleaning still sends 0
  store.dispatch(PrintHeadNozzleAction{5});
  auto* button = page->service()->continuousButton();
  EXPECT_EQ(button->text(), "Clean every two seconds");
  button->click();
  store.settle();
  EXPECT_EQ(button->text(), "Abort cleaning");

  // The first cleaning comes a full period after the press, not with it: nothing at 1999 ms, one
  // at 2000 ms.
  advance(1999ms);
  EXPECT_TRUE(cleanings().empty());
  advance(1ms);
  EXPECT_EQ(cleanings(), (Payloads{{5, 0}}));
  store.dispatch(PrintHeadNozzleAction{3});  // takes effect at the next tick
  advance(2s);
  EXPECT_EQ(cleanings(), (Payloads{{5, 0}, {3, 0}}));

  button->click();  // abort
  store.settle();
  EXPECT_EQ(button->text(), "Clean every two seconds");
  // Ten seconds would hold five more ticks if a timer had survived the abort.
  advance(10s);
  EXPECT_EQ(cleanings().size(), 2u);
  EXPECT_EQ(cleaning.running(), 0);
}

TEST_F(InkPageTest, SweepCleansSixteenNozzlesOneASecondAndStopsContinuousCleaning) {
  make();
  logIn("8362");
  page->service()->continuousButton()->click();
  advance(2s);
  ASSERT_EQ(cleanings(), (Payloads{{0, 0}}));
  store.clear();

  page->service()->sweepButton()->click();  // turns continuous cleaning off
  store.settle();
  EXPECT_FALSE(store.state().printer->printhead->cleanOneTime);
  advance(999ms);
  EXPECT_TRUE(cleanings().empty());
  advance(1ms);
  EXPECT_EQ(cleanings(), (Payloads{{1, 0}}));
  // The sweep is over after 16 of the 31 seconds. The other 15 would show a seventeenth nozzle, or
  // a {0, 0} from continuous cleaning that had not stopped.
  advance(30s);
  Payloads expected;
  for (Int nozzle = 1; nozzle <= 16; ++nozzle) expected.push_back({nozzle, 0});
  EXPECT_EQ(cleanings(), expected);
  EXPECT_EQ(cleaning.running(), 0);
}

TEST_F(InkPageTest, TheAccessCodeMustMatchExactly) {
  make();
  // The page is never shown, so isVisible() would be false in any case. isVisibleTo() tells
  // whether the panel would appear along with the page.
  EXPECT_FALSE(page->service()->panel()->isVisibleTo(page.get()));
  for (const char* wrong : {" 8362", "8362 ", "836", ""}) {
    logIn(QString::fromUtf8(wrong));
    EXPECT_FALSE(store.state().persistenceState->passwordSuccess) << wrong;
    EXPECT_FALSE(page->service()->panel()->isVisibleTo(page.get())) << wrong;
    EXPECT_EQ(page->service()->dialog(), nullptr);
  }
  logIn("8362");
  EXPECT_TRUE(store.state().persistenceState->passwordSuccess);
  EXPECT_TRUE(page->service()->panel()->isVisibleTo(page.get()));

  // The dialog now offers "Log out"; any other text logs out.
  page->service()->technicianButton()->click();
  auto* dialog = page->service()->dialog();
  EXPECT_EQ(dialog->button()->text(), "Log out");
  EXPECT_EQ(dialog->field()->text(), "");  // emptied by the last press
  dialog->button()->click();
  store.settle();
  EXPECT_FALSE(page->service()->panel()->isVisibleTo(page.get()));
}

// The typed text lives in accessText, which the fixture owns, so it outlasts both the dialog and
// the page. Closing without a press keeps "83", and the "62" typed later completes the code.
TEST_F(InkPageTest, TextTypedButNotPressedWaitsForTheNextOpeningOnAnyPage) {
  make();
  page->service()->technicianButton()->click();
  QTest::keyClicks(page->service()->dialog()->field(), "83");
  page->service()->dialog()->reject();
  EXPECT_EQ(page->service()->dialog(), nullptr);

  // The page is made again, as leaving and coming back does.
  make();
  page->service()->technicianButton()->click();
  auto* dialog = page->service()->dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->text(), "83");
  QTest::keyClicks(dialog->field(), "62");
  dialog->button()->click();
  store.settle();
  EXPECT_TRUE(store.state().persistenceState->passwordSuccess);
  EXPECT_EQ(accessText.typed, "");  // a press empties it
}

TEST_F(InkPageTest, AdjustSendsThePairBeforeTheStartAndOnlyTheStop) {
  make();
  logIn("8362");
  store.clear();
  page->service()->adjustOne()->activated(4);
  page->service()->adjustTwo()->activated(9);
  page->service()->adjustButton()->click();
  store.settle();
  EXPECT_EQ(page->service()->adjustButton()->text(), "Stop adjust");
  page->service()->adjustButton()->click();
  store.settle();
  // Choosing 4 and then 9 sends a pair each time. The start sends the pair once more, as {4, 9},
  // followed by adjust 1, and the stop sends adjust 0 alone.
  EXPECT_EQ(store.names(), (std::vector<std::string>{"NozzlesToAdjustAction", "NozzlesToAdjustAction",
                                                     "NozzlesToAdjustAction", "AdjustNozzleAction",
                                                     "AdjustNozzleAction"}));
  EXPECT_EQ(store.sent<NozzlesToAdjustAction>()[2], (NozzlesToAdjustAction{4, 9}));
  EXPECT_EQ(store.sent<AdjustNozzleAction>()[0].adjust, 1);
  EXPECT_EQ(store.sent<AdjustNozzleAction>()[1].adjust, 0);
}

AppStatePtr loggedIn() {
  auto state = AppState::initial({});
  return state->copyWith({.persistenceState = state->persistenceState->copyWith({.passwordSuccess = true})});
}

class InkPageLoggedIn : public InkPageTest {
 protected:
  // The state is handed to the store at construction, so the page finds the login already there
  // when it is built.
  InkPageLoggedIn() : InkPageTest(loggedIn()) {}
};

TEST_F(InkPageLoggedIn, ATechnicianLoggedInBeforeARestartSeesThePanelAtOnce) {
  make();
  EXPECT_TRUE(page->service()->panel()->isVisibleTo(page.get()));
}

TEST(ServiceAccessCode, IsASettingOfFourDigitsWithTheDefault) {
  foundation::MemoryPreferences preferences;
  EXPECT_TRUE(ui::ServiceAccessCode::fromPreferences(preferences).accepts("8362"));
  preferences.setString(ui::ServiceAccessCode::kPreferenceKey, "1234");
  const auto configured = ui::ServiceAccessCode::fromPreferences(preferences);
  EXPECT_TRUE(configured.accepts("1234"));
  EXPECT_FALSE(configured.accepts("8362"));
  // A value with a letter in it is not taken as a code; the default applies again, so a bad
  // setting does not lock the technician out.
  preferences.setString(ui::ServiceAccessCode::kPreferenceKey, "12a4");
  EXPECT_TRUE(ui::ServiceAccessCode::fromPreferences(preferences).accepts("8362"));
}

}  // namespace
