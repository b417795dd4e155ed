// The harvest-object selector over the real mirror: its states, the search,
// the two steps and what it gives back.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ui/workspace/harvest_object_list_model.h"
#include "ui/workspace/harvest_object_selector.h"
#include "workspace_fixture.h"

namespace workspace_test {
namespace {

using ui::workspace::HarvestObjectChoice;
using ui::workspace::HarvestObjectSelectorDialog;
using View = HarvestObjectSelectorDialog::View;

// Drives the selector dialog in a shown window and reads back what the operator would get. A test
// first fills the mirror with mirrorSample(), or leaves it empty, since the list loads when the
// dialog opens. open() returns once the loading view is over, and the test then works the search
// field, rows, tiles and buttons. The outcome is read from result(), which holds nullopt when
// nothing was chosen. The last test goes through choose() instead, where the answer comes from a
// task and the dialog has to be looked up in the window.
class HarvestObjectSelectorTest : public WorkspaceTest {
 protected:
  // The three objects have no, one and two sub-objects, which covers closing at once and both the
  // singular and the plural count. "abc" occurs in the name of object 1 and in the user id of
  // object 3, so one query can hit two different columns.
  void mirrorSample() {
    mirror({{1, "U-1001", "K-77", "abc skogen", {}},
            {2, "X9", "KB-12", "Norra", {{21, "S-21", "Del 1"}}},
            {3, "ABCUSER", "K-3", "Södra", {{31, "S-31", "Väst"}, {32, "S-32", "Öst"}}}});
  }

  // A dialog over the window, after its list has loaded.
  HarvestObjectSelectorDialog* open() {
    window->show();
    auto* dialog = new HarvestObjectSelectorDialog(services().session, window.get());
    dialog->open();
    // QTRY_VERIFY leaves its function with a bare return when it times out, which a function
    // returning a pointer cannot compile. The lambda takes that return, so after a timeout open()
    // still hands back the dialog.
    [&] { QTRY_VERIFY(dialog->view() != View::loading); }();
    return dialog;
  }

  // Reads the ids in row order, so a comparison checks the order of the list as well as its
  // contents.
  static std::vector<std::int64_t> listed(HarvestObjectSelectorDialog* dialog) {
    std::vector<std::int64_t> ids;
    for (int row = 0; row < dialog->model()->rowCount(); ++row) ids.push_back(dialog->model()->objectAt(row).harvestObject.id);
    return ids;
  }

