// The database handler dialog on real SQLite files in a temporary database
// folder (the database in use open, with unsent rows in its journal) and the
// fake backend's bucket "db": listing, export, checked imports that never
// write the open file, upload and download in the signed-in user's folder,
// deleting, and the busy state.
#include "ui/workspace/dialogs/database_handler_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "../pages/page_test_support.h"
#include "shared_theme/app_theme.h"

#include <fstream>
#include <functional>

#include <sqlite3.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>
#include <QDir>
#include <QTest>
#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"

#include "backend_fixture.h"
#include "foundation/data_protection.h"
#include "local_db/dao/authentication_dao_local.h"
#include "local_db/database_snapshot.h"
#include "remote_db/backend_client.h"
#include "services/process/program_restart.h"
#include "ui/shell/widgets/restart_screen.h"
#include <QProgressBar>
#include <QLayout>
#include <QLocale>
#include "local_db/app_database.h"
#include "local_db/dao/dao_support.h"
#include "local_db/database_files.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"
#include "local_db/tables/database_tables.h"
#include "quorvane_api/features/storage/storage_feature.h"
#include "services/backend/database_handler.h"
#include "testing/temp_dir.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/workspace/dialogs/software_update_dialog.h"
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

// The rows of the program's tables in a database file, one line each: what
// a replacement of the database in use takes of a file.
std::vector<std::string> declaredRows(const fs::path& file) {
  auto connection = local_db::Connection::open(file);
  local_db::Session session(*connection);
  std::vector<std::string> rows;
  for (const local_db::TableSpec* spec : local_db::DatabaseTables::allTableSpecs()) {
    std::string columns;
    for (const local_db::ColumnSpec& column : spec->columns) {
      columns += (columns.empty() ? "" : ", ") + local_db::quoteIdentifier(column.sqlName);
    }
    for (local_db::ResultRow row : session.select("SELECT " + columns + " FROM " + local_db::quoteIdentifier(spec->sqlName) +
                                                  " ORDER BY " + columns)) {
      std::string line(spec->sqlName);
      for (std::size_t i = 0; i < spec->columns.size(); ++i) line += " " + local_db::describe(row.at(i));
      rows.push_back(std::move(line));
    }
  }
  return rows;
}

std::vector<std::string> declaredRows(const Bytes& bytes, const fs::path& scratch) {
  std::ofstream(scratch, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return declaredRows(scratch);
}

std::string markerOf(const fs::path& file) {
  auto connection = local_db::Connection::open(file);
  local_db::Session session(*connection);
  return local_db::readText(session.select("SELECT name FROM marker")[0].at(std::size_t{0}));
}

// Import limits as the program's, in a folder with a terabyte free whatever
// the disk holds.
services::DatabaseHandler::ImportLimits ampleRoom() {
  return {.room = [](const std::filesystem::path&) { return std::int64_t{1} << 40; }};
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
                     .sessionOpensHere = [this](const std::string& sealed) { return opensHere(sealed); },
                     .replacedInUse = [this](const services::ProgramRestart::Needed& why) { restart.require(why); },
                 });
    handler->setImportLimits(ampleRoom());
  }

  bool opensHere(const std::string& sealed) {
    try {
      here.unprotectText(sealed, local_db::AuthenticationDaoLocal::kSessionPurpose);
      return true;
    } catch (const foundation::DataProtectionException&) {
      return false;
    }
  }

  // A database file holding the sign-in of `userId` (e-mail `email`),
  // sealed with `key`; without a key it holds none.
  Bytes databaseWithSignIn(foundation::DataProtection* key, const std::string& userId, const std::string& email) {
    const fs::path file = dir.path() / ("cloud_" + userId + ".db");
    fs::remove(file);
    local_db::schema::createDatabaseFile(file);
    if (key) {
      auto connection = local_db::Connection::open(file);
      local_db::Session session(*connection);
      session.execute("INSERT INTO system_user (id, created_at, email, type) "
                      "VALUES (?, '2025-01-01T00:00:00Z', ?, 'machine')",
                      local_db::sqlArgs(userId, email));
      session.execute("INSERT INTO auth_session (id, created_at, updated_at, system_user_id, session) "
                      "VALUES (1, '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z', ?, ?)",
                      local_db::sqlArgs(userId, key->protectText(R"({"access_token":"a"})",
                                                                 local_db::AuthenticationDaoLocal::kSessionPurpose)));
    }
    return fileBytes(file);
  }

  // The question before the database in use is replaced, once it shows.
  ui::workspace::ReplaceDatabaseDialog* replaceQuestion(QWidget& dialog) {
    ui::workspace::ReplaceDatabaseDialog* ask = nullptr;
    if (!QTest::qWaitFor([&] { return (ask = dialog.findChild<ui::workspace::ReplaceDatabaseDialog*>()) != nullptr &&
                                      ask->isVisible(); },
                         30000)) {
      ADD_FAILURE() << "no question before the replace";
    }
    return ask;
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
    if (!QTest::qWaitFor([&] { return !dialog->state().loadingLocal && !dialog->state().loadingCloud; }, 30000)) {
      ADD_FAILURE() << "still listing";
    }
    return dialog;
  }

  // The dialog, opened on its Disk tab.
  std::unique_ptr<DatabaseHandlerDialog> openOnDiskTab() {
    auto dialog = open();
    QTest::mouseClick(dialog->tabBar(), Qt::LeftButton, {}, dialog->tabBar()->tabRect(1).center());
    return dialog;
  }

  // A start that cannot open the database in use.
  void startFails() {
    try {
      start();
      ADD_FAILURE() << "the file was opened";
    } catch (const std::exception&) {
    }
  }

  void waitIdle(DatabaseHandlerDialog& dialog) {
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.state().busy; }, 30000));
  }

  // Imports the chosen file under `typed` through the name dialog.
  void importAs(DatabaseHandlerDialog& dialog, const fs::path& chosen, const QString& typed) {
    dialogs.openAnswer = QString::fromStdString(chosen.string());
    QTest::mouseClick(dialog.importButton(), Qt::LeftButton);
    ui::workspace::ImportNameDialog* ask = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog.findChild<ui::workspace::ImportNameDialog*>()); }, 30000));
    EXPECT_EQ(ask->field()->text(), QString::fromStdString(chosen.filename().string()));
    ask->field()->setText(typed);
    bars.removeAll();
    QTest::mouseClick(ask->importButton(), Qt::LeftButton);
    // The database in use, or a file of the folder, is replaced only after
    // a question, answered with Replace.
    ui::workspace::ReplaceDatabaseDialog* replace = nullptr;
    ui::workspace::ReplaceKeptDatabaseDialog* existing = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          replace = dialog.findChild<ui::workspace::ReplaceDatabaseDialog*>();
          existing = dialog.findChild<ui::workspace::ReplaceKeptDatabaseDialog*>();
          return bars.current().has_value() || (replace && replace->isVisible()) ||
                 (existing && existing->isVisible());
        },
        30000));
    if (replace && replace->isVisible()) QTest::mouseClick(replace->replaceButton(), Qt::LeftButton);
    if (existing && existing->isVisible()) QTest::mouseClick(existing->replaceButton(), Qt::LeftButton);
    // Every import ends with a message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bars.current().has_value(); }, 30000));
    waitIdle(dialog);
  }

  QString lastMessage() const { return bars.current() ? bars.current()->text : QString(); }

  // Takes the way forward of a database in use the start did not open:
  // "new database", or "import" of `chosen` as app.db.
  void takeWayForward(DatabaseHandlerDialog& dialog, const std::string& way, const fs::path& chosen) {
    if (way == "new database") {
      auto* create = dialog.findChild<QPushButton*>(QStringLiteral("newDatabaseButton"));
      ASSERT_NE(create, nullptr);
      QTest::mouseClick(create, Qt::LeftButton);
      return;
    }
    dialogs.openAnswer = QString::fromStdString(chosen.string());
    QTest::mouseClick(dialog.importButton(), Qt::LeftButton);
    ui::workspace::ImportNameDialog* name = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (name = dialog.findChild<ui::workspace::ImportNameDialog*>()); }, 30000))
        << lastMessage().toStdString();
    name->field()->setText("app.db");
    QTest::mouseClick(name->importButton(), Qt::LeftButton);
  }

  // Answers `ask` with Replace; the database in use is kept as `keptFile`,
  // byte for byte `before`, and the next start opens the new database.
  void replaceKeepingAside(std::unique_ptr<DatabaseHandlerDialog>& dialog, ui::workspace::ReplaceDatabaseDialog& ask,
                           const fs::path& keptFile, const Bytes& before) {
    QTest::mouseClick(ask.replaceButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(keptFile); }, 30000)) << lastMessage().toStdString();
    waitIdle(*dialog);
    EXPECT_TRUE(restart.current().has_value());
    dialog.reset();
    EXPECT_EQ(fileBytes(keptFile), before);
    testing::internal::CaptureStdout();
    start();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fileBytes(keptFile), before);
  }

  // A question over the dialog lies within it, drawn with a frame of its
  // own: its edge is not the colour just inside it.
  static void expectWithinAndFramed(const QWidget& dialog, QWidget& question) {
    const QRect inside(dialog.mapToGlobal(QPoint(0, 0)), dialog.size());
    EXPECT_TRUE(inside.contains(question.frameGeometry()))
        << "the question at (" << question.frameGeometry().left() << ", " << question.frameGeometry().top() << ") "
        << question.frameGeometry().width() << " x " << question.frameGeometry().height() << " is not within the "
        << "dialog at (" << inside.left() << ", " << inside.top() << ") " << inside.width() << " x " << inside.height();
    const QImage picture = question.grab().toImage();
    ASSERT_GT(picture.width(), 8);
    for (const QPoint edge : {QPoint(0, picture.height() / 2), QPoint(picture.width() / 2, picture.height() - 1)}) {
      const QPoint within = edge.x() == 0 ? QPoint(5, edge.y()) : QPoint(edge.x(), edge.y() - 5);
      EXPECT_NE(picture.pixelColor(edge), picture.pixelColor(within))
          << "no frame at (" << edge.x() << ", " << edge.y() << ")";
    }
  }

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
  // This machine's key, and the program's restart (what quitting would do counted).
  foundation::KeyFileDataProtection here{dir.file("keys/here.key")};
  int quits = 0;
  services::ProgramRestart restart{[this] { ++quits; }};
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
  auto dialog = openOnDiskTab();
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
  EXPECT_EQ(lastMessage(), "Database imported as x.sqlite.db: the file was added to the database folder; the database in "
                           "use is unchanged.");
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
  auto* ask = replaceQuestion(*dialog);
  ASSERT_NE(ask, nullptr);
  QTest::mouseClick(ask->replaceButton(), Qt::LeftButton);
  QTRY_VERIFY(!dialog->isVisible());
  EXPECT_EQ(lastMessage(), QString::fromStdString("Database downloaded as " + cloudName + ". Restart the app to use it."));
  EXPECT_EQ(disposed, 1);
  // The staged database is made anew with the uploaded file's rows.
  const auto uploaded = declaredRows(Bytes(stored->begin(), stored->end()), dir.file("uploaded.db"));
  EXPECT_FALSE(uploaded.empty());
  EXPECT_EQ(declaredRows(local_db::stagedDatabasePath(folder, "app.db")), uploaded);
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog->findChild<ui::workspace::DeleteDatabaseDialog*>()); }, 30000));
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog->findChild<ui::workspace::DeleteDatabaseDialog*>()); }, 30000));
  QTest::mouseClick(ask->deleteButton(), Qt::LeftButton);
  QTRY_VERIFY(lastMessage().startsWith("Delete failed: "));
  EXPECT_EQ(disposed, 0);
  EXPECT_TRUE(exits.empty());
}


// Clicks "Import from disk" for `chosen` and waits (bounded) for the first
// thing the operator sees: a message or the name question.
bool startImport(DatabaseHandlerDialog& dialog, workspace_tests::ScriptedFileDialogs& dialogs,
                 ui::shell::MessageBars& bars, const fs::path& chosen) {
  bars.removeAll();
  dialogs.openAnswer = QString::fromStdString(chosen.string());
  QTest::mouseClick(dialog.importButton(), Qt::LeftButton);
  return QTest::qWaitFor(
      [&] { return bars.current().has_value() || dialog.findChild<ui::workspace::ImportNameDialog*>() != nullptr; },
      30000);
}

