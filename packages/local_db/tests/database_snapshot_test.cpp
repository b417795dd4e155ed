// Consistent copies of a database in use, checked replacements staged
// beside the database in use and swapped in at the next connect, and
// deleting with the journal files, on real files.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include "local_db/app_database.h"
#include "local_db/database_files.h"
#include "local_db/database_snapshot.h"
#include "local_db/outbox_carry.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"
#include "old_versions.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace local_db;
using testing_support::runTask;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

Bytes fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::int64_t integer(Connection& connection, const std::string& sql) {
  Session session(connection);
  return readInteger(session.select(sql)[0].at(std::size_t{0}));
}

std::string text(Connection& connection, const std::string& sql) {
  Session session(connection);
  return readText(session.select(sql)[0].at(std::size_t{0}));
}

LocalDatabaseOptions optionsFor(const fs::path& folder) {
  LocalDatabaseOptions options;
  options.initialDatabase = [] () -> QCoro::Task<std::optional<Bytes>> {
    TempDir seed;
    schema::createDatabaseFile(seed.file("seed.db"));
    co_return fileBytes(seed.file("seed.db"));
  };
  options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder.string(); };
  return options;
}

// Connects to folder/app.db as the program does; gives the console lines.
std::string startOnce(const fs::path& folder, std::int64_t* machines = nullptr) {
  testing::internal::CaptureStdout();
  {
    AppDatabase db(connect(optionsFor(folder)));
    const std::int64_t count = runTask(db.run([](Session& s) {
      return readInteger(s.select("SELECT COUNT(*) FROM machine")[0].at(std::size_t{0}));
    }));
    if (machines) *machines = count;
    runTask(db.close());
  }
  return testing::internal::GetCapturedStdout();
}

// A database with `machines` rows in the machine table, as bytes.
Bytes databaseWithMachines(int machines) {
  TempDir dir;
  schema::createDatabaseFile(dir.file("x.db"));
  {
    auto connection = Connection::open(dir.file("x.db"));
    for (int i = 1; i <= machines; ++i) {
      connection->executeScript("INSERT INTO machine VALUES (" + std::to_string(i) + ", 'k" + std::to_string(i) + "', 'm', 'b')");
    }
  }
  return fileBytes(dir.file("x.db"));
}

}  // namespace

TEST(DatabaseSnapshot, ACopyTakenWhileAnotherConnectionCommitsIsWholeAndHoldsEveryEarlierCommit) {
  for (const char* mode : {"WAL", "DELETE"}) {
    TempDir dir;
    const fs::path file = dir.file("app.db");
    {
      auto setup = Connection::open(file);
      setup->executeScript(std::string("PRAGMA journal_mode=") + mode +
                           "; CREATE TABLE t(tx INTEGER, part INTEGER, filler BLOB);");
      // Enough pages that the copy takes a while.
      setup->executeScript(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
          "INSERT INTO t SELECT 0, i, randomblob(1000) FROM n;");
    }
    // The writer commits a bounded number of transactions, so that on a
    // machine too busy to let the copy in between two of them the copy
    // still comes once the writer is done; a writer that fails ends and
    // says why, and is always joined.
    constexpr int kTransactions = 3000;
    std::atomic<int> committed{0};
    std::atomic<bool> stop{false};
    std::string writerFailure;
    std::thread writer([&] {
      try {
        auto connection = Connection::open(file);
        for (int tx = 1; !stop && tx <= kTransactions; ++tx) {
          // Each transaction writes two rows; a torn copy would hold one.
          connection->executeScript("BEGIN; INSERT INTO t VALUES (" + std::to_string(tx) +
                                    ", 1, randomblob(500)); " + "INSERT INTO t VALUES (" + std::to_string(tx) +
                                    ", 2, randomblob(500)); COMMIT;");
          committed = tx;
        }
      } catch (const std::exception& e) {
        writerFailure = e.what();
      }
      stop = true;
    });
    auto joined = qScopeGuard([&] {
      stop = true;
      writer.join();
    });
    while (committed < 20 && !stop) std::this_thread::yield();
    const int before = committed;
    Bytes copy = snapshotDatabaseFile(file);
    const int after = committed;
    stop = true;
    writer.join();
    joined.dismiss();
    ASSERT_EQ(writerFailure, "") << mode;
    ASSERT_GE(before, 20) << mode;

    TempDir out;
    std::ofstream(out.file("copy.db"), std::ios::binary)
        .write(reinterpret_cast<const char*>(copy.data()), static_cast<std::streamsize>(copy.size()));
    auto connection = Connection::open(out.file("copy.db"));
    EXPECT_EQ(text(*connection, "PRAGMA integrity_check"), "ok") << mode;
    const std::int64_t last = integer(*connection, "SELECT MAX(tx) FROM t");
    EXPECT_GE(last, before) << mode;
    EXPECT_LE(last, after + 1) << mode;
    EXPECT_EQ(integer(*connection, "SELECT COUNT(*) FROM t WHERE tx > 0"), 2 * last) << mode;
  }
}

class StoredDatabases : public ::testing::Test {
 protected:
  void SetUp() override {
    std::int64_t machines = -1;
    startOnce(folder, &machines);
    ASSERT_EQ(machines, 0);
    // Unsent work of the database in use, still in its journal.
    auto connection = Connection::open(folder / "app.db");
    connection->executeScript("PRAGMA journal_mode=WAL; INSERT INTO machine VALUES (7, 'unsent', 'm', 'b');");
    writer = std::move(connection);
  }

  TempDir dir;
  fs::path folder = dir.path() / "Brannoc";
  std::unique_ptr<Connection> writer;
};

TEST_F(StoredDatabases, BytesThatAreNoUsableDatabaseAreRefusedAndNothingChanges) {
  Bytes damaged = databaseWithMachines(300);
  // Pages past the header overwritten: the header still says SQLite.
  for (std::size_t i = 4096; i < damaged.size(); ++i) damaged[i] = 0x5a;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
      {"empty", Bytes{}},
      {"header only", Bytes(std::begin("SQLite format 3"), std::end("SQLite format 3"))},
      {"damaged", damaged},
  };
  const Bytes before = fileBytes(folder / "app.db");
  for (const Case& c : cases) {
    for (const char* name : {"app.db", "other.db"}) {
      EXPECT_THROW(runTask(storeDatabase(name, c.bytes)), InvalidDatabaseFileException) << c.name << " " << name;
    }
    EXPECT_EQ(TempDir::namesIn(folder), (std::vector<std::string>{"app.db", "app.db-shm", "app.db-wal"})) << c.name;
  }
  EXPECT_EQ(fileBytes(folder / "app.db"), before);
}

