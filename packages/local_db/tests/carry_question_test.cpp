// The question before a replace of the database in use counts what would go
// over while the program goes on writing to that database: its writes are
// never held up by the count.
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

// What the program writes meanwhile: a machine event, through a connection
// of its own as the database worker has it.
void programWrites(const fs::path& file, const std::string& id) {
  auto connection = Connection::open(file);
  connection->executeScript(
      "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
      "merge_key) VALUES ('" + id + "', 't', 'info', 's', '2026-01-02T00:00:00Z', '2026-01-02T00:00:00Z', '{}', '" +
      id + "');");
}

TEST(CarryQuestion, AWriteOfTheProgramCommitsWhileTheQuestionCountsAndTheCountIsOfOneMoment) {
  TempDir dir;
  const fs::path inUse = dir.file("app.db");
  const fs::path rebuilt = dir.file("app.db.incoming.abc123");
  makeInUse(inUse);
  schema::createDatabaseFile(rebuilt);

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
    TempDir dir;
    const fs::path inUse = dir.file("app.db");
    const fs::path rebuilt = dir.file("app.db.incoming.abc123");
    makeInUse(inUse);
    schema::createDatabaseFile(rebuilt);

    PreparedCarry carry(inUse, rebuilt);
    EXPECT_EQ(carry.carried().machineEvents, 2);
    if (c.writesAfterTheQuestion) programWrites(inUse, "e3");
    const UnsentOutboxRows carried = carry.commit();

    EXPECT_EQ(carried.machineEvents, c.eventsCarried);
    EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM machine_event_outbox"), c.eventsCarried);
    EXPECT_EQ(countIn(rebuilt, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL"), 1);
    // The copy of the database in use is gone.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"app.db", "app.db.incoming.abc123"}));
  }
}

}  // namespace