// What "Import from disk" does with what is not a regular file of a size it
// takes: refused at once with a clear message, before anything is read and
// without the window waiting on it; nothing is left in the database folder.
TEST_F(DatabaseDialogTest, AnImportTakesOnlyARegularFileOfABoundedSizeAndNeverHoldsTheWindowUp) {
  const fs::path pipe = dir.path() / "x.db";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zero.db");
  fs::create_symlink("/dev/null", dir.path() / "null.db");
  fs::create_directory(dir.path() / "folder.db");
  std::ofstream(dir.path() / "empty.db").close();
  // 3 GiB that take no room on the disk: over the bound, and never read.
  fs::path huge = dir.path() / "huge.db";
  std::ofstream(huge).close();
  fs::resize_file(huge, std::uintmax_t{3} << 30);
  fs::create_symlink(huge, dir.path() / "link-to-huge.db");
  const QString notAFile =
      "Import failed: The chosen item is not a regular file (it is a device, a pipe or a folder).";
  const QString tooLarge = "Import failed: The file is larger than 2 GiB, the most an import takes.";
  const std::vector<std::pair<std::string, QString>> cases = {
      {"x.db", notAFile},           {"zero.db", notAFile},     {"null.db", notAFile},
      {"folder.db", notAFile},      {"empty.db", "Selected file is empty"},
      {"huge.db", tooLarge},        {"link-to-huge.db", tooLarge},
  };
  auto dialog = open();
  const auto before = namesInFolder();
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(startImport(*dialog, dialogs, bars, dir.path() / name)) << "the window waited on the file";
    EXPECT_EQ(lastMessage(), text);
    EXPECT_EQ(bars.current()->kind, ui::shell::MessageKind::error);
    EXPECT_EQ(dialog->findChild<ui::workspace::ImportNameDialog*>(), nullptr);
    waitIdle(*dialog);
    EXPECT_FALSE(dialog->downloadLabel()->isVisible());
    EXPECT_EQ(namesInFolder(), before);
  }
  EXPECT_EQ(disposed, 0);
}

// What the chosen path names is looked at before anything opens it: a
// device (a pseudo-terminal, as a serial port is one) or a pipe, also
// through a link, is refused without being opened, so that opening it
// never acts on it (a port's control lines) or waits for a writer.
TEST_F(DatabaseDialogTest, AnImportLooksAtWhatThePathIsBeforeItOpensIt) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const fs::path port = ::ptsname(terminal);
  const fs::path pipe = dir.path() / "pipe.db";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink(port, dir.path() / "port.db");
  fs::create_symlink(pipe, dir.path() / "pipe-link.db");
  const std::vector<std::pair<fs::path, fs::path>> cases = {
      {port, port}, {dir.path() / "port.db", port}, {pipe, pipe}, {dir.path() / "pipe-link.db", pipe}};
  auto dialog = open();
  for (const auto& [chosen, opened] : cases) {
    SCOPED_TRACE(chosen.string());
    // Every open of what the path names is seen here.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, opened.c_str(), IN_OPEN), 0);
    ASSERT_TRUE(startImport(*dialog, dialogs, bars, chosen));
    EXPECT_EQ(lastMessage(), "Import failed: The chosen item is not a regular file (it is a device, a pipe or a folder).");
    waitIdle(*dialog);
    char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    EXPECT_EQ(got, -1) << "it was opened";
    ::close(watch);
  }
  ::close(terminal);
}

