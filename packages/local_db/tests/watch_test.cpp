// Watched queries: they emit at subscription and after each committed write
// to a table they read, never after a rollback.
#include <algorithm>

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "mirror_seed.h"

using namespace local_db;
using local_db_testing::DatabaseTest;
using shared_kernel::DateTime;

namespace {

// COUNT(*) without grouping returns one row even for an empty table, so index 0 exists. The table
// name is joined into the text because SQL parameters can stand for values but not for
// identifiers.
std::int64_t countRows(Session& s, const std::string& table) {
  return readInteger(s.select("SELECT COUNT(*) FROM \"" + table + "\"")[0].at(std::size_t{0}));
}

// The id also serves as business name and business id, so organizations made with different ids
// differ in all three.
OrganizationCompanion organization(std::int64_t id) {
  return OrganizationCompanion::insert({.id = id, .createdAt = DateTime::utc(2024, 1, 1),
                                        .updatedAt = DateTime::utc(2024, 1, 1), .businessName = std::to_string(id),
                                        .businessId = std::to_string(id)});
}

}  // namespace

class WatchTest : public DatabaseTest {
 protected:
  // The query runs again after later writes, long after this function has returned, so the lambda
  // holds its own copy of the table name.
  std::unique_ptr<QueryWatch<std::int64_t>> watchCount(std::vector<std::string> tables, std::string table) {
    return database().watch<std::int64_t>(std::move(tables), [table](Session& s) { return countRows(s, table); });
  }

  // Waits for the watch's next result.
  void waitForEmission(const QueryWatchBase& watch, int seen) {
    // qWaitFor() keeps the Qt event loop running while it waits, so results can be delivered
    // meanwhile. The comparison is strict: passing 0 waits for the first emission, and passing 1
    // for the second. A timeout ends only this helper, not the test that called it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.emissions() > seen; }, 30000)) << "no emission";
  }

  // Lets every re-run that a write could have caused finish: a statement
  // issued now runs after them, and its result arrives after theirs.
  void settle() {
    run([](Session&) {});
    // Delivers the results already queued for this thread, so emission counts and values can be
    // checked right afterwards.
    QCoreApplication::processEvents();
  }
};

TEST_F(WatchTest, EmitsAtSubscriptionAndAfterEachCommit) {
  auto watch = watchCount({"organization"}, "organization");
  waitForEmission(*watch, 0);
  EXPECT_EQ(watch->value(), 0);

  run([](Session& s) { s.insert(forInsert(organization(1))); });
  waitForEmission(*watch, 1);
  EXPECT_EQ(watch->value(), 1);

  transaction([](Session& s) {
    s.insert(forInsert(organization(2)));
    s.insert(forInsert(organization(3)));
  });
  // The first commit left one row and this transaction adds two, so the value settles at 3. It is
  // read after settle(), once any further re-run has finished.
  waitForEmission(*watch, 2);
  settle();
  EXPECT_EQ(watch->value(), 3);
}

TEST_F(WatchTest, TheTablesReadAreTakenFromSQLiteAsTheStatementsArePrepared) {
  run([](Session& s) {
    s.executeScript("CREATE VIEW named_organization AS SELECT o.id FROM organization o "
                    "WHERE o.business_name IN (SELECT business_name FROM organization)");
  });
  // Nothing declared: a join, a sub-query, a view and a COUNT(*) alone.
  auto joined = database().watch<std::int64_t>({}, [](Session& s) {
    return readInteger(s.select("SELECT COUNT(*) FROM harvest_object h JOIN harvest_sub_object u "
                                "ON u.harvest_object_id = h.id WHERE h.id IN (SELECT object_key FROM log)")[0]
                           .at(std::size_t{0}));
  });
  auto viewed = database().watch<std::int64_t>(
      {}, [](Session& s) { return countRows(s, "named_organization"); });
  waitForEmission(*joined, 0);
  waitForEmission(*viewed, 0);
  // Sorts a copy, so the comparison does not depend on the order in which the tables were
  // recorded.
  auto sorted = [](std::vector<std::string> tables) {
    std::sort(tables.begin(), tables.end());
    return tables;
  };
  EXPECT_EQ(sorted(joined->tables()), (std::vector<std::string>{"harvest_object", "harvest_sub_object", "log"}));
  // The view is reported as the table beneath it, and only once although its definition reads that
  // table twice. A write to the table must re-run the query, which the insert below confirms.
  EXPECT_EQ(viewed->tables(), (std::vector<std::string>{"organization"}));
  run([](Session& s) { s.insert(forInsert(organization(1))); });
  waitForEmission(*viewed, 1);
  EXPECT_EQ(viewed->value(), 1);
}