TEST_F(StoredDatabases, TheDatabaseInUseIsStagedAndSwappedInAtTheNextStartKeepingTheOldOne) {
  const Bytes before = fileBytes(folder / "app.db");
  const Bytes beforeWal = fileBytes(folder / "app.db-wal");
  EXPECT_EQ(runTask(storeDatabase("app.db", databaseWithMachines(3))), StoredDatabase::staged);
  EXPECT_EQ(fileBytes(folder / "app.db"), before);
  EXPECT_EQ(fileBytes(folder / "app.db-wal"), beforeWal);
  writer.reset();

  std::int64_t machines = -1;
  const std::string output = startOnce(folder, &machines);
  EXPECT_EQ(machines, 3);
  EXPECT_NE(output.find("staged database swapped in"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(stagedDatabasePath(folder, "app.db")));

  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("app_replaced_") && name.ends_with(".db")) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  auto old = Connection::open(kept[0]);
  EXPECT_EQ(text(*old, "SELECT machine_key FROM machine WHERE id = 7"), "unsent");
  const auto listed = runTask(listDatabases());
  EXPECT_NE(std::find(listed.begin(), listed.end(), kept[0].string()), listed.end());
}

TEST_F(StoredDatabases, AReplacementFromAnOlderVersionGetsTheUnsentRowsWhichWinOverItsOwnOfTheSameKeys) {
  // Unsent in the database in use: a landing (renamed since it was sent
  // once), a marking and a machine event; a landing that went out stays.
  writer->executeScript(
      "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at, synced_at) "
      "VALUES ('l1', 1, 170, 62, 17, 'North', '2024-01-01T00:00:00Z', NULL), ('l2', 1, 170, 62, 17, 'Sent', '2024-01-01T00:00:00Z', '2024-01-02T00:00:00Z');"
      "INSERT INTO harvest_object_unique_printer_mark (id, organization_id, harvest_object_id, system_user_id, "
      "marking_row_1, marking_row_2, latitude, longitude, marking_initiated_at) "
      "VALUES ('m1', 1, 170, 'u', 'R1', 'ABC', 62, 17, '2024-01-01T00:00:00Z');"
      "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, merge_key) "
      "VALUES ('e1', 'ink', 'warning', 'module', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', '{}', 'k');");
  // The replacement, of schema version 26 (no drops, tracks, outlines),
  // holds the landing as it was sent and a landing of its own.
  const fs::path old = dir.file("old.db");
  local_db_testing::buildOldDatabase(old, {.version = 26});
  {
    auto connection = Connection::open(old);
    connection->executeScript(
        "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at, "
        "synced_at) VALUES ('l1', 1, 170, 62, 17, 'Old name', '2024-01-01T00:00:00Z', '2024-01-02T00:00:00Z'), "
        "('l9', 1, 170, 61, 16, 'Own', '2024-01-01T00:00:00Z', '2024-01-02T00:00:00Z');");
  }
  bool released = false;
  const ReplacedDatabase replaced = runTask(replaceDatabase("app.db", fileBytes(old), [&]() -> QCoro::Task<> {
    released = true;
    writer.reset();
    co_return;
  }));
  EXPECT_TRUE(released);
  EXPECT_EQ(replaced.stored, StoredDatabase::staged);
  EXPECT_EQ(replaced.carried.total(), 3) << replaced.carried.toString();

  auto staged = Connection::open(stagedDatabasePath(folder, "app.db"));
  EXPECT_EQ(integer(*staged, "PRAGMA user_version"), schema::kSchemaVersion);
  EXPECT_EQ(text(*staged, "SELECT name || ':' || IFNULL(synced_at, 'unsent') FROM landing WHERE id = 'l1'"),
            "North:unsent");
  EXPECT_EQ(integer(*staged, "SELECT COUNT(*) FROM landing WHERE id IN ('l2', 'l9')"), 1) << "l9 only";
  EXPECT_EQ(text(*staged, "SELECT marking_row_2 FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL"),
            "ABC");
  EXPECT_EQ(integer(*staged, "SELECT COUNT(*) FROM machine_event_outbox"), 1);
  Session session(*staged);
  EXPECT_EQ(countUnsentRows(session), replaced.carried);
}

// The settings of one installation with its own numbering: the application
// "brannoc", its first release, and the definitions (id, path, name).
std::string settingsCatalog(std::int64_t application, std::int64_t release,
                            const std::vector<std::tuple<std::int64_t, std::string, std::string>>& definitions) {
  const std::string a = std::to_string(application);
  std::string sql = "INSERT INTO application (id, created_at, updated_at, name, description) VALUES (" + a +
                    ", '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', 'brannoc', '');"
                    "INSERT INTO application_release (id, created_at, application_id, version, download_url, "
                    "release_notes) VALUES (" + std::to_string(release) + ", '2024-01-01T00:00:00Z', " + a +
                    ", 1, '', 'Initial release');";
  for (const auto& [id, path, name] : definitions) {
    sql += "INSERT INTO application_setting_metadata (id, created_at, updated_at, application_id, path, type, name, "
           "description, default_value, min_value, max_value, unit) VALUES (" + std::to_string(id) +
           ", '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', " + a + ", '" + path + "', 'integer', '" + name +
           "', '', '0', '0', '9', '');";
  }
  return sql;
}

std::string settingValue(const std::string& id, std::int64_t definition, std::int64_t release, const char* synced,
                         const std::string& value) {
  return "INSERT INTO application_setting (id, created_at, updated_at, synced_at, application_setting_metadata_id, "
         "application_version_id, system_user_id, value) VALUES ('" + id +
         "', '2025-03-01T08:00:00Z', '2025-03-01T08:00:00Z', " + synced + ", " + std::to_string(definition) + ", " +
         std::to_string(release) + ", 'u', '" + value + "');";
}

