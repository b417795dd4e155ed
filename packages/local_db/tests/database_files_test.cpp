// connect, the seeding of a missing database file and the file functions of
// the database folder, on real files.
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "local_db/database_files.h"
#include "local_db/incoming_database.h"
#include "local_db/schema.h"
#include "local_db/sqlite.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace local_db;
using testing_support::runTask;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives no bytes instead of an error, as the stream iterator then
// starts out equal to the end iterator.
Bytes fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A freshly built initial database, as carried with the program.
Bytes initialDatabase() {
  TempDir dir;
  schema::createDatabaseFile(dir.file("seed.db"));
  return fileBytes(dir.file("seed.db"));
}

// Both callbacks run after this function has returned, so the folder is captured by copy and the
// seed moved in. A null seed stays an empty std::function, which is the case of no loader at all.
LocalDatabaseOptions optionsFor(const fs::path& folder, std::function<QCoro::Task<std::optional<Bytes>>()> seed) {
  LocalDatabaseOptions options;
  options.initialDatabase = std::move(seed);
  options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder.string(); };
  return options;
}

// Besides counting, this is the statement the tests run to make a database open: connect itself
// returns normally even when opening fails, and the failure comes out here. The two bookkeeping
// tables are left out, so the expected 41 covers the remaining tables.
std::int64_t tableCount(AppDatabase& db) {
  return runTask(db.run([](Session& s) {
    return readInteger(s.select("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                "name NOT IN ('local_database_identity', 'local_database_covers')")[0].at(std::size_t{0}));
  }));
}

// Connects, runs one statement and closes; gives the console output.
std::string openOnce(LocalDatabaseOptions options, std::int64_t* tables = nullptr) {
  // The capture starts before connect, so that the lines printed while opening are in the result.
  // GoogleTest allows one stdout capture at a time, so callers must not hold one of their own
  // around this call.
  testing::internal::CaptureStdout();
  AppDatabase db(connect(std::move(options)));
  const std::int64_t count = tableCount(db);
  runTask(db.close());
  if (tables) *tables = count;
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(DatabaseFiles, AMissingFileIsSeededFromTheInitialDatabase) {
  TempDir dir;
  // Neither of these two folder levels exists yet, so opening has to create both before the seed
  // can be written.
  const fs::path folder = dir.path() / "Documents" / "Brannoc";
  const Bytes seed = initialDatabase();
  std::int64_t tables = 0;
  const std::string output = openOnce(
      optionsFor(folder, [seed]() -> QCoro::Task<std::optional<Bytes>> { co_return seed; }), &tables);
  const fs::path file = folder / "app.db";
  EXPECT_EQ(output, "no database file found, writing initial supplied database to file: " + file.string() +
                        "\ndatabase file written: size: " + std::to_string(seed.size()) + " " + file.string() + "\n");
  EXPECT_EQ(tables, 41);
  // The resolved folder is state of the whole process, set by opening a database. The folder
  // functions tested below take no folder and depend on it.
  EXPECT_EQ(resolvedDatabaseFolder(), folder);
}

TEST(DatabaseFiles, AnExistingFileIsNeverOverwritten) {
  TempDir dir;
  const fs::path file = dir.file("app.db");
  schema::createDatabaseFile(file);
  {
    // The block closes this connection before the program's own one opens the file.
    auto connection = Connection::open(file);
    connection->executeScript("INSERT INTO machine VALUES (1, 'k', 'm', 'b')");
  }
  int loads = 0;
  const std::string output = openOnce(optionsFor(dir.path(), [&loads]() -> QCoro::Task<std::optional<Bytes>> {
    ++loads;
    co_return initialDatabase();
  }));
  // The size is read after the database was opened and closed, while the line was printed at the
  // start, so this also expects that opening leaves the file's size unchanged.
  EXPECT_EQ(output, "fileExists:  size: " + std::to_string(fs::file_size(file)) + " dbPath: " + file.string() + "\n");
  EXPECT_EQ(loads, 0);
  auto connection = Connection::open(file);
  Session session(*connection);
  EXPECT_EQ(session.select("SELECT COUNT(*) FROM machine")[0].at(std::size_t{0}), SqlValue(std::int64_t{1}));
}

// No seed and an empty one add no further line, while a loader that throws and a missing loader
// each add an error line. In all four cases the schema is still built, with the same 41 tables a
// seeded file has.
TEST(DatabaseFiles, WithoutUsableSeedSQLiteCreatesTheFileAndTheSchemaIsBuilt) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<std::optional<Bytes>>()> seed;
    std::string lastLine;
  };
  const std::vector<Case> cases = {
      {"none", []() -> QCoro::Task<std::optional<Bytes>> { co_return std::nullopt; }, ""},
      {"empty", []() -> QCoro::Task<std::optional<Bytes>> { co_return Bytes{}; }, ""},
      {"failing",
       []() -> QCoro::Task<std::optional<Bytes>> {
         // The co_return after the throw is never reached, but it makes the lambda a coroutine.
         // Without it the exception would leave the call itself instead of the awaited task.
         throw std::runtime_error("asset missing");
         co_return std::nullopt;
       },
       "error writing initial database to file: asset missing\n"},
      {"no loader", nullptr, "error writing initial database to file: no initial database is supplied\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::int64_t tables = 0;
    const std::string output = openOnce(optionsFor(dir.path(), c.seed), &tables);
    EXPECT_EQ(output, "no database file found, writing initial supplied database to file: " +
                          dir.file("app.db").string() + "\n" + c.lastLine)
        << c.name;
    EXPECT_EQ(tables, 41) << c.name;
  }
}

TEST(DatabaseFiles, WithoutAFolderTheDatabaseGoesToDatabaseUnderTheWorkingFolder) {
  TempDir dir;
  // The working folder belongs to the whole process, so it is remembered here and put back once
  // the database is closed, before the temp folder goes away.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  LocalDatabaseOptions options;
  options.databaseDirectory = []() -> QCoro::Task<std::optional<std::string>> { co_return std::nullopt; };
  testing::internal::CaptureStdout();
  {
    AppDatabase db(connect(options));
    tableCount(db);
    runTask(db.close());
  }
  testing::internal::GetCapturedStdout();
  fs::current_path(previous);
  EXPECT_TRUE(fs::exists(dir.path() / "database" / "app.db"));
}

TEST(DatabaseFiles, AFailingFolderProviderFailsEveryStatement) {
  LocalDatabaseOptions options;
  options.databaseDirectory = []() -> QCoro::Task<std::optional<std::string>> {
    throw std::runtime_error("documents folder unavailable");
    co_return std::nullopt;
  };
  AppDatabase db(connect(options));
  // Two rounds, because the failure must repeat: a second statement may neither succeed nor fail
  // with another message.
  for (int i = 0; i < 2; ++i) {
    try {
      tableCount(db);
      FAIL() << "a statement ran without a database";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "documents folder unavailable");
    }
  }
  // Closing a database that never opened must not throw, or the test fails here.
  runTask(db.close());
}

// Opens a database in the folder once and closes it, so that the folder functions resolve to this
// folder and app.db exists in it.
class FolderFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();
    AppDatabase db(connect(optionsFor(folder, nullptr)));
    tableCount(db);
    runTask(db.close());
    testing::internal::GetCapturedStdout();
  }

  TempDir dir;
  // Initialized from dir, so it has to be declared after it.
  fs::path folder = dir.path() / "Brannoc";
};