TEST_F(WatchTest, StaysQuietAfterARollbackAndAfterOtherTables) {
  auto watch = watchCount({"organization"}, "organization");
  waitForEmission(*watch, 0);

  // The exception undoes the insert and then passes on to the caller, where the test expects it.
  EXPECT_THROW(transaction([](Session& s) {
                 s.insert(forInsert(organization(1)));
                 throw std::runtime_error("given up");
               }),
               std::runtime_error);
  // This write does commit, but to a table the watch does not read.
  run([](Session& s) {
    s.insert(forInsert(MachineCompanion::insert(
        {.id = 1, .machineKey = "k", .machineBaseManufacturer = "m", .machineBaseModel = "b"})));
  });
  // An emission that must not happen cannot be waited for. settle() lets any unwanted re-run
  // finish first; without it the count could still be 1 simply because a result was on its way.
  settle();
  EXPECT_EQ(watch->emissions(), 1);
  EXPECT_EQ(watch->value(), 0);
}

TEST_F(WatchTest, EmitsAfterADeleteWithoutWhere) {
  run([](Session& s) { s.insert(forInsert(organization(1))); });
  auto watch = watchCount({"organization"}, "organization");
  waitForEmission(*watch, 0);
  // Such a delete escapes SQLite's update hook; the write names its table.
  run([](Session& s) { s.execute("DELETE FROM organization", {}, {{"organization", UpdateKind::remove}}); });
  waitForEmission(*watch, 1);
  EXPECT_EQ(watch->value(), 0);
}

TEST_F(WatchTest, EmitsAfterACascadeOrSetNullFromAParentTable) {
  transaction([](Session& s) { local_db_testing::seedMirror(s); });
  // harvest_object -> object_definition -> stem -> log, two steps down.
  auto logs = watchCount({"log"}, "log");
  // harvest_sub_object -> harvest_object_session.harvest_sub_object_id SET NULL.
  auto sessions = database().watch<bool>({"harvest_object_session"}, [](Session& s) {
    auto rows = s.select("SELECT harvest_sub_object_id FROM harvest_object_session");
    // No rows also counts as true, so the false expected first proves that a session with a
    // sub-object exists before the delete.
    return rows.empty() || isNull(rows[0].at(std::size_t{0}));
  });
  waitForEmission(*logs, 0);
  waitForEmission(*sessions, 0);
  EXPECT_EQ(logs->value(), 2);
  EXPECT_EQ(sessions->value(), false);

  // The log watch may also re-run because of this delete, as sub-objects can have dependent rows
  // of their own.
  run([](Session& s) { s.deleteWhere(HarvestSubObject::tableSpec(), "id = ?", sqlArgs(10)); });
  waitForEmission(*sessions, 1);
  EXPECT_EQ(sessions->value(), true);

  run([](Session& s) { s.deleteWhere(HarvestObjectTable::tableSpec(), "id = ?", sqlArgs(1)); });
  waitForEmission(*logs, logs->emissions());
  settle();
  EXPECT_EQ(logs->value(), 0);
}

TEST_F(WatchTest, ReferenceRulesFollowTheChain) {
  // Starting from one deleted table, the result holds a remove for tables reached by cascade and
  // an update for those whose reference is set to NULL.
  const TableUpdates updates = withReferenceRules({{"harvest_object", UpdateKind::remove}});
  // Table and kind must both match, so an update reported as a remove would not count.
  auto has = [&](const char* table, UpdateKind kind) {
    return std::find(updates.begin(), updates.end(), TableUpdate{table, kind}) != updates.end();
  };
  EXPECT_TRUE(has("harvest_sub_object", UpdateKind::remove));
  EXPECT_TRUE(has("stem_coordinates", UpdateKind::remove));
  EXPECT_TRUE(has("control_measurement", UpdateKind::remove));
  EXPECT_TRUE(has("harvest_object_session", UpdateKind::update)) << "set null through the sub-objects";
  EXPECT_FALSE(has("machine", UpdateKind::remove));
  // Size 1 means the given update comes back alone, with no dependent tables added.
  EXPECT_EQ(withReferenceRules({{"harvest_object", UpdateKind::update}}).size(), 1u) << "only deletes propagate";
}
