// The carry of the database in use's unsent rows into the file that
// replaces it, on real files: where both files hold work of the same load,
// where rows the carried rows name are held by the other file under
// another id, and where the file is an older copy holding as unsent what
// the database in use has sent since. Afterwards every unsent row of both
// files is there once (or the database in use's sent version stands in its
// place, counted apart) and nothing names a row that is not there; or the
// carry is refused, naming the row, with the file as it was.
#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "foundation/logger.h"
#include "local_db/carry_origin.h"
#include "local_db/carry_tables.h"
#include "local_db/dao/dao_support.h"
#include "local_db/dao/sign_out_cache_dao.h"
#include "local_db/incoming_database.h"
#include "local_db/local_database.h"
#include "local_db/outbox_carry.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"
#include "local_db/tables/database_tables.h"
#include "local_db/tables/landing.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace local_db;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSent = "'2025-02-01T00:00:00.000Z'";

// Rows as the program writes them; `synced` is kSent or "NULL".
std::string landing(const std::string& id, const std::string& name, const std::string& synced) {
  return "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at, "
         "synced_at) VALUES ('" + id + "', 1, 170, 62.0, 17.0, '" + name + "', " + kSent + ", " + synced + ");";
}

std::string load(const std::string& id, const std::string& synced) {
  return "INSERT INTO forwarder_load (id, organization_id, harvest_object_id, assortment_keys, started_at, "
         "synced_at) VALUES ('" + id + "', 1, 170, '[]', " + kSent + ", " + synced + ");";
}

std::string claim(int log, const std::string& load, const std::string& synced) {
  return "INSERT INTO forwarder_load_log (machine_id, object_key, stem_number, log_key, forwarder_load_id, "
         "assortment_key, synced_at) VALUES (17, 4, 1, " + std::to_string(log) + ", '" + load + "', 'saw', " +
         synced + ");";
}

std::string drop(const std::string& load, const std::string& key, const std::string& landing,
                 const std::string& synced) {
  return "INSERT INTO forwarder_load_drop (forwarder_load_id, assortment_key, landing_id, dropped_at, synced_at) "
         "VALUES ('" + load + "', '" + key + "', '" + landing + "', " + kSent + ", " + synced + ");";
}

std::string criterion(const std::string& id, const std::string& name, const std::string& synced) {
  return "INSERT INTO log_match_criteria (id, organization_id, synced_at, name, description, top_diameter_tolerance, "
         "mid_diameter_tolerance, butt_diameter_tolerance, length_tolerance) VALUES ('" + id + "', 1, " + synced +
         ", '" + name + "', '', 9, 9, 9, 40);";
}

std::string marking(const std::string& id, const std::string& row2, const std::string& synced) {
  return "INSERT INTO harvest_object_unique_printer_mark (id, organization_id, harvest_object_id, system_user_id, "
         "marking_row_1, marking_row_2, latitude, longitude, marking_initiated_at, synced_at) VALUES ('" + id +
         "', 1, 170, 'u', 'R1', '" + row2 + "', 61.5, 16.5, " + kSent + ", " + synced + ");";
}

std::string measurement(const std::string& id, const std::string& criterion, const std::string& marking) {
  return "INSERT INTO control_measurement (id, organization_id, harvest_object_id, log_match_criteria_id, "
         "harvest_object_unique_printer_mark_id, machine_id, object_key, stem_number, log_key, marking_row_1, "
         "marking_row_2, top_ob, mid_ob, butt_ob, length, system_user_id, measurement_date) VALUES ('" + id +
         "', 1, 170, '" + criterion + "', '" + marking + "', 17, 4, 2, 1, 'R1', 'ABC', 180, 200, 260, 430, 'u', " +
         kSent + ");";
}

std::string user(const std::string& id, const std::string& email) {
  return "INSERT INTO system_user (id, created_at, email, type) VALUES ('" + id + "', " + std::string(kSent) + ", '" +
         email + "', 'user');";
}

// The machine account `account` signed in at `since` (SQL text): the
// pairing a database holds.
std::string pairing(const std::string& account, const std::string& since) {
  return user(account, account + "@example.com") +
         "INSERT INTO auth_session (id, created_at, updated_at, system_user_id, session) VALUES (1, " + since + ", " +
         since + ", '" + account + "', 'sealed');";
}

// The record a database keeps of whose work it holds: its own identity and
// counter of local changes (in the tables the schema makes; last in a
// file's statements, as the writes before it move the counter on).
std::string identity(const std::string& id, int changes) {
  return "INSERT OR REPLACE INTO local_database_identity (id, database_id, changes) VALUES (1, '" + id + "', " +
         std::to_string(changes) + ");";
}

// This machine's pairing, and one made on another machine.
const std::string kOurPairing = pairing("machine-7", "'2025-01-15T08:00:00.000+01:00'");
const std::string kOtherPairing = pairing("machine-9", "'2025-01-20T09:30:00.000+01:00'");
// A landing sent later than anything of the files below.
const std::string kSentLater = landing("lnd-late", "Later", "'2025-03-01T00:00:00.000Z'");

// One installation's settings catalog (application 1, release 1, the
// definition 1 of path a/x) and an unsent value of `user`.
std::string settingOf(const std::string& id, const std::string& user) {
  return "INSERT INTO application (id, created_at, updated_at, name, description) VALUES (1, " + std::string(kSent) +
         ", " + kSent + ", 'brannoc', ''); INSERT INTO application_release (id, created_at, application_id, version, "
         "download_url, release_notes) VALUES (1, " + kSent + ", 1, 1, '', ''); INSERT INTO "
         "application_setting_metadata (id, created_at, updated_at, application_id, path, type, name, description, "
         "default_value, min_value, max_value, unit) VALUES (1, " + kSent + ", " + kSent + ", 1, 'a/x', 'integer', "
         "'X', '', '0', '0', '9', '');" +
         (id.empty() ? std::string()
                     : "INSERT INTO application_setting (id, created_at, updated_at, synced_at, "
                       "application_setting_metadata_id, application_version_id, system_user_id, value) VALUES ('" +
                           id + "', " + kSent + ", " + kSent + ", NULL, 1, 1, '" + user + "', '5');");
}

