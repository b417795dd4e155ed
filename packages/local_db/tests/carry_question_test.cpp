// The question before a replace of the database in use counts what would go
// over while the program goes on writing to that database: its writes are
// never held up by the count.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "local_db/dao/dao_support.h"
#include "local_db/outbox_carry.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"
#include "testing/temp_dir.h"

using namespace local_db;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

std::int64_t countIn(const fs::path& file, const std::string& sql) {
  auto connection = Connection::open(file);
  Session session(*connection);
  return readCount(session, sql);
}

// A database in use with unsent rows: a marking and two machine events.
void makeInUse(const fs::path& file) {
  schema::createDatabaseFile(file);
  auto connection = Connection::open(file);
  connection->executeScript(
      "PRAGMA foreign_keys = OFF;"
      "INSERT INTO harvest_object_unique_printer_mark (id, organization_id, synced_at, harvest_object_id, "
      "harvest_sub_object_id, system_user_id, marking_row_1, marking_row_2, latitude, longitude, "
      "marking_initiated_at, marking_completed_at, forwarder_load_id, assortment_key) VALUES ('m1', 1, NULL, 1, "
      "NULL, 'u1', 'A', 'B', 60.0, 15.0, '2026-01-01T00:00:00Z', NULL, NULL, NULL);"
      "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
      "merge_key) VALUES ('e1', 't', 'info', 's', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z', '{}', 'k1'), "
      "('e2', 't', 'info', 's', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z', '{}', 'k2');");
}

// A machine event `id` not sent yet.
std::string eventOf(const std::string& id) {
  return "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
         "merge_key) VALUES ('" + id + "', 't', 'info', 's', '2026-01-02T00:00:00Z', '2026-01-02T00:00:00Z', '{}', '" +
         id + "');";
}

// A database in use with unsent rows and an empty replacement for it,
// in a folder of their own.
struct InUseAndReplacement {
  TempDir dir;
  fs::path inUse = dir.file("app.db");
  fs::path rebuilt = dir.file("app.db.incoming.abc123");
  InUseAndReplacement() {
    makeInUse(inUse);
    schema::createDatabaseFile(rebuilt);
  }
};

// What the program writes meanwhile: a machine event, through a connection
// of its own as the database worker has it.
void programWrites(const fs::path& file, const std::string& id) { Connection::open(file)->executeScript(eventOf(id)); }

TEST(CarryQuestion, AWriteOfTheProgramCommitsWhileTheQuestionCountsAndTheCountIsOfOneMoment) {
  const InUseAndReplacement files;
  const fs::path& inUse = files.inUse;
  const fs::path& rebuilt = files.rebuilt;

  bool wrote = false;
  const UnsentOutboxRows counted = unsentRowsToCarry(inUse, rebuilt, {}, [&] {
    programWrites(inUse, "e3");
    wrote = true;
  });

  EXPECT_TRUE(wrote);
  // The write is in the database in use; the count is of the moment
  // before it, and nothing of the rebuilt file changed.
  EXPECT_EQ(countIn(inUse, "SELECT COUNT(*) FROM machine_event_outbox"), 3);
  EXPECT_EQ(counted.outboxes.markings, 1);
  EXPECT_EQ(counted.machineEvents, 2);
  EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM machine_event_outbox"), 0);
  EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark"), 0);
}


// The carry the question prepared is made lasting at the replace as it is
// when the database in use has not changed since, and done again from it
// when it has, so that what the program wrote meanwhile goes over too and
// nothing the copy held stands in its place.
TEST(CarryQuestion, ThePreparedCarryIsCommittedWhenNothingChangedAndCarriedAnewWhenTheProgramWroteMeanwhile) {
  struct Case {
    const char* name;
    bool writesAfterTheQuestion;
    std::int64_t eventsCarried;
  };
  for (const Case& c : {Case{"unchanged", false, 2}, Case{"written meanwhile", true, 3}}) {
    SCOPED_TRACE(c.name);
    const InUseAndReplacement files;
    const fs::path& inUse = files.inUse;
    const fs::path& rebuilt = files.rebuilt;

    PreparedCarry carry(inUse, rebuilt);
    EXPECT_EQ(carry.carried().machineEvents, 2);
    if (c.writesAfterTheQuestion) programWrites(inUse, "e3");
    const UnsentOutboxRows carried = carry.commit();

    EXPECT_EQ(carried.machineEvents, c.eventsCarried);
    EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM machine_event_outbox"), c.eventsCarried);
    EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL"), 1);
    // The copy of the database in use is gone.
    EXPECT_EQ(TempDir::namesIn(files.dir.path()), (std::vector<std::string>{"app.db", "app.db.incoming.abc123"}));
  }
}

