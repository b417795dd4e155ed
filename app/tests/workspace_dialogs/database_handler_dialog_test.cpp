// The database handler dialog on real SQLite files in a temporary database
// folder (the database in use open, with unsent rows in its journal) and the
// fake backend's bucket "db": listing, export, checked imports that never
// write the open file, upload and download in the signed-in user's folder,
// deleting, and the busy state.
#include "ui/workspace/dialogs/database_handler_dialog.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "backend_fixture.h"
#include "local_db/app_database.h"
#include "local_db/database_files.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"
#include "quorvane_api/features/storage/storage_feature.h"
#include "services/backend/database_handler.h"
#include "testing/temp_dir.h"
#include "ui/shell/widgets/message_bars.h"
#include "workspace_test_support.h"

namespace {

namespace fs = std::filesystem;
using local_db::Bytes;
using ui::workspace::DatabaseHandlerDialog;

Bytes fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A database file whose table "marker" holds `marker`.
void makeDatabase(const fs::path& file, const std::string& marker) {
  auto connection = local_db::Connection::open(file);
  connection->executeScript("CREATE TABLE marker(name TEXT); INSERT INTO marker VALUES ('" + marker + "');");
}

std::string markerOf(const fs::path& file) {
  auto connection = local_db::Connection::open(file);
  local_db::Session session(*connection);
  return local_db::readText(session.select("SELECT name FROM marker")[0].at(std::size_t{0}));
}

class DatabaseDialogTest : public app_version_test::BackendFixture {
 protected:
  DatabaseDialogTest() {
    fake.createBucket("db");
    testing::internal::CaptureStdout();
    start();
    testing::internal::GetCapturedStdout();
    // The database in use, with work not yet sent in its journal.
    writer = local_db::Connection::open(folder / "app.db");
    writer->executeScript("PRAGMA journal_mode=WAL; INSERT INTO machine VALUES (7, 'unsent', 'm', 'b');");
    handler = std::make_unique<services::DatabaseHandler>(
        storage, services::DatabaseHandler::Hooks{
                     .disposeClient = [this]() -> QCoro::Task<> {
                       ++disposed;
                       if (closeOnDispose) writer.reset();
                       co_return;
                     },
                     .exitProcess = [this](int code) { exits.push_back(code); },
                     .userId = [] { return std::optional<std::string>("u1"); },
                     .outboxDrains = nullptr,
                 });
  }

  // Connects to folder/app.db as the program does at start.
  void start() {
    local_db::LocalDatabaseOptions options;
    options.initialDatabase = []() -> QCoro::Task<std::optional<Bytes>> {
      testing_support::TempDir seed;
      local_db::schema::createDatabaseFile(seed.file("seed.db"));
      co_return fileBytes(seed.file("seed.db"));
    };
    options.databaseDirectory = [f = folder]() -> QCoro::Task<std::optional<std::string>> { co_return f.string(); };
    local_db::AppDatabase db(local_db::connect(options));
    run(db.run([](local_db::Session& s) { s.select("SELECT COUNT(*) FROM machine"); }));
    run(db.close());
  }

  std::unique_ptr<DatabaseHandlerDialog> open() {
    auto dialog = std::make_unique<DatabaseHandlerDialog>(*handler, dialogs, &bars,
                                                          [] { return QDateTime(QDate(2026, 1, 31), QTime(14, 5, 9)); });
    dialog->show();
    if (!QTest::qWaitFor([&] { return !dialog->state().loadingLocal && !dialog->state().loadingCloud; }, 10000)) {
      ADD_FAILURE() << "still listing";
    }
    return dialog;
  }

  void waitIdle(DatabaseHandlerDialog& dialog) {
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.state().busy; }, 10000));
  }

  // Imports the chosen file under `typed` through the name dialog.
  void importAs(DatabaseHandlerDialog& dialog, const fs::path& chosen, const QString& typed) {
    dialogs.openAnswer = QString::fromStdString(chosen.string());
    QTest::mouseClick(dialog.importButton(), Qt::LeftButton);
    ui::workspace::ImportNameDialog* ask = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog.findChild<ui::workspace::ImportNameDialog*>()); }, 5000));
    EXPECT_EQ(ask->field()->text(), QString::fromStdString(chosen.filename().string()));
    ask->field()->setText(typed);
    bars.removeAll();
    QTest::mouseClick(ask->importButton(), Qt::LeftButton);
    // Every import ends with a message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bars.current().has_value(); }, 10000));
    waitIdle(dialog);
  }

  QString lastMessage() const { return bars.current() ? bars.current()->text : QString(); }

  std::vector<std::string> namesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::TempDir dir;
  fs::path folder = dir.path() / "Brannoc";
  std::unique_ptr<local_db::Connection> writer;
  remote_db::StorageDao dao{*client};
  remote_db::BackendAvailability availability{std::chrono::seconds(20), clock};
  quorvane_api::StorageFeature storage{dao, availability};
  std::unique_ptr<services::DatabaseHandler> handler;
  workspace_tests::ScriptedFileDialogs dialogs;
  ui::shell::MessageBars bars{clock};
  int disposed = 0;
  // Off: the database stays open, as a connection the client does not own.
  bool closeOnDispose = true;
  std::vector<int> exits;
};