// A database whose latest commits are still in its write-ahead log beside
// it ("-wal") is refused with the reason, also through a link: the file
// alone lacks them. With the log empty (taken into the file) it is read.
TEST_F(DatabaseDialogTest, AnImportWhoseWriteAheadLogHoldsChangesIsRefusedWithTheReason) {
  const fs::path written = dir.path() / "written.db";
  const fs::path chosen = dir.path() / "pending.db";
  {
    auto connection = local_db::Connection::open(written);
    connection->executeScript("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                              "CREATE TABLE marker(name TEXT); INSERT INTO marker VALUES ('in the log');");
    // As a machine switched off while the program ran leaves it.
    fs::copy_file(written, chosen);
    fs::copy_file(fs::path(written.string() + "-wal"), fs::path(chosen.string() + "-wal"));
  }
  ASSERT_GT(fs::file_size(chosen.string() + "-wal"), 0u);
  fs::create_symlink(chosen, dir.path() / "link.db");
  auto dialog = open();
  const auto before = namesInFolder();
  for (const char* name : {"pending.db", "link.db"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(startImport(*dialog, dialogs, bars, dir.path() / name));
    EXPECT_EQ(lastMessage().toStdString(),
              std::string("Import failed: The file's latest changes are still in the write-ahead log beside it (") +
                  name + "-wal); the file alone would lack them. Let the program that wrote it close it, then "
                         "import it again.");
    EXPECT_EQ(dialog->findChild<ui::workspace::ImportNameDialog*>(), nullptr);
    waitIdle(*dialog);
    EXPECT_EQ(namesInFolder(), before);
  }
  // Logs that hold nothing the file lacks: an empty one, one whose frames
  // are all in the file already (checkpointed), one whose frames are of
  // an earlier log (their salts are not its header's).
  const fs::path frames = dir.path() / "frames.wal";
  fs::copy_file(fs::path(chosen.string() + "-wal"), frames);
  std::ofstream(chosen.string() + "-wal", std::ios::trunc).close();
  const fs::path checkpointed = dir.path() / "checkpointed.db";
  {
    const fs::path source = dir.path() / "checkpointed-source.db";
    auto connection = local_db::Connection::open(source);
    connection->executeScript("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                              "CREATE TABLE marker(name TEXT); INSERT INTO marker VALUES ('checkpointed'); "
                              "PRAGMA wal_checkpoint(PASSIVE);");
    fs::copy_file(source, checkpointed);
    fs::copy_file(fs::path(source.string() + "-wal"), fs::path(checkpointed.string() + "-wal"));
  }
  ASSERT_GT(fs::file_size(checkpointed.string() + "-wal"), 0u);
  const fs::path earlier = dir.path() / "earlier.db";
  fs::copy_file(written, earlier);
  fs::copy_file(frames, fs::path(earlier.string() + "-wal"));
  {
    // The first frame's first salt (after the log's 32-byte header and 8 bytes of the frame's).
    std::fstream log(earlier.string() + "-wal", std::ios::binary | std::ios::in | std::ios::out);
    log.seekg(40);
    const char salt = static_cast<char>(log.get());
    log.seekp(40);
    log.put(static_cast<char>(salt ^ 0x5a));
  }
  dialog.reset();
  for (const fs::path& taken : {chosen, checkpointed, earlier}) {
    SCOPED_TRACE(taken.filename().string());
    auto reading = open();
    ASSERT_TRUE(startImport(*reading, dialogs, bars, taken));
    auto* ask = reading->findChild<ui::workspace::ImportNameDialog*>();
    ASSERT_NE(ask, nullptr) << lastMessage().toStdString();
    QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
    waitIdle(*reading);
  }
}

// A database copied from a machine switched off in the middle of a write
// lies beside its rollback journal ("-journal"), which holds the pages the
// file must return to: the file alone is half a transaction. It is refused
// with the reason; a journal that holds nothing (empty, or its header
// zeroed) is no reason and the file is read.
TEST_F(DatabaseDialogTest, AnImportBesideAHotRollbackJournalIsRefusedWithTheReason) {
  const fs::path written = dir.path() / "written.db";
  const fs::path chosen = dir.path() / "cut.db";
  const fs::path journal = chosen.string() + "-journal";
  {
    auto connection = local_db::Connection::open(written);
    connection->executeScript("PRAGMA journal_mode = DELETE; CREATE TABLE marker(name TEXT); "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                              "INSERT INTO marker SELECT printf('row %d %0200d', i, i) FROM n;");
    // A small cache makes the transaction write changed pages into the file
    // before its end, as a long one does.
    connection->executeScript("PRAGMA cache_size = 2; BEGIN; UPDATE marker SET name = 'changed ' || name;");
    fs::copy_file(written, chosen);
    fs::copy_file(fs::path(written.string() + "-journal"), journal);
    connection->executeScript("ROLLBACK;");
  }
  ASSERT_GT(fs::file_size(journal), 0u);
  auto dialog = open();
  const auto before = namesInFolder();
  ASSERT_TRUE(startImport(*dialog, dialogs, bars, chosen));
  EXPECT_EQ(lastMessage().toStdString(),
            "Import failed: A change to the file was cut off: the rollback journal beside it (cut.db-journal) still "
            "holds it, so the file alone is neither as it was nor as it was to be. Let the program that wrote it "
            "open and close it, then import it again.");
  EXPECT_EQ(dialog->findChild<ui::workspace::ImportNameDialog*>(), nullptr);
  waitIdle(*dialog);
  EXPECT_EQ(namesInFolder(), before);

  const Bytes whole = fileBytes(journal);
  const std::vector<std::pair<const char*, Bytes>> spent = {
      {"empty", Bytes{}}, {"zeroed header", [&] {
         Bytes zeroed = whole;
         std::fill(zeroed.begin(), zeroed.begin() + 28, std::uint8_t{0});
         return zeroed;
       }()}};
  for (const auto& [what, bytes] : spent) {
    SCOPED_TRACE(what);
    std::ofstream(journal, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(startImport(*dialog, dialogs, bars, chosen));
    auto* ask = dialog->findChild<ui::workspace::ImportNameDialog*>();
    ASSERT_NE(ask, nullptr) << lastMessage().toStdString();
    QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
    waitIdle(*dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->findChild<ui::workspace::ImportNameDialog*>(); }, 30000));
  }
}

// Makes `file` (the database in use) one that the start cannot set aside
// (a trigger, and unsent criteria that take each other's place in a table
// without the program's unique key) holding 3 unsent records.
void makeDatabaseInUseThatCannotBeSetAside(const fs::path& file) {
  auto connection = local_db::Connection::open(file);
  connection->executeScript(
      "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at) "
      "VALUES ('l1', 1, 170, 62, 17, 'North', '2025-01-01T00:00:00Z');"
      "CREATE TRIGGER swallow AFTER INSERT ON machine_event_outbox BEGIN "
      "DELETE FROM machine_event_outbox WHERE rowid = NEW.rowid; END;"
      "CREATE TABLE criteria_plain AS SELECT * FROM log_match_criteria; DROP TABLE log_match_criteria; "
      "ALTER TABLE criteria_plain RENAME TO log_match_criteria;"
      "INSERT INTO log_match_criteria (id, organization_id, synced_at, name, description, top_diameter_tolerance, "
      "mid_diameter_tolerance, butt_diameter_tolerance, length_tolerance) VALUES "
      "('crit-a', 1, NULL, 'Tight', 'mine', 9, 9, 9, 40), ('crit-b', 1, NULL, 'Tight', 'mine', 9, 9, 9, 40);");
}

// A database in use with a trigger whose own unsent criteria take each
// other's place in a table without the program's unique key cannot be set
// aside, at this start or any other. The dialog gives the way forward: a
// new database, or an import in its place, each after a question that
// names the kept file and its unsent records; the file is kept with its
// rows under that name and the next start opens the new database.
TEST_F(DatabaseDialogTest, ADatabaseInUseThatCannotBeSetAsideIsKeptWithItsRowsForANewDatabaseOrAnImport) {
  const fs::path chosen = dir.path() / "theirs.db";
  local_db::schema::createDatabaseFile(chosen);
  {
    auto connection = local_db::Connection::open(chosen);
    connection->executeScript("INSERT INTO machine VALUES (42, 'theirs', 'm', 'b');");
  }
  for (const char* way : {"new database", "import"}) {
    SCOPED_TRACE(way);
    writer.reset();
    fs::remove_all(folder);
    start();
    makeDatabaseInUseThatCannotBeSetAside(folder / "app.db");
    const Bytes before = fileBytes(folder / "app.db");
    startFails();
    auto dialog = openOnDiskTab();
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("notSetAsideNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(dialog.get()));
    EXPECT_EQ(note->text().toStdString(),
              "The database in use could not be opened: records in it that have not been sent yet take each "
              "other's place, so it cannot be moved into a new database. Starting again will not change that. "
              "Start a new database, or import one in its place; the database in use is kept beside it with "
              "everything it holds.");
    takeWayForward(*dialog, way, chosen);
    auto* ask = replaceQuestion(*dialog);
    ASSERT_NE(ask, nullptr) << lastMessage().toStdString();
    expectWithinAndFramed(*dialog, *ask);
    auto* kept = ask->findChild<QLabel*>(QStringLiteral("keptAsideNote"));
    ASSERT_NE(kept, nullptr);
    // Its trigger keeps any import from taking it as it is: its records are
    // not sent by the program, and the question says so.
    EXPECT_EQ(kept->text().toStdString(),
              "The database in use is kept as app_kept_2026-01-31T14-05-09.db for repair: it cannot be imported "
              "back as it is, so its 3 records not sent yet will not be sent by this program.");
    // The next start opens the new database; the kept file lies beside it.
    replaceKeepingAside(dialog, *ask, folder / "app_kept_2026-01-31T14-05-09.db", before);
    auto now = local_db::Connection::open(folder / "app.db");
    local_db::Session session(*now);
    const auto machines = session.select("SELECT machine_key FROM machine");
    if (std::string(way) == "import") {
      ASSERT_EQ(machines.size(), 1u);
      EXPECT_EQ(local_db::readText(machines[0].at(std::size_t{0})), "theirs");
    } else {
      EXPECT_TRUE(machines.empty());
    }
  }
}

// Overwrites the first page of `table` in the database file `file` (no
// connection holds it) with garbage, as a failing disk leaves a page.
void damageTable(const fs::path& file, const std::string& table) {
  std::int64_t page = 0;
  std::int64_t pageSize = 0;
  {
    auto connection = local_db::Connection::open(file);
    local_db::Session s(*connection);
    page = local_db::readInteger(
        s.select("SELECT rootpage FROM sqlite_master WHERE name = ?", {local_db::SqlValue(table)})[0].at(std::size_t{0}));
    pageSize = local_db::readInteger(s.select("PRAGMA page_size")[0].at(std::size_t{0}));
  }
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp((page - 1) * pageSize);
  const std::string garbage(static_cast<std::size_t>(pageSize), '\x5a');
  out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// Writes an unsent criterion ("crit-a", "Tight") and `more` into the
// database in use `file`, then damages the page of `table`.
void writeDamaged(const fs::path& file, const std::string& more, const std::string& table) {
  {
    auto connection = local_db::Connection::open(file);
    connection->executeScript(
        "INSERT INTO log_match_criteria (id, organization_id, synced_at, name, description, top_diameter_tolerance, "
        "mid_diameter_tolerance, butt_diameter_tolerance, length_tolerance) VALUES "
        "('crit-a', 1, NULL, 'Tight', 'mine', 9, 9, 9, 40);" +
        more);
  }
  damageTable(file, table);
}

// Expects the dialog to say that the database in use is damaged and to
// offer a new database; gives that button (none when it is missing).
QPushButton* wayForwardOffered(DatabaseHandlerDialog& dialog) {
  auto* note = dialog.findChild<QLabel*>(QStringLiteral("notSetAsideNote"));
  EXPECT_NE(note, nullptr);
  if (note) {
    EXPECT_TRUE(note->isVisibleTo(&dialog));
    EXPECT_EQ(note->text().toStdString(),
              "The database in use could not be opened: it is damaged. Starting again will not change that. Start a "
              "new database, or import one in its place: what can be read of its records not sent yet goes over, and "
              "the database in use is kept beside it for repair.");
  }
  auto* create = dialog.findChild<QPushButton*>(QStringLiteral("newDatabaseButton"));
  EXPECT_NE(create, nullptr);
  if (create) {
    EXPECT_TRUE(create->isVisibleTo(&dialog));
  }
  return create;
}

// A database in use with a trigger that is damaged (the page of its
// criteria overwritten) cannot be set aside either, at this start or any
// other: the dialog says it is damaged and gives the same way forward, and
// the question says the kept file is for repair, with the records of it
// that could not be read.
TEST_F(DatabaseDialogTest, ADamagedDatabaseInUseThatCannotBeSetAsideGetsTheWayForwardAndIsKeptForRepair) {
  // No other connection holds the file: what is written goes into it.
  writer.reset();
  fs::remove_all(folder);
  start();
  const fs::path file = folder / "app.db";
  writeDamaged(file,
               "CREATE TRIGGER swallow AFTER INSERT ON machine_event_outbox BEGIN "
               "DELETE FROM machine_event_outbox WHERE rowid = NEW.rowid; END;",
               "log_match_criteria");
  const Bytes before = fileBytes(file);
  startFails();
  auto dialog = openOnDiskTab();
  QPushButton* create = wayForwardOffered(*dialog);
  ASSERT_NE(create, nullptr);
  QTest::mouseClick(create, Qt::LeftButton);
  auto* ask = replaceQuestion(*dialog);
  ASSERT_NE(ask, nullptr) << lastMessage().toStdString();
  auto* kept = ask->findChild<QLabel*>(QStringLiteral("keptAsideNote"));
  ASSERT_NE(kept, nullptr);
  // Its criteria lay on the damaged page: counted apart, as not read.
  EXPECT_EQ(kept->text().toStdString(),
            "1 record of the database in use could not be read; the file is kept as app_kept_2026-01-31T14-05-09.db "
            "for repair.");
  const fs::path keptFile = folder / "app_kept_2026-01-31T14-05-09.db";
  QTest::mouseClick(ask->replaceButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(keptFile); }, 30000)) << lastMessage().toStdString();
  waitIdle(*dialog);
  dialog.reset();
  EXPECT_EQ(fileBytes(keptFile), before);
}

// A database in use with one damaged page in an outbox table (its three
// unsent landings) is not opened, and the start tells so for good. The
// dialog gives the way forward: a new database, or an import from disk in
// its place. Its unsent criteria, which can be read, go over; the landings
// that cannot are counted apart; the file is kept as it is for repair. The
// delete question counts both.
TEST_F(DatabaseDialogTest, ADamagedDatabaseInUseGoesOnWithWhatCanBeReadOfItsUnsentRecordsAndIsKeptForRepair) {
  const fs::path chosen = dir.path() / "theirs.db";
  local_db::schema::createDatabaseFile(chosen);
  {
    auto connection = local_db::Connection::open(chosen);
    connection->executeScript("INSERT INTO machine VALUES (42, 'theirs', 'm', 'b');");
  }
  for (const char* way : {"new database", "import", "delete"}) {
    SCOPED_TRACE(way);
    writer.reset();
    fs::remove_all(folder);
    start();
    const fs::path file = folder / "app.db";
    writeDamaged(file,
                 "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at) "
                 "VALUES ('l1', 1, 170, 62, 17, 'North', '2025-01-01T00:00:00Z'), ('l2', 1, 170, 62, 17, 'South', "
                 "'2025-01-01T00:00:00Z'), ('l3', 1, 170, 62, 17, 'East', '2025-01-01T00:00:00Z');",
                 "landing");
    const Bytes before = fileBytes(file);
    testing::internal::CaptureStdout();
    startFails();
    testing::internal::GetCapturedStdout();
    auto dialog = openOnDiskTab();
    ASSERT_NE(wayForwardOffered(*dialog), nullptr);
    if (std::string(way) == "delete") {
      ASSERT_FALSE(dialog->deleteButtons().isEmpty());
      QTest::mouseClick(dialog->deleteButtons().front(), Qt::LeftButton);
      ui::workspace::DeleteDatabaseDialog* ask = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog->findChild<ui::workspace::DeleteDatabaseDialog*>()); },
                                  30000));
      ASSERT_NE(ask->unsentWarning(), nullptr);
      EXPECT_EQ(ask->unsentWarning()->text().toStdString(),
                "1 record has not been sent yet. It will be lost. 3 records of it could not be read; they are lost "
                "with it too.");
      QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
      waitIdle(*dialog);
      EXPECT_EQ(fileBytes(file), before);
      continue;
    }
    takeWayForward(*dialog, way, chosen);
    auto* ask = replaceQuestion(*dialog);
    ASSERT_NE(ask, nullptr) << lastMessage().toStdString();
    ASSERT_NE(ask->unsentNote(), nullptr);
    EXPECT_EQ(ask->unsentNote()->text().toStdString(),
              "1 record not sent yet goes over into the new database and waits there until the machine is paired "
              "again.");
    auto* kept = ask->findChild<QLabel*>(QStringLiteral("keptAsideNote"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->text().toStdString(),
              "3 records of the database in use could not be read; the file is kept as "
              "app_kept_2026-01-31T14-05-09.db for repair.");
    // The next start opens the new database with the criteria that could
    // be read, unsent; the damaged file lies beside it as it was.
    replaceKeepingAside(dialog, *ask, folder / "app_kept_2026-01-31T14-05-09.db", before);
    auto now = local_db::Connection::open(folder / "app.db");
    local_db::Session session(*now);
    const auto criteria = session.select("SELECT id FROM log_match_criteria WHERE synced_at IS NULL");
    ASSERT_EQ(criteria.size(), 1u);
    EXPECT_EQ(local_db::readText(criteria[0].at(std::size_t{0})), "crit-a");
    EXPECT_EQ(local_db::readCount(session, "SELECT COUNT(*) FROM landing"), 0);
    EXPECT_EQ(local_db::readCount(session, "SELECT COUNT(*) FROM machine WHERE id = 42"),
              std::string(way) == "import" ? 1 : 0);
  }
}