// Another program's connection to the database in use: it waits for no
// lock, so that it is told at once when the database is kept from it.
class OtherProgram {
 public:
  explicit OtherProgram(const fs::path& file) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  }
  ~OtherProgram() { sqlite3_close_v2(_db); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Runs (and so commits) `sql`; gives SQLite's code.
  int exec(const std::string& sql) { return sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr); }

 private:
  sqlite3* _db = nullptr;
};

std::string markingOf(const std::string& id, const std::string& row2) {
  return "PRAGMA foreign_keys = OFF; INSERT INTO harvest_object_unique_printer_mark (id, organization_id, synced_at, "
         "harvest_object_id, harvest_sub_object_id, system_user_id, marking_row_1, marking_row_2, latitude, longitude, "
         "marking_initiated_at, marking_completed_at, forwarder_load_id, assortment_key) VALUES ('" + id +
         "', 1, NULL, 1, NULL, 'u9', 'A', '" + row2 + "', 60.0, 15.0, '2026-01-01T00:00:00Z', NULL, NULL, NULL);";
}

// The last check of a replace keeps the database in use from every other
// connection through the program's own, from the check to the close:
// another program cannot commit in between (a row that would collide with
// the replacement's cannot come in after the check), the program's own
// writes go on and are carried as it left them; a refused check lets go,
// and the program and others write on.
TEST(CarryQuestion, TheLastCheckKeepsTheDatabaseFromOtherProgramsUntilTheProgramClosesIt) {
  const InUseAndReplacement files;
  const fs::path& inUse = files.inUse;
  const fs::path& rebuilt = files.rebuilt;
  // The replacement holds an unsent marking of rows "A ZZZ".
  Connection::open(rebuilt)->executeScript(markingOf("theirs", "ZZZ"));
  auto own = Connection::open(inUse);
  Session ownSession(*own);
  OtherProgram other(inUse);

  {
    // Written by the other program after the question: refused by the
    // check, and nothing is held afterwards.
    PreparedCarry carry(inUse, rebuilt);
    ASSERT_EQ(other.exec(markingOf("colliding", "ZZZ")), SQLITE_OK);
    EXPECT_THROW(carry.holdAndRefresh(ownSession), CarryCollisionException);
    EXPECT_FALSE(own->inTransaction());
    EXPECT_EQ(other.exec("DELETE FROM harvest_object_unique_printer_mark WHERE id = 'colliding';"), SQLITE_OK);
    own->executeScript(eventOf("own-1"));
  }
  {
    // The other program is writing past the wait: refused as busy, and
    // nothing is held afterwards either.
    PreparedCarry carry(inUse, rebuilt);
    sqlite3_busy_timeout(own->handle(), 0);
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE;"), SQLITE_OK);
    try {
      carry.holdAndRefresh(ownSession);
      ADD_FAILURE() << "held while another program was writing";
    } catch (const SqliteException& e) {
      EXPECT_EQ(e.sqliteCode(), SQLITE_BUSY) << e.what();
    }
    ASSERT_EQ(other.exec("COMMIT;"), SQLITE_OK);
    own->executeScript(eventOf("own-2"));
    EXPECT_EQ(other.exec("SELECT COUNT(*) FROM machine_event_outbox;"), SQLITE_OK);
    EXPECT_EQ(other.exec(eventOf("other-between") + "DELETE FROM machine_event_outbox WHERE id = 'other-between';"),
              SQLITE_OK);
    sqlite3_busy_timeout(own->handle(), 5000);
  }
  EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM machine_event_outbox"), 0);

  PreparedCarry carry(inUse, rebuilt);
  ASSERT_EQ(other.exec(eventOf("other-before")), SQLITE_OK);
  carry.holdAndRefresh(ownSession);
  // From the check on: the other program's rows, colliding or not, do not
  // come in; the program's own do.
  EXPECT_EQ(other.exec(markingOf("colliding", "ZZZ")), SQLITE_BUSY);
  EXPECT_EQ(other.exec(eventOf("other-during")), SQLITE_BUSY);
  own->executeScript(eventOf("own-during"));
  carry.takeLastState(ownSession);
  own.reset();
  // After the close, what the other program commits stays in the file.
  ASSERT_EQ(other.exec(eventOf("other-after")), SQLITE_OK);
  const UnsentOutboxRows carried = carry.commit();

  EXPECT_EQ(carried.machineEvents, 6) << carried.toString();
  EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM machine_event_outbox WHERE id IN ('e1', 'e2', 'own-1', 'own-2', "
                             "'other-before', 'own-during')"), 6);
  EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM machine_event_outbox WHERE id LIKE 'other-after'"), 0);
  EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark"), 2);
  EXPECT_EQ(countIn(inUse, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE id = 'colliding'"), 0);
  EXPECT_EQ(TempDir::namesIn(files.dir.path()), (std::vector<std::string>{"app.db", "app.db.incoming.abc123"}));
}

// A database in use with a write-ahead log cannot be kept from others
// while they have it open: the last check is made all the same, nothing
// waits on a lock, and the program's writes since are carried.
TEST(CarryQuestion, TheLastCheckOfADatabaseWithAWriteAheadLogRefreshesWithoutKeepingIt) {
  const InUseAndReplacement files;
  const fs::path& inUse = files.inUse;
  const fs::path& rebuilt = files.rebuilt;
  Connection::open(inUse)->executeScript("PRAGMA journal_mode = WAL;");
  auto own = Connection::open(inUse);
  Session ownSession(*own);
  OtherProgram other(inUse);

  PreparedCarry carry(inUse, rebuilt);
  ASSERT_EQ(other.exec(eventOf("other-before")), SQLITE_OK);
  carry.holdAndRefresh(ownSession);
  EXPECT_EQ(carry.carried().machineEvents, 3);
  own->executeScript(eventOf("own-during"));
  carry.takeLastState(ownSession);
  own.reset();
  EXPECT_EQ(carry.commit().machineEvents, 4);
  EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM machine_event_outbox"), 4);
}

// A writer of the database in use whose page cache is so small that its
// transaction writes pages into the file before it ends (SQLite spills
// them, holding the file exclusively until the end), as the program's own
// small page cache lets its transactions do. Opened on SQLite's own file
// system, so that it is not looked at by SpillBetweenReads.
class SpillingWriter {
 public:
  explicit SpillingWriter(const fs::path& file) : _file(file) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    exec("PRAGMA journal_mode = DELETE; PRAGMA cache_size = 10;");
  }
  ~SpillingWriter() {
    rollBack();
    sqlite3_close_v2(_db);
  }
  SpillingWriter(const SpillingWriter&) = delete;
  SpillingWriter& operator=(const SpillingWriter&) = delete;

  // Commits 2,000 machine events named "c...".
  void commitEvents() { exec(events("c")); }

  // Begins a transaction that deletes the machine events named "c..." and
  // writes 2,000 others, left open.
  void spill() {
    const std::string before = contents();
    exec("BEGIN; DELETE FROM machine_event_outbox WHERE id LIKE 'c%'; " + events("w"));
    _holding = true;
    if (contents() != before) ++_spills;
  }
  void rollBack() {
    if (!_holding) return;
    exec("ROLLBACK;");
    _holding = false;
  }
  bool holding() const { return _holding; }
  int spills() const { return _spills; }

 private:
  // 2,000 machine events whose ids begin with `prefix`.
  static std::string events(const std::string& prefix) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
           "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
           "merge_key) SELECT '" + prefix + "' || i, 't', 'info', 's', '2026-01-03T00:00:00Z', "
           "'2026-01-03T00:00:00Z', hex(randomblob(100)), '" + prefix + "' || i FROM n;";
  }
  void exec(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
  }
  std::string contents() const { return TempDir::read(_file); }

  fs::path _file;
  sqlite3* _db = nullptr;
  bool _holding = false;
  int _spills = 0;
};