// Only plain files ending in lower-case ".db" are listed: the journal, OLD.DB and the directory
// folder.db are left out. What a file holds does not matter, as backup.db is just an "x".
TEST_F(FolderFunctions, ListsTheDatabaseFilesOnly) {
  for (const char* name : {"backup.db", "app.db-journal", "OLD.DB"}) {
    std::ofstream(folder / name) << "x";
  }
  fs::create_directory(folder / "folder.db");
  auto listed = runTask(listDatabases());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{(folder / "app.db").string(), (folder / "backup.db").string()}));
}

TEST_F(FolderFunctions, ImportExportAndDelete) {
  EXPECT_EQ(runTask(exportDatabase("missing.db")), std::nullopt);
  EXPECT_NO_THROW(runTask(deleteDatabase("missing.db")));

  // Not a valid database, and with a zero byte in it: import and export carry the bytes unchecked
  // and do not stop at the zero.
  const Bytes bytes = {'S', 'Q', 'L', 0, 1, 2};
  // With the folder gone, the import has to create it again.
  fs::remove_all(folder);
  runTask(importDatabase("copy.db", bytes));
  EXPECT_EQ(runTask(exportDatabase("copy.db")), bytes);
  // One byte over six: the export below would show a leftover tail if the old content were not
  // fully replaced.
  runTask(importDatabase("copy.db", Bytes{9}));
  EXPECT_EQ(runTask(exportDatabase("copy.db")), Bytes{9});
  runTask(deleteDatabase("copy.db"));
  EXPECT_FALSE(fs::exists(folder / "copy.db"));
}