// The delete question names the records never sent that go with the file,
// counted in the file where it lies without changing it or writing beside
// it: the database in use that the start could not open, another file of
// the folder. When they cannot be counted it says so, never that there are
// none.
TEST_F(DatabaseDialogTest, TheDeleteQuestionCountsTheFileWhereItLiesOrSaysWhenItCannot) {
  struct Case {
    const char* what;
    std::function<fs::path()> make;  // the file to delete, made after a start
    const char* english;
    const char* swedish;
  };
  // A start that cannot set the database in use aside.
  const auto startThatCannotSetItAside = [&] {
    makeDatabaseInUseThatCannotBeSetAside(folder / "app.db");
    startFails();
  };
  const std::vector<Case> cases = {
      {"database in use the start could not set aside",
       [&] {
         startThatCannotSetItAside();
         return folder / "app.db";
       },
       "3 records have not been sent yet. They will be lost.", "3 poster har inte skickats än. De går förlorade."},
      {"another file of the folder",
       [&] {
         const fs::path file = folder / "field.db";
         local_db::schema::createDatabaseFile(file);
         auto connection = local_db::Connection::open(file);
         connection->executeScript(
             "INSERT INTO log_match_criteria (id, organization_id, synced_at, name, description, "
             "top_diameter_tolerance, mid_diameter_tolerance, butt_diameter_tolerance, length_tolerance) VALUES "
             "('crit-f', 1, NULL, 'Field', 'theirs', 9, 9, 9, 40), ('crit-g', 1, NULL, 'Wide', 'theirs', 9, 9, 9, 40);");
         return file;
       },
       "2 records have not been sent yet. They will be lost.", "2 poster har inte skickats än. De går förlorade."},
      {"database in use the start could not set aside, beside a write cut off",
       [&] {
         startThatCannotSetItAside();
         // The file and its rollback journal as a machine switched off
         // mid-write leaves them (a small cache writes pages before the end).
         const fs::path written = dir.path() / "written.db";
         fs::copy_file(folder / "app.db", written, fs::copy_options::overwrite_existing);
         auto connection = local_db::Connection::open(written);
         connection->executeScript(
             "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 2; BEGIN; CREATE TABLE filler AS "
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
             "SELECT printf('%0200d', i) AS text FROM n; DELETE FROM landing;");
         fs::copy_file(written, folder / "app.db", fs::copy_options::overwrite_existing);
         fs::copy_file(written.string() + "-journal", folder / "app.db-journal");
         connection->executeScript("ROLLBACK;");
         return folder / "app.db";
       },
       "The records in it not sent yet cannot be counted: a change to it was cut off, and the rollback journal "
       "beside it (app.db-journal) still holds that change. Any it holds are lost with it.",
       "Posterna i den som inte skickats än kan inte räknas: en ändring av den avbröts, och återställningsjournalen "
       "bredvid den (app.db-journal) håller fortfarande den ändringen. De som finns går förlorade med den."},
      {"another file of the folder, its latest changes in the write-ahead log beside it",
       [&] {
         const fs::path file = folder / "field.db";
         local_db::schema::createDatabaseFile(file);
         // Copied while a program has it open in WAL mode: the log holds
         // commits the file does not.
         const fs::path written = dir.path() / "written.db";
         fs::copy_file(file, written, fs::copy_options::overwrite_existing);
         auto connection = local_db::Connection::open(written);
         connection->executeScript(
             "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
             "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at) "
             "VALUES ('l1', 1, 170, 62, 17, 'North', '2025-01-01T00:00:00Z');");
         fs::copy_file(written, file, fs::copy_options::overwrite_existing);
         fs::copy_file(written.string() + "-wal", folder / "field.db-wal");
         return file;
       },
       "The records in it not sent yet cannot be counted: its latest changes are still in the write-ahead log beside "
       "it (field.db-wal). Any it holds are lost with it.",
       "Posterna i den som inte skickats än kan inte räknas: dess senaste ändringar finns fortfarande i skrivloggen "
       "bredvid den (field.db-wal). De som finns går förlorade med den."},
      {"database in use with a table of a module this SQLite lacks",
       [&] {
         {
           auto connection = local_db::Connection::open(folder / "app.db");
           sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
           connection->executeScript(
               "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at) "
               "VALUES ('l1', 1, 170, 62, 17, 'North', '2025-01-01T00:00:00Z');"
               "DROP TABLE assortment_group_outbox; PRAGMA writable_schema = ON; "
               "INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('table', "
               "'assortment_group_outbox', 'assortment_group_outbox', 0, "
               "'CREATE VIRTUAL TABLE assortment_group_outbox USING lost_module(harvest_object_id)'); "
               "PRAGMA writable_schema = OFF;");
         }
         startFails();
         return folder / "app.db";
       },
       "The records in it not sent yet cannot be counted: the file cannot be read. Any it holds are lost with it.",
       "Posterna i den som inte skickats än kan inte räknas: filen kan inte läsas. De som finns går förlorade med "
       "den."},
      {"a file that cannot be read",
       [&] {
         const fs::path file = folder / "broken.db";
         std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
         return file;
       },
       "The records in it not sent yet cannot be counted: the file cannot be read. Any it holds are lost with it.",
       "Posterna i den som inte skickats än kan inte räknas: filen kan inte läsas. De som finns går förlorade med "
       "den."},
  };
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    for (const Case& c : cases) {
      SCOPED_TRACE(i18n::languageCode(locale).toStdString() + ": " + c.what);
      writer.reset();
      fs::remove_all(folder);
      testing::internal::CaptureStdout();
      start();
      testing::internal::GetCapturedStdout();
      const fs::path file = c.make();
      const Bytes before = fileBytes(file);
      const auto names = namesInFolder();
      auto dialog = open();
      foundation::startDetached(dialog->deleteDatabase(file.string()), "test");
      ui::workspace::DeleteDatabaseDialog* ask = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog->findChild<ui::workspace::DeleteDatabaseDialog*>()); },
                                  30000));
      const QLabel* warning = ask->unsentWarning();
      EXPECT_EQ(warning ? warning->text().toStdString() : "(nothing of unsent records)",
                locale == i18n::AppLocale::en ? c.english : c.swedish);
      QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
      waitIdle(*dialog);
      dialog.reset();
      EXPECT_EQ(fileBytes(file), before);
      EXPECT_EQ(namesInFolder(), names);
      EXPECT_TRUE(exits.empty());
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// The delete question names the file and says that the program closes
// then; only for the database in use does it speak of a new database, and
// it leaves the row it asks about in sight, on the screen.
TEST_F(DatabaseDialogTest, TheDeleteQuestionNamesItsFileAndLeavesItsRowInSight) {
  // Enough files that rows lie where a question centred on the dialog
  // would show.
  for (int i = 1; i <= 6; ++i) local_db::schema::createDatabaseFile(folder / ("field_" + std::to_string(i) + ".db"));
  struct Case {
    const char* file;
    const char* english;
    const char* swedish;
  };
  const Case cases[] = {
      {"app.db",
       "Delete app.db, the database in use? The program closes after deleting it. Started again, it begins with a "
       "new database.",
       "Ta bort app.db, databasen som används? Programmet stängs när den har tagits bort. När det startas igen "
       "börjar det med en ny databas."},
      {"field_1.db",
       "Delete field_1.db? The program closes after deleting it. The database in use, app.db, stays as it is.",
       "Ta bort field_1.db? Programmet stängs när den har tagits bort. Databasen som används, app.db, ändras inte."},
      {"field_4.db",
       "Delete field_4.db? The program closes after deleting it. The database in use, app.db, stays as it is.",
       "Ta bort field_4.db? Programmet stängs när den har tagits bort. Databasen som används, app.db, ändras inte."},
      {"field_6.db",
       "Delete field_6.db? The program closes after deleting it. The database in use, app.db, stays as it is.",
       "Ta bort field_6.db? Programmet stängs när den har tagits bort. Databasen som används, app.db, ändras inte."},
  };
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    auto dialog = openOnDiskTab();
    for (const Case& c : cases) {
      SCOPED_TRACE(i18n::languageCode(locale).toStdString() + ": " + c.file);
      QToolButton* remove = nullptr;
      for (QToolButton* button : dialog->deleteButtons()) {
        if (button->parentWidget()->property("path").toString().endsWith(QStringLiteral("/") + c.file)) remove = button;
      }
      ASSERT_NE(remove, nullptr);
      QTest::mouseClick(remove, Qt::LeftButton);
      ui::workspace::DeleteDatabaseDialog* ask = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return (ask = dialog->findChild<ui::workspace::DeleteDatabaseDialog*>()) && ask->isVisible(); },
          30000));
      const auto* question = ask->findChild<QLabel*>(QStringLiteral("question"));
      EXPECT_EQ(question ? question->text().toStdString() : "(no question named in the dialog)",
                locale == i18n::AppLocale::en ? c.english : c.swedish);
      // The row as it shows (once the list is drawn again), and the
      // question's whole window.
      QWidget* row = nullptr;
      const bool shown = QTest::qWaitFor(
          [&] {
            for (QToolButton* button : dialog->deleteButtons()) {
              if (button->parentWidget()->property("path").toString().endsWith(QStringLiteral("/") + c.file)) {
                row = button->parentWidget();
              }
            }
            return row && row->isVisible();
          },
          30000);
      ASSERT_TRUE(shown) << "the row is not shown";
      const QRect rowOnScreen(row->mapToGlobal(QPoint(0, 0)), row->size());
      EXPECT_FALSE(ask->frameGeometry().intersects(rowOnScreen))
          << "the question at " << ask->frameGeometry().top() << ".." << ask->frameGeometry().bottom()
          << " covers its row at " << rowOnScreen.top() << ".." << rowOnScreen.bottom();
      EXPECT_TRUE(ask->screen()->availableGeometry().contains(ask->frameGeometry()));
      expectWithinAndFramed(*dialog, *ask);
      QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
      waitIdle(*dialog);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->findChild<ui::workspace::DeleteDatabaseDialog*>(); }, 30000));
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  EXPECT_TRUE(exits.empty());
  EXPECT_EQ(disposed, 0);
}

// Pictures of the way forward when the start could not set the database in
// use aside (the Disk tab's note and its new-database button) and of the
// delete question with a count and without one, in both languages, each
// centred on a 1045 x 640 window and a 1024 x 768 screen; checked as a
// person checks them, and kept where BRANNOC_PAGE_SHOTS names a folder.
TEST_F(DatabaseDialogTest, PicturesOfTheWayForwardAndTheDeleteQuestion) {
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  const QString shots = page_tests::picturesFolder();
  const auto keep = [&](QWidget& widget, const QString& name) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    for (const QSize screen : {QSize(1045, 640), QSize(1024, 768)}) {
      const QString shot = QStringLiteral("%1_%2x%3").arg(name).arg(screen.width()).arg(screen.height());
      page_tests::expectGoodPicture(widget, shot.toStdString());
      EXPECT_LE(widget.width(), screen.width()) << shot.toStdString();
      EXPECT_LE(widget.height(), screen.height()) << shot.toStdString();
      if (shots.isEmpty()) continue;
      QImage window(screen, QImage::Format_ARGB32);
      window.fill(qApp->palette().color(QPalette::Window).darker(115));
      QPainter painter(&window);
      const QPixmap picture = widget.grab();
      painter.drawPixmap((screen.width() - picture.width()) / 2, (screen.height() - picture.height()) / 2, picture);
      painter.end();
      EXPECT_TRUE(window.save(shots + QLatin1Char('/') + shot + QStringLiteral(".png")));
    }
  };
  const auto question = [&](DatabaseHandlerDialog& dialog, const fs::path& file, const QString& name) {
    foundation::startDetached(dialog.deleteDatabase(file.string()), "test");
    ui::workspace::DeleteDatabaseDialog* ask = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog.findChild<ui::workspace::DeleteDatabaseDialog*>()); },
                                30000));
    ASSERT_NE(ask->unsentWarning(), nullptr);
    keep(*ask, name);
    EXPECT_GE(ask->deleteButton()->height(), 44);
    if (!shots.isEmpty()) {
      // The question where it shows, beside the dialog, on the screen.
      const QRect area = ask->screen()->availableGeometry();
      QImage screen(area.size(), QImage::Format_ARGB32);
      screen.fill(qApp->palette().color(QPalette::Window).darker(115));
      QPainter painter(&screen);
      painter.drawPixmap(dialog.frameGeometry().topLeft() - area.topLeft(), dialog.grab());
      painter.drawPixmap(ask->frameGeometry().topLeft() - area.topLeft(), ask->grab());
      painter.end();
      EXPECT_TRUE(screen.save(shots + QLatin1Char('/') + name + QStringLiteral("_on_screen.png")));
    }
    QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
    waitIdle(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.findChild<ui::workspace::DeleteDatabaseDialog*>(); }, 30000));
  };
  writer.reset();
  fs::remove_all(folder);
  testing::internal::CaptureStdout();
  start();
  testing::internal::GetCapturedStdout();
  makeDatabaseInUseThatCannotBeSetAside(folder / "app.db");
  std::ofstream(folder / "broken.db", std::ios::binary) << std::string(4096, 'x');
  startFails();
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    const QString lang = i18n::languageCode(locale);
    auto dialog = openOnDiskTab();
    ASSERT_NE(dialog->newDatabaseButton(), nullptr);
    ASSERT_TRUE(dialog->newDatabaseButton()->isVisibleTo(dialog.get()));
    keep(*dialog, QStringLiteral("db_not_set_aside_disk_%1").arg(lang));
    EXPECT_GE(dialog->newDatabaseButton()->height(), 44);
    question(*dialog, folder / "app.db", QStringLiteral("db_delete_counted_%1").arg(lang));
    question(*dialog, folder / "broken.db", QStringLiteral("db_delete_not_counted_%1").arg(lang));
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// A file read from disk shows how far the reading is, of the whole, and is
// then stored under the name given as a working database.
TEST_F(DatabaseDialogTest, AnImportShowsTheReadingOfTheWholeFileAndStoresIt) {
  const fs::path chosen = dir.path() / "big.db";
  makeDatabase(chosen, "big");
  {
    auto connection = local_db::Connection::open(chosen);
    // Large enough that the reading is still under way when the dialog
    // waits for it.
    connection->executeScript("CREATE TABLE padding (bytes BLOB); INSERT INTO padding VALUES (zeroblob(64000000));");
  }
  const auto whole = static_cast<std::int64_t>(fs::file_size(chosen));
  auto dialog = open();
  QStringList shown;
  std::vector<std::pair<std::int64_t, std::int64_t>> reported;
  QObject::connect(dialog.get(), &DatabaseHandlerDialog::stateChanged, [&] {
    if (!dialog->downloadLabel()->isVisibleTo(dialog.get())) return;
    shown << dialog->downloadLabel()->text();
    reported.emplace_back(dialog->state().received, dialog->state().total);
    EXPECT_TRUE(dialog->cancelDownloadButton()->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->closeButton()->isEnabled()) << "closing ends a read from disk";
    EXPECT_FALSE(dialog->importButton()->isEnabled());
  });
  ASSERT_TRUE(startImport(*dialog, dialogs, bars, chosen));
  ASSERT_GE(reported.size(), 2u) << shown.join('\n').toStdString();
  EXPECT_EQ(shown.first(), "Reading big.db");
  EXPECT_EQ(reported.back(), std::make_pair(whole, whole));
  EXPECT_TRUE(shown.back() == "Reading big.db: 64.1 MB of 64.1 MB") << shown.back().toStdString();
  // Nothing else lies in the folder but the file read in, until it is stored.
  auto* ask = dialog->findChild<ui::workspace::ImportNameDialog*>();
  ASSERT_NE(ask, nullptr);
  ask->field()->setText("big.db");
  QTest::mouseClick(ask->importButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bars.current().has_value(); }, 30000));
  EXPECT_EQ(lastMessage(), "Database imported as big.db: the file was added to the database folder; the database in use "
                           "is unchanged.");
  EXPECT_EQ(markerOf(folder / "big.db"), "big");
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(folder / "big.db")), whole);
  for (const std::string& name : namesInFolder()) EXPECT_EQ(name.find(".incoming."), std::string::npos) << name;
}