  static void clickRow(HarvestObjectSelectorDialog* dialog, int row) {
    QListView* list = dialog->objectList();
    // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates,
    // so both have to be used together.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
  }
};

TEST_F(HarvestObjectSelectorTest, AnEmptyMirrorSaysSoWithoutASearchBar) {
  auto* dialog = open();
  EXPECT_EQ(dialog->view(), View::empty);
  EXPECT_FALSE(dialog->searchField()->isVisible());
  EXPECT_EQ(dialog->findChild<QLabel*>("emptyHeading")->text(), "No harvest objects available");
  EXPECT_LE(dialog->width(), HarvestObjectSelectorDialog::kMaxWidth);
  EXPECT_LE(dialog->height(), HarvestObjectSelectorDialog::kMaxHeight);
}

TEST_F(HarvestObjectSelectorTest, TheSearchMatchesNameContractAndUserIdIgnoringCaseButNotBlanks) {
  mirrorSample();
  auto* dialog = open();
  EXPECT_EQ(dialog->view(), View::objects);
  EXPECT_TRUE(dialog->searchField()->isVisible());
  EXPECT_EQ(dialog->searchField()->placeholderText(), "Search by name or contract...");
  // "abc" finds object 1 by name and 3 by user id, while " abc" finds nothing because the leading
  // blank is part of the query. "k-" matches K-77 and K-3 but not KB-12, and "SÖD" needs case to
  // be ignored beyond ASCII.
  const struct {
    const char* query;
    std::vector<std::int64_t> ids;
  } cases[] = {
      {"", {1, 2, 3}},      {"abc", {1, 3}},  {"ABC", {1, 3}},   {" abc", {}},  {"kb-1", {2}},
      {"x9", {2}},          {"SÖD", {3}},     {"k-", {1, 3}},    {"zzz", {}},
  };
  for (const auto& c : cases) {
    dialog->searchField()->setText(QString::fromUtf8(c.query));
    EXPECT_EQ(listed(dialog), c.ids) << c.query;
    if (c.ids.empty()) {
      EXPECT_EQ(dialog->view(), View::noResults);
      EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("No results for \"%1\"").arg(QString::fromUtf8(c.query)));
    }
  }
  // The last query left the dialog in noResults, so clearing the field also tests the way back
  // from that view.
  dialog->searchField()->clear();
  EXPECT_EQ(dialog->view(), View::objects);
  EXPECT_EQ(listed(dialog), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(HarvestObjectSelectorTest, AnObjectWithoutSubObjectsClosesOnTheFirstTap) {
  mirrorSample();
  auto* dialog = open();
  clickRow(dialog, 0);
  EXPECT_FALSE(dialog->isVisible());
  // nullopt in the second place means the whole object, as opposed to result() itself being
  // nullopt.
  EXPECT_EQ(dialog->result(), (HarvestObjectChoice{1, std::nullopt}));
}

TEST_F(HarvestObjectSelectorTest, TheSubObjectStepCountsChoosesAndGoesBackWithAnEmptySearch) {
  mirrorSample();
  auto* dialog = open();
  // Rows count within the filtered list: "r" leaves objects 2 and 3, so row 0 has one sub-object
  // and row 1 has two.
  const struct {
    int row;
    const char* entireSubtitle;
  } counts[] = {{0, "1 subobject"}, {1, "2 subobjects"}};
  dialog->searchField()->setText("r");  // Norra, Södra
  for (const auto& c : counts) {
    clickRow(dialog, c.row);
    // Fatal, because the next line takes the front of the tile list, which must not be empty.
    ASSERT_EQ(dialog->view(), View::subObjects);
    EXPECT_EQ(dialog->subObjectTiles().front()->findChild<QLabel*>("subtitle")->text(), c.entireSubtitle);
    dialog->backButton()->click();
    EXPECT_EQ(dialog->view(), View::objects);
    EXPECT_EQ(dialog->searchField()->text(), "");
    EXPECT_EQ(listed(dialog), (std::vector<std::int64_t>{1, 2, 3}));
    // Going back emptied the search, so it is typed again for the next round. It also serves the
    // click after the loop: unfiltered, row 1 would be object 2 instead of 3.
    dialog->searchField()->setText("r");
  }

  clickRow(dialog, 1);  // Södra: Väst, Öst
  EXPECT_EQ(dialog->titleLabel()->text(), "Select Subobject");
  EXPECT_EQ(dialog->backButton()->toolTip(), "Back to harvest objects");
  const auto& tiles = dialog->subObjectTiles();
  // One tile for the entire object and one for each of the two sub-objects.
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0]->title(), "Entire harvest object");
  EXPECT_TRUE(tiles[0]->chosen());
  EXPECT_EQ(dialog->confirmButton()->text(), "Select Harvest Object");
  QTest::mouseClick(tiles[2], Qt::LeftButton);
  EXPECT_TRUE(tiles[2]->chosen());
  EXPECT_FALSE(tiles[0]->chosen());
  EXPECT_EQ(dialog->confirmButton()->text(), "Select Subobject");
  QTest::mouseClick(tiles[0], Qt::LeftButton);
  EXPECT_EQ(dialog->confirmButton()->text(), "Select Harvest Object");
  QTest::mouseClick(tiles[1], Qt::LeftButton);
  dialog->confirmButton()->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), (HarvestObjectChoice{3, 31}));
}