// While it lives, every connection opened on a file named "app.db" lets
// the writer spill a transaction each time it lets go of the file (up to
// `spills` times), and has it roll that back when it next finds the file
// held: whatever such a connection reads under a lock is committed, and
// whatever is read of the file without one in between may not be.
class SpillBetweenReads {
 public:
  SpillBetweenReads(SpillingWriter& writer, int spills) : _writer(writer), _left(spills) {
    _base = sqlite3_vfs_find(nullptr);
    _vfs = *_base;
    _vfs.zName = "spill-between-reads";
    _vfs.xOpen = &open;
    s_self = this;
    sqlite3_vfs_register(&_vfs, 1);
  }
  ~SpillBetweenReads() {
    sqlite3_vfs_unregister(&_vfs);
    s_self = nullptr;
  }
  SpillBetweenReads(const SpillBetweenReads&) = delete;
  SpillBetweenReads& operator=(const SpillBetweenReads&) = delete;

 private:
  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    const int rc = s_self->_base->xOpen(s_self->_base, name, file, flags, outFlags);
    const bool watched = name && (flags & SQLITE_OPEN_MAIN_DB) && fs::path(name).filename() == "app.db";
    if (rc != SQLITE_OK || !watched || !file->pMethods) return rc;
    s_self->_real = file->pMethods;
    s_self->_methods = *file->pMethods;
    s_self->_methods.xLock = &lock;
    s_self->_methods.xUnlock = &unlock;
    file->pMethods = &s_self->_methods;
    return rc;
  }
  static int lock(sqlite3_file* file, int level) {
    int rc = s_self->_real->xLock(file, level);
    if (rc == SQLITE_BUSY && s_self->_writer.holding()) {
      s_self->_writer.rollBack();
      rc = s_self->_real->xLock(file, level);
    }
    return rc;
  }
  static int unlock(sqlite3_file* file, int level) {
    const int rc = s_self->_real->xUnlock(file, level);
    if (rc == SQLITE_OK && level == SQLITE_LOCK_NONE && !s_self->_writer.holding() && s_self->_left > 0) {
      --s_self->_left;
      s_self->_writer.spill();
    }
    return rc;
  }

  static inline SpillBetweenReads* s_self = nullptr;
  SpillingWriter& _writer;
  int _left;
  sqlite3_vfs* _base = nullptr;
  sqlite3_vfs _vfs{};
  const sqlite3_io_methods* _real = nullptr;
  sqlite3_io_methods _methods{};
};

