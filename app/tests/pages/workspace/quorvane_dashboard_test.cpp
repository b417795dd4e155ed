// The workspace page over the real backend client: the restored session and
// its title, a choice through the selector, closing, the tabs and the
// printer's marking mode.
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "i18n/locale_settings.h"
#include "services/preferences/lightweight_mode.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/dashboard/manual_marking_panel.h"
#include "ui/workspace/harvest_object_selector.h"
#include "ui/workspace/quorvane_dashboard.h"
#include "workspace_fixture.h"

namespace workspace_test {
namespace {

using ui::workspace::HarvestObjectSelectorDialog;
using ui::workspace::QuorvaneDashboard;
using View = QuorvaneDashboard::View;

// The two mirrored objects cover both cases: 17 has a sub-object, 18 has none. A test stores a
// session with select() or leaves it out, open() builds a page that restores what is stored, and
// modes() tells which marking modes the page then asked for.
class WorkspaceDashboardTest : public WorkspaceTest {
 protected:
  WorkspaceDashboardTest() {
    mirror({{17, "12345678", "K-1", "Norrskogen", {{4, "S-4", "Del 4"}}}, {18, "99", "K-2", "Ås", {}}});
  }
  ~WorkspaceDashboardTest() override { services::LightweightMode::set(false, preferences); }

  // The spy is connected before the page is placed, because place() handles events and the page
  // may settle within it. That is why the count is looked at before waiting: a signal that has
  // already come would not end the wait.
  QuorvaneDashboard* open() {
    auto* page = new QuorvaneDashboard(services());
    EXPECT_EQ(page->view(), View::loading);
    QSignalSpy settled(page, &QuorvaneDashboard::settled);
    // Placing the page in the window's layout makes the window its parent, so it goes with the
    // window unless a test deletes it sooner.
    place(page);
    EXPECT_TRUE(settled.count() > 0 || settled.wait(30000));
    QCoreApplication::processEvents();
    return page;
  }

  // Stores the session through the client and not through a page, so a page opened afterwards
  // finds it as one to restore. Without `sub` the session names no sub-object at all.
  void select(std::int64_t object, std::optional<std::int64_t> sub = std::nullopt) {
    std::optional<HarvestSubObjectId> subId;
    if (sub) subId = HarvestSubObjectId{*sub};
    run(client->harvestSession.setActiveHarvestObject(HarvestObjectId{object}, subId));
  }

  // The modes in the order they were sent: true for the first tab, false for manual marking.
  // Clearing the store before a step limits the list to what that step sends.
  std::vector<bool> modes() const {
    std::vector<bool> out;
    for (const auto& action : store.sent<app_state::SetMarkingModeAction>()) out.push_back(action.isQuorvane);
    return out;
  }

  // Chooses the selector's row `row` from the no-selection view.
  void choose(QuorvaneDashboard* page, int row) {
    QSignalSpy settled(page, &QuorvaneDashboard::settled);
    page->selectButton()->click();
    HarvestObjectSelectorDialog* dialog = nullptr;
    // The dialog appears and loads its rows in its own time, so its existence is polled first and
    // then its view. A click before the objects are listed would have no row to hit. On a timeout
    // the macro returns from this helper.
    QTRY_VERIFY((dialog = page->findChild<HarvestObjectSelectorDialog*>()) != nullptr &&
                dialog->view() == HarvestObjectSelectorDialog::View::objects);
    // By now the rows are listed but none is chosen, so a test can change the database behind the
    // list here.
    if (beforeChoice) beforeChoice();
    QListView* list = dialog->objectList();
    // The viewport is the widget that takes a list view's mouse events, and visualRect() is in the
    // viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    ASSERT_TRUE(settled.wait(30000));
    QCoreApplication::processEvents();
  }