TEST_F(StoredDatabases, UnsentSettingValuesGoOverByTheirDefinitionsPathAndWhatCannotIsToldBeforehand) {
  // This installation's values not sent yet (and one that was), by path:
  // a/x (which the replacement lacks), a/y (numbered apart there) and a/z
  // (whose name the replacement gives another path, so it cannot go over).
  writer->executeScript(settingsCatalog(1, 1, {{1, "a/x", "X"}, {2, "a/y", "Y"}, {3, "a/z", "Z"}}) +
                        "INSERT INTO system_user (id, created_at, email, type) VALUES "
                        "('u', '2024-01-01T00:00:00Z', 'm7@machines.test', 'machine');" +
                        settingValue("v1", 1, 1, "NULL", "7") + settingValue("v2", 2, 1, "NULL", "8") +
                        settingValue("v3", 3, 1, "NULL", "9") +
                        settingValue("v4", 1, 1, "'2025-03-01T08:00:00Z'", "6"));
  const fs::path other = dir.file("other.db");
  schema::createDatabaseFile(other);
  {
    auto connection = Connection::open(other);
    connection->executeScript(settingsCatalog(4, 6, {{10, "a/y", "Y"}, {11, "b/other", "Z"}}) +
                              settingValue("old", 10, 6, "'2024-02-01T00:00:00Z'", "1"));
  }
  const UnsentOutboxRows told = unsentRowsToCarry(folder / "app.db", other);
  EXPECT_EQ(told.outboxes.settings, 2) << told.toString();
  EXPECT_EQ(told.settingsLeftBehind, 1) << told.toString();
  EXPECT_EQ(told.total(), 2) << told.toString();

  const ReplacedDatabase replaced = runTask(replaceDatabase("app.db", fileBytes(other), [&]() -> QCoro::Task<> {
    writer.reset();
    co_return;
  }));
  EXPECT_EQ(replaced.carried, told);
  auto staged = Connection::open(stagedDatabasePath(folder, "app.db"));
  Session session(*staged);
  std::vector<std::string> rows;
  for (ResultRow row : session.select(
           "SELECT v.id || ' ' || d.path || '=' || v.value || ' definition ' || d.id || ' of ' || d.application_id || "
           "' release ' || r.id || ' of ' || r.application_id FROM application_setting v "
           "JOIN application_setting_metadata d ON d.id = v.application_setting_metadata_id "
           "JOIN application_release r ON r.id = v.application_version_id WHERE v.synced_at IS NULL ORDER BY v.id")) {
    rows.push_back(readText(row.at(std::size_t{0})));
  }
  // a/x made there after its highest id, a/y its own; the release theirs.
  EXPECT_EQ(rows, (std::vector<std::string>{"v1 a/x=7 definition 12 of 4 release 6 of 4",
                                            "v2 a/y=8 definition 10 of 4 release 6 of 4"}));
  EXPECT_EQ(text(*staged, "SELECT name || ' ' || type FROM application_setting_metadata WHERE id = 12"), "X integer");
  EXPECT_EQ(integer(*staged, "SELECT COUNT(*) FROM application"), 1);
  EXPECT_EQ(text(*staged, "SELECT email FROM system_user WHERE id = 'u'"), "m7@machines.test");
  EXPECT_EQ(integer(*staged, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_EQ(countUnsentRows(session).outboxes.settings, 2);
  // What could not go over stays where it was.
  auto kept = Connection::open(folder / "app.db");
  EXPECT_EQ(integer(*kept, "SELECT COUNT(*) FROM application_setting WHERE id = 'v3' AND synced_at IS NULL"), 1);
}

TEST_F(StoredDatabases, AReplacementWhoseReleaseFailsStagesNothing) {
  writer->executeScript(
      "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, merge_key) "
      "VALUES ('e1', 'ink', 'warning', 'module', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', '{}', 'k');");
  const Bytes before = fileBytes(folder / "app.db");
  EXPECT_THROW(runTask(replaceDatabase("app.db", databaseWithMachines(2), []() -> QCoro::Task<> {
                 throw std::runtime_error("the client could not be closed");
                 co_return;
               })),
               std::runtime_error);
  EXPECT_EQ(TempDir::namesIn(folder), (std::vector<std::string>{"app.db", "app.db-shm", "app.db-wal"}));
  EXPECT_EQ(fileBytes(folder / "app.db"), before);
  EXPECT_EQ(countUnsentRowsOfFile(folder / "app.db").machineEvents, 1);
}

// Rows the program writes while the replace question is open that cannot go
// over into the new database (criteria of the name its own unsent criteria
// have) are refused before the release, so that the database in use goes
// on working, as it is; nothing is staged.
TEST_F(StoredDatabases, RowsWrittenWhileTheQuestionIsOpenThatCannotGoOverAreRefusedBeforeTheRelease) {
  const char* criteria =
      "INSERT INTO log_match_criteria (id, organization_id, synced_at, name, description, top_diameter_tolerance, "
      "mid_diameter_tolerance, butt_diameter_tolerance, length_tolerance) VALUES ";
  const fs::path rebuilt = incomingDatabasePath(folder, "app.db");
  schema::createDatabaseFile(rebuilt);
  {
    auto connection = Connection::open(rebuilt);
    connection->executeScript(std::string(criteria) + "('crit-theirs', 1, NULL, 'Tight', 'theirs', 5, 5, 5, 20);");
  }
  auto carry = std::make_shared<PreparedCarry>(folder / "app.db", rebuilt);
  ASSERT_EQ(carry->carried().outboxes.logMatchCriteria, 0);
  // The question is open: the program writes criteria of the same name.
  writer->executeScript(std::string(criteria) + "('crit-mine', 1, NULL, 'Tight', 'mine', 9, 9, 9, 40);");

  bool released = false;
  EXPECT_THROW(runTask(replaceWithRebuiltDatabase(
                   rebuilt,
                   [&released]() -> QCoro::Task<> {
                     released = true;
                     return []() -> QCoro::Task<> { co_return; }();
                   },
                   std::move(carry))),
               CarryCollisionException);
  EXPECT_FALSE(released) << "the database in use was released before the rows were refused";
  EXPECT_FALSE(fs::exists(stagedDatabasePath(folder, "app.db")));
  EXPECT_EQ(countUnsentRowsOfFile(folder / "app.db").outboxes.logMatchCriteria, 1);
}

TEST_F(StoredDatabases, AnotherNameIsWrittenAtOnce) {
  EXPECT_EQ(runTask(storeDatabase("copy.db", databaseWithMachines(2))), StoredDatabase::written);
  auto connection = Connection::open(folder / "copy.db");
  EXPECT_EQ(integer(*connection, "SELECT COUNT(*) FROM machine"), 2);
  EXPECT_THROW(runTask(storeDatabase("../copy.db", databaseWithMachines(2))), InvalidDatabaseNameException);
}

// A file the caller wrote into the folder is taken over: it is gone after
// the replace, whether it was staged, written under another name or
// refused, and nothing else is left beside the database.
TEST_F(StoredDatabases, AFileHandedOverIsGoneAfterwardsWhateverBecameOfIt) {
  struct Case {
    const char* name;
    std::string fileName;
    Bytes bytes;
    bool refused;
    std::vector<std::string> names;  // the folder afterwards, besides app.db and its journal
  };
  const std::vector<Case> cases = {
      {"not a database", "app.db", Bytes{'n', 'o', '\n'}, true, {}},
      {"written under another name", "copy.db", databaseWithMachines(2), false, {"copy.db"}},
      {"staged", "app.db", databaseWithMachines(3), false, {"app.db.staged", "copy.db"}},
  };
  for (const Case& c : cases) {
    const fs::path incoming = incomingDatabasePath(folder, "app.db");
    EXPECT_TRUE(incoming.filename().string().starts_with("app.db.incoming.")) << incoming;
    std::ofstream(incoming, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    auto replacing = replaceDatabaseFile(c.fileName, incoming, [&]() -> QCoro::Task<> {
      writer.reset();
      co_return;
    });
    if (c.refused) {
      EXPECT_THROW(runTask(std::move(replacing)), InvalidDatabaseFileException) << c.name;
    } else {
      runTask(std::move(replacing));
    }
    EXPECT_FALSE(fs::exists(incoming)) << c.name;
    std::vector<std::string> names;
    for (const std::string& name : TempDir::namesIn(folder)) {
      if (name != "app.db" && !name.starts_with("app.db-")) names.push_back(name);
    }
    EXPECT_EQ(names, c.names) << c.name;
  }
  auto staged = Connection::open(stagedDatabasePath(folder, "app.db"));
  EXPECT_EQ(integer(*staged, "SELECT COUNT(*) FROM machine"), 3);
}

TEST_F(StoredDatabases, DeletingTheDatabaseRemovesItsJournalFilesAndTheNextStartBeginsAfresh) {
  runTask(storeDatabase("app.db", databaseWithMachines(3)));
  writer.reset();
  // A crashed run leaves its journal files behind.
  std::ofstream(folder / "app.db-wal") << "stale";
  std::ofstream(folder / "app.db-shm") << "stale";
  std::ofstream(folder / "app.db-journal") << "stale";
  runTask(deleteDatabase("app.db"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();

  std::int64_t machines = -1;
  const std::string output = startOnce(folder, &machines);
  EXPECT_EQ(machines, 0);
  EXPECT_NE(output.find("no database file found"), std::string::npos);
}

// Unsent rows of three outboxes, as the program writes them.
constexpr const char* kUnsentRows =
    "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at) "
    "VALUES ('l1', 1, 170, 62, 17, 'North', '2024-01-01T00:00:00Z');"
    "INSERT INTO harvest_object_unique_printer_mark (id, organization_id, harvest_object_id, system_user_id, "
    "marking_row_1, marking_row_2, latitude, longitude, marking_initiated_at) "
    "VALUES ('m1', 1, 170, 'u', 'R1', 'ABC', 62, 17, '2024-01-01T00:00:00Z');"
    "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, merge_key) "
    "VALUES ('e1', 'ink', 'warning', 'module', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', '{}', 'k');";

TEST(DatabaseOpening, ADatabaseWithTriggersOrViewsIsSetAsideAndANewOneGetsItsUnsentRows) {
  struct Case {
    const char* name;
    const char* sql;
    const char* reason;
    std::int64_t carried;  // a view's rows lie in a table the program does not read
  };
  const std::vector<Case> cases = {
      {"a trigger deleting what is inserted",
       "CREATE TRIGGER swallow AFTER INSERT ON machine_event_outbox BEGIN "
       "DELETE FROM machine_event_outbox WHERE rowid = NEW.rowid; END;",
       "trigger swallow on machine_event_outbox", 3},
      {"a trigger ignoring what is inserted",
       "CREATE TRIGGER ignore_all BEFORE INSERT ON landing BEGIN SELECT RAISE(IGNORE); END;",
       "trigger ignore_all on landing", 3},
      {"an outbox that is a view",
       "ALTER TABLE machine_event_outbox RENAME TO kept_events; "
       "CREATE VIEW machine_event_outbox AS SELECT * FROM kept_events LIMIT 5;",
       // The program's triggers on the outbox went with the table: on a table
       // of another name they are not as the program makes them.
       "trigger local_database_changes_machine_event_outbox_insert on kept_events, "
       "trigger local_database_changes_machine_event_outbox_update on kept_events, view machine_event_outbox",
       2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path folder = dir.path() / "Brannoc";
    startOnce(folder);
    {
      auto connection = Connection::open(folder / "app.db");
      connection->executeScript(std::string(kUnsentRows) + "INSERT INTO machine VALUES (7, 'old', 'm', 'b');" + c.sql);
    }
    std::int64_t machines = -1;
    startOnce(folder, &machines);
    EXPECT_EQ(machines, 0) << c.name << ": the file with " << c.sql << " was opened";

    // The file is kept for a look under a name of its own, as it was.
    const auto aside = databaseSetAsideAtStart();
    ASSERT_TRUE(aside.has_value()) << c.name;
    EXPECT_TRUE(aside->keptAs.filename().string().starts_with("app_foreign_")) << aside->keptAs;
    EXPECT_EQ(aside->reason, c.reason);
    {
      auto kept = Connection::open(aside->keptAs);
      EXPECT_EQ(integer(*kept, "SELECT COUNT(*) FROM machine WHERE machine_key = 'old'"), 1) << c.name;
      EXPECT_EQ(listed(schema::triggersAndViews(*kept)), c.reason) << c.name;
    }
    // The new database has none of it, and the unsent rows that were in
    // the program's own tables.
    EXPECT_EQ(aside->carried.total(), c.carried) << c.name << " " << aside->carried.toString();
    {
      auto now = Connection::open(folder / "app.db");
      EXPECT_EQ(schema::triggersAndViews(*now), std::vector<std::string>{}) << c.name;
      EXPECT_EQ(integer(*now, "SELECT COUNT(*) FROM landing WHERE id = 'l1' AND synced_at IS NULL"), 1) << c.name;
      EXPECT_EQ(text(*now, "SELECT marking_row_2 FROM harvest_object_unique_printer_mark"), "ABC") << c.name;
    }
    EXPECT_EQ(countUnsentRowsOfFile(folder / "app.db").total(), c.carried) << c.name;

    // The start after that opens the new database as it is.
    startOnce(folder, &machines);
    EXPECT_FALSE(databaseSetAsideAtStart().has_value()) << c.name;
    std::size_t foreign = 0;
    for (const std::string& name : TempDir::namesIn(folder)) foreign += name.starts_with("app_foreign_") ? 1 : 0;
    EXPECT_EQ(foreign, 1u) << c.name;
  }
}

TEST(DatabaseOpening, ATableTheProgramDoesNotKnowIsLoggedAndTheDatabaseOpensAsItIs) {
  TempDir dir;
  const fs::path folder = dir.path() / "Brannoc";
  startOnce(folder);
  {
    auto connection = Connection::open(folder / "app.db");
    connection->executeScript(std::string(kUnsentRows) + "INSERT INTO machine VALUES (7, 'kept', 'm', 'b');");
  }
  // Added as an operator would, with the sqlite3 program.
  QProcess sqlite;
  sqlite.start("sqlite3", {QString::fromStdString((folder / "app.db").string()),
                           "CREATE TABLE acceptance_padding (bytes BLOB); "
                           "INSERT INTO acceptance_padding VALUES (randomblob(100000));"});
  ASSERT_TRUE(sqlite.waitForFinished(30000));
  ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();

  std::int64_t machines = -1;
  const std::string output = startOnce(folder, &machines);
  EXPECT_EQ(machines, 1) << output;
  EXPECT_NE(output.find("error validating database schema: "), std::string::npos) << output;
  EXPECT_NE(output.find("table acceptance_padding is not declared"), std::string::npos) << output;
  EXPECT_FALSE(databaseSetAsideAtStart().has_value());
  EXPECT_EQ(countUnsentRowsOfFile(folder / "app.db").total(), 3);
  // It is written to as ever.
  {
    AppDatabase db(connect(optionsFor(folder)));
    runTask(db.run([](Session& s) { s.executeScript("INSERT INTO machine VALUES (8, 'new', 'm', 'b');"); }));
    runTask(db.close());
  }
  auto connection = Connection::open(folder / "app.db");
  EXPECT_EQ(integer(*connection, "SELECT COUNT(*) FROM machine"), 2);
  EXPECT_EQ(integer(*connection, "SELECT COUNT(*) FROM acceptance_padding"), 1);
}

TEST(DatabaseOpening, WhatAReplaceCutOffLeftIsRemovedAtTheNextStartAndNothingElse) {
  TempDir dir;
  const fs::path folder = dir.path() / "Brannoc";
  startOnce(folder);
  const Bytes copy = fileBytes(folder / "app.db");
  const auto put = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // A replace or a start killed at each of its steps: the copies being
  // checked or built, with the journals their connections made, a
  // half-written file.
  for (const char* name : {"app.db.incoming.Ab12Cd", "app.db.incoming.Ab12Cd-journal", "app.db.incoming.x9Y8z7-wal",
                           "app.db.incoming.QQ11ww-shm", "app.db.partial"}) {
    put(name, copy);
  }
  // The operator's own files stay, whatever their names, also those that
  // look like the temporaries of a database of another name.
  const std::vector<std::string> kept = {"app.db.incoming.notes", "incoming.db", "notes.incoming.Ab12Cd",
                                         "old.db.incoming.Ab12Cd.txt", "partial.db", "field-2024.db.incoming.backup",
                                         "notes.db.partial", "backup.db.incoming.QQ11ww", "fit-check.db.incoming.x9Y8z7",
                                         "app.db.incoming.Ab12Cd7", "xapp.db.partial", "app.db.partial-wal"};
  for (const std::string& name : kept) put(name, copy);
  // Only plain files are the program's: a folder or a link of such a name
  // stays, and so does what the link names.
  fs::create_directories(folder / "app.db.incoming.Zz00zz");
  put("../outside.db", copy);
  fs::create_symlink(dir.path() / "outside.db", folder / "app.db.incoming.Lk3456");

  startOnce(folder);
  std::vector<std::string> expected = kept;
  expected.push_back("app.db");
  expected.push_back("app.db.incoming.Zz00zz");
  expected.push_back("app.db.incoming.Lk3456");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TempDir::namesIn(folder), expected);
  EXPECT_TRUE(fs::is_directory(folder / "app.db.incoming.Zz00zz"));
  EXPECT_EQ(fileBytes(dir.path() / "outside.db"), copy);
}

TEST(DatabaseOpening, AStagedReplacementThatIsNoPlainFileIsRefusedAndTheDatabaseStaysAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& staged, const fs::path& outside)> make;
  };
  const std::vector<Case> cases = {
      {"a link to a database outside the folder",
       [](const fs::path& staged, const fs::path& outside) { fs::create_symlink(outside, staged); }},
      {"a folder", [](const fs::path& staged, const fs::path&) { fs::create_directories(staged); }},
      {"a named pipe",
       [](const fs::path& staged, const fs::path&) { ASSERT_EQ(::mkfifo(staged.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path folder = dir.path() / "Brannoc";
    startOnce(folder);
    {
      auto connection = Connection::open(folder / "app.db");
      connection->executeScript("INSERT INTO machine VALUES (7, 'kept', 'm', 'b');");
    }
    const fs::path outside = dir.path() / "outside.db";
    {
      const Bytes three = databaseWithMachines(3);
      std::ofstream(outside, std::ios::binary)
          .write(reinterpret_cast<const char*>(three.data()), static_cast<std::streamsize>(three.size()));
    }
    const Bytes outsideBefore = fileBytes(outside);
    c.make(stagedDatabasePath(folder, "app.db"), outside);

    std::int64_t machines = -1;
    startOnce(folder, &machines);
    EXPECT_EQ(machines, 1) << c.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "app.db"))) << c.name;
    EXPECT_EQ(fileBytes(outside), outsideBefore) << c.name;
    // Moved aside under a name that says so, so that it is told once.
    EXPECT_FALSE(fs::exists(fs::symlink_status(stagedDatabasePath(folder, "app.db")))) << c.name;
    std::size_t refused = 0;
    for (const std::string& name : TempDir::namesIn(folder)) refused += name.starts_with("app.db.staged-refused_") ? 1 : 0;
    EXPECT_EQ(refused, 1u) << c.name;
    for (const std::string& name : TempDir::namesIn(folder)) EXPECT_FALSE(name.starts_with("app_replaced_")) << c.name;
  }
}

// A full disk for the rollback journals of the temporaries the program
// writes beside its database ("<name>.incoming.XXXXXX-journal"), while the
// object lives: SQLite's default file system with their writes failing as
// on a full disk.
class FullDiskForTemporaries {
 public:
  FullDiskForTemporaries() {
    _base = sqlite3_vfs_find(nullptr);
    _vfs = *_base;
    _vfs.zName = "full-disk-for-temporaries";
    _vfs.pAppData = this;
    _vfs.xOpen = &open;
    sqlite3_vfs_register(&_vfs, 1);
  }
  ~FullDiskForTemporaries() { sqlite3_vfs_unregister(&_vfs); }
  FullDiskForTemporaries(const FullDiskForTemporaries&) = delete;
  FullDiskForTemporaries& operator=(const FullDiskForTemporaries&) = delete;

  int failedWrites() const { return _failed; }

 private:
  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* self = static_cast<FullDiskForTemporaries*>(vfs->pAppData);
    const int rc = self->_base->xOpen(self->_base, name, file, flags, outFlags);
    const bool temporaryJournal = name && (flags & SQLITE_OPEN_MAIN_JOURNAL) &&
                                  std::string(name).find(".incoming.") != std::string::npos;
    if (rc != SQLITE_OK || !temporaryJournal || !file->pMethods) return rc;
    // The file keeps SQLite's own methods but its writes.
    self->_real = file->pMethods;
    self->_methods = *file->pMethods;
    self->_methods.xWrite = &write;
    s_self = self;
    file->pMethods = &self->_methods;
    return rc;
  }
  static int write(sqlite3_file*, const void*, int, sqlite3_int64) {
    ++s_self->_failed;
    return SQLITE_FULL;
  }

  static inline FullDiskForTemporaries* s_self = nullptr;
  sqlite3_vfs* _base = nullptr;
  sqlite3_vfs _vfs{};
  const sqlite3_io_methods* _real = nullptr;
  sqlite3_io_methods _methods{};
  std::atomic<int> _failed{0};
};

// A foreign file whose unsent rows cannot be carried (the disk full while
// the copy is made) is not set aside: it stays as it was, unopened, so
// that nothing of it runs, the database fails with a reason of its own,
// and the next start, with room again, sets it aside.
TEST(DatabaseOpening, ASetAsideWhoseCarryFailsSetsNothingAsideAndTheNextStartTriesAgain) {
  TempDir dir;
  const fs::path folder = dir.path() / "Brannoc";
  startOnce(folder);
  {
    auto connection = Connection::open(folder / "app.db");
    connection->executeScript(std::string(kUnsentRows) +
                              "CREATE TRIGGER swallow AFTER INSERT ON machine_event_outbox BEGIN "
                              "DELETE FROM machine_event_outbox WHERE rowid = NEW.rowid; END;");
  }
  const Bytes before = fileBytes(folder / "app.db");
  {
    FullDiskForTemporaries full;
    testing::internal::CaptureStdout();
    AppDatabase db(connect(optionsFor(folder)));
    try {
      runTask(db.run([](Session& s) {
        s.executeScript("INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, "
                        "last_occurred_at, details, merge_key) VALUES ('e2', 'ink', 'warning', 'module', "
                        "'2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', '{}', 'k2');");
      }));
      ADD_FAILURE() << "the file that could not be set aside was opened";
    } catch (const DatabaseNotSetAsideException& e) {
      EXPECT_NE(std::string(e.what()).find("could not be set aside"), std::string::npos) << e.what();
    }
    runTask(db.close());
    testing::internal::GetCapturedStdout();
    EXPECT_GT(full.failedWrites(), 0);
  }
  EXPECT_FALSE(databaseSetAsideAtStart().has_value());
  EXPECT_EQ(fileBytes(folder / "app.db"), before) << "the file did not stay as it was";
  EXPECT_EQ(TempDir::namesIn(folder), std::vector<std::string>{"app.db"});

  // With room again the next start sets it aside, its rows carried.
  std::int64_t machines = -1;
  startOnce(folder, &machines);
  const auto aside = databaseSetAsideAtStart();
  ASSERT_TRUE(aside.has_value());
  EXPECT_EQ(aside->carried.total(), 3) << aside->carried.toString();
  EXPECT_EQ(countUnsentRowsOfFile(folder / "app.db").total(), 3);
  auto kept = Connection::open(aside->keptAs);
  EXPECT_EQ(integer(*kept, "SELECT COUNT(*) FROM machine_event_outbox"), 1);
}

// Ways a foreign database in use cannot be set aside that no later start
// changes: its own unsent rows take each other's place in a table without
// the program's unique key, a declared table is a virtual table of a
// module this SQLite lacks (written into the schema as another SQLite
// would have written it), or the file is damaged (the page of its unsent
// machine events overwritten).
void makeUnsettleable(const fs::path& file, const std::string& how) {
  if (how == "damaged") {
    std::int64_t page = 0;
    std::int64_t pageSize = 0;
    {
      auto connection = Connection::open(file);
      connection->executeScript("CREATE TRIGGER swallow AFTER INSERT ON machine_event_outbox BEGIN "
                                "DELETE FROM machine_event_outbox WHERE rowid = NEW.rowid; END;");
      page = integer(*connection, "SELECT rootpage FROM sqlite_master WHERE name = 'machine_event_outbox'");
      pageSize = integer(*connection, "PRAGMA page_size");
    }
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp((page - 1) * pageSize);
    const std::string garbage(static_cast<std::size_t>(pageSize), '\x5a');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::string sql = "CREATE TRIGGER swallow AFTER INSERT ON machine_event_outbox BEGIN "
                    "DELETE FROM machine_event_outbox WHERE rowid = NEW.rowid; END;";
  if (how == "rows") {
    sql += "CREATE TABLE criteria_plain AS SELECT * FROM log_match_criteria; DROP TABLE log_match_criteria; "
           "ALTER TABLE criteria_plain RENAME TO log_match_criteria;";
    for (const char* id : {"crit-mine-a", "crit-mine-b"}) {
      sql += std::string("INSERT INTO log_match_criteria (id, organization_id, synced_at, name, description, "
                         "top_diameter_tolerance, mid_diameter_tolerance, butt_diameter_tolerance, length_tolerance) "
                         "VALUES ('") + id + "', 1, NULL, 'Tight', 'mine', 9, 9, 9, 40);";
    }
  } else {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    sql += "DROP TABLE assortment_group_outbox; PRAGMA writable_schema = ON; "
           "INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('table', "
           "'assortment_group_outbox', 'assortment_group_outbox', 0, "
           "'CREATE VIRTUAL TABLE assortment_group_outbox USING lost_module(harvest_object_id)'); "
           "PRAGMA writable_schema = OFF;";
  }
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A foreign file that cannot be set aside for a reason no later start
// changes fails every start the same way, as one that stays so: the file
// stays as it was with its rows, nothing of it runs, and what the start
// tells names no path or row id.
TEST(DatabaseOpening, AStartThatCannotSetAFileAsideForALastingReasonSaysSoAtEveryStartAndKeepsTheFile) {
  const std::vector<std::pair<const char*, NotSetAsideCause>> ways = {
      {"rows", NotSetAsideCause::rows}, {"virtual", NotSetAsideCause::module}, {"damaged", NotSetAsideCause::damaged}};
  for (const auto& [how, cause] : ways) {
    SCOPED_TRACE(how);
    TempDir dir;
    const fs::path folder = dir.path() / "Brannoc";
    startOnce(folder);
    {
      auto connection = Connection::open(folder / "app.db");
      connection->executeScript(kUnsentRows);
    }
    makeUnsettleable(folder / "app.db", how);
    const Bytes before = fileBytes(folder / "app.db");
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      std::string code = "opened";
      std::string what;
      testing::internal::CaptureStdout();
      {
        AppDatabase db(connect(optionsFor(folder)));
        try {
          runTask(db.run([](Session& s) { s.select("SELECT COUNT(*) FROM machine"); }));
        } catch (const foundation::CodedError& e) {
          code = e.code();
          what = e.what();
        }
        runTask(db.close());
      }
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(code, "db.cannot_set_aside") << what;
      EXPECT_EQ(databaseNotSetAsideAtStart(), std::optional(cause));
      EXPECT_EQ(what.find(folder.string()), std::string::npos) << what;
      EXPECT_EQ(what.find("crit-mine"), std::string::npos) << what;
      EXPECT_EQ(fileBytes(folder / "app.db"), before);
      EXPECT_EQ(TempDir::namesIn(folder), std::vector<std::string>{"app.db"});
      EXPECT_FALSE(databaseSetAsideAtStart().has_value());
    }
  }
}

// A file last written in journal mode PERSIST or TRUNCATE keeps a journal
// after a clean close that holds nothing: the start removes it and sets the
// file aside, and its trigger never runs.
TEST(DatabaseOpening, AForeignFileWithAJournalThatHoldsNothingIsSetAsideAndItsTriggerNeverRuns) {
  for (const char* mode : {"PERSIST", "TRUNCATE"}) {
    TempDir dir;
    const fs::path folder = dir.path() / "Brannoc";
    startOnce(folder);
    {
      auto connection = Connection::open(folder / "app.db");
      connection->executeScript(std::string("PRAGMA journal_mode = ") + mode + ";");
      connection->executeScript(std::string(kUnsentRows) +
                                "CREATE TRIGGER swallow AFTER INSERT ON machine_event_outbox BEGIN "
                                "DELETE FROM machine_event_outbox WHERE rowid = NEW.rowid; END;");
    }
    fs::path journal = folder / "app.db";
    journal += "-journal";
    ASSERT_TRUE(fs::exists(journal)) << mode;

    testing::internal::CaptureStdout();
    {
      AppDatabase db(connect(optionsFor(folder)));
      runTask(db.run([](Session& s) {
        s.executeScript("INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, "
                        "last_occurred_at, details, merge_key) VALUES ('e2', 'ink', 'warning', 'module', "
                        "'2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', '{}', 'k2');");
      }));
      runTask(db.close());
    }
    testing::internal::GetCapturedStdout();
    const auto aside = databaseSetAsideAtStart();
    ASSERT_TRUE(aside.has_value()) << mode;
    EXPECT_EQ(aside->reason, "trigger swallow on machine_event_outbox") << mode;
    auto now = Connection::open(folder / "app.db");
    EXPECT_EQ(integer(*now, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name NOT LIKE 'local_database_changes%'"), 0) << mode;
    EXPECT_EQ(integer(*now, "SELECT COUNT(*) FROM machine_event_outbox WHERE id IN ('e1', 'e2')"), 2) << mode;
    EXPECT_EQ(countUnsentRowsOfFile(folder / "app.db").total(), 4) << mode;
  }
}

// A file in WAL mode whose latest commits are still in its log, as a
// machine switched off leaves it: the set-aside takes them along, and
// neither the log nor its index stays beside the new database.
TEST(DatabaseOpening, AForeignFileInWalModeIsSetAsideWithWhatItsLogHeldAndLeavesNoLogBesideTheNewDatabase) {
  TempDir dir;
  const fs::path folder = dir.path() / "Brannoc";
  startOnce(folder);
  const fs::path file = folder / "app.db";
  const fs::path off = dir.path() / "off.db";
  {
    auto connection = Connection::open(file);
    connection->executeScript("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
    connection->executeScript(std::string(kUnsentRows) +
                              "CREATE TRIGGER swallow AFTER INSERT ON machine_event_outbox BEGIN "
                              "DELETE FROM machine_event_outbox WHERE rowid = NEW.rowid; END;");
    fs::copy_file(file, off);
    fs::copy_file(fs::path(file.string() + "-wal"), fs::path(off.string() + "-wal"));
  }
  fs::copy_file(off, file, fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(off.string() + "-wal"), fs::path(file.string() + "-wal"), fs::copy_options::overwrite_existing);
  ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u);

  startOnce(folder);
  const auto aside = databaseSetAsideAtStart();
  ASSERT_TRUE(aside.has_value());
  EXPECT_EQ(aside->reason, "trigger swallow on machine_event_outbox");
  EXPECT_EQ(aside->carried.total(), 3) << aside->carried.toString();
  EXPECT_EQ(countUnsentRowsOfFile(file).total(), 3);
  for (const std::string& name : TempDir::namesIn(folder)) {
    EXPECT_FALSE(name == "app.db-wal" || name == "app.db-shm") << name << " stays beside the new database";
  }
  auto kept = Connection::open(aside->keptAs);
  EXPECT_EQ(integer(*kept, "SELECT COUNT(*) FROM landing WHERE id = 'l1'"), 1);
}

// A unique key is compared as the database carried into keeps it: 5 from a
// column of numbers goes into a text column as '5', another name than '05'
// (both rows stay), the same name as '5' (refused: the target's row is
// unsent).
TEST(OutboxCarryKeys, AUniqueKeyIsComparedAsTheDatabaseCarriedIntoKeepsIt) {
  struct Case {
    const char* name;
    const char* targetName;
    bool carried;
  };
  const std::vector<Case> cases = {{"'05' against 5", "'05'", true}, {"'5' against 5", "'5'", false}};
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path from = dir.file("from.db");
    const fs::path into = dir.file("into.db");
    schema::createDatabaseFile(from);
    schema::createDatabaseFile(into);
    {
      // The criteria's names kept as numbers, as an earlier hand-made file did.
      auto connection = Connection::open(from);
      connection->executeScript(
          "DROP TABLE log_match_criteria; CREATE TABLE log_match_criteria (id TEXT NOT NULL PRIMARY KEY, "
          "organization_id INTEGER NOT NULL, synced_at TEXT, name INTEGER NOT NULL, description TEXT NOT NULL, "
          "top_diameter_tolerance INTEGER NOT NULL, mid_diameter_tolerance INTEGER NOT NULL, "
          "butt_diameter_tolerance INTEGER NOT NULL, length_tolerance INTEGER NOT NULL, radius_meters INTEGER, "
          "UNIQUE(organization_id, name)); "
          "INSERT INTO log_match_criteria VALUES ('c-from', 1, NULL, 5, '', 1, 1, 1, 1, NULL);");
    }
    {
      auto connection = Connection::open(into);
      connection->executeScript(std::string("INSERT INTO log_match_criteria VALUES ('c-into', 1, NULL, ") +
                                c.targetName + ", '', 1, 1, 1, 1, NULL);");
    }
    if (c.carried) {
      EXPECT_EQ(carryUnsentRows(from, into).total(), 1) << c.name;
      auto connection = Connection::open(into);
      EXPECT_EQ(text(*connection, "SELECT group_concat(id || '=' || name, ' ') FROM "
                                  "(SELECT id, name FROM log_match_criteria ORDER BY id)"),
                "c-from=5 c-into=05")
          << c.name;
    } else {
      EXPECT_THROW(carryUnsentRows(from, into), CarryCollisionException) << c.name;
      auto connection = Connection::open(into);
      EXPECT_EQ(integer(*connection, "SELECT COUNT(*) FROM log_match_criteria"), 1) << c.name;
    }
  }
}

// SQLite writes a super-journal ("<file>-mj" and nine hexadecimal digits)
// beside the main file of a transaction over attached files; a kill can
// leave one. The start removes those of the database and its temporaries,
// and nothing else.
TEST(DatabaseOpening, SuperJournalsOfTheDatabaseAndItsTemporariesLeftByAKillAreRemovedAtTheNextStart) {
  TempDir dir;
  const fs::path folder = dir.path() / "Brannoc";
  startOnce(folder);
  const auto put = [&](const std::string& name) { std::ofstream(folder / name) << "app.db.incoming.Ab12Cd-journal"; };
  for (const char* name : {"app.db-mj1A2B3C9D4", "app.db.incoming.Ab12Cd-mj0011229AB"}) put(name);
  const std::vector<std::string> kept = {"app.db-mjnotes", "notes.db-mj1A2B3C9D4", "app.db-mj1a2b3c9d4",
                                         "app.db-mj1A2B3C9D4.txt", "app.db-mj1A2B3C9D", "xapp.db-mj1A2B3C9D4"};
  for (const std::string& name : kept) put(name);
  fs::create_directories(folder / "app.db-mjABCDEF9AB");
  put("../outside.db");
  fs::create_symlink(dir.path() / "outside.db", folder / "app.db-mj111111911");

  startOnce(folder);
  std::vector<std::string> expected = kept;
  for (const char* name : {"app.db", "app.db-mjABCDEF9AB", "app.db-mj111111911"}) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TempDir::namesIn(folder), expected);

  // While the database has a journal, which may name it, its super-journal
  // stays for SQLite to settle.
  put("app.db-mjFEDCBA900");
  put("app.db-journal");
  EXPECT_TRUE(removeReplaceLeftovers(folder, "app.db").empty());
  EXPECT_TRUE(fs::exists(folder / "app.db-mjFEDCBA900"));
}

// The start the next test kills: connects to the folder, so that a file
// with triggers is set aside, and tells its parent just before.
static void startUntilKilled(const char* folder) {
  std::fputs("starting\n", stdout);
  std::fflush(stdout);
  startOnce(folder);
  std::fputs("started\n", stdout);
  std::fflush(stdout);
}

// The test runs itself again as the start (this test with the folder set),
// kills it at a moment drawn from a seeded generator within the time a
// set-aside takes, and starts again on what it left.
TEST(DatabaseOpening, AStartKilledWhileSettingAForeignFileAsideLosesNoUnsentRow) {
  if (const char* folder = std::getenv("BRANNOC_SET_ASIDE_FOLDER")) {
    startUntilKilled(folder);
    return;
  }
  TempDir dir;
  const auto prepare = [&](const fs::path& folder) {
    fs::remove_all(folder);
    startOnce(folder);
    auto connection = Connection::open(folder / "app.db");
    connection->executeScript("PRAGMA journal_mode = WAL;");
    connection->executeScript(std::string(kUnsentRows) +
                              "CREATE TRIGGER swallow AFTER INSERT ON machine_event_outbox BEGIN "
                              "DELETE FROM machine_event_outbox WHERE rowid = NEW.rowid; END;");
  };
  // How long a whole start with a set-aside takes here.
  const fs::path folder = dir.path() / "Brannoc";
  prepare(folder);
  QElapsedTimer timer;
  timer.start();
  startOnce(folder);
  const qint64 spanNs = std::max<qint64>(timer.nsecsElapsed(), 1'000'000);
  ASSERT_TRUE(databaseSetAsideAtStart().has_value());

  std::mt19937 random(20261217);
  // Moments are drawn up to half again the span measured; a run that ends
  // before its kill narrows the range, so that a machine busier or calmer
  // than at the measurement still has its kills land inside the start.
  qint64 range = spanNs * 3 / 2;
  int finishedBeforeTheKill = 0;
  constexpr int kRuns = 24;
  for (int run = 0; run < kRuns; ++run) {
    prepare(folder);
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("BRANNOC_SET_ASIDE_FOLDER", QString::fromStdString(folder.string()));
    child.setProcessEnvironment(env);
    child.start("/proc/self/exe", {"--gtest_filter=DatabaseOpening.AStartKilledWhileSettingAForeignFileAsideLosesNoUnsentRow"});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray output;
    while (!output.contains("starting")) {
      ASSERT_TRUE(child.waitForReadyRead(30000)) << "run " << run;
      output += child.readAllStandardOutput();
    }
    // The kill's moment: a busy wait, not a wait for anything.
    const qint64 killAt = std::uniform_int_distribution<qint64>(0, range)(random);
    QElapsedTimer wait;
    wait.start();
    while (wait.nsecsElapsed() < killAt) {
    }
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000)) << "run " << run;
    output += child.readAllStandardOutput();
    if (output.contains("started")) {
      ++finishedBeforeTheKill;
      range = std::max<qint64>(range * 2 / 3, 1'000'000);
    }

    // The next start finds every unsent row once, in a file without the
    // trigger, whatever the moment was.
    startOnce(folder);
    auto now = Connection::open(folder / "app.db");
    EXPECT_EQ(integer(*now, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name NOT LIKE 'local_database_changes%'"), 0) << "run " << run;
    EXPECT_EQ(integer(*now, "SELECT COUNT(*) FROM landing WHERE id = 'l1' AND synced_at IS NULL"), 1) << "run " << run;
    EXPECT_EQ(integer(*now, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE id = 'm1' AND "
                            "synced_at IS NULL"), 1) << "run " << run;
    EXPECT_EQ(integer(*now, "SELECT COUNT(*) FROM machine_event_outbox WHERE id = 'e1'"), 1) << "run " << run;
    EXPECT_EQ(countUnsentRowsOfFile(folder / "app.db").total(), 3) << "run " << run;
  }
  // Most kills fell inside the start, not after it.
  EXPECT_LT(finishedBeforeTheKill, kRuns / 2);
}

// An import of this version is read where it lies, not copied first: the
// rebuilt database holds its rows, and the file stays byte for byte as it
// was, with nothing made beside it.
TEST(DatabaseSnapshot, AnImportOfThisVersionIsReadWhereItLiesAndStaysAsItWas) {
  TempDir dir;
  const fs::path file = dir.file("import.db");
  const Bytes bytes = databaseWithMachines(3);
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const fs::path rebuilt = checkAndRebuildForReplacement(file);
  EXPECT_EQ(fileBytes(file), bytes);
  std::vector<std::string> expected{"import.db", rebuilt.filename().string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TempDir::namesIn(dir.path()), expected);
  auto connection = Connection::open(rebuilt);
  EXPECT_EQ(integer(*connection, "SELECT COUNT(*) FROM machine"), 3);
}

TEST(DatabaseSnapshot, ASnapshotOfAMissingFileIsNone) {
  TempDir dir;
  startOnce(dir.path());
  EXPECT_EQ(runTask(snapshotDatabase("none.db")), std::nullopt);
  const auto copy = runTask(snapshotDatabase("app.db"));
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(Bytes(copy->begin(), copy->begin() + 15), Bytes(std::begin("SQLite format 3"), std::end("SQLite format 3") - 1));
}