// Cancel, closing the dialog (its "Close", Escape; the dialog goes with
// it, as the program's does) and the name question's Cancel each leave
// nothing imported and no copy behind, and say so.
TEST_F(DatabaseDialogTest, CancellingOrClosingAnImportLeavesNothingBehind) {
  const fs::path chosen = dir.path() / "large.db";
  std::ofstream(chosen).close();
  fs::resize_file(chosen, std::uintmax_t{64} << 20);
  for (const std::string way : {"cancel", "close", "escape", "no name"}) {
    SCOPED_TRACE(way);
    auto dialog = open();
    const auto before = namesInFolder();
    bars.removeAll();
    dialogs.openAnswer = QString::fromStdString(chosen.string());
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    if (way == "cancel") {
      ASSERT_TRUE(dialog->cancelDownloadButton()->isVisibleTo(dialog.get()));
      QTest::mouseClick(dialog->cancelDownloadButton(), Qt::LeftButton);
      ASSERT_TRUE(QTest::qWaitFor([&] { return bars.current().has_value(); }, 30000));
      EXPECT_EQ(lastMessage(), "Import cancelled. Nothing was changed.");
      EXPECT_TRUE(dialog->isVisible());
      waitIdle(*dialog);
      EXPECT_FALSE(dialog->downloadLabel()->isVisible());
    } else if (way == "close" || way == "escape") {
      ASSERT_TRUE(dialog->cancelDownloadButton()->isVisibleTo(dialog.get()));
      if (way == "close") {
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
      } else {
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
      }
      EXPECT_FALSE(dialog->isVisible());
      dialog.reset();
    } else {
      ui::workspace::ImportNameDialog* ask = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog->findChild<ui::workspace::ImportNameDialog*>()); },
                                  30000));
      QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
      waitIdle(*dialog);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return bars.current().has_value(); }, 30000)) << "ended without a word";
    EXPECT_EQ(lastMessage(), "Import cancelled. Nothing was changed.");
    // The copy ends on its own thread; what it wrote goes with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return namesInFolder() == before; }, 30000)) << namesInFolder().size();
    EXPECT_FALSE(fs::exists(local_db::stagedDatabasePath(folder, "app.db")));
    EXPECT_EQ(disposed, 0);
  }
}


// Names `chosen` read in as `typed` through the name question.
void nameImport(DatabaseHandlerDialog& dialog, workspace_tests::ScriptedFileDialogs& dialogs,
                ui::shell::MessageBars& bars, const fs::path& chosen, const QString& typed) {
  ASSERT_TRUE(startImport(dialog, dialogs, bars, chosen));
  auto* ask = dialog.findChild<ui::workspace::ImportNameDialog*>();
  ASSERT_NE(ask, nullptr) << (bars.current() ? bars.current()->text.toStdString() : std::string());
  ask->field()->setText(typed);
  QTest::mouseClick(ask->importButton(), Qt::LeftButton);
}

// An unsent machine event, and a landing unsent or sent, as the program
// writes them.
std::string unsentEvent(const std::string& id) {
  return "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
         "merge_key) VALUES ('" + id + "', 'ink_pressure_high', 'warning', 'module', '2026-01-30T10:00:00Z', "
         "'2026-01-30T10:00:00Z', '{}', 'ink');";
}
std::string landingRow(const std::string& id, bool sent) {
  return "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, created_at, synced_at) "
         "VALUES ('" + id + "', 1, 170, 62.0, 17.0, '2026-01-30T10:00:00Z', " +
         (sent ? "'2026-01-30T11:00:00Z'" : "NULL") + ");";
}

// The temporaries made beside the database in use ("app.db.incoming.XXXXXX",
// the file read in, a scratch copy and a rebuilt database each), seen as
// the folder gets them.
class MadeTemporaries {
 public:
  explicit MadeTemporaries(const fs::path& folder) : _fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (_fd < 0 || inotify_add_watch(_fd, folder.c_str(), IN_CREATE) < 0) ADD_FAILURE() << "cannot watch " << folder;
  }
  ~MadeTemporaries() { ::close(_fd); }
  std::vector<std::string> names() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(_fd, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        const std::string name = event->len > 0 ? std::string(event->name) : std::string();
        const std::string prefix = "app.db.incoming.";
        if (name.starts_with(prefix) && name.size() == prefix.size() + 6) _names.push_back(name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return _names;
  }

 private:
  int _fd;
  std::vector<std::string> _names;
};

// Before the database in use is replaced the question says both numbers:
// the records of the database in use that go over, and those the offered
// file holds itself, which this machine sends (made on the machine the
// file comes from, when it is another's); a record of the file that one
// going over takes the place of is counted once. Cancel says that nothing
// was changed. The restart screen says the same numbers, and after the next
// start exactly that many wait.
TEST_F(DatabaseDialogTest, TheReplaceQuestionSaysWhatGoesOverAndWhatTheFileHoldsItself) {
  writer->executeScript(unsentEvent("e1") + unsentEvent("e2") + landingRow("L1", false));
  foundation::KeyFileDataProtection elsewhere(dir.file("keys/elsewhere.key"));
  // The file's own: e2 and L1 are the ones going over, e3, e4 and L2 its
  // own unsent records, L3 sent.
  const auto offered = [&](foundation::DataProtection& key, const std::string& name) {
    databaseWithSignIn(&key, "u1", "m1@machine.local");
    {
      auto connection = local_db::Connection::open(dir.path() / "cloud_u1.db");
      connection->executeScript(unsentEvent("e2") + unsentEvent("e3") + unsentEvent("e4") + landingRow("L1", false) +
                                landingRow("L2", false) + landingRow("L3", true));
    }
    const fs::path chosen = dir.path() / name;
    fs::copy_file(dir.path() / "cloud_u1.db", chosen, fs::copy_options::overwrite_existing);
    return chosen;
  };
  struct Case {
    i18n::AppLocale language;
    foundation::DataProtection* key;
    QString goesOver;
    QString own;
  };
  const std::vector<Case> cases = {
      {i18n::AppLocale::en, &here,
       "3 records not sent yet go over into the new database and are sent from there after the restart.",
       "The file itself holds 3 records not sent yet; this machine sends them after the restart."},
      {i18n::AppLocale::en, &elsewhere,
       "3 records not sent yet go over into the new database and wait there until the machine is paired again.",
       "The file itself holds 3 records not sent yet, made on the machine the file comes from. Once this machine is "
       "paired again it sends them as its own; those sent from there since are sent twice."},
      {i18n::AppLocale::sv, &here,
       "3 poster som inte skickats än följer med till den nya databasen och skickas därifrån efter omstarten.",
       "Filen har själv 3 poster som inte skickats än; den här maskinen skickar dem efter omstarten."},
      {i18n::AppLocale::sv, &elsewhere,
       "3 poster som inte skickats än följer med till den nya databasen och väntar där tills maskinen har "
       "parkopplats igen.",
       "Filen har själv 3 poster som inte skickats än, gjorda på maskinen som filen kommer från. När den här maskinen "
       "har parkopplats igen skickar den dem som sina egna; de som skickats därifrån sedan dess skickas två gånger."},
  };
  auto dialog = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own.toStdString());
    i18n::LocaleSettings::instance().setLocale(c.language);
    nameImport(*dialog, dialogs, bars, offered(*c.key, "earlier.db"), "app.db");
    auto* ask = replaceQuestion(*dialog);
    ASSERT_NE(ask, nullptr);
    ASSERT_NE(ask->unsentNote(), nullptr);
    EXPECT_EQ(ask->unsentNote()->text(), c.goesOver);
    ASSERT_NE(ask->ownNote(), nullptr);
    EXPECT_EQ(ask->ownNote()->text(), c.own);
    QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
    waitIdle(*dialog);
    EXPECT_EQ(lastMessage(), i18n::t("database.importCancelled"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(fs::exists(local_db::stagedDatabasePath(folder, "app.db")));
    EXPECT_EQ(disposed, 0);
  }

  // Replaced with another machine's file: the restart screen says the same.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  QWidget window;
  window.resize(1045, 640);
  ui::shell::RestartScreen screen(restart, &window);
  window.show();
  nameImport(*dialog, dialogs, bars, offered(elsewhere, "earlier.db"), "app.db");
  auto* ask = replaceQuestion(*dialog);
  ASSERT_NE(ask, nullptr);
  QTest::mouseClick(ask->replaceButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 30000);
  ASSERT_TRUE(screen.isVisible());
  EXPECT_EQ(screen.findChild<QLabel*>("restartCarried")->text(),
            "3 records not sent yet went over into the new database and wait there until the machine is paired "
            "again; they are sent from there once it is.");
  EXPECT_EQ(screen.findChild<QLabel*>("restartOwn")->text(),
            "The new database itself held 3 records not sent yet, made on the machine it comes from. Once this "
            "machine is paired again it sends them as its own; those sent from there since are sent twice.");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(screen.findChild<QLabel*>("restartOwn")->text(),
            "Den nya databasen hade själv 3 poster som inte skickats än, gjorda på maskinen som den kommer från. När "
            "den här maskinen har parkopplats igen skickar den dem som sina egna; de som skickats därifrån sedan dess "
            "skickas två gånger.");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  testing::internal::CaptureStdout();
  start();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(local_db::countUnsentRowsOfFile(folder / "app.db").total(), 6);
}

// A replace of the database in use rebuilds the offered file once: the
// question's rebuilt database is what the replace stages. The folder gets
// the file read in (of this version: read as it lies, without a scratch
// copy), one rebuilt database and one copy of the database in use that the
// question's carry reads.
TEST_F(DatabaseDialogTest, AReplaceRebuildsTheOfferedFileOnce) {
  writer->executeScript(unsentEvent("e1"));
  databaseWithSignIn(&here, "u1", "m1@machine.local");
  const fs::path chosen = dir.path() / "earlier.db";
  fs::copy_file(dir.path() / "cloud_u1.db", chosen);
  auto dialog = open();
  MadeTemporaries made(folder);
  nameImport(*dialog, dialogs, bars, chosen, "app.db");
  auto* ask = replaceQuestion(*dialog);
  ASSERT_NE(ask, nullptr);
  QTest::mouseClick(ask->replaceButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 30000);
  EXPECT_EQ(lastMessage(), "Database imported as app.db. Restart the app to use it. 1 record not sent yet was moved "
                           "to it and will be sent from there.");
  EXPECT_EQ(made.names().size(), 3u) << ::testing::PrintToString(made.names());
  EXPECT_EQ(declaredRows(local_db::stagedDatabasePath(folder, "app.db")).size(),
            declaredRows(chosen).size() + 1) << "the replacement holds the file's rows and the one carried";
  for (const std::string& name : namesInFolder()) EXPECT_EQ(name.find(".incoming."), std::string::npos) << name;
}