TEST_F(DatabaseDialogTest, ListsTheDatabaseFilesWithTheirFullPathsAndExportsTheSelectedOne) {
  makeDatabase(folder / "b.db", "b.db");
  std::ofstream(folder / "c.txt") << "notes";
  auto dialog = open();
  auto listed = dialog->state().localDatabases;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{(folder / "app.db").string(), (folder / "b.db").string()}));

  // A selection beyond the end of a list that shrank exports the last.
  dialog->select(5);
  const fs::path target = dir.path() / "export.db";
  dialogs.saveAnswer = QString::fromStdString(target.string());
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  waitIdle(*dialog);
  const QString last = ui::workspace::baseName(QString::fromStdString(dialog->state().localDatabases.back()));
  EXPECT_EQ(dialogs.suggested, QStringList{last});
  EXPECT_EQ(dialogs.lastFilters, QStringList{"Database (*.db *.sqlite *.sqlite3)"});
  EXPECT_EQ(lastMessage(), "Database exported to " + QString::fromStdString(target.string()));
  if (last == "b.db") {
    EXPECT_EQ(markerOf(target), "b.db");
  } else {
    // The snapshot holds what is still in the journal of the open database.
    auto copy = local_db::Connection::open(target);
    local_db::Session session(*copy);
    EXPECT_EQ(local_db::readText(session.select("SELECT machine_key FROM machine WHERE id = 7")[0].at(std::size_t{0})),
              "unsent");
  }
  EXPECT_EQ(disposed, 0);
}

TEST_F(DatabaseDialogTest, TheDiskTabListsAndSelectsTheProgramsDatabaseFirstAndLeavesOutTheTileCache) {
  // The map tile cache lies in the same folder; names that sort before
  // "app.db" come first in many folder listings.
  makeDatabase(folder / "map_tile_cache.db", "tiles");
  makeDatabase(folder / "aaa.db", "aaa");
  makeDatabase(folder / "zzz.db", "zzz");
  auto dialog = open();
  QTest::mouseClick(dialog->tabBar(), Qt::LeftButton, {}, dialog->tabBar()->tabRect(1).center());
  ASSERT_EQ(dialog->state().tab, 1);
  EXPECT_EQ(dialog->state().localDatabases,
            (std::vector<std::string>{(folder / "app.db").string(), (folder / "aaa.db").string(),
                                      (folder / "zzz.db").string()}));
  // What the operator sees: the program's database in the first row, selected.
  QStringList rows;
  for (auto* row : dialog->findChildren<QWidget*>(QStringLiteral("localRow"))) {
    if (!row->property("retired").toBool()) rows << ui::workspace::baseName(row->property("path").toString());
  }
  EXPECT_EQ(rows, (QStringList{"app.db", "aaa.db", "zzz.db"}));
  EXPECT_EQ(dialog->state().selected, 0);
  ASSERT_EQ(dialog->deleteButtons().size(), 3);

  // "Export to disk" right after opening exports the program's database.
  const fs::path target = dir.path() / "export.db";
  dialogs.saveAnswer = QString::fromStdString(target.string());
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  waitIdle(*dialog);
  EXPECT_EQ(dialogs.suggested, QStringList{"app.db"});
  auto copy = local_db::Connection::open(target);
  local_db::Session session(*copy);
  EXPECT_EQ(local_db::readText(session.select("SELECT machine_key FROM machine WHERE id = 7")[0].at(std::size_t{0})),
            "unsent");
}