TEST_F(HarvestObjectSelectorTest, CancelCloseAndBackFromTheObjectStepGiveNothing) {
  mirrorSample();
  for (const char* how : {"close", "back", "cancel"}) {
    auto* dialog = open();
    // Cancels with a sub-object tile already picked, to show that a pick without the confirm
    // button is not handed out.
    if (std::string(how) == "cancel") {
      clickRow(dialog, 1);
      QTest::mouseClick(dialog->subObjectTiles()[1], Qt::LeftButton);
      dialog->cancelButton()->click();
    } else if (std::string(how) == "back") {
      // In the object step there is no earlier step, so going back closes the dialog.
      dialog->goBack();
    } else {
      dialog->closeButton()->click();
    }
    EXPECT_FALSE(dialog->isVisible()) << how;
    EXPECT_EQ(dialog->result(), std::nullopt) << how;
    // The window is the parent and would otherwise keep the closed dialog into the next round.
    delete dialog;
  }
}

TEST_F(HarvestObjectSelectorTest, AFailingReadShowsTheErrorAndRetryLoads) {
  mirrorSample();
  // Renaming the table makes the read fail but keeps its rows, so renaming it back is enough for
  // the retry to succeed.
  sql("ALTER TABLE harvest_sub_object RENAME TO harvest_sub_object_away");
  auto* dialog = open();
  EXPECT_EQ(dialog->view(), View::error);
  EXPECT_FALSE(dialog->searchField()->isVisible());
  // Told in the operator's words; the SQL failure goes to the log only.
  EXPECT_FALSE(dialog->errorText()->text().isEmpty());
  EXPECT_FALSE(dialog->errorText()->text().contains("harvest_sub_object")) << dialog->errorText()->text().toStdString();
  EXPECT_EQ(dialog->retryButton()->text(), "Retry");
  sql("ALTER TABLE harvest_sub_object_away RENAME TO harvest_sub_object");
  dialog->retryButton()->click();
  QTRY_COMPARE(dialog->view(), View::objects);
  EXPECT_EQ(listed(dialog), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(HarvestObjectSelectorTest, ChooseGivesTheChoiceOrNothing) {
  mirrorSample();
  window->show();
  enum class Answer { choose, reject, tapOutside };
  for (Answer answer : {Answer::choose, Answer::reject, Answer::tapOutside}) {
    auto task = HarvestObjectSelectorDialog::choose(services().session, window.get());
    HarvestObjectSelectorDialog* dialog = nullptr;
    // The lookup is repeated at each poll, as the dialog may appear only after the task has
    // started. The null check comes first, so view() is not called without a dialog.
    QTRY_VERIFY((dialog = window->findChild<HarvestObjectSelectorDialog*>()) != nullptr &&
                dialog->view() == View::objects);
    if (answer == Answer::choose) {
      clickRow(dialog, 0);
    } else if (answer == Answer::reject) {
      dialog->reject();
    } else {
      // A press on the page beside the dialog.
      auto* barrier = window->findChild<QWidget*>(QStringLiteral("dialogBarrier"));
      ASSERT_NE(barrier, nullptr);
      // The barrier has to fill the window for the press at (5, 5) to land on it.
      EXPECT_EQ(barrier->geometry(), window->rect());
      QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    }
    const auto result = run(std::move(task));
    EXPECT_EQ(result, answer == Answer::choose
                          ? std::optional<HarvestObjectChoice>(HarvestObjectChoice{1, std::nullopt})
                          : std::nullopt);
    // The old dialog must be gone before the next round, or findChild() could return it in place
    // of the new one.
    QTRY_VERIFY(window->findChild<HarvestObjectSelectorDialog*>() == nullptr);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("dialogBarrier")), nullptr) << "the page takes presses again";
  }
}

}  // namespace
}  // namespace workspace_test