// After an import under another name, which only adds a file (a file of
// that name is replaced once the operator says so), the restart screen says so: the file was
// added, and the database is closed until the program starts again.
TEST_F(DatabaseDialogTest, AfterAnImportUnderAnotherNameTheRestartScreenSaysAFileWasAdded) {
  makeDatabase(folder / "backup.db", "old backup");
  const fs::path chosen = dir.path() / "backup.db";
  makeDatabase(chosen, "new backup");
  QWidget window;
  window.resize(1045, 640);
  ui::shell::RestartScreen screen(restart, &window);
  window.show();
  auto dialog = open();
  importAs(*dialog, chosen, "backup.db");
  EXPECT_EQ(lastMessage(), "Database imported as backup.db: the file was added to the database folder; the database in "
                           "use is unchanged.");
  EXPECT_EQ(markerOf(folder / "backup.db"), "new backup");
  ASSERT_TRUE(screen.isVisible());
  EXPECT_EQ(screen.text()->text(),
            "backup.db was added to the database folder; the database in use was not replaced. The import closed the "
            "database until the program starts again: until then, tag printing, loads, proposals and settings do not "
            "work.");
  EXPECT_FALSE(screen.findChild<QLabel*>("restartCarried")->isVisible());
  EXPECT_FALSE(screen.findChild<QLabel*>("restartOwn")->isVisible());
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(screen.text()->text(),
            "backup.db lades till i databasmappen; databasen som används ersattes inte. Importen stängde databasen "
            "tills programmet startar om: fram till dess fungerar inte taggutskrift, lass, förslag och inställningar.");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// The strip after an import under another name says what happened, in the
// language chosen: the file was added and the database in use stays the
// one in use (no restart makes the imported file the one in use).
TEST_F(DatabaseDialogTest, AfterAnImportUnderAnotherNameTheStripSaysTheDatabaseInUseIsUnchanged) {
  struct Case {
    i18n::AppLocale language;
    std::string name;
    QString strip;
  };
  const std::vector<Case> cases = {
      {i18n::AppLocale::en, "backup.db",
       "Database imported as backup.db: the file was added to the database folder; the database in use is "
       "unchanged."},
      {i18n::AppLocale::sv, "kopia.db",
       "Databasen importerad som kopia.db: filen lades till i databasmappen; databasen som används är "
       "oförändrad."},
  };
  const auto inUse = declaredRows(folder / "app.db");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    i18n::LocaleSettings::instance().setLocale(c.language);
    const fs::path chosen = dir.path() / c.name;
    makeDatabase(chosen, c.name);
    auto dialog = open();
    importAs(*dialog, chosen, QString::fromStdString(c.name));
    EXPECT_EQ(lastMessage().toStdString(), c.strip.toStdString());
    EXPECT_EQ(markerOf(folder / c.name), c.name);
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  EXPECT_EQ(declaredRows(folder / "app.db"), inUse);
  EXPECT_FALSE(fs::exists(local_db::stagedDatabasePath(folder, "app.db")));
}

// An import under the name of a file the program keeps (the database in use
// before a replace, one a start set aside) asks first, saying what the file
// is and how many of its records were never sent; Cancel (the default)
// changes nothing and says so, Replace imports.
TEST_F(DatabaseDialogTest, AnImportUnderTheNameOfAKeptFileAsksFirst) {
  const std::string replacedName = "app_replaced_2026-01-30T10-00-00.db";
  local_db::schema::createDatabaseFile(folder / replacedName);
  {
    auto connection = local_db::Connection::open(folder / replacedName);
    connection->executeScript(unsentEvent("e1") + unsentEvent("e2") + landingRow("L1", true));
  }
  const std::string foreignName = "app_foreign_2026-01-30T10-00-00.db";
  makeDatabase(folder / foreignName, "foreign");
  // Carried into the database in use at that replace, and sent from it since
  // (the landing) or waiting there (the events): only the third is lost.
  const std::string carriedName = "app_replaced_2026-01-31T10-00-00.db";
  local_db::schema::createDatabaseFile(folder / carriedName);
  {
    auto connection = local_db::Connection::open(folder / carriedName);
    connection->executeScript(unsentEvent("e3") + unsentEvent("e4") + unsentEvent("e5") + landingRow("L7", false));
  }
  writer->executeScript(unsentEvent("e3") + unsentEvent("e4") + landingRow("L7", true));
  // A file of the folder the program does not keep, holding the only copy
  // of a record.
  const std::string fieldName = "field-2024.db";
  local_db::schema::createDatabaseFile(folder / fieldName);
  {
    auto connection = local_db::Connection::open(folder / fieldName);
    connection->executeScript(unsentEvent("e9") + landingRow("L8", true));
  }
  struct Case {
    std::string name;
    i18n::AppLocale language;
    QString kept;
    QString unsent;
  };
  const std::vector<Case> cases = {
      {replacedName, i18n::AppLocale::en,
       QString::fromStdString(replacedName) +
           " is the database that was in use before a replace. It is kept in the database folder as the only copy of "
           "what it held then. Importing under this name replaces it.",
       "It holds 2 records that were never sent; they are lost when the file is replaced."},
      {replacedName, i18n::AppLocale::sv,
       QString::fromStdString(replacedName) +
           " är databasen som användes före en ersättning. Den sparas i databasmappen som den enda kopian av det den "
           "innehöll då. En import under det här namnet ersätter den.",
       "Den innehåller 2 poster som aldrig skickades; de går förlorade när filen ersätts."},
      {foreignName, i18n::AppLocale::en,
       QString::fromStdString(foreignName) +
           " is a database that was set aside at a start because it held parts this program does not make. It is kept "
           "in the database folder as the only copy of what it held then. Importing under this name replaces it.",
       "Whether it holds records that were never sent cannot be told: it cannot be read as a database of this "
       "program."},
      {carriedName, i18n::AppLocale::en,
       QString::fromStdString(carriedName) +
           " is the database that was in use before a replace. It is kept in the database folder as the only copy of "
           "what it held then. Importing under this name replaces it.",
       "It holds 1 record that was never sent; it is lost when the file is replaced."},
      {fieldName, i18n::AppLocale::en,
       QString::fromStdString(fieldName) +
           " is already in the database folder. Importing under this name replaces it.",
       "It holds 1 record that was never sent; it is lost when the file is replaced."},
      {fieldName, i18n::AppLocale::sv,
       QString::fromStdString(fieldName) + " finns redan i databasmappen. En import under det här namnet ersätter den.",
       "Den innehåller 1 post som aldrig skickades; den går förlorad när filen ersätts."},
  };
  const fs::path chosen = dir.path() / "offered.db";
  makeDatabase(chosen, "offered");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept.toStdString());
    i18n::LocaleSettings::instance().setLocale(c.language);
    const Bytes before = fileBytes(folder / c.name);
    auto dialog = open();
    nameImport(*dialog, dialogs, bars, chosen, QString::fromStdString(c.name));
    ui::workspace::ReplaceKeptDatabaseDialog* ask = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (ask = dialog->findChild<ui::workspace::ReplaceKeptDatabaseDialog*>()) && ask->isVisible(); },
        30000))
        << lastMessage().toStdString();
    EXPECT_EQ(ask->keptNote()->text(), c.kept);
    EXPECT_EQ(ask->unsentNote()->text(), c.unsent);
    EXPECT_TRUE(ask->cancelButton()->isDefault());
    EXPECT_GE(ask->replaceButton()->height(), 44);
    QTest::keyClick(ask, Qt::Key_Return);
    waitIdle(*dialog);
    EXPECT_EQ(lastMessage(), i18n::t("database.importCancelled"));
    EXPECT_EQ(fileBytes(folder / c.name), before);
    EXPECT_EQ(disposed, 0);
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  auto dialog = open();
  nameImport(*dialog, dialogs, bars, chosen, QString::fromStdString(replacedName));
  ui::workspace::ReplaceKeptDatabaseDialog* ask = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (ask = dialog->findChild<ui::workspace::ReplaceKeptDatabaseDialog*>()) && ask->isVisible(); },
      30000));
  QTest::mouseClick(ask->replaceButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 30000);
  EXPECT_EQ(lastMessage(), QString::fromStdString("Database imported as " + replacedName +
                                                  ": the file was added to the database folder; the database in use "
                                                  "is unchanged."));
  EXPECT_EQ(markerOf(folder / replacedName), "offered");
}

// The bounds an import states: a file over the bound, or one the database
// folder has no room for, is refused before it is read.
TEST_F(DatabaseDialogTest, AnImportOverTheStatedBoundOrWithoutRoomIsRefusedBeforeItIsRead) {
  const fs::path chosen = dir.path() / "small.db";
  makeDatabase(chosen, "small");
  const auto size = static_cast<std::int64_t>(fs::file_size(chosen));
  // The folder's room as the import sees it: a terabyte, or nothing.
  const auto room = [](std::int64_t bytes) { return [bytes](const fs::path&) { return bytes; }; };
  constexpr std::int64_t kTerabyte = std::int64_t{1} << 40;
  struct Case {
    const char* name;
    services::DatabaseHandler::ImportLimits limits;
    QString text;
  };
  const std::vector<Case> cases = {
      {"over the bound", {.maxBytes = size - 1, .spareBytes = 0, .room = room(kTerabyte)},
       "Import failed: The file is larger than " + QLocale().formattedDataSize(size - 1, 0, QLocale::DataSizeIecFormat) +
           ", the most an import takes."},
      {"no room", {.maxBytes = size, .spareBytes = 0, .room = room(0)},
       "Import failed: There is not enough free space in the database folder: the import needs "},
      {"at the bound", {.maxBytes = size, .spareBytes = 0, .room = room(kTerabyte)}, {}},
  };
  auto dialog = open();
  const auto before = namesInFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handler->setImportLimits(c.limits);
    ASSERT_TRUE(startImport(*dialog, dialogs, bars, chosen));
    if (c.text.isEmpty()) {
      ASSERT_NE(dialog->findChild<ui::workspace::ImportNameDialog*>(), nullptr);
      QTest::mouseClick(dialog->findChild<ui::workspace::ImportNameDialog*>()->cancelButton(), Qt::LeftButton);
      waitIdle(*dialog);
    } else {
      EXPECT_TRUE(lastMessage().startsWith(c.text)) << lastMessage().toStdString();
      waitIdle(*dialog);
    }
    EXPECT_EQ(namesInFolder(), before);
  }
}

