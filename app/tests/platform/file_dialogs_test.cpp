// The file dialog the database import opens, as the operator sees it: the
// toolkit's own widget dialog in the program's language (its labels and the
// toolkit's texts, switched with the language), in the theme's colours, with
// rows and buttons a gloved finger hits.
#include "platform/file_dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "../pages/page_test_support.h"
#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"
#include "shared_theme/app_spacing.h"
#include "shared_theme/app_theme.h"
#include "shared_theme/contrast.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace {

class FileDialogTest : public ::testing::Test {
 protected:
  FileDialogTest() {
    shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
        .apply(*qApp);
    std::ofstream(dir.file("app_2026-01-30.db")) << "x";
    std::ofstream(dir.file("notes.db")) << "x";
  }
  ~FileDialogTest() override {
    if (dialog) dialog->reject();
    if (task) testing_support::runTask(std::move(*task));
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    qApp->setStyleSheet(QString());
  }

  // Opens the import's dialog on the window, in the dialog's folder.
  QFileDialog* open(QSize windowSize = QSize(1045, 640)) {
    window.resize(windowSize);
    window.show();
    task.emplace(files.openFile(&window, QStringLiteral("Import"), {QStringLiteral("Databases (*.db)")},
                                QString::fromStdString(dir.path().string())));
    if (!QTest::qWaitFor([&] { return (dialog = window.findChild<QFileDialog*>()) && dialog->isVisible(); }, 30000)) {
      ADD_FAILURE() << "no dialog";
    }
    // The folder is read on a thread of the toolkit: wait for its files.
    auto* list = find<QAbstractItemView>("listView");
    if (!QTest::qWaitFor([&] { return list && list->model()->rowCount(list->rootIndex()) == 2; }, 30000)) {
      ADD_FAILURE() << "the folder's files are not listed";
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return dialog;
  }

  template <typename W = QWidget>
  W* find(const char* name) const {
    W* found = dialog ? dialog->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    if (!found) ADD_FAILURE() << "no " << name;
    return found;
  }

  QString buttonText(QDialogButtonBox::ButtonRole role) const {
    for (QAbstractButton* button : find<QDialogButtonBox>("buttonBox")->buttons()) {
      if (find<QDialogButtonBox>("buttonBox")->buttonRole(button) == role) return button->text();
    }
    return {};
  }

  // The best contrast a pixel of a row's text reaches against the row's
  // background (its colour at the right end), from a picture of the dialog.
  double rowTextContrast(QAbstractItemView& view, const QModelIndex& index, const QImage& picture) const {
    const QRect row = view.visualRect(index).translated(view.viewport()->mapTo(dialog, QPoint()));
    const QColor background = picture.pixelColor(row.right() - 2, row.center().y());
    double best = 1.0;
    // Past the icon: the text alone.
    for (int y = row.top(); y <= row.bottom(); ++y) {
      for (int x = row.left() + view.iconSize().width() + 16; x < row.right() - 4; ++x) {
        best = std::max(best, shared_theme::contrastRatio(picture.pixelColor(x, y), background));
      }
    }
    return best;
  }

  testing_support::TempDir dir;
  QWidget window;
  platform::QtFileDialogs files;
  std::optional<QCoro::Task<std::optional<QString>>> task;
  QFileDialog* dialog = nullptr;
};

// Its labels and buttons, and the toolkit's tool tips and column heads, are
// in the program's language, also after a switch while it is open.
TEST_F(FileDialogTest, SpeaksTheProgramsLanguageAndSwitchesWithIt) {
  const struct {
    i18n::AppLocale language;
    std::map<std::string, const char*> labels;
    const char* open;
    const char* cancel;
    const char* back;
    const char* parent;
    const char* nameColumn;
  } cases[] = {
      {i18n::AppLocale::en,
       {{"lookInLabel", "Look in:"}, {"fileNameLabel", "File name:"}, {"fileTypeLabel", "Files of type:"}},
       "Open", "Cancel", "Back", "Parent Directory", "Name"},
      {i18n::AppLocale::sv,
       {{"lookInLabel", "Leta i:"}, {"fileNameLabel", "Filnamn:"}, {"fileTypeLabel", "Filtyp:"}},
       "Öppna", "Avbryt", "Tillbaka", "Föräldrakatalog", "Namn"},
  };
  const auto check = [this](const auto& c) {
    for (const auto& [name, text] : c.labels) {
      EXPECT_EQ(find<QLabel>(name.c_str())->text().remove(QLatin1Char('&')), QString::fromUtf8(text)) << name;
    }
    EXPECT_EQ(buttonText(QDialogButtonBox::AcceptRole).remove(QLatin1Char('&')), QString::fromUtf8(c.open));
    EXPECT_EQ(buttonText(QDialogButtonBox::RejectRole).remove(QLatin1Char('&')), QString::fromUtf8(c.cancel));
    EXPECT_EQ(find<QToolButton>("backButton")->toolTip(), QString::fromUtf8(c.back));
    EXPECT_EQ(find<QToolButton>("toParentButton")->toolTip(), QString::fromUtf8(c.parent));
    auto* tree = find<QTreeView>("treeView");
    EXPECT_EQ(tree->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(c.nameColumn));
  };
  open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  for (const auto& c : cases) {
    SCOPED_TRACE("switched to " + i18n::languageCode(c.language).toStdString());
    i18n::LocaleSettings::instance().setLocale(c.language);
    QCoreApplication::processEvents();
    check(c);
  }
  // Opened anew in Swedish.
  dialog->reject();
  testing_support::runTask(std::move(*task));
  task.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  open();
  SCOPED_TRACE("opened in Swedish");
  check(cases[1]);
}

// In the theme, on the cab's screens, in both languages: every folder entry
// (the home folder's too) and every file is a row a glove hits with text
// that can be read, and the dialog's controls are glove-sized and whole.
TEST_F(FileDialogTest, RowsAreGloveSizedAndTheirTextsReadableOnTheCabsScreens) {
  const QString shots = page_tests::picturesFolder();
  for (const QSize size : {QSize(1045, 640), QSize(1024, 768), QSize(1280, 800)}) {
    for (auto language : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
      const std::string shot = "file_dialog_" + i18n::languageCode(language).toStdString() + "_" +
                               std::to_string(size.width()) + "x" + std::to_string(size.height());
      SCOPED_TRACE(shot);
      i18n::LocaleSettings::instance().setLocale(language);
      open(size);
      ASSERT_NE(dialog, nullptr);
      EXPECT_LE(dialog->width(), size.width());
      EXPECT_LE(dialog->height(), size.height());
      const QImage picture = dialog->grab().toImage();
      for (const char* name : {"sidebar", "listView"}) {
        auto* view = find<QAbstractItemView>(name);
        const int rows = view->model()->rowCount(view->rootIndex());
        ASSERT_GE(rows, name == std::string("sidebar") ? 1 : 2) << name;
        for (int row = 0; row < rows; ++row) {
          const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
          const QString text = index.data().toString();
          EXPECT_GE(view->visualRect(index).height(), shared_theme::kMinimumTarget) << name << " " << text.toStdString();
          EXPECT_GE(rowTextContrast(*view, index, picture), shared_theme::kMinimumContrast)
              << name << " " << text.toStdString();
        }
      }
      page_tests::expectGoodPicture(*dialog, shot);
      if (!shots.isEmpty()) {
        EXPECT_TRUE(dialog->grab().save(shots + "/" + QString::fromStdString(shot) + ".png"));
      }
      dialog->reject();
      testing_support::runTask(std::move(*task));
      task.reset();
      dialog = nullptr;
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

}  // namespace
