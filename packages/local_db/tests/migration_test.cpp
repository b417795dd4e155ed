// Opening database files of older schema versions: each reaches version 34,
// passes the schema check and keeps the rows the upgrade steps keep.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "foundation/logger.h"
#include "database_fixture.h"
#include "local_db/database_files.h"
#include "old_versions.h"

using namespace local_db;
using local_db_testing::buildOldDatabase;
using local_db_testing::DatabaseTest;
using local_db_testing::execute;
using local_db_testing::OldLayout;
using testing_support::runTask;

namespace {

// Rows that versions from 11 on have kept ever since.
const char* kUsersAndOrganizations =
    "INSERT INTO system_user VALUES ('u1', '2024-01-01T00:00:00.000Z', 'u1@example.com', 'harvester', NULL);"
    "INSERT INTO organization VALUES (1, '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z', NULL, 0, 'Skog AB', "
    "'556677');"
    "INSERT INTO harvest_object VALUES (1, 'OBJ', 'K', 'N');";

// Damages the first data page of `table`: its cell count is set far beyond
// what the page holds.
void damageTable(const std::filesystem::path& file, const std::string& table) {
  // SQLite itself is asked where the table starts. The inner block ends the connection before the
  // file is written to directly, so the two do not overlap.
  std::int64_t pageSize = 0, rootPage = 0;
  {
    auto connection = Connection::open(file);
    Session session(*connection);
    pageSize = readInteger(session.select("PRAGMA page_size")[0].at(std::size_t{0}));
    rootPage = readInteger(session.select("SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'")[0].at(
        std::size_t{0}));
  }
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  // Pages are numbered from 1 and the cell count is the two bytes at offset 3 of the page header.
  // With root page 5 and pages of 4096 bytes, the write starts at 4 * 4096 + 3 = 16387; two bytes
  // of 0xFF make the count 65535.
  bytes.seekp((rootPage - 1) * pageSize + 3);
  bytes.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFF));
}

// Reads the whole file in binary mode, so that two calls can be compared byte for byte.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The database is opened by the first query, and opening runs the upgrade. A test therefore first
// builds the old file, then fills it through execute, and only then queries it; rows meant to go
// through the upgrade must be in place before that query.
class MigrationTest : public DatabaseTest {
 protected:
  // Opens the file; expects no schema mismatch and version 34.
  void openUpgraded() {
    // Capturing has to start before the query below, because that query opens the file and so
    // produces the log lines of the upgrade and the schema check.
    testing::internal::CaptureStdout();
    const SqlValue version = cell("PRAGMA user_version");
    foundation::logger().flush();  // a repeat of the last round's line is held back until then
    const std::string output = testing::internal::GetCapturedStdout();
    // During opening a schema mismatch is only logged, so the output has to be searched. The
    // direct call of the validation below reports by throwing instead.
    EXPECT_EQ(output.find("error validating database schema"), std::string::npos) << output;
    EXPECT_EQ(version, SqlValue(std::int64_t{34}));
    EXPECT_NO_THROW(runTask(validateDatabaseSchema(database())));
    // SQLite keeps this setting per connection and not in the file, so it has to be asked of the
    // database as opened, after the upgrade has finished.
    EXPECT_EQ(cell("PRAGMA foreign_keys"), SqlValue(std::int64_t{1}));
  }

  std::vector<std::string> columns(const std::string& table) {
    return run([table](Session& s) {
      std::vector<std::string> names;
      // For a table that does not exist this yields no rows instead of an error, so hasColumn then
      // answers false.
      for (ResultRow row : s.select("select name from pragma_table_info('" + table + "')")) {
        names.push_back(readText(row.at("name")));
      }
      return names;
    });
  }

  bool hasColumn(const std::string& table, const std::string& column) {
    auto names = columns(table);
    return std::count(names.begin(), names.end(), column) == 1;
  }
};

TEST_F(MigrationTest, Version3LosesEverythingAndGetsFreshTables) {
  buildOldDatabase(file(), {.version = 3});
  execute(file(), kUsersAndOrganizations);
  openUpgraded();
  // Counting fails on a table that does not exist, so a result of 0 shows both that the table was
  // created and that it is empty.
  for (const TableSpec* table : DatabaseTables::allTableSpecs()) {
    EXPECT_EQ(count(std::string(table->sqlName)), 0) << table->sqlName;
  }
}