// When what goes over is sent, in both languages: after the restart when
// the file's pairing is this machine's, once the machine is paired again
// when the replacement leaves it unpaired; the question and the restart
// screen give the same number. Setting values that cannot go over are
// named before the replace.
TEST(ReplaceTexts, TheQuestionAndTheRestartScreenSayTheSameCountAndWhenItIsSent) {
  using Owner = services::DatabaseHandler::Owner;
  struct Case {
    i18n::AppLocale language;
    Owner owner;
    QString question;
    QString restart;
  };
  const std::vector<Case> cases = {
      {i18n::AppLocale::en, Owner::thisMachine,
       "16 records not sent yet go over into the new database and are sent from there after the restart.",
       "16 records not sent yet went over into the new database and are sent from there after the restart."},
      {i18n::AppLocale::en, Owner::otherMachine,
       "16 records not sent yet go over into the new database and wait there until the machine is paired again.",
       "16 records not sent yet went over into the new database and wait there until the machine is paired again; "
       "they are sent from there once it is."},
      {i18n::AppLocale::sv, Owner::thisMachine,
       "16 poster som inte skickats än följer med till den nya databasen och skickas därifrån efter omstarten.",
       "16 poster som inte skickats än följde med till den nya databasen och skickas därifrån efter omstarten."},
      {i18n::AppLocale::sv, Owner::nobody,
       "16 poster som inte skickats än följer med till den nya databasen och väntar där tills maskinen har "
       "parkopplats igen.",
       "16 poster som inte skickats än följde med till den nya databasen och väntar där tills maskinen har "
       "parkopplats igen; de skickas därifrån när den är det."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question.toStdString());
    i18n::LocaleSettings::instance().setLocale(c.language);
    const services::DatabaseHandler::Replacement replacement{.owner = c.owner, .account = {}, .unsent = 16};
    ui::workspace::ReplaceDatabaseDialog ask("copy.db", replacement);
    ASSERT_NE(ask.unsentNote(), nullptr);
    EXPECT_EQ(ask.unsentNote()->text(), c.question);
    EXPECT_EQ(ask.leftBehindWarning(), nullptr);
    QWidget window;
    services::ProgramRestart restart{[] {}};
    ui::shell::RestartScreen screen(restart, &window);
    restart.require({.carried = replacement.unsent, .unpaired = replacement.unpaired()});
    EXPECT_EQ(screen.findChild<QLabel*>("restartCarried")->text(), c.restart);
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  ui::workspace::ReplaceDatabaseDialog ask("copy.db", {.owner = Owner::thisMachine, .account = {}, .unsent = 0,
                                                       .leftBehind = 2});
  EXPECT_EQ(ask.unsentNote(), nullptr);
  ASSERT_NE(ask.leftBehindWarning(), nullptr);
  EXPECT_EQ(ask.leftBehindWarning()->text(),
            "2 setting values not sent yet cannot go over: the new database has other settings of the same names. "
            "They stay in the replaced database, which is kept in the database folder.");
  // The records both changed: the first few named, and how many more.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  const services::DatabaseHandler::Replacement both{.owner = Owner::thisMachine,
                                                    .account = {},
                                                    .unsent = 5,
                                                    .notGoingOver = 5,
                                                    .notGoingOverNames = {"Tight", "North landing", "L4"}};
  ui::workspace::ReplaceDatabaseDialog twice("copy.db", both);
  ASSERT_NE(twice.notGoingOverWarning(), nullptr);
  EXPECT_EQ(twice.notGoingOverWarning()->text().toStdString(),
            "Filen och databasen som används har båda ändrat 5 poster som inte skickats än. Versionen i databasen som "
            "används, den här maskinens senaste arbete, står kvar; filens ändringar följer inte med: Tight, North "
            "landing, L4 och 2 till.");
  QWidget window;
  services::ProgramRestart restart{[] {}};
  ui::shell::RestartScreen screen(restart, &window);
  restart.require(both.needed(5));
  EXPECT_EQ(screen.findChild<QLabel*>("restartNotGoingOver")->text().toStdString(),
            "Den ersatta databasen och den nya hade båda ändrat 5 poster som inte skickats än. Den ersatta databasens "
            "version, den här maskinens senaste arbete, stod kvar; den nya databasens ändringar följde inte med: Tight, "
            "North landing, L4 och 2 till.");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}


// The file's records that may have been sent from this machine since (a
// copy that went on elsewhere after a split, or an older copy's landing
// its own loads still name) are named under their count, the first few
// and how many more, in both languages.
TEST(ReplaceTexts, TheRecordsThatMayBeSentAgainAreNamedUnderTheirCount) {
  struct Case {
    i18n::AppLocale language;
    std::int64_t count;
    std::vector<std::string> names;
    std::string text;
  };
  const std::vector<Case> cases = {
      {i18n::AppLocale::en, 1, {"North bank"},
       "The file holds 1 record not sent yet that the database in use no longer holds: it may have been sent from "
       "this machine since; it would be sent again.\nMay be sent again: North bank."},
      {i18n::AppLocale::en, 5, {"Tight", "North landing", "load-0042"},
       "The file holds 5 records not sent yet that the database in use no longer holds: they may have been sent "
       "from this machine since; they would be sent again.\nMay be sent again: Tight, North "
       "landing, load-0042 and 2 more."},
      {i18n::AppLocale::sv, 1, {"North bank"},
       "Filen har 1 post som inte skickats än och som databasen som används inte längre har: den kan ha skickats "
       "från den här maskinen sedan dess; den skulle skickas igen.\nKan skickas igen: North bank."},
      {i18n::AppLocale::sv, 5, {"Tight", "North landing", "load-0042"},
       "Filen har 5 poster som inte skickats än och som databasen som används inte längre har: de kan ha skickats "
       "från den här maskinen sedan dess; de skulle skickas igen.\nKan skickas igen: Tight, North "
       "landing, load-0042 och 2 till."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    i18n::LocaleSettings::instance().setLocale(c.language);
    ui::workspace::ReplaceDatabaseDialog ask("copy.db", {.owner = services::DatabaseHandler::Owner::thisMachine,
                                                         .account = {},
                                                         .unsent = 2,
                                                         .maybeSentSince = c.count,
                                                         .maybeSentSinceNames = c.names});
    ASSERT_NE(ask.maybeSentSinceWarning(), nullptr);
    EXPECT_EQ(ask.maybeSentSinceWarning()->text().toStdString(), c.text);
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// A copy in the cloud as a real database, and a client of the fake backend
// whose time-outs run on the test's clock, as the fake's paced answers do: a
// download then moves only when the test moves the clock.
class SlowDownloadTest : public DatabaseDialogTest {
 protected:
  SlowDownloadTest() {
    local_db::schema::createDatabaseFile(dir.file("cloud.db"));
    cloudCopy = fileBytes(dir.file("cloud.db"));
    fake.putObject("db", "u1/app_2026-01-30T10-00-00.db",
                   QByteArray(reinterpret_cast<const char*>(cloudCopy.data()), static_cast<qsizetype>(cloudCopy.size())));
    fake.setTimers(clock);
    run(slowClient.signInWithPassword("m1@machine.local", "secret"));
    slowHandler = std::make_unique<services::DatabaseHandler>(
        slowStorage, services::DatabaseHandler::Hooks{
                         .disposeClient = [this]() -> QCoro::Task<> {
                           ++disposed;
                           co_return;
                         },
                         .exitProcess = [this](int code) { exits.push_back(code); },
                         .userId = [] { return std::optional<std::string>("u1"); },
                         .outboxDrains = nullptr,
                         .sessionOpensHere = {},
                         .replacedInUse = [this](const services::ProgramRestart::Needed& why) { restart.require(why); },
                     });
    slowHandler->setImportLimits(ampleRoom());
  }

  // Starts the download of the cloud copy, one piece of eight at once and
  // one more every 25 s (a server that is never silent long enough to count
  // as stalled).
  std::unique_ptr<DatabaseHandlerDialog> startDownload() {
    fake.clearFaults();
    fake.addFault(fake_backend::Fault::pacedAnswer("/storage/v1/object/authenticated/db", std::chrono::seconds(25), 8));
    auto dialog = std::make_unique<DatabaseHandlerDialog>(*slowHandler, dialogs, &bars, [] { return QDateTime(); });
    dialog->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->cloudDownloadButtons().size() == 1; }, 30000));
    if (dialog->cloudDownloadButtons().size() == 1) QTest::mouseClick(dialog->cloudDownloadButtons()[0], Qt::LeftButton);
    // The server has the request (its pacing runs on the test's clock from
    // then on) and the dialog its first piece, before the clock moves.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.requestsTo("/storage/v1/object/authenticated/db").empty(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->state().received > 0; }, 30000)) << "no first piece";
    return dialog;
  }

  // Lets the rest of the paced answer's time pass.
  void letTheAnswerRunOut() {
    for (int i = 0; i < 10; ++i) {
      clock.advance(std::chrono::seconds(25));
      QTest::qWait(20);
    }
  }

  void expectNothingImported() {
    EXPECT_FALSE(fs::exists(local_db::stagedDatabasePath(folder, "app.db")));
    EXPECT_EQ(disposed, 0);
    EXPECT_FALSE(restart.current().has_value());
  }

  Bytes cloudCopy;
  remote_db::BackendClient slowClient{remote_db::BackendConfig(fake.url(), fake.key()), clock, clock,
                                      remote_db::BackendClient::Options(), &network};
  remote_db::StorageDao slowDao{slowClient};
  remote_db::BackendAvailability slowAvailability{std::chrono::seconds(20), clock};
  quorvane_api::StorageFeature slowStorage{slowDao, slowAvailability};
  std::unique_ptr<services::DatabaseHandler> slowHandler;
};

// Escape closes the dialog while the download runs: the download ends with
// it, and when the rest of its time has passed nothing came of it: no
// question to replace the database, nothing imported.
TEST_F(SlowDownloadTest, ClosingTheDialogWithEscapeEndsTheDownloadAndImportsNothing) {
  auto dialog = startDownload();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->state().busy; }, 30000));
  const std::int64_t before = dialog->state().received;
  clock.advance(std::chrono::seconds(25));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->state().received > before; }, 30000));
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->state().busy; }, 30000)) << "the download goes on";
  letTheAnswerRunOut();
  // Settled: idle, or asking whether the downloaded file replaces the
  // database (the question comes from the worker a moment later).
  const auto question = [&] { return dialog->findChild<ui::workspace::ReplaceDatabaseDialog*>(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->state().busy || question() != nullptr; }, 30000));
  EXPECT_EQ(question(), nullptr) << "the download ran to its end";
  expectNothingImported();
}

TEST_F(SlowDownloadTest, ADownloadShowsItsProgressAndEndsOnCancelOrCloseWithNothingImported) {
  for (const std::string way : {"cancel", "close"}) {
    SCOPED_TRACE(way);
    bars.removeAll();
    auto dialog = startDownload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->downloadLabel()->isVisible(); }, 30000));
    EXPECT_TRUE(dialog->downloadBar()->isVisible());
    EXPECT_TRUE(dialog->cancelDownloadButton()->isVisible());
    EXPECT_GE(dialog->cancelDownloadButton()->height(), 44);
    // Close stays open to a download (it ends it); the rest waits.
    EXPECT_TRUE(dialog->closeButton()->isEnabled());
    EXPECT_FALSE(dialog->uploadButton()->isEnabled());
    // Each piece 25 s apart moves the progress on; nothing stalls.
    for (int piece = 0; piece < 3; ++piece) {
      const std::int64_t before = dialog->state().received;
      clock.advance(std::chrono::seconds(25));
      ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->state().received > before; }, 30000)) << piece;
    }
    EXPECT_EQ(dialog->state().total, static_cast<std::int64_t>(cloudCopy.size()));
    EXPECT_LT(dialog->state().received, dialog->state().total);
    EXPECT_TRUE(dialog->downloadLabel()->text().startsWith("Downloading app_2026-01-30T10-00-00.db: "))
        << dialog->downloadLabel()->text().toStdString();
    EXPECT_GT(dialog->downloadBar()->value(), 0);
    if (way == "cancel") {
      QTest::mouseClick(dialog->cancelDownloadButton(), Qt::LeftButton);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->state().busy; }, 30000));
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_FALSE(dialog->downloadLabel()->isVisible());
      EXPECT_EQ(lastMessage(), "Download cancelled. Nothing was changed.");
      EXPECT_TRUE(dialog->uploadButton()->isEnabled());
    } else {
      QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
      EXPECT_FALSE(dialog->isVisible());
    }
    letTheAnswerRunOut();
    expectNothingImported();
    EXPECT_EQ(dialog->findChild<ui::workspace::ReplaceDatabaseDialog*>(), nullptr);
  }
}

