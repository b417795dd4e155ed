/*
 * Creates a SQLite file in an earlier schema's shape by starting from the current table specs and
 * leaving out what came later. The builder asks one predicate about each table and another about
 * each column, then stamps the version number, all in one transaction. A layout value carries the
 * version and two flags for versions whose files came in more than one shape. Because the specs
 * are the current ones, a table or column added to them also appears in old files until a
 * predicate excludes it.
 */
#pragma once

// Builds database files as older versions of the program left them, from
// the column lists of the upgrade table: which tables a version had and
// which columns the later steps add.

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "local_db/sqlite.h"
#include "local_db/tables/database_tables.h"

namespace local_db_testing {

// With the defaults both predicates answer true for every name, so nothing is left out.
struct OldLayout {
  int version = 34;
  // Version 21 files exist with and without the settings tables.
  bool settingsTables = true;
  // Files of versions 27 to 30 whose tables already have the columns that
  // the later steps add (outline, deleted_at, released_at, forwarder_load_id,
  // assortment_key).
  bool laterColumnsPresent = false;
};

// A table not listed here counts as present in every version.
inline bool tableExisted(std::string_view table, const OldLayout& layout) {
  const int v = layout.version;
  if (table == "auth_session" || table == "organization_context") return v >= 4;
  if (table == "organization_invitation") return v >= 5;
  if (table == "application" || table == "application_release" || table == "application_setting_metadata" ||
      table == "application_setting") {
    // The flag matters at version 21 alone: 20 never has these tables and 22 has them whatever it
    // says.
    return v >= 22 || (v == 21 && layout.settingsTables);
  }
  if (table == "application_setting_proposal") return v >= 22;
  // rfind from position 0 is a prefix test, so this also covers assortment_group_product and
  // assortment_group_outbox.
  if (table.rfind("assortment_group", 0) == 0) return v >= 25;
  if (table == "landing" || table == "forwarder_load" || table == "forwarder_load_log") return v >= 26;
  if (table == "forwarder_load_drop") return v >= 27;
  if (table == "forwarder_load_track") return v >= 32;
  if (table == "machine_event_outbox") return v >= 34;
  return true;
}

// A test "v > n" means the step away from version n adds the column: radius_meters is missing at
// 16 and there at 17. Columns not listed count as present. The answer matters only for tables that
// tableExisted accepts.
inline bool columnExisted(std::string_view table, std::string_view column, const OldLayout& layout) {
  const int v = layout.version;
  const bool later = layout.laterColumnsPresent;
  const std::pair<std::string_view, std::string_view> key{table, column};
  using P = std::pair<std::string_view, std::string_view>;
  if (key == P{"log_match_criteria", "radius_meters"}) return v > 16;
  if (key == P{"control_measurement", "deviation_policy_id"}) return v > 18;
  if (key == P{"control_measurement", "measured_by_organization_id"}) return v > 20;
  if (table == "control_measurement" && (column == "butt_log" || column == "candidate_count" || column == "runner_up_margin")) {
    return v > 32;
  }
  if (key == P{"control_measurement_deviation_policy", "is_current"}) return v > 19;
  if (key == P{"application_setting_metadata", "scope"}) return v > 21;
  if (key == P{"application_setting_proposal", "batch_id"}) return v > 23;
  // Only version 26 lacks this column. Earlier versions also get true here, but they have no
  // forwarder_load_log table to put it in.
  if (key == P{"forwarder_load_log", "assortment_key"}) return v != 26;
  // A version 28 file normally lacks released_at, but has it when laterColumnsPresent is set.
  if (key == P{"forwarder_load_log", "released_at"}) return v > 30 || later;
  if (table == "harvest_object_unique_printer_mark" && (column == "forwarder_load_id" || column == "assortment_key")) {
    return v > 27 || later;
  }
  if (key == P{"landing", "outline"}) return v > 28 || later;
  if (key == P{"landing", "deleted_at"}) return v > 29 || later;
  return true;
}

// The file must not already hold these tables, since the CREATE TABLE statements would then fail.
inline void buildOldDatabase(const std::filesystem::path& file, const OldLayout& layout) {
  auto connection = local_db::Connection::open(file);
  connection->executeScript("BEGIN");
  for (const local_db::TableSpec* table : local_db::DatabaseTables::allTableSpecs()) {
    if (!tableExisted(table->sqlName, layout)) continue;
    std::string sql = "CREATE TABLE \"" + std::string(table->sqlName) + "\" (";
    bool first = true;
    for (const local_db::ColumnSpec& column : table->columns) {
      if (!columnExisted(table->sqlName, column.sqlName, layout)) continue;
      // The flag flips only after a column is written, so skipped leading columns leave no stray
      // comma.
      sql += (first ? "" : ", ") + table->columnDefinition(column);
      first = false;
    }
    // Constraints are copied unfiltered: one that names a column left out above makes SQLite
    // reject the table.
    for (std::string_view constraint : table->customConstraints) sql += ", " + std::string(constraint);
    connection->executeScript(sql + ");");
  }
  // Each table gets a row, so an upgrade meets data there and not just empty tables.
  if (layout.version < 13) {
    // The authorization tables of those versions, replaced by version 13.
    connection->executeScript(
        "CREATE TABLE organization_member_role (member_id INTEGER NOT NULL, role_id INTEGER NOT NULL);"
        "CREATE TABLE authorization_permission_cache (system_user_id TEXT NOT NULL, permissions TEXT NOT NULL);"
        "INSERT INTO organization_member_role VALUES (7, 1);"
        "INSERT INTO authorization_permission_cache VALUES ('u1', '[]');");
  }
  connection->executeScript("PRAGMA user_version = " + std::to_string(layout.version) + ";");
  connection->executeScript("COMMIT");
}

inline void execute(const std::filesystem::path& file, const std::string& sql) {
  auto connection = local_db::Connection::open(file);
  connection->executeScript(sql);
}

}  // namespace local_db_testing