TEST_F(MigrationTest, Version12KeepsUsersAndOrganizationsAndReplacesTheAuthorizationTables) {
  buildOldDatabase(file(), {.version = 12});
  // The role and permission rows are there to be lost; without them the zero counts below would
  // hold even if the old tables had been kept.
  execute(file(), std::string(kUsersAndOrganizations) +
                      "INSERT INTO role VALUES (1, 'admin', 'organization', 'Admin');"
                      "INSERT INTO permission VALUES (1, 'read');");
  openUpgraded();
  EXPECT_EQ(count("system_user"), 1);
  EXPECT_EQ(count("organization"), 1);
  EXPECT_EQ(count("harvest_object"), 1);
  // The tables exist again but are empty, whereas the two names checked next must be gone from the
  // schema altogether.
  EXPECT_EQ(count("role"), 0);
  EXPECT_EQ(count("permission"), 0);
  EXPECT_EQ(cell("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('organization_member_role', "
                 "'authorization_permission_cache')"),
            SqlValue(std::int64_t{0}));
}

TEST_F(MigrationTest, Version16KeepsCriteriaAndMeasurementsAndGainsTheirColumns) {
  buildOldDatabase(file(), {.version = 16});
  // The criteria insert names no columns, so its nine values must match the old table exactly; it
  // would fail if that table already had radius_meters. The measurement names its columns and
  // leaves out those that the upgrade adds.
  execute(file(), std::string(kUsersAndOrganizations) +
                      "INSERT INTO log_match_criteria VALUES ('C', 3, NULL, 'Standard', '', 10, 10, 10, 50);"
                      "INSERT INTO control_measurement (id, organization_id, harvest_object_id, "
                      "log_match_criteria_id, machine_id, object_key, stem_number, log_key, marking_row_1, "
                      "marking_row_2, top_ob, mid_ob, butt_ob, length, system_user_id, measurement_date) VALUES "
                      "('M', 3, 1, 'C', 5, 7, 1, 1, 'OBJ1', 'ABC', 180, 200, 220, 4300, 'u1', "
                      "'2024-01-01T00:00:00.000Z');");
  openUpgraded();
  EXPECT_EQ(count("log_match_criteria"), 1);
  EXPECT_EQ(count("control_measurement"), 1);
  EXPECT_TRUE(hasColumn("log_match_criteria", "radius_meters"));
  for (const char* column : {"deviation_policy_id", "measured_by_organization_id", "butt_log", "candidate_count",
                             "runner_up_margin"}) {
    EXPECT_TRUE(hasColumn("control_measurement", column)) << column;
  }
  // The current mapping reads the upgraded rows, which shows that the old values can be found
  // under today's column names. Columns that the upgrade added hold null in old rows and come back
  // as nullopt.
  auto criteria = run([](Session& s) { return LogMatchCriteria::map(s.select("SELECT * FROM log_match_criteria")[0]); });
  EXPECT_EQ(criteria.name, "Standard");
  EXPECT_EQ(criteria.radiusMeters, std::nullopt);
  auto measurement = run([](Session& s) { return ControlMeasurement::map(s.select("SELECT * FROM control_measurement")[0]); });
  EXPECT_EQ(measurement.logMatchCriteriaId, "C");
  EXPECT_EQ(measurement.deviationPolicyId, std::nullopt);
}

TEST_F(MigrationTest, Version21KeepsItsSettingDefinitionsWithScopeUser) {
  buildOldDatabase(file(), {.version = 21});
  // The definitions are written without a scope; the upgrade has to supply it for both.
  execute(file(),
          "INSERT INTO application VALUES (1, '2024-01-01T00:00:00.000 +01:00', '2024-01-01T00:00:00.000 +01:00', 1, "
          "'brannoc', '');"
          "INSERT INTO application_release VALUES (1, '2024-01-01T00:00:00.000 +01:00', 1, 1, '', 'Initial release');"
          "INSERT INTO application_setting_metadata (id, created_at, updated_at, version, application_id, path, type, "
          "name, description, default_value, min_value, max_value, unit, enum_options) VALUES "
          "(1, '2024-01-01T00:00:00.000 +01:00', '2024-01-01T00:00:00.000 +01:00', 1, 1, 'printer/font', 'int', "
          "'Font', '', '1', '0', '9', '', ''),"
          "(2, '2024-01-01T00:00:00.000 +01:00', '2024-01-01T00:00:00.000 +01:00', 1, 1, 'printer/bold', 'int', "
          "'Bold', '', '0', '0', '3', '', '');");
  openUpgraded();
  EXPECT_EQ(count("application_setting_metadata"), 2);
  EXPECT_EQ(cell("SELECT COUNT(*) FROM application_setting_metadata WHERE scope = 'user'"), SqlValue(std::int64_t{2}));
  EXPECT_EQ(count("application"), 1);
  EXPECT_TRUE(hasColumn("application_setting_proposal", "batch_id"));
}