TEST_F(FolderFunctions, NamesThatAreNotBareAreRefusedAndNothingOutsideIsTouched) {
  const fs::path outside = dir.path() / "outside.db";
  std::ofstream(outside) << "keep";
  // The backslash name is refused too, although a backslash is an ordinary character in a Linux
  // file name.
  for (std::string name : {"../outside.db", "sub/x.db", "..", ".", "", "..\\outside.db", "/tmp/x.db"}) {
    EXPECT_THROW(runTask(deleteDatabase(name)), InvalidDatabaseNameException) << name;
    EXPECT_THROW(runTask(exportDatabase(name)), InvalidDatabaseNameException) << name;
    EXPECT_THROW(runTask(importDatabase(name, Bytes{1})), InvalidDatabaseNameException) << name;
  }
  EXPECT_EQ(TempDir::read(outside), "keep");
  EXPECT_FALSE(fs::exists(dir.path() / "sub"));
}

TEST(DatabaseFiles, AFileThatIsNotADatabaseFailsEveryStatementAndStaysAsItWas) {
  TempDir dir;
  const std::string garbage = "this is not an SQLite database, but it is someone's file\n";
  dir.write("app.db", garbage);
  testing::internal::CaptureStdout();
  AppDatabase db(connect(optionsFor(dir.path(), nullptr)));
  try {
    tableCount(db);
    // ADD_FAILURE goes on where FAIL would return, so the database is still closed and the stdout
    // capture ended.
    ADD_FAILURE() << "a statement ran on a file that is not a database";
  } catch (const SqliteException& e) {
    EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
  }
  runTask(db.close());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(TempDir::read(dir.file("app.db")), garbage);
}

TEST(DatabaseFiles, AConnectionsPageCacheStaysWithinItsBoundOverAFileLargerThanIt) {
  // Written and read through once, a 3 MiB file would sit whole in a cache
  // without that bound; SQLite's own is 2 MiB.
  TempDir dir;
  auto connection = Connection::open(dir.file("big.db"));
  connection->executeScript(
      "CREATE TABLE t(x);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO t SELECT randomblob(1000) FROM n;");
  // Reads through every row, so that the cache has had the chance to take in the whole table.
  connection->executeScript("SELECT sum(length(x)) FROM t;");
  int used = 0;
  int highest = 0;
  ASSERT_EQ(sqlite3_db_status(connection->handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0), SQLITE_OK);
  // The lower bound shows that the cache really filled up; an almost empty one would meet the
  // upper bound without proving anything.
  EXPECT_GT(used, Connection::kPageCacheKib * 1024 / 2);
  // The bound counts page contents; each page has a small header besides.
  EXPECT_LE(used, Connection::kPageCacheKib * 1024 * 11 / 10);
}

// A file another program writes while an import copies it in (here between
// two pieces of the copy) would come out half as it was and half as it
// became: it is refused, and nothing is left in the folder.
TEST(IncomingFile, AFileWrittenByAnotherProgramWhileItIsReadIsRefused) {
  TempDir dir;
  const fs::path source = dir.file("theirs.db");
  schema::createDatabaseFile(source);
  // In DELETE mode the later update changes the main file itself, not a log beside it. 12000 rows
  // of 200 characters make about 2.4 MB, above the 2 MiB checked below.
  Connection::open(source)->executeScript(
      "PRAGMA journal_mode = DELETE; CREATE TABLE filler AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
      "FROM n WHERE i < 12000) SELECT printf('%0200d', i) AS text FROM n;");
  ASSERT_GT(fs::file_size(source), 2u << 20) << "more than two pieces";
  const fs::path folder = dir.file("Brannoc");
  bool written = false;
  const CopyProgressFn writeBetweenPieces = [&](std::int64_t, std::int64_t) {
    if (written) return;
    // Set before the update, so that the file is changed once, at the first progress call, and
    // later calls do nothing.
    written = true;
    // The texts are digits, which upper() leaves alone; the added 'x' is what changes each row.
    Connection::open(source)->executeScript("UPDATE filler SET text = upper(text) || 'x';");
  };
  const std::atomic<bool> cancelled{false};
  ImportLimits limits;
  // Reports 1 TiB free, so that the import cannot be refused for lack of room instead.
  limits.room = [](const fs::path&) { return std::int64_t{1} << 40; };
  try {
    copyIntoIncomingFile(source, folder, "app.db", limits, writeBetweenPieces, cancelled);
    ADD_FAILURE() << "a file written while it was read was taken";
  } catch (const ImportFileException& e) {
    // The code tells this refusal from the other reasons an import can fail for.
    EXPECT_EQ(e.code(), ImportFileException::kChanged) << e.what();
  }
  EXPECT_TRUE(written);
  // is_empty throws on a missing path, so this expects that the folder was created and holds no
  // partial copy.
  EXPECT_TRUE(fs::is_empty(folder));
}
