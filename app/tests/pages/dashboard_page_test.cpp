/*
 * The dashboard page is shown in a real window over a recording store, and the tests drive it from
 * both ends. Clicks and key presses on the widgets must come out as actions and new state, while
 * actions dispatched straight into the store must show up in the widgets. Tests call make() first,
 * since the store and the page do not exist before it, and settle() after widget input before they
 * look at the result. The language setting is shared by the whole process, so tests that switch it
 * put English back at the end.
 */
#include "ui/pages/dashboard/dashboard_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "page_test_support.h"
#include "state/contractor_logo.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/pages/dashboard/collection_grids.h"
#include "ui/pages/dashboard/dashboard_view_models.h"
#include "ui/pages/dashboard/manual_marking_panel.h"

namespace {

using namespace app_state;
using page_tests::RecordingStore;

// Puts the lists into the initial state unchecked, so a test can also ask for ID and subtitle
// lists of different lengths. The contracts come first among the parameters, though the state
// names them last.
AppStatePtr withCollections(std::vector<std::string> contracts, std::vector<std::string> ids,
                            std::vector<std::string> subtitles) {
  auto state = AppState::initial({});
  return state->copyWith({.persistenceState = state->persistenceState->copyWith(
                              {.items = std::move(ids), .subItems = std::move(subtitles),
                               .contractItems = std::move(contracts)})});
}

TEST(InkReadings, PressureAndLevelTexts) {
  struct Case {
    std::int64_t raw;
    const char* text;
    double fraction;
  };
  // The raw value 111 is the highest one still read as a pressure; from 112 on the text reports no
  // sensor and the fraction is 0. The fraction is the percentage divided by 100 and is not limited
  // to the range 0 to 1: raw 0 gives -0.92 and raw 111 gives 4.97.
  for (const auto& c : {Case{40, "120 % (2.8 Bar)", 1.2}, Case{0, "-92 % (0.0 Bar)", -0.92},
                        Case{111, "497 % (7.7 Bar)", 4.97}, Case{112, "No pressure sensor", 0.0},
                        Case{100000, "No pressure sensor", 0.0}}) {
    const auto reading = ui::inkPressureReading(c.raw);
    EXPECT_EQ(reading.text, QString::fromUtf8(c.text)) << c.raw;
    EXPECT_DOUBLE_EQ(reading.fraction, c.fraction) << c.raw;
  }
  // The level text puts the percentage before the two amounts, 80% for 400 of 500, and has no
  // space before the percent sign, unlike the pressure text.
  EXPECT_EQ(ui::inkLevelReading({false, 400, 500, 80, 0}).text, "80% (400/500)");
}

// The page works on a reference to the store. The store is declared first, so it is destroyed
// after the page.
class DashboardTest : public ::testing::Test {
 protected:
  void make(AppStatePtr initial = nullptr) {
    store = std::make_unique<RecordingStore>(initial);
    // Navigation ends in this callback, so a test reads the requested routes from the list and no
    // other page is opened.
    page = std::make_unique<ui::DashboardPage>(*store->store, [this](const QString& path) { routes.push_back(path); });
    page_tests::showPage(*page);
    // Keyboard focus needs an active window. Without this wait the hasFocus() checks and the
    // commits on focus loss could fail at random.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->setFocus();  // no field in edit to start with
    store->settle();
  }
  QLineEdit* contractEdit() const { return page->panel()->contractField()->field()->edit(); }
  QLineEdit* idEdit() const { return page->panel()->idField()->field()->edit(); }