TEST_F(MigrationTest, Version21WithoutSettingsTablesGetsThem) {
  // The version number alone does not tell whether the settings tables exist: this file has the
  // same version as the one above but lacks them, so the upgrade has to create them.
  buildOldDatabase(file(), {.version = 21, .settingsTables = false});
  openUpgraded();
  for (const char* table : {"application", "application_release", "application_setting_metadata",
                            "application_setting", "application_setting_proposal"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
}

TEST_F(MigrationTest, Version25GetsForwardingTablesInTheirLatestForm) {
  buildOldDatabase(file(), {.version = 25});
  openUpgraded();
  // The claim table is new to this file and so has to end up with the columns that files from
  // version 26 on gain separately. A step that added one of them a second time would fail with a
  // duplicate column error.
  EXPECT_TRUE(hasColumn("forwarder_load_log", "assortment_key"));
  EXPECT_TRUE(hasColumn("forwarder_load_log", "released_at"));
  EXPECT_EQ(count("forwarder_load_drop"), 0);
}

TEST_F(MigrationTest, Version26GainsTheAssortmentKeyOfClaims) {
  buildOldDatabase(file(), {.version = 26});
  // The two claims differ only in log_key, 1 and 2. Both must remain separate rows after the
  // column is added.
  execute(file(),
          "INSERT INTO forwarder_load VALUES ('F', 1, 1, NULL, '[]', '2024-01-01T00:00:00.000Z', NULL, NULL, NULL);"
          "INSERT INTO forwarder_load_log (machine_id, object_key, stem_number, log_key, forwarder_load_id) VALUES "
          "(5, 7, 1, 1, 'F'), (5, 7, 1, 2, 'F');");
  openUpgraded();
  EXPECT_TRUE(hasColumn("forwarder_load_log", "assortment_key"));
  EXPECT_EQ(count("forwarder_load_log"), 2);
  EXPECT_EQ(count("forwarder_load"), 1);
}

TEST_F(MigrationTest, Versions27To30AddTheirColumnsOnceWhetherPresentOrNot) {
  for (int version = 27; version <= 30; ++version) {
    // The version number does not tell whether a file already has the later columns, so each
    // version is tried both ways. With them present, an unconditional ALTER TABLE would fail on a
    // duplicate name; without them, a skipped step would leave a gap.
    for (bool present : {false, true}) {
      SCOPED_TRACE("version " + std::to_string(version) + (present ? " with" : " without") + " the columns");
      // The database of the previous round must be closed before its file is replaced, so that the
      // next query opens the new one.
      closeDatabase();
      std::filesystem::remove(file());
      buildOldDatabase(file(), {.version = version, .laterColumnsPresent = present});
      // Naming the columns lets one insert fit both layouts, with and without outline and
      // deleted_at.
      execute(file(), "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, created_at) "
                      "VALUES ('L', 1, 1, 60.5, 15.5, '2024-01-01T00:00:00.000Z');");
      openUpgraded();
      EXPECT_EQ(count("landing"), 1);
      for (const char* column : {"outline", "deleted_at"}) EXPECT_TRUE(hasColumn("landing", column)) << column;
      EXPECT_TRUE(hasColumn("forwarder_load_log", "released_at"));
      EXPECT_TRUE(hasColumn("harvest_object_unique_printer_mark", "assortment_key"));
    }
  }
}

TEST_F(MigrationTest, Version33KeepsEverythingAndGainsTheEventOutbox) {
  buildOldDatabase(file(), {.version = 33});
  execute(file(), std::string(kUsersAndOrganizations) +
                      "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, created_at) "
                      "VALUES ('L', 1, 1, 60.5, 15.5, '2024-01-01T00:00:00.000Z');");
  openUpgraded();
  EXPECT_EQ(count("system_user"), 1);
  EXPECT_EQ(count("landing"), 1);
  // Version 33 is one step short of the current schema, and this empty table is what that step
  // brings.
  EXPECT_EQ(count("machine_event_outbox"), 0);
}

TEST_F(MigrationTest, ADamagedFileIsRefusedBeforeAnyUpgradeOrWriteAndStaysAsItWas) {
  // Version 33 needs an upgrade and version 34 does not; the damage has to be found on both paths.
  for (int version : {33, 34}) {
    SCOPED_TRACE(version);
    closeDatabase();
    std::filesystem::remove(file());
    buildOldDatabase(file(), {.version = version});
    // The user comes first in the script, because each proposal names u1 as its target.
    std::string proposals = kUsersAndOrganizations;
    for (int i = 0; i < 20; ++i) {
      proposals += "INSERT INTO application_setting_proposal (id, created_at, target_system_user_id, setting_path, "
                   "proposed_value, proposed_by_system_user_id) VALUES ('p" +
                   std::to_string(i) + "', '2024-01-01T00:00:00.000Z', 'u1', 'printer/font', '3', 'support');";
    }
    execute(file(), proposals);
    damageTable(file(), "application_setting_proposal");
    // Taken after the damage and before the first opening, so that any later difference comes from
    // the opening itself.
    const std::string before = contents(file());

    testing::internal::CaptureStdout();
    try {
      count("system_user");  // a table the damage does not touch
      ADD_FAILURE() << "the damaged file was opened";
    } catch (const schema::DamagedDatabaseException& e) {
      EXPECT_NE(std::string(e.what()).find("is damaged and was not opened"), std::string::npos) << e.what();
    }
    foundation::logger().flush();  // a repeat of the last round's line is held back until then
    const std::string output = testing::internal::GetCapturedStdout();
    // The refusal must also reach the log, not just the caller that happened to open the file.
    EXPECT_NE(output.find("local_db: The database file"), std::string::npos) << "not logged: " << output;
    // Closing first means that a write made while closing would show up in the comparison as well.
    closeDatabase();
    // The plain comparison keeps two whole binary files out of the failure message.
    EXPECT_TRUE(contents(file()) == before) << "the damaged file was written to";
  }
}

TEST_F(MigrationTest, AFailingStepLeavesTheOldFileAsItWas) {
  // One way to make an upgrade fail midway: conflict is SQL that is run on the finished old file
  // so that a later step collides with it, and expectedError is a part of the resulting message.
  struct Case {
    const char* name;
    OldLayout layout;
    std::string conflict;
    std::string expectedError;
  };
  // The first case already has the column that the upgrade from version 26 adds. The second puts a
  // view under the name of the temporary table used to rebuild application_setting_proposal.
  const std::vector<Case> cases = {
      {"a column the step adds", {.version = 26},
       "ALTER TABLE forwarder_load_log ADD COLUMN assortment_key TEXT;", "duplicate column name: assortment_key"},
      {"an object in the rebuild's way", {.version = 23},
       "CREATE VIEW tmp_for_copy_application_setting_proposal AS SELECT 1;", "because it is a view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closeDatabase();
    std::filesystem::remove(file());
    buildOldDatabase(file(), c.layout);
    execute(file(), std::string(kUsersAndOrganizations) + c.conflict);
    try {
      count("system_user");
      ADD_FAILURE() << "the opening succeeded";
    } catch (const SqliteException& e) {
      EXPECT_NE(std::string(e.what()).find(c.expectedError), std::string::npos) << e.what();
    }
    closeDatabase();
    // This opens the file directly instead of through the fixture's database, so no second upgrade
    // attempt runs and the file is seen as the failed one left it.
    auto connection = Connection::open(file());
    Session session(*connection);
    // A version that had moved on would make the next opening skip steps whose changes were
    // undone.
    EXPECT_EQ(session.select("PRAGMA user_version")[0].at(std::size_t{0}), SqlValue(std::int64_t{c.layout.version}));
    EXPECT_EQ(session.select("SELECT COUNT(*) FROM system_user")[0].at(std::size_t{0}), SqlValue(std::int64_t{1}));
    EXPECT_TRUE(session.select("SELECT name FROM sqlite_master WHERE name = 'machine_event_outbox'").empty())
        << "no step of the failed upgrade stays";
  }
}

TEST_F(MigrationTest, CurrentAndNewerFilesRunNoUpgradeStep) {
  // Version 34 is the current one, and 40 stands for a file written by a newer program.
  for (int version : {34, 40}) {
    SCOPED_TRACE(version);
    closeDatabase();
    std::filesystem::remove(file());
    buildOldDatabase(file(), {.version = 34});
    // Without deleted_at: an upgrade step would add it.
    execute(file(), "ALTER TABLE landing DROP COLUMN deleted_at; PRAGMA user_version = " + std::to_string(version) + ";");
    testing::internal::CaptureStdout();
    // The missing column does not stop the opening: the query still works and the mismatch is only
    // logged.
    EXPECT_EQ(count("landing"), 0);
    foundation::logger().flush();  // a repeat of the last round's line is held back until then
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("column deleted_at is missing"), std::string::npos) << "only checked: " << output;
    // With deleted_at still absent, the check has reported the difference without repairing it.
    EXPECT_FALSE(hasColumn("landing", "deleted_at"));
    // A newer file also keeps its number: 40 is not lowered to 34.
    EXPECT_EQ(cell("PRAGMA user_version"), SqlValue(std::int64_t{version}));
  }
}