// The rows of a file the outbox passes read as unsent, each by what tells
// it from another row of its table ("table: key").
std::vector<std::string> unsentKeys(const fs::path& file) {
  auto connection = Connection::open(file);
  Session s(*connection);
  const std::string loads = std::string("forwarder_load_id IN ") + kLoadsWithUnsentWork;
  const std::vector<std::pair<std::string, std::string>> reads = {
      {"log_match_criteria", "id"},
      {"harvest_object_unique_printer_mark", "id"},
      {"control_measurement", "id"},
      {"landing", "id"},
      {"forwarder_load", "id"},
      {"forwarder_load_log", "log_key || ' of ' || forwarder_load_id"},
      {"forwarder_load_drop", "forwarder_load_id || ' ' || assortment_key"},
      {"application_setting", "id"},
  };
  std::vector<std::string> keys;
  for (const auto& [table, key] : reads) {
    const std::string where =
        table == "forwarder_load_log" ? "synced_at IS NULL OR released_at IS NOT NULL" : "synced_at IS NULL";
    for (ResultRow row : s.select("SELECT " + key + " FROM " + table + " WHERE " + where)) {
      keys.push_back(table + ": " + readText(row.at(std::size_t{0})));
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// What `PRAGMA foreign_key_check` finds of references among the rows the
// carry writes (not the harvest mirror, which the next sync fills in).
std::vector<std::string> danglingReferences(const fs::path& file) {
  auto connection = Connection::open(file);
  Session s(*connection);
  std::vector<std::string> found;
  for (ResultRow row : s.select("SELECT \"table\", parent FROM pragma_foreign_key_check WHERE parent NOT IN "
                                "('harvest_object', 'harvest_sub_object', 'log')")) {
    found.push_back(readText(row.at(std::size_t{0})) + " -> " + readText(row.at(std::size_t{1})));
  }
  return found;
}

void run(const fs::path& file, const std::string& sql) { Connection::open(file)->executeScript(sql); }

std::string answer(const fs::path& file, const std::string& sql) {
  auto connection = Connection::open(file);
  Session s(*connection);
  const ResultSet rows = s.select(sql);
  return rows.empty() ? "none" : describe(rows[0].at(std::size_t{0}));
}

std::vector<std::string> sortedUnion(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  return a;
}

// Every table of the schema whose rows wait to be sent (a mark of when the
// backend had the row, or an outbox of its own) is one the carry answers
// for, and the carry answers for no table the schema does not declare: a
// new outbox table the carry does not take fails here. The organization's
// mark is when the mirror took it from the backend; the program makes no
// organization of its own.
TEST(CarriedTables, AreEveryTableOfTheSchemaThatHoldsUnsentRows) {
  std::vector<std::string> holdingUnsent;
  std::vector<std::string> declared;
  for (const TableSpec* spec : DatabaseTables::allTableSpecs()) {
    const std::string table(spec->sqlName);
    declared.push_back(table);
    const bool marked = std::any_of(spec->columns.begin(), spec->columns.end(),
                                    [](const ColumnSpec& column) { return column.sqlName == "synced_at"; });
    if ((marked || table.ends_with("_outbox")) && table != "organization") holdingUnsent.push_back(table);
  }
  std::vector<std::string> carried;
  for (const CarriedTable& table : carriedTables()) {
    carried.push_back(table.table);
    EXPECT_NE(std::find(declared.begin(), declared.end(), table.table), declared.end()) << table.table;
  }
  for (const std::string& table : holdingUnsent) {
    EXPECT_NE(std::find(carried.begin(), carried.end(), table), carried.end()) << table << " is not carried";
  }
  // The rows whose waiting follows another table's: a load's track, an
  // object's groups.
  for (const char* table : {"forwarder_load_track", "assortment_group", "assortment_group_product"}) {
    EXPECT_NE(std::find(carried.begin(), carried.end(), table), carried.end()) << table << " is not carried";
  }
}

class OutboxCarry : public ::testing::Test {
 protected:
  fs::path database(const std::string& name, const std::string& sql) {
    const fs::path file = dir.file(name);
    fs::remove(file);
    schema::createDatabaseFile(file);
    auto connection = Connection::open(file);
    connection->executeScript(sql);
    return file;
  }

  TempDir dir;
};

TEST_F(OutboxCarry, EveryUnsentRowOfBothFilesIsThereOnceAfterwardsOrTheCarryIsRefusedNamingIt) {
  struct Case {
    std::string name;
    std::string inUse;    // the database in use, whose unsent rows are carried
    std::string theirs;   // the file that replaces it
    std::vector<std::string> sentSince;  // unsent keys of theirs whose sent version of the database in use stands
    std::vector<std::pair<std::string, std::string>> answers;  // a query of the result and its answer
    // Records both hold unsent with other content (theirs does not go
    // over), as named; theirs that may have been sent since (an older
    // copy's, of kinds deleted once sent); the unsent records of theirs that
    // stay as their own (none: not looked at).
    std::vector<std::string> notGoingOver{};
    std::int64_t maybeSentSince = 0;
    std::optional<std::int64_t> own{};
    // The file is an older copy of the database in use: it is a copy of it
    // (its record's id and counter), not another database.
    bool olderCopy = false;
    // What the operator knows the first of those that may have been sent
    // since by.
    std::vector<std::string> maybeSentSinceNames{};
    // The file is a copy of the database in use that went on elsewhere
    // after a split: it holds work of it, at a counter the database in use
    // never reached.
    bool wentOnElsewhere = false;
  };
  const std::string sent = kSent;
  // Another forwarder's database: offline edits of rows the database in
  // use holds as sent (a landing renamed, a criterion's tolerance changed
  // from 1 to 9, a load unloaded with its drop), while the database in use
  // has an unsent claim of that load of its own.
  const std::string ourSentRows =
      landing("lnd-1", "Landing 1", sent) + criterion("crit-1", "Tight", sent) +
      "UPDATE log_match_criteria SET top_diameter_tolerance = 1 WHERE id = 'crit-1';" + load("L1", sent) +
      claim(1, "L1", "NULL");
  const std::string theirEdits =
      landing("lnd-1", "North landing", "NULL") + criterion("crit-1", "Tight", "NULL") + load("L1", "NULL") +
      "UPDATE forwarder_load SET unloaded_at = " + sent + ", landing_id = 'lnd-1' WHERE id = 'L1';" +
      drop("L1", "saw", "lnd-1", "NULL");
  const std::vector<std::pair<std::string, std::string>> theirEditsStay = {
      {"SELECT name FROM landing WHERE id = 'lnd-1'", "'North landing'"},
      {"SELECT top_diameter_tolerance FROM log_match_criteria WHERE id = 'crit-1'", "9"},
      {"SELECT unloaded_at FROM forwarder_load WHERE id = 'L1'", "'2025-02-01T00:00:00.000Z'"},
      {"SELECT synced_at IS NULL FROM forwarder_load WHERE id = 'L1'", "1"},
      {"SELECT COUNT(*) FROM forwarder_load_log WHERE forwarder_load_id = 'L1' AND synced_at IS NULL", "1"}};
  const std::vector<Case> cases = {
      {"both files hold work on one load: another log, another drop",
       landing("lnd-1", "North", sent) + load("L1", sent) + claim(1, "L1", "NULL"),
       landing("lnd-1", "North", sent) + load("L1", sent) + claim(1, "L1", sent) + claim(2, "L1", "NULL") +
           drop("L1", "saw", "lnd-1", "NULL"),
       {},
       {{"SELECT COUNT(*) FROM forwarder_load_log WHERE forwarder_load_id = 'L1'", "2"}}},
      {"rows the carried rows name are held by the file under another id",
       criterion("crit-ours", "Standard", sent) + marking("mark-ours", "ABC", sent) +
           measurement("cm-1", "crit-ours", "mark-ours") + user("u-ours", "a@example.com") +
           settingOf("set-1", "u-ours"),
       criterion("crit-theirs", "Standard", sent) + marking("mark-theirs", "ABC", sent) +
           user("u-theirs", "a@example.com") + settingOf("", ""),
       {},
       {{"SELECT log_match_criteria_id FROM control_measurement WHERE id = 'cm-1'", "'crit-theirs'"},
        {"SELECT harvest_object_unique_printer_mark_id FROM control_measurement WHERE id = 'cm-1'", "'mark-theirs'"},
        {"SELECT system_user_id FROM application_setting WHERE id = 'set-1'", "'u-theirs'"}}},
      {"an older copy of this database: a landing renamed, a marking and a claim moved to another load since",
       kOurPairing + landing("lnd-2", "New name", sent) + marking("mark-2", "XYZ", sent) + load("L2", sent) +
           load("L3", sent) + claim(3, "L3", sent),
       kOurPairing + landing("lnd-2", "Old name", "NULL") + marking("mark-2", "XYZ", "NULL") + load("L2", sent) +
           claim(3, "L2", "NULL"),
       {"forwarder_load_log: 3 of L2", "harvest_object_unique_printer_mark: mark-2", "landing: lnd-2"},
       {{"SELECT name FROM landing WHERE id = 'lnd-2'", "'New name'"},
        {"SELECT forwarder_load_id FROM forwarder_load_log WHERE log_key = 3", "'L3'"}},
       {},
       0,
       0,
       true},
      // Not an older copy of this machine's database, each for one reason:
      // the file's unsent edits stay, and its records count as its own.
      {"another machine's database: its offline edits of rows sent here stay", kOurPairing + ourSentRows,
       kOtherPairing + theirEdits, {}, theirEditsStay, {}, 0, 3},
      {"a database without a pairing: its offline edits stay", kOurPairing + ourSentRows, theirEdits, {},
       theirEditsStay, {}, 0, 3},
      {"this machine's pairing, but something of the file sent after the database in use last sent: its edits stay",
       kOurPairing + ourSentRows, kOurPairing + kSentLater + theirEdits, {}, theirEditsStay, {}, 0, 3},
      {"both hold records unsent with other content: this machine's version stays, named",
       criterion("crit-2", "Loose", "NULL") + landing("lnd-4", "Ours", "NULL") + load("L4", "NULL") +
           marking("mark-4", "ABC", "NULL"),
       criterion("crit-2", "Loose", "NULL") + "UPDATE log_match_criteria SET length_tolerance = 60;" +
           landing("lnd-4", "Theirs", "NULL") + load("L4", "NULL") + "UPDATE forwarder_load SET unloaded_at = " +
           sent + ";" + marking("mark-4", "ABC", "NULL"),
       {},
       {{"SELECT name FROM landing WHERE id = 'lnd-4'", "'Ours'"},
        {"SELECT length_tolerance FROM log_match_criteria WHERE id = 'crit-2'", "40"},
        {"SELECT unloaded_at FROM forwarder_load WHERE id = 'L4'", "NULL"}},
       {"Loose", "Theirs", "L4"},
       0,
       0},
      {"both hold records unsent that differ only in what they name: a drop's landing, a measurement's criterion",
       landing("lnd-a", "A", sent) + landing("lnd-b", "B", sent) + criterion("crit-a", "Standard", sent) +
           criterion("crit-b", "Other", sent) + marking("mark-6", "ABC", sent) + load("L6", "NULL") +
           drop("L6", "saw", "lnd-a", "NULL") + measurement("cm-6", "crit-a", "mark-6"),
       landing("lnd-a", "A", sent) + landing("lnd-b", "B", sent) + criterion("crit-a", "Standard", sent) +
           criterion("crit-b", "Other", sent) + marking("mark-6", "ABC", sent) + load("L6", "NULL") +
           drop("L6", "saw", "lnd-b", "NULL") + measurement("cm-6", "crit-b", "mark-6"),
       {},
       {{"SELECT landing_id FROM forwarder_load_drop WHERE forwarder_load_id = 'L6'", "'lnd-a'"},
        {"SELECT log_match_criteria_id FROM control_measurement WHERE id = 'cm-6'", "'crit-a'"}},
       {"R1 ABC", "L6 / saw"},
       0,
       0},
      {"an older copy holding unsent what is deleted here once sent: a landing, a refused claim, assortment groups; "
       "they give way",
       kOurPairing + load("L5", sent) + criterion("crit-5", "Sent", sent),
       kOurPairing + landing("lnd-5", "Deleted since", "NULL") + load("L5", sent) + claim(5, "L5", "NULL") +
           "INSERT INTO assortment_group (id, organization_id, harvest_object_id, name) VALUES ('g-5', 1, 170, 'Saw'); "
           "INSERT INTO assortment_group_outbox (harvest_object_id, organization_id, changed_at) VALUES (170, 1, " +
           sent + ");",
       {"assortment_group_outbox: 170", "forwarder_load_log: 5 of L5", "landing: lnd-5"},
       {{"SELECT COUNT(*) FROM landing WHERE id = 'lnd-5'", "0"},
        {"SELECT COUNT(*) FROM forwarder_load_log", "0"},
        {"SELECT COUNT(*) FROM assortment_group_outbox", "0"}},
       {},
       0,
       0,
       true},
      {"an older copy holding unsent a landing deleted here once sent that its own load still names: it stays, "
       "counted and named",
       kOurPairing + load("L7", sent),
       kOurPairing + landing("lnd-7", "Still named", "NULL") + load("L7", sent) +
           "UPDATE forwarder_load SET landing_id = 'lnd-7' WHERE id = 'L7';",
       {},
       {{"SELECT name FROM landing WHERE id = 'lnd-7'", "'Still named'"}},
       {},
       1,
       0,
       true,
       {"Still named"}},
      {"a copy that went on elsewhere after a split: its records from before the split sent here since, and one "
       "deleted here once sent, stay, counted and named",
       kOurPairing + criterion("crit-8", "Tight", sent) + marking("mark-8", "ABC", sent),
       kOurPairing + criterion("crit-8", "Tight", "NULL") + marking("mark-8", "ABC", "NULL") +
           landing("lnd-9", "Gone here", "NULL"),
       {},
       {{"SELECT COUNT(*) FROM landing WHERE id = 'lnd-9' AND synced_at IS NULL", "1"}},
       {},
       3,
       0,
       false,
       {"Tight", "R1 ABC", "Gone here"},
       true},
  };
  for (const Case& c : cases) {
    const fs::path inUse = database("app.db", c.inUse);
    const fs::path theirs = database("theirs.db", c.theirs);
    if (c.olderCopy || c.wentOnElsewhere) {
      run(theirs, "UPDATE local_database_identity SET database_id = " +
                      answer(inUse, "SELECT database_id FROM local_database_identity") + ", changes = " +
                      (c.olderCopy ? "0" : "(SELECT changes FROM local_database_identity) + 1000") + ";");
    }
    const std::vector<std::string> ours = unsentKeys(inUse);
    std::vector<std::string> expected;
    for (const std::string& key : unsentKeys(theirs)) {
      if (std::find(c.sentSince.begin(), c.sentSince.end(), key) == c.sentSince.end()) expected.push_back(key);
    }
    expected = sortedUnion(expected, ours);
    UnsentOutboxRows counted;
    UnsentOutboxRows carried;
    UnsentOutboxRows staying;
    try {
      {
        const PreparedCarry trial(inUse, theirs);
        counted = trial.carried();
        staying = trial.staying();
      }
      carried = carryUnsentRows(inUse, theirs);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": refused: " << e.what();
      continue;
    }
    EXPECT_EQ(counted, carried) << c.name;
    EXPECT_EQ(unsentKeys(theirs), expected) << c.name;
    EXPECT_EQ(danglingReferences(theirs), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(unsentKeys(inUse), ours) << c.name << ": the database in use is not changed";
    EXPECT_EQ(counted.sentSince, static_cast<std::int64_t>(c.sentSince.size())) << c.name;
    EXPECT_EQ(counted.notGoingOver, static_cast<std::int64_t>(c.notGoingOver.size())) << c.name;
    EXPECT_EQ(counted.notGoingOverNames, c.notGoingOver) << c.name;
    EXPECT_EQ(counted.maybeSentSince, c.maybeSentSince) << c.name;
    EXPECT_EQ(counted.maybeSentSinceNames, c.maybeSentSinceNames) << c.name;
    if (c.own) {
      EXPECT_EQ(staying.total(), *c.own) << c.name << " " << staying.toString();
    }
    for (const auto& [sql, value] : c.answers) EXPECT_EQ(answer(theirs, sql), value) << c.name << ": " << sql;
  }
}

// Sent landings beside the unsent ones, so that these are few among the
// table's rows (the carry then reads them through the set it keeps of
// them rather than reading the whole table).
std::string sentLandings(int count) {
  std::string sql;
  for (int i = 0; i < count; ++i) sql += landing("sent-" + std::to_string(i), "Sent", kSent);
  return sql;
}

// The one check of the whole result after the rules of each table: a rule
// that loses a row it carries, or changes it after it went over (here made
// to), refuses the trial and the carry, naming the row, and the file keeps
// what it held; also where the unsent rows are few among sent ones, and
// wherever the sent ones lie among them (the check finds most copies by
// where the copy of the newest row lies, and the others by their key).
TEST_F(OutboxCarry, ACarryThatWouldLoseARowIsRefusedBeforeAnythingChangesNamingTheRow) {
  const std::string north = landing("lnd-1", "North", "NULL");
  const std::string south = landing("lnd-2", "South", "NULL");
  const std::pair<const char*, std::string> layouts[] = {
      {"no sent landings", north + south},
      {"sent landings first", sentLandings(20) + north + south},
      {"sent landings between, the row lost first", south + sentLandings(20) + north},
      // Where the copy of the row lost would lie if it kept the newest
      // row's offset, the file's own landing lies.
      {"one sent landing between, the row lost first", south + sentLandings(1) + north},
      {"sent landings last", north + south + sentLandings(20)},
  };
  for (const auto& [layout, rows] : layouts) {
    SCOPED_TRACE(layout);
    const fs::path inUse = database("app.db", rows);
    const fs::path theirs = database("theirs.db", landing("lnd-9", "Theirs", "NULL"));
    const auto before = unsentKeys(theirs);
    // A rule that loses one of the rows it carries, or changes it after its
    // copy, in place or by a row of the same key taking its place.
    const std::pair<const char*, const char*> rules[] = {
        {"deleted", "DELETE FROM carried.landing WHERE id = 'lnd-2';"},
        {"changed", "UPDATE carried.landing SET name = 'Elsewhere' WHERE id = 'lnd-2';"},
        {"replaced", "CREATE TEMP TABLE other AS SELECT * FROM carried.landing WHERE id = 'lnd-2'; "
                     "UPDATE temp.other SET name = 'Elsewhere'; "
                     "INSERT OR REPLACE INTO carried.landing SELECT * FROM temp.other; DROP TABLE temp.other;"},
    };
    for (const auto& [what, sql] : rules) {
      SCOPED_TRACE(what);
      const auto losing = [sql = std::string(sql)](Session& s) { s.executeScript(sql); };
      for (const bool trial : {true, false}) {
        try {
          if (trial) {
            unsentRowsToCarry(inUse, theirs, losing);
          } else {
            carryUnsentRows(inUse, theirs, losing);
          }
          ADD_FAILURE() << (trial ? "the trial" : "the carry") << " was not refused";
        } catch (const CarryCheckException& e) {
          EXPECT_EQ(e.table(), "landing");
          EXPECT_EQ(e.values(), std::vector<std::string>{"South"});
        }
        EXPECT_EQ(unsentKeys(theirs), before);
      }
    }
    // Without the loss it goes over.
    EXPECT_EQ(carryUnsentRows(inUse, theirs).total(), 2);
  }
}

std::string event(const std::string& id, const std::string& mergeKey) {
  return "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
         "merge_key) VALUES ('" + id + "', 'ink_pressure_high', 'warning', 'module', " + std::string(kSent) + ", " +
         kSent + ", '{}', '" + mergeKey + "');";
}

// Every row of the tables a carry writes, as the file holds it (for "the
// file is as it was").
std::vector<std::string> everyRow(const fs::path& file) {
  auto connection = Connection::open(file);
  Session s(*connection);
  std::vector<std::string> rows;
  std::vector<std::string> tables;
  for (ResultRow row : s.select("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    tables.push_back(readText(row.at(std::size_t{0})));
  }
  for (const std::string& table : tables) {
    for (ResultRow row : s.select("SELECT * FROM " + quoteIdentifier(table) + " ORDER BY rowid")) {
      std::string line = table + ":";
      for (std::size_t i = 0; i < row.columnCount(); ++i) line += " " + describe(row.at(i));
      rows.push_back(line);
    }
  }
  return rows;
}

// A rule of the carry broken on purpose, one at a time, on several tables:
// a copy that skips some rows of a table, a rule that deletes rows of the
// database in use before the copy, a REPLACE over a row that an unsent row
// of the file names, a reference set to a row that exists nowhere (also of
// a sent row of the file, and of one that named a missing row before), a
// row a sent row of the file names deleted, one table's copy switched off.
// The check of the result refuses each, in the
// trial and in the carry, naming a row of the table that lost it, and
// neither file changes.
TEST_F(OutboxCarry, EveryPlantedBreakageOfARuleIsRefusedByTheCheckOfTheResult) {
  const std::string sent = kSent;
  const std::string inUseRows =
      landing("lnd-1", "North", "NULL") + landing("lnd-2", "South", "NULL") + criterion("crit-ours", "Standard", sent) +
      criterion("crit-new", "Tight", "NULL") + marking("mark-ours", "ABC", sent) + marking("mark-new", "XYZ", "NULL") +
      measurement("cm-1", "crit-ours", "mark-ours") + user("u-ours", "a@example.com") + settingOf("set-1", "u-ours") +
      load("L1", "NULL") + claim(1, "L1", "NULL") + claim(2, "L1", "NULL") + drop("L1", "saw", "lnd-1", "NULL") +
      "INSERT INTO forwarder_load_track (forwarder_load_id, points) VALUES ('L1', '[[62,17]]');" + event("e-1", "k1") +
      event("e-2", "k2") +
      "INSERT INTO assortment_group VALUES ('g-1', 1, 170, 'Saw logs'); "
      "INSERT INTO assortment_group_product VALUES ('g-1', 170, 17, 1); "
      "INSERT INTO assortment_group_outbox VALUES (170, 1, " + sent + ");" + landing("lnd-7", "Sent here", sent);
  // The file's own: among them a sent load with its drop, and a
  // measurement that names a criterion the file does not hold (it names
  // it so afterwards too, which is no fault of the carry).
  const std::string theirRows = criterion("crit-t", "Standard", sent) + marking("mark-t", "ABC", sent) +
                                measurement("cm-t", "crit-t", "mark-t") + user("u-t", "a@example.com") +
                                settingOf("set-t", "u-t") + landing("lnd-9", "Theirs", "NULL") +
                                landing("lnd-8", "Theirs sent", sent) + load("L-t", sent) +
                                drop("L-t", "saw", "lnd-8", sent) + measurement("cm-lost", "crit-missing", "mark-t") +
                                criterion("crit-other", "Loose", sent) + landing("lnd-7", "Unsent there", "NULL");
  // A copy of the row `where` of the target's `table` under another id:
  // it takes the place of the row under the table's other unique key.
  const auto replacing = [](const std::string& table, const std::string& where) {
    return "CREATE TEMP TABLE other AS SELECT * FROM carried." + table + " WHERE " + where +
           "; UPDATE temp.other SET id = 'other-id'; INSERT OR REPLACE INTO carried." + table +
           " SELECT * FROM temp.other; DROP TABLE temp.other;";
  };
  const auto skipping = [](const std::string& table, const std::string& when) {
    return "CREATE TEMP TRIGGER skip_" + table + " BEFORE INSERT ON carried." + table +
           (when.empty() ? "" : " WHEN " + when) + " BEGIN SELECT RAISE(IGNORE); END;";
  };
  // A copy of the row `where` of the target's `table` beside it under
  // another id.
  const auto twice = [](const std::string& table, const std::string& where) {
    return "CREATE TEMP TABLE twice AS SELECT * FROM carried." + table + " WHERE " + where +
           "; UPDATE temp.twice SET id = id || '-again'; INSERT INTO carried." + table +
           " SELECT * FROM temp.twice; DROP TABLE temp.twice;";
  };
  // The rules' answer whether the file is an older copy of the database in
  // use, made wrong.
  const auto rulesTakeItFor = [](bool older) {
    return std::string("UPDATE temp.carry_rules_origin SET older_copy = ") + (older ? "1" : "0") + ";";
  };
  struct Case {
    std::string name;
    std::string before;  // before the rules
    std::string after;   // after them
    std::string table;   // refused naming a row of it
    bool olderCopy = false;  // the file is an older copy of the database in use (by its record)
  };
  const std::vector<Case> cases = {
      {"a copy skips a landing", skipping("landing", "NEW.id = 'lnd-2'"), "", "landing"},
      {"a copy skips a criterion", skipping("log_match_criteria", "NEW.id = 'crit-new'"), "", "log_match_criteria"},
      {"a copy skips a marking", skipping("harvest_object_unique_printer_mark", "NEW.id = 'mark-new'"), "",
       "harvest_object_unique_printer_mark"},
      {"a copy skips a claim", skipping("forwarder_load_log", "NEW.log_key = 2"), "", "forwarder_load_log"},
      {"a copy skips a machine event", skipping("machine_event_outbox", "NEW.id = 'e-2'"), "", "machine_event_outbox"},
      {"a landing of the database in use deleted before the copy", "DELETE FROM main.landing WHERE id = 'lnd-2';", "",
       "landing"},
      {"a criterion of the database in use deleted before the copy",
       "DELETE FROM main.log_match_criteria WHERE id = 'crit-new';", "", "log_match_criteria"},
      {"a drop of the database in use deleted before the copy", "DELETE FROM main.forwarder_load_drop;", "",
       "forwarder_load_drop"},
      {"a machine event of the database in use deleted before the copy",
       "DELETE FROM main.machine_event_outbox WHERE id = 'e-2';", "", "machine_event_outbox"},
      {"a REPLACE over the criterion the file's unsent measurement names", "",
       replacing("log_match_criteria", "id = 'crit-t'"), "control_measurement"},
      {"a REPLACE over the marking the file's unsent measurement names", "",
       replacing("harvest_object_unique_printer_mark", "id = 'mark-t'"), "control_measurement"},
      {"a REPLACE over the user the file's unsent setting names", "", replacing("system_user", "id = 'u-t'"),
       "application_setting"},
      {"a measurement's criterion set to one that exists nowhere", "",
       "UPDATE carried.control_measurement SET log_match_criteria_id = 'nowhere' WHERE id = 'cm-1';",
       "control_measurement"},
      {"a drop's landing set to one that exists nowhere", "",
       "UPDATE carried.forwarder_load_drop SET landing_id = 'nowhere';", "forwarder_load_drop"},
      {"a setting's user set to one that exists nowhere", "",
       "UPDATE carried.application_setting SET system_user_id = 'nowhere' WHERE id = 'set-1';",
       "application_setting"},
      {"the file's sent drop's landing set to one that exists nowhere", "",
       "UPDATE carried.forwarder_load_drop SET landing_id = 'nowhere' WHERE forwarder_load_id = 'L-t';",
       "forwarder_load_drop"},
      {"the file's sent drop's landing deleted", "", "DELETE FROM carried.landing WHERE id = 'lnd-8';",
       "forwarder_load_drop"},
      {"the file's measurement that named a missing criterion set to name another", "",
       "UPDATE carried.control_measurement SET log_match_criteria_id = 'nowhere' WHERE id = 'cm-lost';",
       "control_measurement"},
      {"the copy of the machine events switched off", skipping("machine_event_outbox", ""), "",
       "machine_event_outbox"},
      {"the copy of the tracks switched off", skipping("forwarder_load_track", ""), "", "forwarder_load_track"},
      {"the copy of the objects' groups switched off", skipping("assortment_group_outbox", ""), "",
       "assortment_group_outbox"},
      {"the copy of the setting values switched off", skipping("application_setting", ""), "",
       "application_setting"},
      {"a carried marking moved to another harvest object", "",
       "UPDATE carried.harvest_object_unique_printer_mark SET harvest_object_id = 180 WHERE id = 'mark-new';",
       "harvest_object_unique_printer_mark"},
      {"a carried measurement remapped to another existing criterion", "",
       "UPDATE carried.control_measurement SET log_match_criteria_id = 'crit-other' WHERE id = 'cm-1';",
       "control_measurement"},
      {"a landing carried twice, under a second id", "", twice("landing", "id = 'lnd-2'"), "landing"},
      {"a machine event carried twice, under a second id", "", twice("machine_event_outbox", "id = 'e-2'"),
       "machine_event_outbox"},
      {"one more landing waits than either file held unsent", "",
       "UPDATE carried.landing SET synced_at = NULL WHERE id = 'lnd-8';", "landing"},
      {"the rules take the file for an older copy", rulesTakeItFor(true), "", "landing"},
      {"the rules do not take an older copy for one", rulesTakeItFor(false), "", "landing", true},
      {"an older copy's unsent row left in place though the database in use holds it sent",
       skipping("landing", "NEW.id = 'lnd-7'"), "", "landing", true},
      {"an older copy's unsent landing left in place though the database in use deleted it once sent",
       "CREATE TEMP TRIGGER keep_landing BEFORE DELETE ON carried.landing WHEN OLD.id = 'lnd-9' BEGIN SELECT "
       "RAISE(IGNORE); END;",
       "", "landing", true},
  };
  // The same files, the file an older copy of the database in use by the
  // record both keep (and by their pairing).
  const fs::path inUse = database("app.db", inUseRows);
  const fs::path theirs = database("theirs.db", theirRows);
  const fs::path inUseOfCopy = database("app-older.db", kOurPairing + inUseRows + identity("db-7", 12));
  const fs::path olderCopy = database("copy.db", kOurPairing + theirRows + identity("db-7", 9));
  const std::vector<std::string> ours = everyRow(inUse);
  const std::vector<std::string> before = everyRow(theirs);
  const std::vector<std::string> oursOfCopy = everyRow(inUseOfCopy);
  const std::vector<std::string> beforeCopy = everyRow(olderCopy);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plant = [](const std::string& sql) -> CarryRulesEnd {
      if (sql.empty()) return {};
      return [sql](Session& s) { s.executeScript(sql); };
    };
    const fs::path& from = c.olderCopy ? inUseOfCopy : inUse;
    const fs::path& into = c.olderCopy ? olderCopy : theirs;
    for (const bool trial : {true, false}) {
      try {
        const UnsentOutboxRows carried = trial ? unsentRowsToCarry(from, into, plant(c.after), {}, plant(c.before))
                                               : carryUnsentRows(from, into, plant(c.after), plant(c.before));
        ADD_FAILURE() << (trial ? "the trial" : "the carry") << " was not refused: " << carried.toString();
      } catch (const CarryCheckException& e) {
        EXPECT_EQ(e.table(), c.table) << e.what();
      } catch (const std::exception& e) {
        ADD_FAILURE() << (trial ? "the trial" : "the carry") << " refused for another reason: " << e.what();
      }
      EXPECT_EQ(everyRow(into), c.olderCopy ? beforeCopy : before) << "the file changed";
      EXPECT_EQ(everyRow(from), c.olderCopy ? oursOfCopy : ours) << "the database in use changed";
    }
  }
  // Unbroken, the older copy goes over too: its unsent landing the
  // database in use holds sent gives way to the sent one, and its unsent
  // landing the database in use no longer holds (deleted once sent) goes.
  const UnsentOutboxRows ofCopy = carryUnsentRows(inUseOfCopy, olderCopy);
  EXPECT_EQ(ofCopy.sentSince, 2) << ofCopy.toString();
  EXPECT_EQ(answer(olderCopy, "SELECT name || ' ' || (synced_at IS NULL) FROM landing WHERE id = 'lnd-7'"),
            "'Sent here 0'");
  EXPECT_EQ(answer(olderCopy, "SELECT COUNT(*) FROM landing WHERE id = 'lnd-9'"), "0");
  // Unbroken, it goes over: both files' unsent rows, nothing dangling but
  // what dangled in the file before.
  const UnsentOutboxRows carried = carryUnsentRows(inUse, theirs);
  EXPECT_EQ(carried.outboxes.landings, 2);
  EXPECT_EQ(carried.outboxes.forwarderLoads, 1);
  EXPECT_EQ(carried.machineEvents, 2);
  EXPECT_EQ(danglingReferences(theirs), std::vector<std::string>{"control_measurement -> log_match_criteria"});
}

// Where both files hold one record unsent with other content, the
// database in use's version stays and the file's change is counted and
// named as not going over; the file's unsent rows of records the database
// in use no longer holds, deleted once sent, stay but are counted apart
// when the file is an older copy of the database in use; and the counts of
// the trial are those of the carry.
TEST_F(OutboxCarry, RecordsBothFilesChangedAndRowsAnOlderCopyWouldSendAgainAreCountedApart) {
  const std::string sent = kSent;
  const fs::path inUse = database("app.db", landing("lnd-1", "Landing 1", "NULL") + landing("lnd-3", "Kept", sent));
  const fs::path theirs =
      database("theirs.db", landing("lnd-1", "North landing", "NULL") + landing("lnd-2", "Gone", "NULL") +
                                "UPDATE landing SET deleted_at = " + sent + " WHERE id = 'lnd-2';" +
                                landing("lnd-4", "Own", "NULL"));
  bool older = false;
  {
    auto connection = Connection::open(inUse);
    Session s(*connection);
    s.execute("ATTACH DATABASE ? AS carried", sqlArgs(theirs.string()));
    older = carriedIsOlderCopy(s);
    s.executeScript("DETACH DATABASE carried;");
  }
  {
    // The file's own, apart from what may have been sent since.
    const PreparedCarry question(inUse, theirs);
    EXPECT_EQ(question.staying().outboxes.landings, older ? 1 : 2);
  }
  const UnsentOutboxRows counted = unsentRowsToCarry(inUse, theirs);
  const UnsentOutboxRows carried = carryUnsentRows(inUse, theirs);
  EXPECT_EQ(counted, carried);
  EXPECT_EQ(carried.outboxes.landings, 1);
  EXPECT_EQ(carried.notGoingOver, 1);
  EXPECT_EQ(carried.notGoingOverNames, std::vector<std::string>{"North landing"});
  EXPECT_EQ(carried.maybeSentSince, older ? 1 : 0);
  EXPECT_EQ(answer(theirs, "SELECT name FROM landing WHERE id = 'lnd-1'"), "'Landing 1'");
  EXPECT_EQ(unsentKeys(theirs), (std::vector<std::string>{"landing: lnd-1", "landing: lnd-2", "landing: lnd-4"}));
}

TEST_F(OutboxCarry, RowsThatCannotBeReadAreCountedApartStayBehindAndAreLoggedOnce) {
  // Two landings and an event the program reads; two landings and an event
  // it cannot (a text in a REAL column, a time that is none, a text in an
  // INTEGER column), as an import of an earlier build or a hand edit leaves;
  // the landings few among sent ones, the events all unsent.
  const std::string event =
      "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
      "merge_key, count) VALUES ";
  const fs::path inUse = database(
      "app.db",
      sentLandings(20) + landing("lnd-1", "North", "NULL") + landing("lnd-2", "South", "NULL") + landing("lnd-3", "Bad", "NULL") +
          "UPDATE landing SET latitude = 'north' WHERE id = 'lnd-3';" + landing("lnd-4", "Worse", "NULL") +
          "UPDATE landing SET created_at = 'yesterday' WHERE id = 'lnd-4';" + event +
          "('e-1', 't', 'warning', 'module', " + kSent + ", " + kSent + ", '{}', 'k', 1), ('e-2', 't', 'warning', "
          "'module', " + kSent + ", " + kSent + ", '{}', 'k2', 'x');");
  const fs::path theirs = database("theirs.db", landing("lnd-9", "Theirs", "NULL"));

  const UnsentOutboxRows counted = countUnsentRowsOfFile(inUse);
  EXPECT_EQ(counted.outboxes.landings, 2);
  EXPECT_EQ(counted.machineEvents, 1);
  EXPECT_EQ(counted.unreadable, 3);
  EXPECT_EQ(counted.total(), 3);

  for (const bool trial : {true, false}) {
    SCOPED_TRACE(trial ? "the trial" : "the carry");
    const UnsentOutboxRows carried = trial ? unsentRowsToCarry(inUse, theirs) : carryUnsentRows(inUse, theirs);
    EXPECT_EQ(carried.outboxes.landings, 2);
    EXPECT_EQ(carried.machineEvents, 1);
    EXPECT_EQ(carried.unreadable, 3);
  }
  // Only what can be read went over; the replacement holds no such row.
  EXPECT_EQ(unsentKeys(theirs), (std::vector<std::string>{"landing: lnd-1", "landing: lnd-2", "landing: lnd-9"}));
  EXPECT_EQ(answer(theirs, "SELECT group_concat(id) FROM machine_event_outbox"), "'e-1'");
  EXPECT_EQ(countUnsentRowsOfFile(theirs).unreadable, 0);

  // The outbox passes read past them and name each once while the program runs.
  auto connection = Connection::open(inUse);
  Session s(*connection);
  testing::internal::CaptureStdout();
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(readReadableRows<LandingTable>(s, "SELECT * FROM landing WHERE synced_at IS NULL").size(), 2u);
  }
  foundation::logger().flush();
  const std::string output = testing::internal::GetCapturedStdout();
  for (const char* key : {"lnd-3", "lnd-4"}) {
    std::size_t lines = 0;
    for (std::size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << key << " in:\n" << output;
  }
}

// A file about to be deleted is counted where it lies against the
// database in use, in a folder whose name SQLite's "file:" names would
// otherwise misread, and nothing is made beside it: a file last written in
// WAL mode gets no -wal or -shm.
TEST(UnsentRowsWhereTheyLie, AreCountedAgainstTheOtherFileWithoutWritingBesideEither) {
  TempDir dir;
  const fs::path folder = dir.path() / "a?b#c%41 d";
  fs::create_directories(folder);
  const fs::path file = folder / "field.db";
  const fs::path other = folder / "app.db";
  for (const fs::path& made : {file, other}) schema::createDatabaseFile(made);
  Connection::open(file)->executeScript("PRAGMA journal_mode = WAL;" + criterion("c1", "Tight", "NULL") +
                                        criterion("c2", "Wide", "NULL") + landing("l1", "North", "NULL"));
  Connection::open(other)->executeScript(landing("l1", "North", kSent));
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> before = names();
  ASSERT_EQ(before, (std::vector<std::string>{"app.db", "field.db"}));

  EXPECT_EQ(unsentRowsNotHeldWhereItLies(file, other).total(), 2);
  EXPECT_EQ(unsentRowsNotHeldWhereItLies(file).total(), 3);
  EXPECT_EQ(names(), before);
  EXPECT_THROW(unsentRowsNotHeldWhereItLies(folder / "missing.db"), std::exception);
  EXPECT_EQ(names(), before);
}

// Another program writes to a file while it is counted where it lies: the
// count is of one committed state (a read transaction holds the writer's
// pages out of the file), or, while the writer writes its pages into the
// file, none ("busy"): never of a state between. The writer begins right
// after the files beside it were looked at.
TEST(UnsentRowsWhereTheyLie, AreCountedFromOneCommittedStateOrNotAtAllWhileAnotherProgramWrites) {
  struct Case {
    const char* what;
    const char* write;  // run by the other program, left open
    bool spills;        // its pages go into the file before it commits
  };
  // Rows long enough that a cache of two pages spills them into the file.
  const std::string many =
      "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at) "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "SELECT 'w' || i, 1, 170, 62, 17, printf('%0300d', i), '2025-01-01T00:00:00Z' FROM n;";
  const Case cases[] = {
      {"a writer that holds its transaction open", "PRAGMA cache_size = 1000; BEGIN IMMEDIATE;", false},
      {"a writer whose pages spill into the file", "PRAGMA cache_size = 2; BEGIN IMMEDIATE;", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.path() / "field.db";
    schema::createDatabaseFile(file);
    Connection::open(file)->executeScript(criterion("c1", "Tight", "NULL") + criterion("c2", "Wide", "NULL") +
                                          landing("l1", "North", "NULL"));
    std::unique_ptr<Connection> writer;
    const auto writes = [&] {
      writer = Connection::open(file);
      writer->executeScript(std::string("PRAGMA journal_mode = DELETE;") + c.write + many);
    };
    try {
      const std::int64_t counted = unsentRowsNotHeldWhereItLies(file, {}, writes).total();
      EXPECT_FALSE(c.spills) << "counted while the writer's pages lay in the file: " << counted;
      EXPECT_EQ(counted, 3) << "not the committed state";
    } catch (const SqliteException& e) {
      EXPECT_TRUE(c.spills) << e.what();
      EXPECT_EQ(e.code(), SqliteException::kBusy) << e.what();
    }
    ASSERT_NE(writer, nullptr);
    writer->executeScript("ROLLBACK;");
  }
}

// A file whose last write was cut off, beside the rollback journal or the
// write-ahead log that holds it, is not counted where it lies, and the
// failure names which of them is the reason (its code), not "unreadable".
TEST(UnsentRowsWhereTheyLie, BesideAJournalThatHoldsAWriteTheReasonIsTheJournal) {
  struct Case {
    const char* what;
    const char* pragma;
    const char* companion;
    const char* code;
  };
  for (const Case& c : {Case{"rollback journal", "PRAGMA journal_mode = DELETE;", "-journal",
                             ImportFileException::kPendingJournal},
                        Case{"write-ahead log", "PRAGMA journal_mode = WAL;", "-wal", ImportFileException::kPendingLog}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.path() / "field.db";
    schema::createDatabaseFile(file);
    // The file and its journal as a machine switched off mid-write leaves
    // them: copied while the write is open (a small cache writes pages to
    // the file before the end; the log holds the committed pages not yet
    // taken into the file).
    const fs::path written = dir.path() / "written.db";
    fs::copy_file(file, written);
    auto connection = Connection::open(written);
    connection->executeScript(std::string(c.pragma) + "PRAGMA wal_autocheckpoint = 0; PRAGMA cache_size = 2;" +
                              landing("l1", "North", "NULL") +
                              "BEGIN; CREATE TABLE filler AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                              "FROM n WHERE i < 2000) SELECT printf('%0200d', i) AS text FROM n;");
    fs::copy_file(written, file, fs::copy_options::overwrite_existing);
    fs::copy_file(written.string() + c.companion, file.string() + c.companion);
    connection->executeScript("ROLLBACK;");
    try {
      unsentRowsNotHeldWhereItLies(file);
      ADD_FAILURE() << "counted beside a journal that holds a write";
    } catch (const ImportFileException& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "failed without the journal as its reason: " << e.what();
    }
  }
}

// ---------------------------------------------------------------- whose work a file holds

// The question's counts (the carry prepared on a copy of the database in
// use) and then the carry itself, of `inUse` into `file`.
struct Replaced {
  UnsentOutboxRows asked;
  UnsentOutboxRows staying;
  UnsentOutboxRows carried;
  bool withoutRecord = false;
};
Replaced replaceWith(const fs::path& inUse, const fs::path& file) {
  Replaced replaced;
  {
    const PreparedCarry question(inUse, file);
    replaced.asked = question.carried();
    replaced.staying = question.staying();
    replaced.withoutRecord = question.withoutRecord();
  }
  replaced.carried = carryUnsentRows(inUse, file);
  return replaced;
}


// The database in use is replaced by another machine's file: its unsent
// rows (a landing's name, a claim) go over into the new database, which
// sends them, renames the landing again and sends that, and releases the
// claim (deleted once the release is sent). The operator then imports the
// file the replace kept of the database in use back: it is an older copy
// of the database in use now, whatever its sign-in says, so the old name
// does not go out over the newer one, the claim is not claimed again, and
// the question says they were sent since.
TEST_F(OutboxCarry, TheUndoOfAReplaceIsAnOlderCopyOfTheDatabaseItMade) {
  const std::string sent = kSent;
  const fs::path inUse = database("app.db", kOurPairing + landing("lnd-1", "Old name", "NULL") + load("L1", sent) +
                                                claim(1, "L1", "NULL"));
  const fs::path kept = dir.file("app_replaced_2025-02-02T10-00-00.db");
  fs::copy_file(inUse, kept);
  const fs::path other = database("field.db", kOtherPairing + landing("lnd-7", "Theirs", sent));
  replaceWith(inUse, other);
  // The new database in use sends, renames and sends again, releases.
  fs::remove(inUse);
  fs::rename(other, inUse);
  run(inUse, "UPDATE landing SET synced_at = " + sent + "; UPDATE forwarder_load_log SET synced_at = " + sent + ";" +
                 "UPDATE landing SET name = 'New name', synced_at = NULL WHERE id = 'lnd-1';" +
                 "UPDATE landing SET synced_at = " + sent + " WHERE id = 'lnd-1';" +
                 "UPDATE forwarder_load_log SET released_at = " + sent + ";" + "DELETE FROM forwarder_load_log;");
  ASSERT_EQ(countUnsentRowsOfFile(inUse).total(), 0);

  const Replaced undone = replaceWith(inUse, kept);
  EXPECT_EQ(undone.asked, undone.carried);
  EXPECT_EQ(undone.staying.total(), 0) << "none of the file's records is its own: " << undone.staying.toString();
  EXPECT_EQ(undone.asked.sentSince, 2) << undone.asked.toString();
  EXPECT_EQ(answer(kept, "SELECT name FROM landing WHERE id = 'lnd-1'"), "'New name'");
  EXPECT_EQ(unsentKeys(kept), std::vector<std::string>{}) << "nothing of the kept file goes out again";
}

// An own copy of the database in use, also one taken before a sign-out and
// sign-in (or while it is signed out), is an older copy: its old landing
// name and tolerance do not go out over the sent ones, a landing whose
// deletion was sent does not come back, a released claim is not claimed
// again and the object's older groups do not replace the newer.
TEST_F(OutboxCarry, AnOwnCopyTakenBeforeASignOutAndSignInIsStillAnOlderCopy) {
  const std::string sent = kSent;
  const std::string signedInAgain = "DELETE FROM auth_session;" + pairing("machine-8", "'2025-03-05T07:00:00.000+01:00'");
  for (const auto& [what, signIn] : {std::pair{"still signed in", std::string()},
                                     std::pair{"signed out and in again", signedInAgain},
                                     std::pair{"signed out now", std::string("DELETE FROM auth_session;")}}) {
    SCOPED_TRACE(what);
    const fs::path inUse =
        database("app.db", kOurPairing + landing("lnd-1", "Old name", "NULL") + criterion("crit-1", "Tight", "NULL") +
                               landing("lnd-2", "Deleted", sent) + load("L1", sent) + claim(1, "L1", "NULL") +
                               "UPDATE landing SET deleted_at = " + sent + ", synced_at = NULL WHERE id = 'lnd-2';"
                               "INSERT INTO assortment_group VALUES ('g-1', 1, 170, 'Saw logs'); "
                               "INSERT INTO assortment_group_outbox VALUES (170, 1, " + sent + ");");
    const fs::path copy = dir.file("copy.db");
    fs::remove(copy);
    fs::copy_file(inUse, copy);
    // The database in use goes on: sends everything, renames and sends,
    // deletes the landing once its deletion is sent, releases the claim.
    run(inUse, signIn + "UPDATE landing SET synced_at = " + sent + "; UPDATE log_match_criteria SET synced_at = " +
                   sent + "; UPDATE forwarder_load_log SET synced_at = " + sent + ";" +
                   "UPDATE landing SET name = 'New name' WHERE id = 'lnd-1';"
                   "UPDATE log_match_criteria SET top_diameter_tolerance = 1 WHERE id = 'crit-1';"
                   "DELETE FROM landing WHERE id = 'lnd-2'; DELETE FROM forwarder_load_log;"
                   "UPDATE assortment_group SET name = 'Saw logs, long' WHERE id = 'g-1';"
                   "DELETE FROM assortment_group_outbox;");
    ASSERT_EQ(countUnsentRowsOfFile(inUse).total(), 0);

    const Replaced replaced = replaceWith(inUse, copy);
    EXPECT_EQ(replaced.asked, replaced.carried);
    EXPECT_EQ(replaced.staying.total(), 0) << replaced.staying.toString();
    EXPECT_EQ(replaced.asked.maybeSentSince, 0);
    EXPECT_EQ(unsentKeys(copy), std::vector<std::string>{});
    EXPECT_EQ(answer(copy, "SELECT name FROM landing WHERE id = 'lnd-1'"), "'New name'");
    EXPECT_EQ(answer(copy, "SELECT top_diameter_tolerance FROM log_match_criteria WHERE id = 'crit-1'"), "1");
    EXPECT_EQ(answer(copy, "SELECT COUNT(*) FROM landing WHERE id = 'lnd-2'"), "0");
    EXPECT_EQ(answer(copy, "SELECT COUNT(*) FROM forwarder_load_log"), "0");
    EXPECT_EQ(answer(copy, "SELECT COUNT(*) FROM assortment_group_outbox"), "0");
    EXPECT_EQ(answer(copy, "SELECT name FROM assortment_group WHERE id = 'g-1'"), "'Saw logs, long'");
  }
}

// Clocks say nothing of where a file comes from. A clock running ahead
// (a send stamped 2031) of the database in use does not make an own newer
// copy (one that went on from an earlier state of it) look older: its
// edits stay and none is told as sent since. A clock set back does not
// make an older copy look like another machine's: the sent version stays.
TEST_F(OutboxCarry, AClockSetAheadOrBackDoesNotChangeWhetherAFileIsAnOlderCopy) {
  const std::string sent = kSent;
  {
    SCOPED_TRACE("a clock set ahead: an own newer copy");
    const fs::path earlier = database("earlier.db", kOurPairing + landing("lnd-1", "First", sent) +
                                                        criterion("crit-1", "Tight", sent));
    const fs::path copy = dir.file("newer.db");
    fs::copy_file(earlier, copy);
    // The copy goes on with two edits; the earlier state, in use, sends
    // with a clock running ahead.
    run(copy, "UPDATE landing SET name = 'Second', synced_at = NULL; "
              "UPDATE log_match_criteria SET length_tolerance = 60, synced_at = NULL;");
    run(earlier, landing("lnd-2", "Ahead", "'2031-06-01T00:00:00.000Z'"));
    const Replaced replaced = replaceWith(earlier, copy);
    EXPECT_EQ(replaced.asked.sentSince, 0) << replaced.asked.toString();
    // Its own, or counted apart as records the database in use may have
    // sent before the copy went on (never as sent since).
    EXPECT_EQ(replaced.staying.total() + replaced.asked.maybeSentSince, 2) << replaced.asked.toString();
    EXPECT_EQ(answer(copy, "SELECT name FROM landing WHERE id = 'lnd-1'"), "'Second'");
    EXPECT_EQ(answer(copy, "SELECT length_tolerance FROM log_match_criteria WHERE id = 'crit-1'"), "60");
  }
  {
    SCOPED_TRACE("a clock set back: an older copy");
    const fs::path inUse = database("app.db", kOurPairing + landing("lnd-1", "Old name", "NULL") +
                                                  landing("lnd-0", "Sent", "'2025-01-30T00:00:00.000Z'"));
    const fs::path copy = dir.file("copy.db");
    fs::copy_file(inUse, copy);
    // Renamed and sent with a clock set back a year, and the landing sent
    // before the copy renamed and sent so again.
    run(inUse, "UPDATE landing SET name = 'New name', synced_at = '2024-02-01T00:00:00.000Z' WHERE id = 'lnd-1';"
               "UPDATE landing SET name = 'Sent again', synced_at = '2024-02-02T00:00:00.000Z' WHERE id = 'lnd-0';");
    const Replaced replaced = replaceWith(inUse, copy);
    EXPECT_EQ(replaced.asked.sentSince, 1) << replaced.asked.toString();
    EXPECT_EQ(answer(copy, "SELECT name FROM landing WHERE id = 'lnd-1'"), "'New name'");
    EXPECT_EQ(unsentKeys(copy), std::vector<std::string>{});
  }
}

// A copy of the database in use taken to a second installation (another
// data protection key) under the same machine account is another database
// from the moment that installation first opens it: its later rename goes
// over, and nothing of it is told as sent from this machine since; its
// records from before the split that this machine sent since are counted
// apart as maybe sent.
TEST_F(OutboxCarry, ACopyUsedOnASecondInstallationIsNotAnOlderCopy) {
  const std::string sent = kSent;
  foundation::KeyFileDataProtection here(dir.file("here/keys/data-protection.key"));
  foundation::KeyFileDataProtection there(dir.file("there/keys/data-protection.key"));
  testing_support::ManualClock clock;
  const auto open = [&](const fs::path& file, foundation::DataProtection& installation, const std::string& sql) {
    LocalDatabaseOptions options;
    options.databaseName = file.filename().string();
    options.databaseDirectory = [folder = file.parent_path().string()]() -> QCoro::Task<std::optional<std::string>> {
      co_return folder;
    };
    LocalDatabase local(options, clock, installation);
    testing_support::runTask(local.database().run([sql](Session& s) { s.executeScript(sql); }));
    testing_support::runTask(local.close());
  };
  fs::create_directories(dir.file("here"));
  fs::create_directories(dir.file("there"));
  const fs::path inUse = dir.file("here/app.db");
  open(inUse, here,
       kOurPairing + landing("lnd-1", "North", "NULL") + "INSERT INTO harvest_object VALUES (170, 'u', 'c', 'Object');");
  const fs::path copy = dir.file("there/app.db");
  fs::copy_file(inUse, copy);
  // Used there: the landing renamed, a marking printed, an event.
  open(copy, there, "UPDATE landing SET name = 'North bank' WHERE id = 'lnd-1';" + marking("mark-1", "ABC", "NULL") +
                        event("e-1", "k1"));
  // Here the landing was sent meanwhile.
  open(inUse, here, "UPDATE landing SET synced_at = " + sent + ";");
  const fs::path imported = dir.file("here/field.db");
  fs::copy_file(copy, imported);
  const Replaced replaced = replaceWith(inUse, imported);
  EXPECT_EQ(replaced.asked, replaced.carried);
  EXPECT_EQ(replaced.asked.sentSince, 0) << replaced.asked.toString();
  EXPECT_EQ(replaced.asked.maybeSentSince, 1) << replaced.asked.toString();
  EXPECT_EQ(replaced.asked.maybeSentSinceNames, std::vector<std::string>{"North bank"});
  EXPECT_EQ(answer(imported, "SELECT name FROM landing WHERE id = 'lnd-1'"), "'North bank'");
  EXPECT_EQ(unsentKeys(imported),
            (std::vector<std::string>{"harvest_object_unique_printer_mark: mark-1", "landing: lnd-1"}));
}

// A file that keeps no record of whose work it holds (an earlier version's,
// or made by something else) is no older copy: its unsent records are sent
// as they are, and the question says so.
TEST_F(OutboxCarry, AFileWithoutTheRecordIsNoOlderCopyAndItsRecordsAreSentAsTheyAre) {
  const std::string sent = kSent;
  const fs::path inUse = database("app.db", kOurPairing + landing("lnd-1", "New name", sent));
  const fs::path file = database("old.db", kOurPairing + landing("lnd-1", "Old name", "NULL"));
  run(file, "DROP TABLE IF EXISTS local_database_covers; DROP TABLE IF EXISTS local_database_identity;");
  const Replaced replaced = replaceWith(inUse, file);
  EXPECT_TRUE(replaced.withoutRecord);
  EXPECT_EQ(replaced.asked.sentSince, 0);
  EXPECT_EQ(answer(file, "SELECT name FROM landing WHERE id = 'lnd-1'"), "'Old name'");
}

}  // namespace