TEST_F(DatabaseDialogTest, ImportNamesThatAreNotPlainFileNamesAreRefused) {
  const fs::path chosen = dir.path() / "x.sqlite";
  makeDatabase(chosen, "x");
  auto dialog = open();
  const auto before = namesInFolder();
  for (const QString& typed : QStringList{"../x", "a/b", "", "  ", ".hidden", "a\\b", "a\tb"}) {
    bars.removeAll();
    importAs(*dialog, chosen, typed);
    EXPECT_TRUE(lastMessage().startsWith("Import failed: ")) << typed.toStdString() << ": " << lastMessage().toStdString();
    EXPECT_EQ(namesInFolder(), before) << typed.toStdString();
    EXPECT_FALSE(fs::exists(dir.path() / "x.db"));
  }
  EXPECT_EQ(disposed, 0);

  // The proposed name kept: stored with ".db" after its own extension.
  bars.removeAll();
  importAs(*dialog, chosen, "x.sqlite");
  EXPECT_EQ(lastMessage(), "Database imported as x.sqlite.db. Restart the app to use it.");
  EXPECT_EQ(markerOf(folder / "x.sqlite.db"), "x");
  EXPECT_EQ(disposed, 1);
}

TEST_F(DatabaseDialogTest, AFileThatIsNoDatabaseIsRefusedBeforeTheClientIsDisposed) {
  const fs::path chosen = dir.path() / "app.db";
  std::ofstream(chosen) << "just some text, not a database";
  const Bytes before = fileBytes(folder / "app.db");
  auto dialog = open();
  importAs(*dialog, chosen, "app.db");
  EXPECT_TRUE(lastMessage().startsWith("Import failed: ")) << lastMessage().toStdString();
  EXPECT_EQ(disposed, 0);
  EXPECT_EQ(fileBytes(folder / "app.db"), before);
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(DatabaseDialogTest, AnImportAsTheDatabaseInUseTakesEffectAtTheNextStartAndKeepsTheOldOne) {
  const fs::path chosen = dir.path() / "incoming.db";
  local_db::schema::createDatabaseFile(chosen);
  {
    auto connection = local_db::Connection::open(chosen);
    connection->executeScript("INSERT INTO machine VALUES (1, 'imported', 'm', 'b')");
  }
  closeOnDispose = false;
  const Bytes before = fileBytes(folder / "app.db");
  const Bytes beforeWal = fileBytes(folder / "app.db-wal");
  auto dialog = open();
  importAs(*dialog, chosen, "app.db");
  EXPECT_EQ(lastMessage(), "Database imported as app.db. Restart the app to use it.");
  EXPECT_EQ(disposed, 1);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(fileBytes(folder / "app.db"), before);
  EXPECT_EQ(fileBytes(folder / "app.db-wal"), beforeWal);
  writer.reset();

  testing::internal::CaptureStdout();
  start();
  testing::internal::GetCapturedStdout();
  auto now = local_db::Connection::open(folder / "app.db");
  local_db::Session session(*now);
  EXPECT_EQ(local_db::readText(session.select("SELECT machine_key FROM machine")[0].at(std::size_t{0})), "imported");
  std::vector<std::string> kept;
  for (const auto& name : namesInFolder()) {
    if (name.starts_with("app_replaced_") && name.ends_with(".db")) kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 1u);
  auto old = local_db::Connection::open(folder / kept[0]);
  local_db::Session oldSession(*old);
  EXPECT_EQ(local_db::readText(oldSession.select("SELECT machine_key FROM machine WHERE id = 7")[0].at(std::size_t{0})),
            "unsent");
}

TEST_F(DatabaseDialogTest, UploadsGoToTheUsersFolderWhereTheCloudTabFindsThemAgain) {
  fake.putObject("db", "u1/notes.txt", "x");
  auto dialog = open();
  EXPECT_TRUE(dialog->state().cloudFiles.empty());
  dialog->select(0);
  const std::string selected =
      ui::workspace::baseName(QString::fromStdString(dialog->state().localDatabases[0])).toStdString();
  QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
  waitIdle(*dialog);
  const std::string cloudName = selected.substr(0, selected.size() - 3) + "_2026-01-31T14-05-09.db";
  EXPECT_EQ(lastMessage(), QString::fromStdString("Database uploaded as " + cloudName));
  const auto stored = fake.object("db", "u1/" + cloudName);
  ASSERT_TRUE(stored.has_value());
  ASSERT_EQ(dialog->state().cloudFiles.size(), 1u);
  EXPECT_EQ(dialog->state().cloudFiles[0].name, cloudName);

  // Downloading it makes it the database of the next start.
  bars.removeAll();
  ASSERT_EQ(dialog->cloudDownloadButtons().size(), 1);
  QTest::mouseClick(dialog->cloudDownloadButtons()[0], Qt::LeftButton);
  QTRY_VERIFY(!dialog->isVisible());
  EXPECT_EQ(lastMessage(), QString::fromStdString("Database downloaded as " + cloudName + ". Restart the app to use it."));
  EXPECT_EQ(disposed, 1);
  const Bytes staged = fileBytes(local_db::stagedDatabasePath(folder, "app.db"));
  EXPECT_EQ(staged, Bytes(stored->begin(), stored->end()));
}

// What the operator reads for a failure is the text of its code; what the
// exception says goes only to the log.
TEST_F(DatabaseDialogTest, AFailureShowsTheTextOfItsCodeNeverTheExceptionText) {
  auto dialog = open();
  dialog->select(0);
  fake.addFault(fake_backend::Fault::errorAnswer("/storage/v1/object/db", 500, "InternalError", "detail for the log"));
  QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
  waitIdle(*dialog);
  EXPECT_EQ(lastMessage().toStdString(), "Upload failed: The server refused the request.");

  // A file that is no database: the text of that code, not what the check
  // found in the bytes.
  const fs::path chosen = dir.path() / "notes.db";
  std::ofstream(chosen) << "just some text, not a database";
  importAs(*dialog, chosen, "notes.db");
  EXPECT_EQ(lastMessage().toStdString(),
            "Import failed: The file is not a usable database: it is not SQLite, cut short or damaged.");
}

TEST_F(DatabaseDialogTest, CloudNames) {
  const QDateTime at(QDate(2026, 1, 31), QTime(14, 5, 9, 750));
  EXPECT_EQ(services::DatabaseHandler::cloudName("app.db", at), "app_2026-01-31T14-05-09.db");
  EXPECT_EQ(services::DatabaseHandler::cloudName("a.db.db", at), "a_2026-01-31T14-05-09.db");
}

TEST_F(DatabaseDialogTest, WhileAnUploadRunsEveryOtherOperationAndCloseAreDisabled) {
  fake.addFault(fake_backend::Fault::lateAnswer("/storage/v1/object/db", std::chrono::milliseconds(1500)));
  auto dialog = open();
  QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
  ASSERT_TRUE(dialog->state().busy);
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  EXPECT_FALSE(dialog->importButton()->isEnabled());
  EXPECT_FALSE(dialog->uploadButton()->isEnabled());
  EXPECT_FALSE(dialog->closeButton()->isEnabled());
  for (QToolButton* button : dialog->deleteButtons()) EXPECT_FALSE(button->isEnabled());
  waitIdle(*dialog);
  EXPECT_TRUE(dialog->closeButton()->isEnabled());
  EXPECT_TRUE(dialog->deleteButtons()[0]->isEnabled());
}

TEST_F(DatabaseDialogTest, DeletingRemovesTheJournalFilesAndEndsTheProgram) {
  auto dialog = open();
  ASSERT_TRUE(fs::exists(folder / "app.db-wal"));
  QToolButton* remove = nullptr;
  for (QToolButton* button : dialog->deleteButtons()) {
    if (button->parentWidget()->property("path").toString().endsWith("/app.db")) remove = button;
  }
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  ui::workspace::DeleteDatabaseDialog* ask = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog->findChild<ui::workspace::DeleteDatabaseDialog*>()); }, 5000));
  QTest::mouseClick(ask->deleteButton(), Qt::LeftButton);
  QTRY_COMPARE(exits, std::vector<int>{0});
  EXPECT_EQ(disposed, 1);
  EXPECT_EQ(lastMessage(), "Database deleted");
  EXPECT_TRUE(namesInFolder().empty());

  // The next start makes the database afresh.
  testing::internal::CaptureStdout();
  start();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no database file found"), std::string::npos);
}

TEST_F(DatabaseDialogTest, ADeleteRefusedBeforeAnythingChangedKeepsTheProgramRunning) {
  auto dialog = open();
  foundation::startDetached(dialog->deleteDatabase((dir.path() / "elsewhere.db").string()), "test");
  ui::workspace::DeleteDatabaseDialog* ask = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog->findChild<ui::workspace::DeleteDatabaseDialog*>()); }, 5000));
  QTest::mouseClick(ask->deleteButton(), Qt::LeftButton);
  QTRY_VERIFY(lastMessage().startsWith("Delete failed: "));
  EXPECT_EQ(disposed, 0);
  EXPECT_TRUE(exits.empty());
}

}  // namespace
