// The upgrade steps from every older schema version to the current one. They
// run inside the one transaction of the opening protocol (schema.cpp), with
// foreign keys switched off.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "local_db/schema.h"
#include "local_db/tables/all_tables.h"
#include "local_db/tables/database_tables.h"

namespace local_db::schema {
namespace {

// Looks the table up by its SQL name among the declared specs. An undeclared name throws, so a
// misspelled step stops the upgrade instead of being skipped.
const TableSpec& spec(std::string_view table) {
  for (const TableSpec* candidate : DatabaseTables::allTableSpecs()) {
    if (candidate->sqlName == table) return *candidate;
  }
  throw std::logic_error("no table " + std::string(table) + " is declared");
}

// Builds the table from today's declaration, not from the form it had in the version a step
// belongs to. A table made by an early step therefore already has the columns that later versions
// added, and a later step must not add them again.
void create(Session& s, std::string_view table) { s.executeScript(spec(table).createStatement()); }

void drop(Session& s, std::string_view table) { s.executeScript("DROP TABLE IF EXISTS " + std::string(table) + ";"); }

// The column's definition also comes from today's declaration. SQLite refuses to add a column that
// exists, so the caller must know that it is absent, by the starting version or through
// addColumnIfMissing.
void addColumn(Session& s, std::string_view table, std::string_view column) {
  const TableSpec& t = spec(table);
  const ColumnSpec* c = t.column(column);
  if (!c) throw std::logic_error("table " + std::string(table) + " declares no column " + std::string(column));
  s.executeScript("ALTER TABLE " + std::string(table) + " ADD COLUMN " + t.columnDefinition(*c) + ";");
}

// The column names the table has now.
std::set<std::string> columnsOf(Session& s, std::string_view table) {
  // A table that does not exist gives an empty set, not an error; adding a column to it would then
  // fail in the ALTER TABLE.
  std::set<std::string> names;
  for (ResultRow row : s.select("select name from pragma_table_info('" + std::string(table) + "')")) {
    names.insert(readText(row.at("name")));
  }
  return names;
}

// `present` is a snapshot taken by the caller and is not updated here, so one set can serve
// several different columns of a table.
void addColumnIfMissing(Session& s, const std::set<std::string>& present, std::string_view table,
                        std::string_view column) {
  if (!present.count(std::string(column))) addColumn(s, table, column);
}

// Rebuilds `table` in its declared form, filling the new column with
// `fill` (an SQL expression) or, without one, leaving it to its default.
void rebuild(Session& s, std::string_view table, std::string_view newColumn, std::optional<std::string> fill) {
  const TableSpec& t = spec(table);
  const bool foreignKeysOn = readInteger(s.select("PRAGMA foreign_keys")[0].at(std::size_t{0})) != 0;
  const bool legacyAlterTable = readInteger(s.select("PRAGMA legacy_alter_table")[0].at(std::size_t{0})) != 0;
  if (foreignKeysOn) s.executeScript("PRAGMA foreign_keys = OFF;");
  s.transaction([&] {
    // Dropping the table also drops its indexes and triggers, so their SQL is collected
    // beforehand. Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY constraints have a
    // null sql; the new table's own constraints bring them back.
    std::vector<std::string> kept;
    for (ResultRow row : s.select("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?;", sqlArgs(table))) {
      const SqlValue& sql = row.at("sql");
      if (readText(row.at("type")) != "table" && !isNull(sql)) kept.push_back(readText(sql));
    }
    const std::string copy = "tmp_for_copy_" + std::string(table);
    s.executeScript(t.createStatement(copy));
    std::string columns;
    std::string expressions;
    // The declared columns drive the copy: apart from the new one, each must already be in the old
    // table, and an old column that is no longer declared is lost with its values.
    for (const ColumnSpec& column : t.columns) {
      std::string expression;
      if (column.sqlName == newColumn) {
        // Left out of both lists, the column takes its declared default in each copied row.
        if (!fill) continue;
        expression = *fill;
      } else {
        expression = quoteIdentifier(column.sqlName);
      }
      if (!columns.empty()) {
        columns += ", ";
        expressions += ", ";
      }
      columns += quoteIdentifier(column.sqlName);
      expressions += expression;
    }
    s.executeScript("INSERT INTO " + copy + " (" + columns + ") SELECT " + expressions + " FROM " +
                    std::string(table) + ";");
    s.executeScript("DROP TABLE " + std::string(table));
    // While the table is dropped, views and triggers elsewhere may name something that does not
    // exist. The modern rename checks them and can fail; the legacy one does not. The mode is
    // changed only if it was off, and then put back.
    if (!legacyAlterTable) s.executeScript("pragma legacy_alter_table = 1;");
    s.executeScript("ALTER TABLE " + copy + " RENAME TO " + std::string(table));
    if (!legacyAlterTable) s.executeScript("pragma legacy_alter_table = 0;");
    // These statements name the original table, so they can run only once the copy has taken that
    // name.
    for (const std::string& sql : kept) s.executeScript(sql);
  });
  if (foreignKeysOn) s.executeScript("PRAGMA foreign_keys = ON;");
}

bool tableExists(Session& s, std::string_view table) {
  return !s.select("select name from sqlite_master where type='table' and name = ?", sqlArgs(table)).empty();
}

}  // namespace

// Each condition tests the version the file started from, which does not change as steps run, so a
// file goes through every step above its version in ascending order. From 32, for example, only
// the last two blocks run.
void upgrade(Session& s, int from) {
  if (from < 4) {
    create(s, "auth_session");
    create(s, "organization_context");
  }
  if (from < 5) create(s, "organization_invitation");
  // The authorization tables that version 13 replaced.
  constexpr std::array<const char*, 2> removedAuthorizationTables = {"organization_member_role",
                                                                      "authorization_permission_cache"};
  if (from < 11) {
    auto all = DatabaseTables::allTableSpecs();
    for (auto it = all.rbegin(); it != all.rend(); ++it) drop(s, (*it)->sqlName);
    // Such a file loses everything, the removed tables too: left behind they
    // would keep their rows and fail the schema check at every opening.
    for (const char* table : removedAuthorizationTables) drop(s, table);
    createAll(s);
  } else if (from < 13) {
    drop(s, removedAuthorizationTables[0]);
    // The rows of these four tables are not kept. They are dropped in the reverse of the order in
    // which they are made again.
    for (const char* table : {"system_user_role", "role_permission_grant", "role", "permission"}) drop(s, table);
    drop(s, removedAuthorizationTables[1]);
    for (const char* table : {"permission", "role", "role_permission_grant", "system_user_role"}) create(s, table);
  }
  if (from < 14) {
    for (const char* table : {"control_measurement", "log", "stem_coordinates", "stem", "sub_object", "object_definition"}) {
      drop(s, table);
    }
    for (const char* table : {"object_definition", "sub_object", "stem", "stem_coordinates", "log", "control_measurement"}) {
      create(s, table);
    }
  }
  if (from < 15) {
    drop(s, "control_measurement");
    create(s, "control_measurement");
  }
  if (from < 16) {
    for (const char* table : {"control_measurement", "harvest_object_unique_printer_mark", "log_match_criteria",
                              "control_measurement_deviation_policy"}) {
      drop(s, table);
    }
    for (const char* table : {"harvest_object_unique_printer_mark", "log_match_criteria",
                              "control_measurement_deviation_policy", "control_measurement"}) {
      create(s, table);
    }
  } else if (from < 17) {
    // Reached only from version 16: an older file has just had this table made anew with the
    // column.
    addColumn(s, "log_match_criteria", "radius_meters");
  }
  if (from < 18) {
    drop(s, "log");
    create(s, "log");
  }
  if (from < 19) {
    drop(s, "control_measurement_deviation_policy");
    create(s, "control_measurement_deviation_policy");
    // From 16 to 18 the table is still the old one and needs the column. From 15 it was made anew
    // above with the column in place, and adding it again would fail.
    if (from >= 16) addColumn(s, "control_measurement", "deviation_policy_id");
  }
  // Only a file from version 19 can have rows here, since older ones had the table remade just
  // above; those rows all become current.
  if (from < 20) rebuild(s, "control_measurement_deviation_policy", "is_current", "1");
  if (from >= 16 && from < 21) addColumn(s, "control_measurement", "measured_by_organization_id");
  if (from < 22) {
    // Decided by what the file holds, not by its version. Where the table exists, its rows are
    // kept and get the scope 'user'; the inner quotes make the fill an SQL string.
    if (!tableExists(s, "application_setting_metadata")) {
      for (const char* table : {"application", "application_release", "application_setting_metadata",
                                "application_setting"}) {
        create(s, table);
      }
    } else {
      rebuild(s, "application_setting_metadata", "scope", "'user'");
    }
    drop(s, "application_setting_proposal");
    create(s, "application_setting_proposal");
  }
  if (from < 23) {
    drop(s, "application_setting_proposal");
    create(s, "application_setting_proposal");
  }
  // Only proposals of a version 23 file survive to this point, and they get the column's default.
  if (from < 24) rebuild(s, "application_setting_proposal", "batch_id", std::nullopt);
  if (from < 25) {
    for (const char* table : {"assortment_group", "assortment_group_product", "assortment_group_outbox"}) create(s, table);
  }
  if (from < 26) {
    for (const char* table : {"landing", "forwarder_load", "forwarder_load_log"}) create(s, table);
  }
  if (from < 27) {
    // Files older than 26 got this table in the step above, with the column already in it.
    if (from == 26) addColumn(s, "forwarder_load_log", "assortment_key");
    create(s, "forwarder_load_drop");
  }
  if (from < 28) {
    // From 16 to 27 the table may lack these columns, while an older file had it made anew with
    // them. Reading the actual columns covers both cases.
    const auto present = columnsOf(s, "harvest_object_unique_printer_mark");
    addColumnIfMissing(s, present, "harvest_object_unique_printer_mark", "forwarder_load_id");
    addColumnIfMissing(s, present, "harvest_object_unique_printer_mark", "assortment_key");
  }
  // A landing table made by the step for version 26 already has this column and those of the next
  // step, so both look before adding.
  if (from < 29) addColumnIfMissing(s, columnsOf(s, "landing"), "landing", "outline");
  if (from < 30) addColumnIfMissing(s, columnsOf(s, "landing"), "landing", "deleted_at");
  if (from < 31) addColumnIfMissing(s, columnsOf(s, "forwarder_load_log"), "forwarder_load_log", "released_at");
  if (from < 32) create(s, "forwarder_load_track");
  if (from < 33) {
    // As with the printer marks, a file from before 16 already has these columns through the table
    // made anew above.
    const auto present = columnsOf(s, "control_measurement");
    for (const char* column : {"butt_log", "candidate_count", "runner_up_margin"}) {
      addColumnIfMissing(s, present, "control_measurement", column);
    }
  }
  if (from < 34) create(s, "machine_event_outbox");
}

}  // namespace local_db::schema