  std::function<void()> beforeChoice;
};

TEST_F(WorkspaceDashboardTest, WithoutAnOpenSessionThePageAsksForAnObject) {
  auto* page = open();
  EXPECT_EQ(page->view(), View::noSelection);
  EXPECT_EQ(page->findChild<QLabel*>("noSelectionHeading")->text(), "No Harvest Object Selected");
  EXPECT_EQ(page->selectButton()->text(), "Select Harvest Object");
  EXPECT_FALSE(page->closeButton()->isVisible());
  // A page without an object leaves the printer's marking mode alone.
  EXPECT_TRUE(modes().empty());
}

TEST_F(WorkspaceDashboardTest, TheRestoredSessionIsShownWithItsTitleAndTabOneSetsUniqueLogMarking) {
  // The order of the cases matters: the first needs sub-object 4 in the mirror, the second deletes
  // it for good, and the third has no sub-object and so does not miss it.
  const struct {
    std::optional<std::int64_t> sub;
    const char* title;
    bool subObjectMirrored;
  } cases[] = {{4, "Norrskogen - Del 4", true}, {4, "Norrskogen", false}, {std::nullopt, "Norrskogen", true}};
  for (const auto& c : cases) {
    select(17, c.sub);
    // Deleted after select(), so the stored session still names sub-object 4 and the title has to
    // do with the object's name alone.
    if (!c.subObjectMirrored) sql("DELETE FROM harvest_sub_object WHERE id = 4");
    // Drops the mode sent by the round before, so the exact comparison below sees only this
    // page's.
    store.clear();
    auto* page = open();
    ASSERT_EQ(page->view(), View::selected);
    EXPECT_EQ(page->title(), c.title);
    EXPECT_TRUE(page->closeButton()->isVisible());
    EXPECT_EQ(page->closeButton()->toolTip(), "Close harvest object");
    EXPECT_EQ(page->tabs()->tabText(0), "Quorvane");
    EXPECT_EQ(page->tabs()->tabText(1), "Manual Marking");
    EXPECT_EQ(page->leftPanel()->width(), QuorvaneDashboard::kNarrowPanel);
    // Both tab contents are built.
    EXPECT_NE(page->idMarkingView(), nullptr);
    EXPECT_NE(page->manualPanel(), nullptr);
    QTRY_COMPARE(modes(), std::vector<bool>{true});
    // Each round opens a page of its own; the old one would otherwise keep its place in the window
    // beside the next.
    delete page;
  }
}

TEST_F(WorkspaceDashboardTest, TheMapTakesTheSpaceTheMarkingColumnDoesNotNeed) {
  select(17, 4);
  auto* page = open();
  ASSERT_EQ(page->view(), View::selected);
  auto* mapPlace = page->findChild<QWidget*>(QStringLiteral("mapCardPlace"));
  ASSERT_NE(mapPlace, nullptr);
  auto* map = mapPlace->findChild<QWidget*>(QStringLiteral("mapCard"));
  ASSERT_NE(map, nullptr);
  // The page's area in the shell (beside the 220-px side menu and its rule,
  // under the 52-px app bar and its rule) at the window's first size, on a
  // 1024 × 768 screen and at 1280 × 800.
  for (const QSize window : {QSize(1045, 640), QSize(1024, 768), QSize(1280, 800)}) {
    // For example, a window of 1045 x 640 leaves the page 824 x 587.
    const QSize area = window - QSize(221, 53);
    page->window()->resize(area);
    QCoreApplication::processEvents();
    const QString at = QStringLiteral("%1 x %2").arg(window.width()).arg(window.height());
    EXPECT_EQ(page->leftPanel()->width(), QuorvaneDashboard::kNarrowPanel) << at.toStdString();
    // The map's corner is carried over into the page's coordinates, so its edges can be compared
    // with the page's. QRect::right() and bottom() name the last pixel inside, hence the - 1
    // below.
    const QRect mapRect(map->mapTo(page, QPoint(0, 0)), map->size());
    EXPECT_EQ(mapRect.right(), page->width() - 1) << at.toStdString();
    EXPECT_EQ(mapRect.width(), page->width() - QuorvaneDashboard::kNarrowPanel) << at.toStdString();
    EXPECT_EQ(mapRect.bottom(), page->height() - 1) << at.toStdString();
    EXPECT_GE(mapRect.height(), page->height() - 52) << at.toStdString();
  }
  delete page;
}

TEST_F(WorkspaceDashboardTest, ASessionWhoseObjectIsNotMirroredShowsNoSelectionAndStaysOpen) {
  select(18);
  // The session for 18 is stored already. The page has no row to show for it, but must not end the
  // session on that account.
  sql("DELETE FROM harvest_object WHERE id = 18");
  auto* page = open();
  EXPECT_EQ(page->view(), View::noSelection);
  const auto session = run(client->harvestSession.getActiveSession());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->harvestObjectId, HarvestObjectId{18});
}

TEST_F(WorkspaceDashboardTest, ChoosingAnObjectWithoutSubObjectsOpensASessionWithoutOne) {
  auto* page = open();
  choose(page, 1);  // Ås
  ASSERT_EQ(page->view(), View::selected);
  EXPECT_EQ(page->title(), "Ås");
  const auto session = run(client->harvestSession.getActiveSession());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->harvestObjectId, HarvestObjectId{18});
  // One click is enough: 18 has no sub-objects, so the selector finishes without asking for one.
  EXPECT_EQ(session->harvestSubObjectId, std::nullopt);
  QTRY_COMPARE(modes(), std::vector<bool>{true});
}

