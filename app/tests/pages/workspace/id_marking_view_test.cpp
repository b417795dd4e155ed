// The ID marking view over the real backend client: the pair it publishes
// for the unique-log print, how it follows the print, the row-1 override,
// and the marking list with its delete confirmation.
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "testing/held_memory.h"
#include "ui/workspace/id_marking_view.h"
#include "workspace_fixture.h"

namespace workspace_test {
namespace {

using shared_kernel::DateTime;
using ui::workspace::IdMarkingView;

// Compares three places that must agree: the two fields of the view, the pair published on the
// client, and the marking list read from the database. The constructor mirrors two objects, and
// open() returns a view whose start has ended. Stored overrides and triggers have to be in place
// before the step that is to meet them. Changes made with mark(), typing or the client can reach
// the view or the client later, so the tests poll for them with the QTRY macros before they check
// the rest.
class IdMarkingViewTest : public WorkspaceTest {
 protected:
  IdMarkingViewTest() {
    mirror({{17, "12345678", "K-1", "Norrskogen", {{4, "S-4", "Del 4"}}}, {18, "99", "K-2", "Ås", {}}});
  }

  // A view of `session` placed in the window, after its start has ended.
  IdMarkingView* open(const HarvestObjectSession& session) {
    auto* view = new IdMarkingView(services(), session);
    QSignalSpy started(view, &IdMarkingView::started);
    place(view);
    // The signal may already come while the view is placed. wait() sees only signals emitted after
    // it is called, so without the count it would sit out its 30 seconds and fail.
    EXPECT_TRUE(started.count() > 0 || started.wait(30000));
    QCoreApplication::processEvents();
    return view;
  }

  static QString row1Of(IdMarkingView* view) { return view->row1Field()->edit()->text(); }
  static QString tagOf(IdMarkingView* view) { return view->tagField()->edit()->text(); }

