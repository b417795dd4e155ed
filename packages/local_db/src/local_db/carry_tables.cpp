#include "local_db/carry_tables.h"

#include <algorithm>
#include <utility>

#include "local_db/dao/dao_support.h"
#include "local_db/row_readability.h"
#include "local_db/schema.h"

namespace local_db {
namespace {

// Fields are positional (table, load, records, countsLoad, counted, goneOnceSent), so an entry
// that sets a late one must spell out those before it: landing writes true, true only to reach its
// "1". The order of entries is the order rows are taken in, with forwarder_load ahead of the log,
// drop and track rows that name it.
constexpr CarriedTable kCarriedTables[] = {
    {"log_match_criteria", nullptr, &KeptOutboxRows::logMatchCriteria},
    {"harvest_object_unique_printer_mark", nullptr, &KeptOutboxRows::markings},
    {"control_measurement", nullptr, &KeptOutboxRows::controlMeasurements},
    {"landing", nullptr, &KeptOutboxRows::landings, true, true, "1"},
    {"forwarder_load", "id"},
    {"forwarder_load_log", "forwarder_load_id", nullptr, true, true, "1"},
    {"forwarder_load_drop", "forwarder_load_id"},
    {"forwarder_load_track", "forwarder_load_id", nullptr, false},
    {"application_setting", nullptr, &KeptOutboxRows::settings},
    {"assortment_group_outbox", nullptr, &KeptOutboxRows::assortmentGroupObjects, true, true, "1"},
    {"assortment_group", nullptr, nullptr, true, false, "1"},
    {"assortment_group_product", nullptr, nullptr, true, false, "1"},
    {"machine_event_outbox", nullptr},
};

}  // namespace

std::span<const CarriedTable> carriedTables() { return kCarriedTables; }

// For columns id and name, with a = "r", b = "t" and op = " IS ", this gives r.id IS t.id AND
// r.name IS t.name, with the names quoted. The operator matters for NULL: " IS " matches two
// NULLs, " = " does not.
std::string sameColumns(const std::vector<std::string>& columns, const std::string& a, const char* op,
                        const std::string& b) {
  std::string sql;
  for (const std::string& column : columns) {
    const std::string name = quoteIdentifier(column);
    sql += (sql.empty() ? "" : " AND ") + (a + "." + name + op + b + "." + name);
  }
  return sql;
}

std::string waitingRow(const std::string& table, const std::string& alias, const std::string& schemaName) {
  const std::string r = alias.empty() ? std::string() : alias + ".";
  // The parentheses keep the OR together when a caller joins this with other conditions by AND.
  if (table == "forwarder_load_log") return "(" + r + "synced_at IS NULL OR " + r + "released_at IS NOT NULL)";
  if (table == "forwarder_load_track") {
    std::string loads = kLoadsWithUnsentWork;
    // The shared subquery names its tables without a schema, so each "FROM x" is turned into "FROM
    // schema.x"; otherwise SQLite could resolve x in another attached database. The 5 is the
    // length of "FROM ", and searching on from at + 1 finds the next one without meeting the same
    // one again.
    for (std::size_t at = loads.find("FROM "); at != std::string::npos; at = loads.find("FROM ", at + 1)) {
      loads.insert(at + 5, schemaName + ".");
    }
    return r + "forwarder_load_id IN " + loads;
  }
  if (table == "assortment_group" || table == "assortment_group_product") {
    return r + "harvest_object_id IN (SELECT harvest_object_id FROM " + schemaName + ".assortment_group_outbox)";
  }
  // Being in an outbox table is itself the mark of waiting, so every row qualifies.
  if (table == "assortment_group_outbox" || table == "machine_event_outbox") return "1";
  return r + "synced_at IS NULL";
}

std::string carriedRowName(Session& s, const std::string& table, const std::string& r, const std::string& schemaName) {
  if (table == "log_match_criteria" || table == "control_measurement_deviation_policy") return r + ".name";
  if (table == "landing") return "COALESCE(" + r + ".name, " + r + ".id)";
  if (table == "harvest_object_unique_printer_mark" || table == "control_measurement") {
    return r + ".marking_row_1 || ' ' || " + r + ".marking_row_2";
  }
  if (table == "system_user") return r + ".email";
  if (table == "machine_event_outbox") return r + ".type";
  if (table == "assortment_group_outbox") {
    // The object's name is looked up in main whatever schemaName is; an object missing there, or
    // without a name, is shown by its id.
    return "COALESCE((SELECT h.object_name FROM main.harvest_object h WHERE h.id = " + r +
           ".harvest_object_id), CAST(" + r + ".harvest_object_id AS TEXT))";
  }
  if (table == "forwarder_load_log") {
    return r + ".machine_id || '-' || " + r + ".object_key || '-' || " + r + ".stem_number || '-' || " + r +
           ".log_key || ' / ' || " + r + ".forwarder_load_id";
  }
  if (table == "forwarder_load_drop") return r + ".forwarder_load_id || ' / ' || " + r + ".assortment_key";
  if (table == "assortment_group") return "COALESCE(" + r + ".name, " + r + ".id)";
  // A key of columns a and b becomes CAST(r.a AS TEXT) || ' / ' || CAST(r.b AS TEXT), the columns
  // in key order. A table without a declared key gives the empty SQL string, so the result is
  // still a valid expression.
  std::string key;
  for (const std::string& column : primaryKeyOf(s, table, schemaName)) {
    key += (key.empty() ? "CAST(" : " || ' / ' || CAST(") + r + "." + quoteIdentifier(column) + " AS TEXT)";
  }
  return key.empty() ? "''" : key;
}

std::vector<std::string> columnsOf(Session& s, const std::string& schemaName, const std::string& table) {
  std::vector<std::string> names;
  for (ResultRow row : s.select("SELECT name FROM pragma_table_info(?, ?)", sqlArgs(table, schemaName))) {
    names.push_back(readText(row.at(std::size_t{0})));
  }
  return names;
}

// SQLite's pk is 0 for a column outside the key and otherwise its position in the key from 1, so
// the filter and the order give a composite key as it was declared.
std::vector<std::string> primaryKeyOf(Session& s, const std::string& table, const std::string& schemaName) {
  std::vector<std::string> columns;
  for (ResultRow row : s.select("SELECT name FROM pragma_table_info(?, ?) WHERE pk > 0 ORDER BY pk",
                                sqlArgs(table, schemaName))) {
    columns.push_back(readText(row.at(std::size_t{0})));
  }
  return columns;
}

std::string readableValuesIn(Session& s, const std::string& table, const std::string& alias) {
  const TableSpec* spec = declaredTable(table);
  // A table the program does not declare has no column rules to test against, so its rows all
  // count as readable.
  if (!spec) return "1";
  const auto present = columnsOf(s, "main", table);
  std::vector<const ColumnSpec*> columns;
  for (const ColumnSpec& column : spec->columns) {
    // A source with fewer columns than the program declares is tested on those it has; naming an
    // absent one would break the statement.
    if (std::find(present.begin(), present.end(), std::string(column.sqlName)) == present.end()) continue;
    columns.push_back(&column);
  }
  return readableColumns(columns, alias);
}

ScopedFunction::ScopedFunction(Connection& connection, std::string name, void* data, Body body)
    : _connection(connection), _name(std::move(name)) {
  // No destructor callback is given for data, so SQLite does not free it: the caller must keep it
  // alive as long as this object. If registration fails the constructor throws, and the destructor
  // does not run.
  const int rc = sqlite3_create_function_v2(_connection.handle(), _name.c_str(), 1, SQLITE_UTF8, data, body, nullptr,
                                            nullptr, nullptr);
  if (rc != SQLITE_OK) throwSqliteError(_connection.handle(), rc, "register " + _name);
}

ScopedFunction::~ScopedFunction() {
  // Null callbacks remove the function, but only with the same name, argument count and encoding
  // as at registration. SQLite refuses this while statements are running on the connection, so
  // they should be finished before this object goes.
  sqlite3_create_function_v2(_connection.handle(), _name.c_str(), 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
}

}  // namespace local_db