TEST_F(WorkspaceDashboardTest, TabSwitchesWidenThePanelAndSetTheMarkingMode) {
  for (bool lightweight : {false, true}) {
    services::LightweightMode::set(lightweight, preferences);
    select(17, 4);
    auto* page = open();
    // A later change does not reach tabs already made.
    services::LightweightMode::set(!lightweight, preferences);
    EXPECT_EQ(page->animatesTabs(), !lightweight);
    // The mode sent on opening has to arrive before the store is cleared, or it could come later
    // and be counted with those of the tab switches.
    QTRY_COMPARE(modes().size(), 1u);
    store.clear();

    page->tabs()->setCurrentIndex(1);
    // Without animation the panel has its full width as soon as the tab changes. With it, the
    // width is still short right after the switch and gets there over time.
    if (lightweight) {
      EXPECT_EQ(page->leftPanel()->width(), QuorvaneDashboard::kWidePanel);
    } else {
      EXPECT_LT(page->leftPanel()->width(), QuorvaneDashboard::kWidePanel);
      QTRY_COMPARE(page->leftPanel()->width(), QuorvaneDashboard::kWidePanel);
    }
    EXPECT_TRUE(page->manualPanel()->isVisible());
    EXPECT_FALSE(page->idMarkingView()->isVisible());
    page->tabs()->setCurrentIndex(0);
    QTRY_COMPARE(page->leftPanel()->width(), QuorvaneDashboard::kNarrowPanel);
    // One action for each switch: false on going to manual marking, true on coming back.
    EXPECT_EQ(modes(), (std::vector<bool>{false, true}));
    delete page;
    store.clear();
  }
}

TEST_F(WorkspaceDashboardTest, BothTabLabelsFitTheNarrowPanelInEitherLanguage) {
  // With the program's own font, as the operator sees it.
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont()).apply(*qApp);
  select(17, 4);
  auto* page = open();
  // Swedish comes first although the page was built in English, so the open tabs have to take new
  // texts and new widths in both rounds.
  for (auto locale : {i18n::AppLocale::sv, i18n::AppLocale::en}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    QCoreApplication::processEvents();
    QTabBar* tabs = page->tabs();
    // Laid out from the start with the first tab selected: nothing scrolled.
    EXPECT_LE(tabs->tabRect(1).right() + 1, QuorvaneDashboard::kNarrowPanel) << tabs->tabText(1).toStdString();
  }
  delete page;
}

TEST_F(WorkspaceDashboardTest, ClosingEndsTheSessionAndLeavesTheMarkingMode) {
  select(17, 4);
  auto* page = open();
  QTRY_COMPARE(modes().size(), 1u);
  store.clear();
  QSignalSpy settled(page, &QuorvaneDashboard::settled);
  page->closeButton()->click();
  ASSERT_TRUE(settled.wait(30000));
  EXPECT_EQ(page->view(), View::noSelection);
  EXPECT_EQ(run(client->harvestSession.getActiveSession()), std::nullopt);
  // Events are handled once more before the check, so a mode sent late would be seen too.
  QCoreApplication::processEvents();
  EXPECT_TRUE(modes().empty());
}

TEST_F(WorkspaceDashboardTest, AChoiceThatCannotBeSavedSaysWhyInARedBar) {
  // The mirror is local, so the objects can still be listed and clicked while signed out. The
  // refusal comes when the chosen session is to be stored.
  run(backend->signOut());
  auto* page = open();
  choose(page, 1);
  // The page settles after a refusal as well, which choose() relies on. It goes back to asking for
  // an object.
  EXPECT_EQ(page->view(), View::noSelection);
  ASSERT_TRUE(shownBar());
  EXPECT_EQ(shownBar()->kind, ui::shell::MessageKind::error);
  EXPECT_EQ(shownBar()->text, "Cannot select a harvest object while signed out");
  EXPECT_EQ(run(client->harvestSession.getActiveSession()), std::nullopt);
  EXPECT_TRUE(modes().empty());
}

TEST_F(WorkspaceDashboardTest, AChoiceWithoutAMirroredRowShowsNoTitle) {
  select(17, 4);
  auto* page = open();
  // The page starts with a title and closes that session first, so an old title left standing
  // would show in the last check.
  ASSERT_EQ(page->title(), "Norrskogen - Del 4");
  QSignalSpy settled(page, &QuorvaneDashboard::settled);
  page->closeButton()->click();
  ASSERT_TRUE(settled.wait(30000));
  // The object leaves the mirror while the selector lists it (its session
  // row is written all the same: foreign keys off).
  beforeChoice = [this] {
    // sql() would turn foreign keys on again at its end. Here they have to stay off after the
    // deletion, because the session row for the missing object is written later, by the click.
    run(local().database().run([](local_db::Session& s) {
      s.execute("PRAGMA foreign_keys = OFF");
      s.execute("DELETE FROM harvest_object WHERE id = 18");
    }));
  };
  choose(page, 1);
  ASSERT_EQ(page->view(), View::selected);
  EXPECT_EQ(page->title(), "");
  EXPECT_EQ(run(client->harvestSession.getActiveSession())->harvestObjectId, HarvestObjectId{18});
}

}  // namespace
}  // namespace workspace_test