  // Types `text` over the row-1 field as the operator does.
  static void retype(IdMarkingView* view, const QString& text) {
    QLineEdit* edit = view->row1Field()->edit();
    edit->setFocus();
    edit->selectAll();
    // Clearing the selection is an edit of its own, so the field passes through every step: "AB"
    // gives "", "A" and "AB". With an empty text this key alone does the work.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }

  // Reads each card's accessible text from the model, so the result depends neither on painting
  // nor on which rows are scrolled into view.
  static QStringList cards(IdMarkingView* view) {
    QStringList out;
    auto* model = view->markingList()->list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      out << model->index(row, 0).data(Qt::AccessibleTextRole).toString();
    }
    return out;
  }
};

TEST_F(IdMarkingViewTest, StartPublishesTheDefaultRow1WithAFreshTagAndTheFieldsShowIt) {
  auto* view = open(sessionOf(17, 4));
  ASSERT_TRUE(published());
  // The default is the last four characters of the user id "12345678".
  EXPECT_EQ(published()->row1, "5678");
  EXPECT_EQ(published()->tag.size(), 3u);
  EXPECT_EQ(row1Of(view), "5678");
  EXPECT_EQ(tagOf(view).toStdString(), published()->tag);
  // The tag cannot be edited.
  EXPECT_TRUE(view->tagField()->edit()->isReadOnly());
  EXPECT_FALSE(view->tagField()->edit()->isEnabled());
  EXPECT_FALSE(view->row1Field()->edit()->isReadOnly());
  EXPECT_EQ(view->tagField()->edit()->font().family(), "quarnel");
  EXPECT_EQ(view->row1Field()->label()->text(), "OBJECT ID");
  EXPECT_EQ(view->tagField()->label()->text(), "TAG");
}

TEST_F(IdMarkingViewTest, AStoredOverrideIsRow1AndEditsStoreOrRemoveIt) {
  // The key is made of the object id and the sub-object id, here 17 and 4. It has to be stored
  // before the view opens, as the start takes row 1 from it.
  preferences.setString("markingRow1:17:4", "77");
  auto* view = open(sessionOf(17, 4));
  EXPECT_EQ(published()->row1, "77");
  EXPECT_EQ(row1Of(view), "77");

  retype(view, "5678");  // the default: nothing stored
  EXPECT_EQ(preferences.getString("markingRow1:17:4"), std::nullopt);
  retype(view, "A1");
  EXPECT_EQ(preferences.getString("markingRow1:17:4"), "A1");
  // An emptied field removes the override; no empty string is stored.
  retype(view, "");
  EXPECT_EQ(preferences.getString("markingRow1:17:4"), std::nullopt);
}

TEST_F(IdMarkingViewTest, EditingRow1KeepsTheTagWhileThePairIsUnusedElseDrawsANewOne) {
  auto* view = open(sessionOf(17, 4));
  // A copy, because the published pair changes while the test types.
  const std::string tag = published()->tag;

  retype(view, "AB");
  QTRY_COMPARE(QString::fromStdString(published()->row1), QStringLiteral("AB"));
  EXPECT_EQ(published()->tag, tag);
  EXPECT_EQ(tagOf(view).toStdString(), tag);

  // (CD, tag) is on a log already: CD gets a tag of its own.
  mark(sessionOf(17, 4), "CD", tag, DateTime::local(2025, 3, 1, 9, 0));
  // Waits until the open view has seen the new marking before CD is typed.
  QTRY_COMPARE(view->markingList()->markings().size(), 1u);
  retype(view, "CD");
  QTRY_COMPARE(QString::fromStdString(published()->row1), QStringLiteral("CD"));
  // Polled separately from row 1, as the new tag may be published after the new text.
  QTRY_VERIFY(published()->tag != tag);
  EXPECT_EQ(published()->tag.size(), 3u);
  QTRY_COMPARE(tagOf(view).toStdString(), published()->tag);
  // The echoes of the pairs published while typing do not undo the typing.
  QCoreApplication::processEvents();
  EXPECT_EQ(row1Of(view), "CD");
  // The cursor stands behind both typed characters, so the operator could simply type on.
  EXPECT_EQ(view->row1Field()->edit()->cursorPosition(), 2);
}

TEST_F(IdMarkingViewTest, AfterAPrintTheFieldsFollowThePublishedPair) {
  auto* view = open(sessionOf(17, 4));
  // The printer chain publishes the next pair after each print.
  client->controlMeasurement.setMarkingText("5678", "XYZ");
  QTRY_COMPARE(tagOf(view), QStringLiteral("XYZ"));
  EXPECT_EQ(row1Of(view), "5678");
}

TEST_F(IdMarkingViewTest, AnUnmirroredObjectAfterAnotherPublishesNothing) {
  auto* first = open(sessionOf(17, 4));
  ASSERT_TRUE(published());
  // The pair of object 17 outlives its view on the client. The next view, for an object that is
  // not mirrored, has to withdraw it, or object 17's text would stay published for the wrong
  // object.
  delete first;
  auto* second = open(sessionOf(99));
  EXPECT_EQ(published(), std::nullopt);
  EXPECT_EQ(row1Of(second), "");
  EXPECT_EQ(tagOf(second), "");
}

TEST_F(IdMarkingViewTest, NoFreeTagIsLoggedAndShownInARedBarAndTheRowsStayEmpty) {
  // Every tag of row 1 "99" is on a log of object 18 (of a sub-object, so
  // that the view's own list stays short).
  sql("INSERT INTO harvest_sub_object (id, harvest_object_id, sub_object_user_id, sub_object_name) "
      "VALUES (81, 18, 'S-81', 'Del 81')");
  // This marking is the template that the SQL below multiplies, so it must exist first; a cross
  // join with no marking would give no rows.
  mark(sessionOf(18, 81), "99", "AAA", DateTime::local(2025, 3, 1, 9, 0));
  // The 25 letters (no I) give 25 * 25 * 25 = 15625 tags, one copy of the template for each. The
  // id gets the tag as a prefix, such as "AAB-" before the old id, to keep the copies distinct.
  // The helper column is dropped so that SELECT * again has the columns of the real table, and OR
  // IGNORE passes over rows that clash with one already there.
  sql("CREATE TEMP TABLE letters(c TEXT);"
      "INSERT INTO letters VALUES ('A'),('B'),('C'),('D'),('E'),('F'),('G'),('H'),('J'),('K'),('L'),('M'),('N'),"
      "('O'),('P'),('Q'),('R'),('S'),('T'),('U'),('V'),('W'),('X'),('Y'),('Z');"
      "CREATE TEMP TABLE every AS SELECT m.*, a.c || b.c || d.c AS drawn FROM harvest_object_unique_printer_mark m, "
      "letters a, letters b, letters d;"
      "UPDATE every SET id = drawn || '-' || id, marking_row_2 = drawn;"
      "ALTER TABLE every DROP COLUMN drawn;"
      "INSERT OR IGNORE INTO harvest_object_unique_printer_mark SELECT * FROM every;"
      "DROP TABLE every; DROP TABLE letters;");
  auto* view = open(sessionOf(18));
  QTRY_VERIFY(shownBar().has_value());
  EXPECT_EQ(shownBar()->kind, ui::shell::MessageKind::error);
  EXPECT_EQ(shownBar()->text, i18n::t("marking.noFreeTag"));
  EXPECT_EQ(logs.count(foundation::Level::warning, "Max attempts reached"), 1) << logs.dump();
  EXPECT_EQ(published(), std::nullopt);
  EXPECT_EQ(tagOf(view), "");
}

TEST_F(IdMarkingViewTest, TheListShowsPendingAndTheStartTimeLatestFirst) {
  // Inserted oldest first, so the expected order cannot come from the order of insertion.
  mark(sessionOf(17, 4), "5678", "ABC", DateTime::local(2025, 3, 1, 9, 5), true);
  mark(sessionOf(17, 4), "5678", "DEF", DateTime::local(2025, 3, 2, 14, 30));
  mark(sessionOf(17), "5678", "GHJ", DateTime::local(2025, 3, 3, 8, 0));  // the object, not the sub-object
  auto* view = open(sessionOf(17, 4));
  QTRY_COMPARE(cards(view).size(), 2);
  EXPECT_EQ(cards(view), (QStringList{"DEF | 2025-03-02 14:30", "ABC | Pending | 2025-03-01 09:05"}));
  EXPECT_FALSE(view->markingList()->emptyLabel()->isVisible());
  // The list shows the markings as the database watch read them, not a copy.
  const auto* marking = view->findChild<services::ObjectMarking*>();
  ASSERT_NE(marking, nullptr);
  // Equal data pointers mean the same buffer; a copy with equal contents would fail here.
  EXPECT_EQ(view->markingList()->markings().data(), marking->markings().data());

  auto* empty = open(sessionOf(18));
  EXPECT_TRUE(empty->markingList()->emptyLabel()->isVisible());
  EXPECT_EQ(empty->markingList()->emptyLabel()->text(), "No markings yet");
}

TEST_F(IdMarkingViewTest, RepaintingTheListHoldsNoMoreMemory) {
  mark(sessionOf(17, 4), "5678", "ABC", DateTime::local(2025, 3, 1, 9, 5), true);
  mark(sessionOf(17, 4), "5678", "DEF", DateTime::local(2025, 3, 2, 14, 30));
  auto* view = open(sessionOf(17, 4));
  QTRY_COMPARE(cards(view).size(), 2);
  QListView* list = view->markingList()->list();
  // Allocated once before the measurement, so the image itself does not count as growth.
  QImage image(list->size(), QImage::Format_ARGB32_Premultiplied);
  const long long growth = testing_support::heldGrowthOver(200, [&] { list->viewport()->render(&image); });
  // 32768 bytes spread over 200 repaints is about 164 bytes each, so even a small object kept by
  // every repaint goes over the limit.
  EXPECT_LT(growth, 32 * 1024);
}

TEST_F(IdMarkingViewTest, DeleteOnlyWhenConfirmed) {
  enum class Answer { confirm, cancel, dismiss };
  const struct {
    Answer answer;
    int left;
  } cases[] = {{Answer::cancel, 1}, {Answer::dismiss, 1}, {Answer::confirm, 0}};
  for (const auto& c : cases) {
    // The cancelled and dismissed rounds leave their marking behind, so each round starts from an
    // emptied table.
    sql("DELETE FROM harvest_object_unique_printer_mark");
    mark(sessionOf(17, 4), "5678", "KLM", DateTime::local(2025, 3, 1, 9, 5));
    auto* view = open(sessionOf(17, 4));
    auto* list = view->markingList()->list();
    QTRY_COMPARE(list->model()->rowCount(), 1);
    // The delete button is an area within the card, so its place is worked out from the card's
    // rectangle and the click goes to the list's viewport.
    const QRect bin = ui::workspace::MarkingCardDelegate::deleteButtonRect(list->visualRect(list->model()->index(0, 0)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, bin.center());
    QTRY_VERIFY(view->markingList()->confirmation() != nullptr);
    QMessageBox* dialog = view->markingList()->confirmation();
    EXPECT_EQ(dialog->windowTitle(), "Delete marking?");
    EXPECT_EQ(dialog->text(), "Remove \"5678 - KLM\"?");
    if (c.answer == Answer::confirm) {
      dialog->findChild<QPushButton*>("confirmDelete")->click();
    } else if (c.answer == Answer::cancel) {
      // This button is found by its English text, so the test relies on the English locale.
      for (QAbstractButton* button : dialog->buttons()) {
        if (button->text() == "Cancel") button->click();
      }
    } else {
      // Closes the box without pressing any of its buttons.
      dialog->reject();
    }
    QTRY_VERIFY(view->markingList()->confirmation() == nullptr);
    // Only a removal can be waited for. In the other rounds the events are processed first, so
    // that a wrong delete has a chance to show before the count is checked.
    if (c.left == 0) QTRY_COMPARE(list->model()->rowCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->model()->rowCount(), c.left) << static_cast<int>(c.answer);
    delete view;
  }
}

TEST_F(IdMarkingViewTest, AFailedDeleteIsLoggedAndShownAndTheListStays) {
  mark(sessionOf(17, 4), "5678", "KLM", DateTime::local(2025, 3, 1, 9, 5));
  // The trigger aborts any delete from the table with the text "refused", which is the word looked
  // for in the log below. Inserts are not affected.
  sql("CREATE TRIGGER refuse BEFORE DELETE ON harvest_object_unique_printer_mark BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END;");
  auto* view = open(sessionOf(17, 4));
  auto* list = view->markingList()->list();
  QTRY_COMPARE(list->model()->rowCount(), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    ui::workspace::MarkingCardDelegate::deleteButtonRect(list->visualRect(list->model()->index(0, 0)))
                        .center());
  QTRY_VERIFY(view->markingList()->confirmation() != nullptr);
  view->markingList()->confirmation()->findChild<QPushButton*>("confirmDelete")->click();
  QTRY_VERIFY(shownBar().has_value());
  EXPECT_EQ(shownBar()->kind, ui::shell::MessageKind::error);
  EXPECT_EQ(shownBar()->text, i18n::t("marking.deleteFailed"));
  EXPECT_EQ(logs.count(foundation::Level::warning, "refused"), 1) << logs.dump();
  EXPECT_EQ(list->model()->rowCount(), 1);
}

}  // namespace
}  // namespace workspace_test