// The copy of one moment holds a state the database in use had between two
// commits, never a transaction a writer rolled back: a writer whose page
// cache spills its transaction into the file between the copy's reads, and
// rolls it back, leaves nothing of it in what the question counts.
TEST(CarryQuestion, TheCopyOfOneMomentNeverHoldsATransactionThatWasRolledBack) {
  const InUseAndReplacement files;
  const fs::path& inUse = files.inUse;
  const fs::path& rebuilt = files.rebuilt;

  SpillingWriter writer(inUse);
  writer.commitEvents();
  UnsentOutboxRows carried;
  {
    SpillBetweenReads spilling(writer, 20);
    try {
      PreparedCarry carry(inUse, rebuilt);
      carried = carry.carried();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the copy could not be carried from: " << e.what();
    }
    writer.rollBack();
  }

  EXPECT_GT(writer.spills(), 0) << "the writer never wrote into the file before its end";
  EXPECT_EQ(carried.machineEvents, 2002) << carried.toString();
  EXPECT_EQ(carried.outboxes.markings, 1) << carried.toString();
  EXPECT_EQ(countIn(inUse, "SELECT COUNT(*) FROM machine_event_outbox"), 2002);
}

// The check of a carry's result reads the rebuilt file as the carry left it
// before it is committed: what the carry wrote into the file, the file's
// header included, is undone with the carry, byte for byte, and a carry
// into it afterwards goes through in full.
TEST(CarryQuestion, AnUndoneCarryThatGrewTheReplacementLeavesItsFileAsItWas) {
  const InUseAndReplacement files;
  // Rows enough to grow the replacement by many pages.
  Connection::open(files.inUse)
      ->executeScript(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
          "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
          "merge_key) SELECT 'g' || i, 't', 'info', 's', '2026-01-02T00:00:00Z', '2026-01-02T00:00:00Z', "
          "'{\"n\": ' || i || '}', 'g' || i FROM n;");
  const std::string before = TempDir::read(files.rebuilt);
  {
    const PreparedCarry question(files.inUse, files.rebuilt);
    EXPECT_EQ(question.carried().machineEvents, 30002) << question.carried().toString();
    EXPECT_GT(fs::file_size(files.rebuilt), before.size() + 1024 * 1024) << "the carry did not write into the file";
  }
  EXPECT_TRUE(TempDir::read(files.rebuilt) == before) << "the undone carry left the replacement changed";

  PreparedCarry carry(files.inUse, files.rebuilt);
  EXPECT_EQ(carry.commit().machineEvents, 30002);
  EXPECT_EQ(countIn(files.rebuilt, "SELECT COUNT(*) FROM machine_event_outbox"), 30002);
  auto connection = Connection::open(files.rebuilt);
  Session session(*connection);
  EXPECT_EQ(readText(session.select("PRAGMA integrity_check")[0].at(std::size_t{0})), "ok");
}

}  // namespace
