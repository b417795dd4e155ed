// The workspace and its dialogs in English and Swedish at 1045 x 640 and
// 1024 x 768, checked as a person checks their pictures; with
// BRANNOC_PAGE_SHOTS set the pictures are kept there:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='WorkspaceScreenshots*'.
#include <QApplication>
#include <QDir>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "shared_theme/app_theme.h"
#include "ui/workspace/harvest_object_selector.h"
#include "ui/workspace/id_marking_view.h"
#include "ui/workspace/quorvane_dashboard.h"
#include "workspace_fixture.h"

namespace workspace_test {
namespace {

using shared_kernel::DateTime;
using ui::workspace::HarvestObjectSelectorDialog;
using ui::workspace::QuorvaneDashboard;

// The saved pictures depend on two members: an empty dir means nothing is written, and suffix ends
// each name, so the test has to set it before the first shoot.
class WorkspaceScreenshots : public WorkspaceTest {
 protected:
  void SetUp() override {
    dir = page_tests::picturesFolder();
    shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
        .apply(*qApp);
  }

  // The window, with `dialog` (if any) drawn centred over it as it opens.
  void shoot(const QString& name, QWidget* dialog = nullptr) {
    // A screen without a dialog on it also on a 1024 x 768 screen (a dialog
    // open while the window changes size is not looked at).
    if (!dialog) {
      window->resize(1024, 768);
      // A resize posts layout requests whose handling can post more, so a few rounds of events run
      // before the picture is looked at.
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      page_tests::expectGoodPicture(*window, (name + QLatin1Char('_') + suffix).toStdString() + "_1024x768");
    }
    // The window ends at this size after each call, so a dialog opened afterwards starts over a
    // 1045 x 640 window and the kept pictures share one size.
    window->resize(1045, 640);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const std::string shown = (name + QLatin1Char('_') + suffix).toStdString();
    page_tests::expectGoodPicture(*window, shown);
    if (dialog) page_tests::expectGoodPicture(*dialog, shown + " (dialog)");
    if (dir.isEmpty()) return;
    QPixmap shot = window->grab();
    if (dialog) {
      // A dialog is a window of its own and is missing from the grab of the main window, so it is
      // drawn on by hand over a black veil (alpha 120 of 255). A dialog 645 wide lands at x =
      // (1045 - 645) / 2 = 200. The painter ends with this block, before the pixmap is saved.
      QPainter painter(&shot);
      painter.fillRect(shot.rect(), QColor(0, 0, 0, 120));
      const QPixmap over = dialog->grab();
      painter.drawPixmap((shot.width() - over.width()) / 2, (shot.height() - over.height()) / 2, over);
    }
    ASSERT_TRUE(shot.save(dir + QLatin1Char('/') + name + QLatin1Char('_') + suffix + QStringLiteral(".png")));
  }

  QuorvaneDashboard* openPage() {
    auto* page = new QuorvaneDashboard(services());
    // The spy exists before the page is placed, because the page may settle during placing. The
    // count is asked first, since wait() only sees a later signal.
    QSignalSpy settled(page, &QuorvaneDashboard::settled);
    place(page);
    EXPECT_TRUE(settled.count() > 0 || settled.wait(30000));
    return page;
  }

  HarvestObjectSelectorDialog* openSelector() {
    auto* dialog = new HarvestObjectSelectorDialog(services().session, window.get());
    dialog->open();
    // QTRY_VERIFY returns from the function around it without a value, which a function returning
    // a pointer can't do; the lambda takes that return.
    [&] { QTRY_VERIFY(dialog->view() != HarvestObjectSelectorDialog::View::loading); }();
    return dialog;
  }

  QString dir;
  QString suffix;
};

// Both languages go through the same states in the same window: eight pictures each, three of them
// without a dialog and so checked at both sizes.
TEST_F(WorkspaceScreenshots, TheWorkspaceInEnglishAndSwedish) {
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    suffix = i18n::languageCode(locale);
    // The round before left its objects and markings behind, and the first picture needs a
    // selector with nothing to offer.
    sql("DELETE FROM harvest_object_session; DELETE FROM harvest_object_unique_printer_mark; "
        "DELETE FROM harvest_sub_object; DELETE FROM harvest_object;");

    {
      auto* empty = openSelector();
      shoot("workspace_selector_empty", empty);
      delete empty;
      // With the table away under another name the dialog's read fails. The name has to be back
      // before mirror() stores sub-objects.
      sql("ALTER TABLE harvest_sub_object RENAME TO harvest_sub_object_away");
      auto* failed = openSelector();
      shoot("workspace_selector_error", failed);
      delete failed;
      sql("ALTER TABLE harvest_sub_object_away RENAME TO harvest_sub_object");
    }
    // One object with two sub-objects, one with none and one whose name is too long for its place.
    mirror({{17, "12345678", "K-2291", "Norrskogen etapp 2", {{4, "S-4", "Del 4 Myrberget"}, {5, "S-5", "Del 5"}}},
            {18, "4410", "K-2300", "Åsen gallring", {}},
            {19, "77881", "K-2301", "Storholmen slutavverkning med ett långt namn som inte får plats", {{6, "S-6", "Norr"}}}});
    {
      auto* page = openPage();
      shoot("workspace_no_selection");
      auto* dialog = openSelector();
      shoot("workspace_selector_objects", dialog);
      dialog->selectObject(0);
      QTest::mouseClick(dialog->subObjectTiles()[1], Qt::LeftButton);
      shoot("workspace_selector_subobjects", dialog);
      delete dialog;
      delete page;
    }
    // Set while no page exists, so the next page finds the selection when it opens.
    run(client->harvestSession.setActiveHarvestObject(HarvestObjectId{17}, HarvestSubObjectId{4}));
    mark(sessionOf(17, 4), "5678", "KLM", DateTime::local(2025, 3, 1, 9, 5), true);
    mark(sessionOf(17, 4), "5678", "BDF", DateTime::local(2025, 2, 28, 14, 30));
    {
      auto* page = openPage();
      QSignalSpy started(page->idMarkingView(), &ui::workspace::IdMarkingView::started);
      ASSERT_TRUE(started.count() > 0 || started.wait(30000));
      [&] { QTRY_COMPARE(page->idMarkingView()->markingList()->markings().size(), 2u); }();
      shoot("workspace_tab_id_marking");
      auto* list = page->idMarkingView()->markingList()->list();
      // The delete button is painted by the delegate and is no widget, so the click goes to the
      // viewport at the button's centre, worked out from the rectangle of row 0.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        ui::workspace::MarkingCardDelegate::deleteButtonRect(
                            list->visualRect(list->model()->index(0, 0)))
                            .center());
      [&] { QTRY_VERIFY(page->idMarkingView()->markingList()->confirmation() != nullptr); }();
      shoot("workspace_delete_confirmation", page->idMarkingView()->markingList()->confirmation());
      // Rejecting closes the question before the tab changes, so it doesn't stay open over the
      // next picture.
      page->idMarkingView()->markingList()->confirmation()->reject();
      page->tabs()->setCurrentIndex(1);
      // The picture waits until the left panel has its full width; taken sooner it could show a
      // width in between.
      [&] { QTRY_COMPARE(page->leftPanel()->width(), QuorvaneDashboard::kWidePanel); }();
      shoot("workspace_tab_manual");
      delete page;
    }
  }
}

}  // namespace
}  // namespace workspace_test