  std::unique_ptr<RecordingStore> store;
  std::unique_ptr<ui::DashboardPage> page;
  QStringList routes;
};

// The two "+" buttons that lead to the collections show only an icon: each
// is named for a screen reader after its collection, in both languages.
TEST_F(DashboardTest, TheAddButtonsAreNamedInBothLanguages) {
  make();
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    SCOPED_TRACE(i18n::languageCode(locale).toStdString());
    i18n::LocaleSettings::instance().setLocale(locale);
    const auto names = page_tests::expectTextlessButtonsNamed(*page);
    EXPECT_TRUE(names.values().contains(i18n::t("dashboard.contractorCollection")));
    EXPECT_TRUE(names.values().contains(i18n::t("dashboard.idCollection")));
  }
  // A failed EXPECT does not leave the test, so this reset is reached even when a name above was
  // wrong, and later tests still start in English.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// The contract and ID fields are named for a screen reader after their
// captions, in the program's language, and follow a switch.
TEST_F(DashboardTest, TheTwoTextFieldsAreNamedInBothLanguages) {
  make();
  // English comes a second time because the page is made just once: the last row shows that the
  // names also switch back.
  const struct {
    i18n::AppLocale locale;
    const char* contract;
    const char* id;
  } cases[] = {{i18n::AppLocale::en, "Contract nr", "ID nr"},
               {i18n::AppLocale::sv, "Kontraktsnr", "ID-nr"},
               {i18n::AppLocale::en, "Contract nr", "ID nr"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(i18n::languageCode(c.locale).toStdString());
    i18n::LocaleSettings::instance().setLocale(c.locale);
    const QStringList names = page_tests::expectTextFieldsNamed(*page);
    EXPECT_TRUE(names.contains(QString::fromUtf8(c.contract))) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains(QString::fromUtf8(c.id))) << names.join(", ").toStdString();
    // The list above would hold both names even if the two fields had them swapped. Asking each
    // edit for its own accessible name ties the name to the right field.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(contractEdit())->text(QAccessible::Name).toStdString(),
              c.contract);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(idEdit())->text(QAccessible::Name).toStdString(), c.id);
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

TEST_F(DashboardTest, MakingThePageSwitchesToPlainMarks) {
  auto initial = AppState::initial({});
  // The state starts with the flag set, so the false checked at the end must result from making
  // the page and not from a default.
  initial = initial->copyWith({.printer = initial->printer->copyWith(
                                   {.marking = initial->printer->marking->copyWith({.isQuorvane = true})})});
  make(initial);
  // front() on an empty list is undefined, so the test has to stop here if nothing was recorded.
  ASSERT_FALSE(store->actions.empty());
  EXPECT_EQ(store->names().front(), "SetMarkingMode");
  EXPECT_FALSE(store->state().printer->marking->isQuorvane);
}

TEST_F(DashboardTest, ContractTextGoesOutOnlyWhenTheFieldLosesTheFocus) {
  make();
  contractEdit()->setFocus();
  store->clear();
  QTest::keyClicks(contractEdit(), "K-17");
  store->settle();
  EXPECT_TRUE(store->sent<SetMarkingContractorAction>().empty());  // typing alone sends nothing

  // Tab moves the focus on to the ID field, and that loss of focus is what commits the contract
  // text.
  QTest::keyClick(contractEdit(), Qt::Key_Tab);
  store->settle();
  ASSERT_EQ(store->sent<SetMarkingContractorAction>().size(), 1u);
  EXPECT_EQ(store->sent<SetMarkingContractorAction>()[0].contractor, "K-17");
  EXPECT_TRUE(idEdit()->hasFocus());

  // Enter in the ID field commits it once.
  QTest::keyClicks(idEdit(), "42");
  QTest::keyClick(idEdit(), Qt::Key_Return);
  store->settle();
  ASSERT_EQ(store->sent<SetMarkingIdAction>().size(), 1u);
  EXPECT_EQ(store->sent<SetMarkingIdAction>()[0].id, "42");
  // Nothing was cleared since the Tab key, so the count is still the one commit from there: Enter
  // in the ID field did not send the contract again.
  EXPECT_EQ(store->sent<SetMarkingContractorAction>().size(), 1u);
}

TEST_F(DashboardTest, FieldsTakeChangesFromElsewhereUnlessBeingEdited) {
  make();
  store->dispatch(SetMarkingContractorAction{"C1"});
  EXPECT_EQ(contractEdit()->text(), "C1");

  contractEdit()->setFocus();
  QTest::keyClicks(contractEdit(), "x");
  store->dispatch(SetMarkingContractorAction{"C2"});
  // The typed x was added to C1, and C2 arrived while the field had the focus. The field keeps the
  // operator's text although the state has moved on.
  EXPECT_EQ(contractEdit()->text(), "C1x");

  // At most 40 characters, with the count shown.
  idEdit()->setFocus();
  // Of the 45 digits typed, the last five are dropped.
  QTest::keyClicks(idEdit(), QString(45, QLatin1Char('9')));
  EXPECT_EQ(idEdit()->text().size(), 40);
  EXPECT_EQ(page->panel()->idField()->field()->countText(), "40/40");
}

// A tap swaps the marking's contractor with the tapped entry. With X in the marking and A, B, C in
// the grid, tapping the middle tile puts B in the marking and X in the middle. The same tap again
// restores X and A, B, C, so no entry is lost or doubled.
TEST_F(DashboardTest, TappingTheSameContractorTileTwiceSwapsBack) {
  make(withCollections({"A", "B", "C"}, {}, {}));
  store->dispatch(SetMarkingContractorAction{"X"});
  store->clear();

  page->contractorGrid()->tile(1)->click();
  store->settle();
  EXPECT_EQ(store->state().printer->marking->contractor, "B");
  EXPECT_EQ(page->contractorGrid()->entries(), (std::vector<std::string>{"A", "X", "C"}));
  EXPECT_EQ(store->state().persistenceState->contractItems, (std::vector<std::string>{"A", "X", "C"}));
  EXPECT_EQ(page->contractorGrid()->tile(1)->text(), "X");
  // Comparing the whole list of names also proves that one tap sends exactly these two actions,
  // the contractor before the collection.
  EXPECT_EQ(store->names(), (std::vector<std::string>{"SetMarkingContractorAction", "UpdateContractItemsAction"}));

  page->contractorGrid()->tile(1)->click();
  store->settle();
  EXPECT_EQ(store->state().printer->marking->contractor, "X");
  EXPECT_EQ(store->state().persistenceState->contractItems, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(page->contractorGrid()->tile(1)->text(), "B");
  EXPECT_EQ(contractEdit()->text(), "X");
}

TEST_F(DashboardTest, IdTilesShowTheSubtitleAndSetTheId) {
  make(withCollections({}, {"7", "8"}, {"pine"}));  // a damaged state: one subtitle short
  EXPECT_EQ(page->idGrid()->tile(0)->text(), "7\npine");
  // The missing subtitle reads as empty, and the line break before it stays.
  EXPECT_EQ(page->idGrid()->tile(1)->text(), "8\n");
  page->idGrid()->tile(1)->click();
  store->settle();
  EXPECT_EQ(store->state().printer->marking->id, "8");
  EXPECT_EQ(page->contractorGrid()->tile(0), nullptr);  // an empty collection, an empty grid
}

TEST_F(DashboardTest, ControlsDispatchTheirActions) {
  make();
  store->clear();
  page->panel()->fontSelector()->buttons()->button(3)->click();
  // The second click hits the font that is already chosen and must send its action again, hence
  // the two actions expected below.
  page->panel()->fontSelector()->buttons()->button(3)->click();
  page->panel()->ink()->resetButton()->click();
  page->contractEditorButton()->click();
  page->idEditorButton()->click();
  store->settle();
  ASSERT_EQ(store->sent<SetFontAction>().size(), 2u);
  EXPECT_EQ(store->sent<SetFontAction>()[1].value, 3);
  EXPECT_EQ(store->sent<PersistenceClearPrintCountAction>().size(), 1u);
  EXPECT_EQ(routes, (QStringList{"/contractcollection", "/idcollection"}));
}

TEST_F(DashboardTest, LogoColumnOnlyForAKnownLogo) {
  make();
  EXPECT_FALSE(page->panel()->logoColumn()->isVisible());
  // A name that is not among the known logos is treated like no logo at all, and the column stays
  // hidden.
  store->dispatch(SetMarkingLogoAction{"no such logo"});
  EXPECT_FALSE(page->panel()->logoColumn()->isVisible());

  store->dispatch(SetMarkingLogoAction{ContractorLogo::all().front().name});
  EXPECT_TRUE(page->panel()->logoColumn()->isVisible());
  page->panel()->logoSwitch()->click();
  store->settle();
  EXPECT_TRUE(store->state().printer->marking->activeLogo);
  // The switch is compared after the state, so the two are shown to agree once the action has gone
  // through.
  EXPECT_TRUE(page->panel()->logoSwitch()->isChecked());
}

TEST_F(DashboardTest, PressureSensorReplacesTheInkLevel) {
  make();
  auto* bar = page->panel()->ink()->bar();
  EXPECT_EQ(bar->text(), "100% (400/400)");
  store->dispatch(ChangePressureSensorActiveAction{true});
  store->dispatch(InkPressureAction{40});
  EXPECT_EQ(bar->text(), "120 % (2.8 Bar)");
  // The bar limits what it draws, though the reading itself does not: 1.2 is drawn as 1.0 here,
  // and the -0.92 of raw 0 as 0.0 below.
  EXPECT_DOUBLE_EQ(bar->fraction(), 1.0);  // drawn full
  store->dispatch(InkPressureAction{0});
  EXPECT_DOUBLE_EQ(bar->fraction(), 0.0);
  store->dispatch(InkPressureAction{112});
  EXPECT_EQ(bar->text(), "No pressure sensor");
}

}  // namespace