// Before a download replaces the database in use the operator is asked,
// told whose the file is and what follows; "Cancel" changes nothing.
// "Replace" stages it, and the program then holds the restart screen until
// it is started again.
TEST_F(DatabaseDialogTest, ADownloadAsksBeforeReplacingSaysWhoseTheFileIsAndThenNeedsARestart) {
  foundation::KeyFileDataProtection elsewhere(dir.file("keys/elsewhere.key"));
  struct Case {
    const char* name;
    Bytes bytes;
    QString owner;  // the warning, empty for none
  };
  const std::vector<Case> cases = {
      {"this machine's own", databaseWithSignIn(&here, "u1", "m1@machine.local"), {}},
      {"from another installation", databaseWithSignIn(&elsewhere, "u1", "m1@machine.local"),
       "This database comes from another machine or user: its pairing cannot be used here. After the restart this "
       "machine is not paired and must be paired again."},
      {"without a pairing", databaseWithSignIn(nullptr, "u0", ""),
       "This database holds no pairing. After the restart this machine is not paired and must be paired again."},
      {"another machine account", databaseWithSignIn(&here, "u2", "m2@machine.local"),
       "This database was paired as another machine account (m2@machine.local). After the restart this machine "
       "works as that account."},
  };
  auto dialog = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.putObject("db", std::string("u1/") + "copy.db",
                   QByteArray(reinterpret_cast<const char*>(c.bytes.data()), static_cast<qsizetype>(c.bytes.size())));
    foundation::startDetached(dialog->loadCloudFiles(), "test");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->state().loadingCloud && dialog->cloudDownloadButtons().size() == 1; }, 30000));
    QTest::mouseClick(dialog->cloudDownloadButtons()[0], Qt::LeftButton);
    auto* ask = replaceQuestion(*dialog);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->findChild<QLabel*>("question")->text(),
              "Replace the database in use with copy.db? The database in use is kept in the database folder under a "
              "dated name. The new one takes effect when the program starts again; until then the program works "
              "without a database.");
    EXPECT_EQ(ask->ownerWarning() ? ask->ownerWarning()->text() : QString(), c.owner);
    EXPECT_TRUE(ask->cancelButton()->isDefault());
    EXPECT_GE(ask->replaceButton()->height(), 44);
    bars.removeAll();
    QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->state().busy; }, 30000));
    EXPECT_EQ(lastMessage(), "Download cancelled. Nothing was changed.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(fs::exists(local_db::stagedDatabasePath(folder, "app.db")));
    EXPECT_EQ(disposed, 0);
  }

  // Replaced: staged for the next start, and a restart is needed.
  QWidget window;
  window.resize(1045, 640);
  ui::shell::RestartScreen screen(restart, &window);
  window.show();
  EXPECT_FALSE(screen.isVisible());
  QTest::mouseClick(dialog->cloudDownloadButtons()[0], Qt::LeftButton);
  auto* ask = replaceQuestion(*dialog);
  ASSERT_NE(ask, nullptr);
  QTest::mouseClick(ask->replaceButton(), Qt::LeftButton);
  QTRY_VERIFY(!dialog->isVisible());
  EXPECT_EQ(disposed, 1);
  const auto downloaded = declaredRows(cases.back().bytes, dir.file("downloaded.db"));
  EXPECT_FALSE(downloaded.empty());
  EXPECT_EQ(declaredRows(local_db::stagedDatabasePath(folder, "app.db")), downloaded);
  ASSERT_TRUE(restart.current().has_value());
  EXPECT_TRUE(screen.isVisible());
  EXPECT_EQ(screen.geometry(), window.rect());
  EXPECT_EQ(screen.title()->text(), "Restart needed");
  EXPECT_GE(screen.restartButton()->height(), 44);
  QTest::mouseClick(screen.restartButton(), Qt::LeftButton);
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(restart.requested());
}

// What the operator reads before a replace and while a download runs, in
// both languages, on a 1045 x 640 window and a 1024 x 768 screen.
TEST_F(SlowDownloadTest, Screenshots) {
  // Checked as a person checks the pictures; with BRANNOC_PAGE_SHOTS set
  // they are kept there. In the program's theme, as in the cab.
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  const QString shots = page_tests::picturesFolder();
  const auto keep = [&](QWidget& widget, const QString& name) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    page_tests::expectGoodPicture(widget, name.toStdString());
    if (!shots.isEmpty()) {
      EXPECT_TRUE(widget.grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
  };
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    const QString lang = i18n::languageCode(locale);
    auto dialog = startDownload();
    clock.advance(std::chrono::seconds(25));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->state().received > 0; }, 30000));
    keep(*dialog, QStringLiteral("db_download_%1").arg(lang));
    dialog->cancelDownload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->state().busy; }, 30000));
    // Reading a file from disk: pictured at its first report of progress,
    // as it is then (no events run: the reading would go on meanwhile).
    const fs::path chosen = dir.path() / "large.db";
    std::ofstream(chosen).close();
    fs::resize_file(chosen, std::uintmax_t{64} << 20);
    bool pictured = false;
    const auto picture = QObject::connect(dialog.get(), &DatabaseHandlerDialog::stateChanged, [&] {
      if (pictured || dialog->state().importing.empty() || dialog->state().received == 0) return;
      pictured = true;
      dialog->layout()->activate();
      const QString name = QStringLiteral("db_import_reading_%1").arg(lang);
      page_tests::expectGoodPicture(*dialog, name.toStdString());
      if (!shots.isEmpty()) {
        EXPECT_TRUE(dialog->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png")));
      }
      EXPECT_GE(dialog->cancelDownloadButton()->height(), 44);
      dialog->cancelDownload();
    });
    dialogs.openAnswer = QString::fromStdString(chosen.string());
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->state().busy; }, 30000));
    QObject::disconnect(picture);
    EXPECT_TRUE(pictured);
    ui::workspace::ReplaceDatabaseDialog ask("app_2026-01-30T10-00-00.db",
                                             {.owner = services::DatabaseHandler::Owner::otherMachine,
                                              .account = {},
                                              .unsent = 12,
                                              .leftBehind = 2,
                                              .own = 11});
    ask.show();
    keep(ask, QStringLiteral("db_replace_question_%1").arg(lang));
    // An older copy of this machine's database, with records both changed.
    ui::workspace::ReplaceDatabaseDialog older("app_2026-01-30T10-00-00.db",
                                               {.owner = services::DatabaseHandler::Owner::thisMachine,
                                                .account = {},
                                                .unsent = 12,
                                                .own = 1,
                                                .sentSince = 5,
                                                .notGoingOver = 4,
                                                .notGoingOverNames = {"Tight", "North landing", "load-0042"},
                                                .maybeSentSince = 2,
                                                .maybeSentSinceNames = {"landing-0007", "Old landing"}});
    older.show();
    keep(older, QStringLiteral("db_replace_question_older_copy_%1").arg(lang));
    ui::workspace::ReplaceKeptDatabaseDialog kept("app_replaced_2026-01-30T10-00-00.db",
                                                  services::DatabaseHandler::Kept::replaced, 3);
    kept.show();
    keep(kept, QStringLiteral("db_replace_kept_question_%1").arg(lang));
    const std::vector<std::pair<QString, services::ProgramRestart::Needed>> restarts = {
        {QString(), {.carried = 12, .unpaired = true, .own = 11, .madeElsewhere = true}},
        {QStringLiteral("_added"), {.added = "backup_2026-01-30.db"}},
        {QStringLiteral("_older_copy"),
         {.carried = 12,
          .own = 1,
          .sentSince = 5,
          .notGoingOver = 4,
          .notGoingOverNames = {"Tight", "North landing", "load-0042"},
          .maybeSentSince = 2}},
    };
    for (const auto& [variant, needed] : restarts) {
      QWidget window;
      services::ProgramRestart held{[] {}};
      ui::shell::RestartScreen screen(held, &window);
      held.require(needed);
      for (const QSize size : {QSize(1045, 640), QSize(1024, 768)}) {
        window.resize(size);
        window.show();
        keep(window, QStringLiteral("restart_screen%1_%2_%3x%4")
                         .arg(variant)
                         .arg(lang)
                         .arg(size.width())
                         .arg(size.height()));
        EXPECT_GE(screen.restartButton()->height(), 44);
      }
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// Without the server the Cloud tab says that the server cannot be reached,
// as the sign-out does, in the program's language: when nothing answers,
// and when the sign-in must first be renewed and that finds no server.
TEST_F(DatabaseDialogTest, OfflineTheCloudTabSaysTheServerCannotBeReached) {
  // A client whose request time-out runs on the test's clock.
  remote_db::BackendClient quiet(remote_db::BackendConfig(fake.url(), fake.key()), clock, clock,
                                 remote_db::BackendClient::Options(), &network);
  run(quiet.signInWithPassword("m1@machine.local", "secret"));
  remote_db::StorageDao quietDao{quiet};
  quorvane_api::StorageFeature quietStorage{quietDao, availability};
  services::DatabaseHandler quietHandler(quietStorage, {.disposeClient = nullptr,
                                                        .exitProcess = nullptr,
                                                        .userId = [] { return std::optional<std::string>("u1"); },
                                                        .outboxDrains = nullptr,
                                                        .sessionOpensHere = nullptr,
                                                        .replacedInUse = nullptr});
  const struct {
    const char* name;
    std::function<void()> cutOff;
    services::DatabaseHandler* handler;
  } cases[] = {
      // Packets lost on the way: the listing goes silent until its time-out.
      {"silent",
       [this] { fake.addFault(fake_backend::Fault::lateAnswer("/storage/v1/object/list/db", std::chrono::hours(1))); },
       &quietHandler},
      {"refused", [this] { fake.refuseConnections(); }, handler.get()},
  };
  for (const auto& c : cases) {
    for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
      c.cutOff();
      SCOPED_TRACE(std::string(c.name) + " in " + i18n::languageCode(locale).toStdString());
      i18n::LocaleSettings::instance().setLocale(locale);
      // Each listing meets the backend anew, not a refusal remembered from the last.
      availability.reset();
      DatabaseHandlerDialog dialog(*c.handler, dialogs, &bars,
                                   [] { return QDateTime(QDate(2026, 1, 31), QTime(14, 5, 9)); });
      dialog.show();
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            clock.advance(std::chrono::seconds(1));
            return !dialog.state().loadingCloud;
          },
          30000));
      EXPECT_EQ(dialog.state().error, i18n::t("database.listCloudFailed", {i18n::t("errors.unreachable")}));
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// The icon-only buttons of the dialog's rows and of the workspace's bar
// are named for a screen reader, in both languages.
TEST_F(DatabaseDialogTest, IconOnlyButtonsAreNamedInBothLanguages) {
  fake.putObject("db", "u1/app_2026-01-30T10-00-00.db", "x");
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    SCOPED_TRACE(i18n::languageCode(locale).toStdString());
    i18n::LocaleSettings::instance().setLocale(locale);
    auto dialog = open();
    ASSERT_FALSE(dialog->deleteButtons().isEmpty());
    ASSERT_EQ(dialog->cloudDownloadButtons().size(), 1);
    QMultiMap<QString, QString> names;
    for (int tab = 0; tab < dialog->tabBar()->count(); ++tab) {
      QTest::mouseClick(dialog->tabBar(), Qt::LeftButton, {}, dialog->tabBar()->tabRect(tab).center());
      ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->state().loadingCloud; }, 30000));
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      names.unite(page_tests::expectTextlessButtonsNamed(*dialog));
    }
    const QString local = ui::workspace::baseName(QString::fromStdString(dialog->state().localDatabases.back()));
    EXPECT_EQ(names.value(QStringLiteral("delete")), i18n::t("database.deleteFile", {local}));
    EXPECT_EQ(names.value(QStringLiteral("download")), i18n::t("database.downloadFile", {"app_2026-01-30T10-00-00.db"}));

    QWidget bar;
    new ui::workspace::DatabaseHandlerButton({}, &bar);
    new ui::workspace::SoftwareUpdateButton({}, &bar);
    const auto barNames = page_tests::expectTextlessButtonsNamed(bar);
    EXPECT_EQ(barNames.value(QStringLiteral("databaseHandlerButton")), i18n::t("database.management"));
    EXPECT_EQ(barNames.value(QStringLiteral("softwareUpdateButton")), i18n::t("update.title"));
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
