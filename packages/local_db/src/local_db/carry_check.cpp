#include "local_db/carry_check.h"

#include <algorithm>
#include <iterator>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "local_db/carry_support.h"
#include "local_db/dao/dao_support.h"
#include "local_db/dao/sign_out_cache_dao.h"
#include "local_db/row_readability.h"

namespace local_db {
namespace {

const std::string kSource = "main";

// The tables whose rows the carry writes: those above, and those whose rows
// carried rows name, which it brings along.
// The mirror of the harvest (objects, stems, logs) is not among them: the
// next sync fills it in.
constexpr std::array<const char*, 5> kBroughtAlong = {"control_measurement_deviation_policy", "system_user",
                                                      "application", "application_release",
                                                      "application_setting_metadata"};

bool writtenByCarry(const std::string& table) {
  for (const CarriedTable& carried : carriedTables()) {
    if (table == carried.table) return true;
  }
  return std::find(kBroughtAlong.begin(), kBroughtAlong.end(), table) != kBroughtAlong.end();
}

// "a.x IS b.x AND ..." over `columns`; true for none.
std::string agree(const std::vector<std::string>& columns, const std::string& a, const std::string& b) {
  const std::string sql = sameColumns(columns, a, " IS ", b);
  return sql.empty() ? "1" : "(" + sql + ")";
}

// The declared references of the target's `table`: each the parent table
// and the columns of both sides.
struct Reference {
  std::string parent;
  std::vector<std::string> from;
  std::vector<std::string> to;
};
std::map<std::int64_t, Reference> referencesOf(Session& s, const std::string& table) {
  std::map<std::int64_t, Reference> references;
  for (ResultRow row : s.select("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?, ?) "
                                "ORDER BY id, seq",
                                sqlArgs(table, std::string(kCarryTarget)))) {
    Reference& reference = references[readInteger(row.at(std::size_t{0}))];
    reference.parent = readText(row.at(std::size_t{1}));
    reference.from.push_back(readText(row.at(std::size_t{2})));
    if (!isNull(row.at(std::size_t{3}))) reference.to.push_back(readText(row.at(std::size_t{3})));
  }
  for (auto& [id, reference] : references) {
    // A reference without columns names the primary key.
    if (reference.to.empty()) reference.to = primaryKeyOf(s, reference.parent, kCarryTarget);
  }
  return references;
}

// SQL true for a row `np` of the target's `parent` and a row `ns` of the
// source's that are the same thing under other ids, as the carry takes
// them: a setting's definition of the same path and a release of the same
// version, each of the application of the same name (they are numbered
// apart in each file), or else rows of the same value of one of the
// table's other unique keys (a criterion's name, a marking's printed rows,
// a user's e-mail); none where rows of the table are told apart by their
// id alone.
std::string sameThing(Session& s, const std::string& parent) {
  const std::string t = kCarryTarget;
  const auto sameApplication = [&](const char* column) {
    return std::string("np.") + column + " = ns." + column + " AND (SELECT a.name FROM " + t +
           ".application a WHERE a.id = np.application_id) = (SELECT a.name FROM main.application a WHERE a.id = "
           "ns.application_id)";
  };
  if (parent == "application_setting_metadata") return sameApplication("path");
  if (parent == "application_release") return sameApplication("version");
  const auto key = primaryKeyOf(s, parent, t);
  std::string sql;
  for (ResultRow index : s.select("SELECT name FROM pragma_index_list(?, ?) WHERE \"unique\" = 1 AND partial = 0",
                                  sqlArgs(parent, t))) {
    std::vector<std::string> columns;
    bool plain = true;
    for (ResultRow column :
         s.select("SELECT name FROM pragma_index_info(?, ?)", sqlArgs(readText(index.at(std::size_t{0})), t))) {
      if (isNull(column.at(std::size_t{0}))) plain = false;
      else columns.push_back(readText(column.at(std::size_t{0})));
    }
    if (!plain || columns.empty() || columns == key) continue;
    sql += (sql.empty() ? "(" : " OR (") + sameColumns(columns, "np", " = ", "ns") + ")";
  }
  return sql;
}

// How two rows of `table` are compared to hold the same: by value in the
// columns both files have (the primary key, a claim's load, references into
// the mirror and to rows the carry copies by their id among them), and by
// what they name in the references to rows a carried row may name under
// another id in the target (`named`: the column, the parent, its key
// column, and the SQL of sameThing).
struct Compared {
  struct Named {
    std::string column;
    std::string parent;
    std::string to;
    std::string same;
  };
  std::vector<std::string> plain;
  std::vector<Named> named;
};

Compared comparedColumns(Session& s, const std::string& table) {
  Compared compared;
  const auto key = primaryKeyOf(s, table, kCarryTarget);
  for (const auto& [id, reference] : referencesOf(s, table)) {
    if (reference.from.size() != 1 || reference.to.size() != 1 || !writtenByCarry(reference.parent)) continue;
    if (std::find(key.begin(), key.end(), reference.from[0]) != key.end()) continue;
    if (reference.from[0] == "forwarder_load_id") continue;  // a claim, drop or track of another load is another row
    const std::string same = sameThing(s, reference.parent);
    if (same.empty()) continue;
    compared.named.push_back({reference.from[0], reference.parent, reference.to[0], same});
  }
  const auto source = columnsOf(s, kSource, table);
  for (const std::string& column : columnsOf(s, kCarryTarget, table)) {
    const bool inKey = std::find(key.begin(), key.end(), column) != key.end();
    const bool named = std::any_of(compared.named.begin(), compared.named.end(),
                                   [&](const Compared::Named& n) { return n.column == column; });
    if (!inKey && (named || std::find(source.begin(), source.end(), column) == source.end())) continue;
    compared.plain.push_back(column);
  }
  return compared;
}

// SQL true where the target's row `a` and the source's row `b` of a table
// compared so hold the same: the same values, and references that name
// the same thing (the same id, or the same thing under another id in the
// target, sameThing; a release the source lacks may be any of the
// target's).
std::string agreeAcross(const Compared& compared, const std::string& a, const std::string& b) {
  std::string sql = agree(compared.plain, a, b);
  for (const Compared::Named& named : compared.named) {
    const std::string column = quoteIdentifier(named.column);
    const std::string parent = quoteIdentifier(named.parent);
    const std::string to = quoteIdentifier(named.to);
    std::string alike = a + "." + column + " IS " + b + "." + column + " OR EXISTS (SELECT 1 FROM " + kCarryTarget +
                        "." + parent + " np, main." + parent + " ns WHERE np." + to + " = " + a + "." + column +
                        " AND ns." + to + " = " + b + "." + column + " AND (" + named.same + "))";
    if (named.parent == "application_release") {
      alike += " OR NOT EXISTS (SELECT 1 FROM main.application_release ns WHERE ns." + to + " = " + b + "." + column + ")";
    }
    sql += " AND (" + alike + ")";
  }
  return sql;
}

// SQL true where two rows `a` and `b` of one file (the target as it was and
// as it is) hold the same, their references by value.
std::string agreeWithin(const Compared& compared, const std::string& a, const std::string& b) {
  std::vector<std::string> columns = compared.plain;
  for (const Compared::Named& named : compared.named) columns.push_back(named.column);
  return agree(columns, a, b);
}

// Where the target comes from, read from the record each database keeps of
// whose work it holds: an older copy of the source when its identity and
// counter of local changes are covered by the source's (the same database
// at a counter no later, or a database whose unsent work the source took
// in at a counter no earlier); else partly covered when both hold work of
// some database (the same one or one covered, at any counter: a copy that
// went on elsewhere after a split). A file without the record is neither.
struct TargetOrigin {
  bool olderCopy = false;
  bool partlyCovered = false;
};

// The databases `schemaName` is or covers (SQL of one column, database_id).
std::string databasesOf(Session& s, const std::string& schemaName) {
  std::string sql = "SELECT database_id FROM " + schemaName + ".local_database_identity WHERE id = 1";
  if (!columnsOf(s, schemaName, "local_database_covers").empty()) {
    sql += " UNION SELECT database_id FROM " + schemaName + ".local_database_covers";
  }
  return sql;
}

TargetOrigin targetOrigin(Session& s) {
  const std::string t = kCarryTarget;
  if (columnsOf(s, t, "local_database_identity").empty()) return {};
  const ResultSet own = s.select("SELECT database_id, changes FROM " + t + ".local_database_identity WHERE id = 1");
  if (own.empty() || isNull(own[0].at(std::size_t{0})) || isNull(own[0].at(std::size_t{1}))) return {};
  if (columnsOf(s, kSource, "local_database_identity").empty()) return {};
  const std::vector<SqlValue> record = {own[0].at(std::size_t{0}), own[0].at(std::size_t{1})};
  if (readCount(s, "SELECT COUNT(*) FROM main.local_database_identity WHERE id = 1 AND database_id = ?1 AND changes >= ?2",
                record) > 0 ||
      (!columnsOf(s, kSource, "local_database_covers").empty() &&
       readCount(s, "SELECT COUNT(*) FROM main.local_database_covers WHERE database_id = ?1 AND changes >= ?2",
                 record) > 0)) {
    return {true, false};
  }
  const bool shared = readCount(s, "SELECT COUNT(*) FROM (" + databasesOf(s, t) + ") WHERE database_id IN (" +
                                       databasesOf(s, kSource) + ")") > 0;
  return {false, shared};
}

// The loads named while a check runs: brannoc_note_load_<name>(load) notes
// the text of `load` and gives 1, so that the loads of many rows are
// gathered as they are looked at, without sorting them.
class LoadNotes {
 public:
  LoadNotes(Connection& connection, const std::string& name)
      : _function(connection, "brannoc_note_load_" + name, &_loads, note) {}

  std::string of(const std::string& load) const { return _function.of(load); }
  std::int64_t count() const { return static_cast<std::int64_t>(_loads.all.size()); }
  const std::set<std::string>& all() const { return _loads.all; }
  // Loads noted elsewhere (on another connection) taken in.
  void add(const std::set<std::string>& loads) { _loads.all.insert(loads.begin(), loads.end()); }

 private:
  struct Loads {
    std::set<std::string> all;
    std::string last;  // the load noted last: rows of a load mostly come one after another
  };

  static void note(sqlite3_context* context, int, sqlite3_value** args) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    if (text) {
      const std::string_view load(text, static_cast<std::size_t>(sqlite3_value_bytes(args[0])));
      auto* loads = static_cast<Loads*>(sqlite3_user_data(context));
      if (load != loads->last) {
        loads->last.assign(load);
        loads->all.insert(loads->last);
      }
    }
    sqlite3_result_int(context, 1);
  }

  Loads _loads;
  ScopedFunction _function;
};

// Whether `schemaName`'s `table` keeps its rows by a rowid of its own, not
// by one of its columns (an INTEGER PRIMARY KEY) nor without one.
bool rowidOfItsOwn(Session& s, const std::string& schemaName, const std::string& table) {
  const std::string sql = "SELECT rowid FROM " + schemaName + "." + quoteIdentifier(table);
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(s.connection().handle(), sql.c_str(), -1, &statement, nullptr);
  sqlite3_finalize(statement);
  if (rc != SQLITE_OK) return false;  // WITHOUT ROWID, or no such table
  const ResultSet key = s.select("SELECT upper(type) FROM pragma_table_info(?, ?) WHERE pk > 0",
                                 sqlArgs(table, schemaName));
  return !(key.size() == 1 && readText(key[0].at(std::size_t{0})) == "INTEGER");
}

std::string beforeTable(std::size_t index) { return "temp.carry_check_before_" + std::to_string(index); }
std::string triggerName(const std::string& what, const std::string& table, const char* change) {
  return "carry_check_" + what + "_" + table + "_" + change;
}
constexpr const char* kChanges[] = {"INSERT", "UPDATE", "DELETE"};

// "a.x = b.x AND ..." over `columns` (of a key: never NULL).
std::string keyJoin(const std::vector<std::string>& columns, const std::string& a, const std::string& b) {
  return sameColumns(columns, a, " = ", b);
}

// "quote(r.a) || ',' || quote(r.b)": a key as one text, the same for the
// same values in either file.
std::string keyText(const std::vector<std::string>& columns, const std::string& r) {
  std::string sql;
  for (const std::string& column : columns) {
    sql += (sql.empty() ? "" : " || ',' || ") + ("quote(" + r + "." + quoteIdentifier(column) + ")");
  }
  return sql;
}

// A SELECT of `sums` over the rows `rows` gives (as "x"). The rows are
// read as they are made, each once: a subquery with a LIMIT is not merged
// into the sums (which would work out each row's state once a sum), and
// none is stored as a materialized one would be.
std::string sumsOverRows(const std::string& rows, const std::string& sums) {
  return "SELECT " + sums + " FROM (" + rows + " LIMIT -1) x";
}

[[noreturn]] void refuseMissing(const std::string& table, const SqlValue& name, const std::string& why) {
  const std::string text = isNull(name) ? std::string("?") : readText(name);
  throw CarryCheckException(table, text, "the unsent rows cannot go over: " + table + " (" + text + ") " + why);
}

// The target's tables and their declared references to tables the carry
// writes.
std::vector<std::pair<std::string, std::map<std::int64_t, Reference>>> referencesToWritten(Session& s) {
  std::vector<std::pair<std::string, std::map<std::int64_t, Reference>>> tables;
  for (ResultRow row : s.select(std::string("SELECT name FROM ") + kCarryTarget + ".sqlite_master WHERE type = 'table'")) {
    const std::string table = readText(row.at(std::size_t{0}));
    auto references = referencesOf(s, table);
    std::erase_if(references, [](const auto& entry) { return !writtenByCarry(entry.second.parent); });
    if (!references.empty()) tables.emplace_back(table, std::move(references));
  }
  return tables;
}

}  // namespace

CarryCheck::CarryCheck(Session& s) {
  const TargetOrigin origin = targetOrigin(s);
  _olderCopy = origin.olderCopy;
  _partlyCovered = origin.partlyCovered;
  // A REPLACE fires the delete triggers only so.
  s.executeScript("PRAGMA recursive_triggers = ON; "
                  "DROP TABLE IF EXISTS temp.carry_check_source_changed; "
                  "CREATE TEMP TABLE carry_check_source_changed (tbl, name);");
  // What the target holds unsent, each row as it is.
  for (std::size_t i = 0; i < carriedTables().size(); ++i) {
    const std::string table = carriedTables()[i].table;
    s.executeScript("DROP TABLE IF EXISTS " + beforeTable(i) + ";");
    if (columnsOf(s, kCarryTarget, table).empty()) continue;
    s.executeScript("CREATE TABLE " + beforeTable(i) + " AS SELECT * FROM " + kCarryTarget + "." + quoteIdentifier(table) +
                    " t WHERE " + waitingRow(table, "t", kCarryTarget) + ";");
  }
  // Any change of the source's tables the carry reads.
  std::set<std::string> watched;
  for (const CarriedTable& carried : carriedTables()) watched.insert(carried.table);
  for (const char* table : kBroughtAlong) watched.insert(table);
  for (const std::string& table : watched) {
    if (columnsOf(s, kSource, table).empty()) continue;
    for (const char* change : kChanges) {
      const std::string row = std::string(change) == "INSERT" ? "NEW" : "OLD";
      const std::string trigger = triggerName("source", table, change);
      s.executeScript("DROP TRIGGER IF EXISTS temp." + trigger + "; CREATE TEMP TRIGGER " + trigger + " AFTER " +
                      change + " ON main." + quoteIdentifier(table) +
                      " BEGIN INSERT INTO carry_check_source_changed VALUES ('" + table + "', " +
                      carriedRowName(s, table, row, kSource) + "); END;");
    }
  }
  // What dangles in the target before the carry: its rows that name a row
  // of a table the carry writes that is not there, each with the key it
  // names.
  s.executeScript("DROP TABLE IF EXISTS temp.carry_check_dangling; "
                  "CREATE TEMP TABLE carry_check_dangling (tbl, r, fk, k, PRIMARY KEY (tbl, r, fk)) WITHOUT ROWID;");
  for (const auto& [table, references] : referencesToWritten(s)) {
    for (ResultRow found : s.select("PRAGMA " + std::string(kCarryTarget) + ".foreign_key_check(" +
                                    quoteIdentifier(table) + ")")) {
      if (isNull(found.at(std::size_t{1}))) continue;
      const auto reference = references.find(readInteger(found.at(std::size_t{3})));
      if (reference == references.end()) continue;  // a reference to the mirror
      s.execute("INSERT OR IGNORE INTO temp.carry_check_dangling SELECT ?1, d.rowid, ?2, " +
                    keyText(reference->second.from, "d") + " FROM " + kCarryTarget + "." + quoteIdentifier(table) +
                    " d WHERE d.rowid = ?3",
                {toSqlValue(table), found.at(std::size_t{3}), found.at(std::size_t{1})});
    }
  }
}

namespace {

// What checkSourceRows found of a table: how many rows are there, of them
// how many of the source's own (not a give-way's), and how many unreadable
// ones were left behind.
struct SourceRows {
  std::int64_t rows = 0;
  std::int64_t present = 0;
  std::int64_t unreadable = 0;
};

// The rows of the source's `table` waiting to be sent: each there as it is
// (counted, countSourceRows), left behind as the program cannot read it
// (counted), or missing (refused). Only reads, on any connection on both
// files with the waiting sets the check's connection keeps.
SourceRows checkSourceRows(Session& s, const CarriedTable& carried, const std::string& settingsGoing,
                           const LoadNotes& loads) {
  const std::string table = carried.table;
  const std::string c = "main." + quoteIdentifier(table);
  const std::string t = std::string(kCarryTarget) + "." + quoteIdentifier(table);
  const auto key = primaryKeyOf(s, table, kCarryTarget);
  const Compared compared = comparedColumns(s, table);
  // Each row with the target's row of its key, if any: looked for first at
  // the rowid its copy takes, by the offset of the copy of the source's
  // newest row (rows copied in order keep it), and where that is another
  // row, by the key.
  std::string joined = c + " c";
  // A row the program cannot read never goes over.
  std::string there = "CASE WHEN NOT " + readableIn(s, table, "c") + " THEN 3";
  if (rowidOfItsOwn(s, kCarryTarget, table) && rowidOfItsOwn(s, kSource, table)) {
    const ResultSet offset = s.select("SELECT t.rowid - c.rowid FROM " + c + " c JOIN " + t + " t ON " +
                                      keyJoin(key, "t", "c") + " WHERE c.rowid = (SELECT MAX(rowid) FROM " + c + ")");
    if (!offset.empty() && !isNull(offset[0].at(std::size_t{0}))) {
      joined += " LEFT JOIN " + t + " h ON h.rowid = c.rowid + (" +
                std::to_string(readInteger(offset[0].at(std::size_t{0}))) + ")";
      there += " WHEN " + keyJoin(key, "h", "c") + " AND " + agreeAcross(compared, "h", "c") + " THEN 1";
    }
  }
  there += " WHEN EXISTS (SELECT 1 FROM " + t + " t WHERE " + keyJoin(key, "t", "c") + " AND " +
           agreeAcross(compared, "t", "c") + ") THEN 1";
  const std::string goes = table == "application_setting" ? "c.id IN (" + settingsGoing + ")" : "1";
  const std::string noted =
      carried.load && carried.countsLoad ? loads.of("c." + quoteIdentifier(carried.load)) : "1";
  // 1 there, 2 missing, 3 unreadable, 0 left behind.
  const std::string state = there + " WHEN " + goes + " THEN 2 ELSE 0 END";
  const ResultSet counts = s.select(
      sumsOverRows("SELECT " + state + " AS state, " +
                       (carried.load ? "c." + quoteIdentifier(carried.load) : std::string("NULL")) + " AS load FROM " +
                       joined + " WHERE " + waitingRow(table, "c", kSource),
                   "COALESCE(SUM(CASE x.state WHEN 1 THEN " + (noted == "1" ? std::string("1") : loads.of("x.load")) +
                       " ELSE 0 END), 0), COALESCE(SUM(x.state = 2), 0), COALESCE(SUM(x.state = 3), 0), "
                       "COALESCE(SUM(x.state = 1), 0)"));
  const std::int64_t present = readInteger(counts[0].at(std::size_t{0}));
  if (readInteger(counts[0].at(std::size_t{1})) > 0) {
    const ResultSet lost = s.select("SELECT " + carriedRowName(s, table, "c", kSource) + " FROM " + joined +
                                    " WHERE " + waitingRow(table, "c", kSource) + " AND (" + state + ") = 2 LIMIT 1");
    refuseMissing(table, lost[0].at(std::size_t{0}), "of the database in use would not be there");
  }
  return {readInteger(counts[0].at(std::size_t{3})), present, readInteger(counts[0].at(std::size_t{2}))};
}

// What checkSourceRows found, counted into `outcome.carried`.
void countSourceRows(const CarriedTable& carried, const SourceRows& found, CarryOutcome& outcome) {
  if (!carried.counted) return;
  outcome.carried.unreadable += found.unreadable;
  if (carried.load) return;
  if (carried.records) {
    outcome.carried.outboxes.*carried.records += found.present;
  } else {
    outcome.carried.machineEvents += found.present;
  }
}

// What becomes of a row the target held unsent (`b`, as it was): 0 missing,
// 1 there as it was (the target's own, staying), 2 the same as the source's
// unsent row, 3 the source's unsent row of other content in its place
// (notGoingOver; a reference that names another thing is other content),
// 4 there as it was but of a record the source no longer holds, deleted
// once sent, of a file that went on elsewhere after a split (or a landing
// of an older copy that rows of the target still name), or, of such a
// file, one the source holds sent (maybeSentSince), 5 the source's sent
// row in its place, or of an older copy a record deleted once sent gone as
// the source no longer holds it (sentSince), 6 of an object whose groups
// the source's replace, 7 there as it was though the target is an older
// copy and the source holds the record sent (the sent row must take its
// place: the target's would be sent again over it), 8 there as it was
// though the target is an older copy and the record, deleted once sent, is
// no longer in the source (it was sent since and would be sent again).
std::string targetRowState(Session& s, const CarriedTable& carried, bool olderCopy, bool partlyCovered) {
  const std::string table = carried.table;
  const auto key = primaryKeyOf(s, table, kCarryTarget);
  const Compared compared = comparedColumns(s, table);
  const std::string tThere = "t." + quoteIdentifier(key.at(0)) + " IS NOT NULL";
  const std::string mThere = "m." + quoteIdentifier(key.at(0)) + " IS NOT NULL";
  const std::string asWas = "(" + tThere + " AND " + agreeWithin(compared, "t", "b") + ")";
  const std::string older = olderCopy ? "1" : "0";
  const std::string partly = partlyCovered ? "1" : "0";
  std::string gone = carried.goneOnceSent;
  for (std::size_t at = gone.find("r."); at != std::string::npos; at = gone.find("r.", at + 2)) gone.replace(at, 2, "b.");
  // The tables whose rows carry the mark of the backend having had them,
  // of which an older copy's unsent row gives way to the source's sent one
  // (a setting's values are numbered apart in each file).
  const auto columns = columnsOf(s, kSource, table);
  const bool givesWay = table != "application_setting" &&
                        std::find(columns.begin(), columns.end(), "synced_at") != columns.end();
  const std::string sentHere = givesWay ? "NOT " + waitingRow(table, "m", kSource) + " AND " +
                                              readableValuesIn(s, table, "m")
                                        : std::string("0");
  std::string state = "CASE";
  if (table == "assortment_group" || table == "assortment_group_product") {
    state += " WHEN b.harvest_object_id IN (SELECT harvest_object_id FROM main.assortment_group_outbox) THEN 6";
  }
  // Of an older copy, a record deleted once sent that the source holds no
  // row of, or holds sent, was sent from here since: it gives way (gone,
  // or an object's groups the source's sent ones), but a landing that rows
  // of the target still name, which stays.
  const std::string givesWayGone = "(" + older + " AND " + gone + ")";
  const std::string t = kCarryTarget;
  const std::string named = table == "landing" ? "(EXISTS (SELECT 1 FROM " + t +
                                                     ".forwarder_load r WHERE r.landing_id = b.id) OR EXISTS "
                                                     "(SELECT 1 FROM " + t +
                                                     ".forwarder_load_drop r WHERE r.landing_id = b.id))"
                                               : std::string("0");
  state += " WHEN NOT " + mThere + " THEN (CASE WHEN " + givesWayGone + " THEN (CASE WHEN NOT " + tThere +
           " THEN 5 WHEN " + asWas + " AND " + named + " THEN 4 WHEN " + asWas + " THEN 8 ELSE 0 END) WHEN " + asWas +
           " THEN (CASE WHEN " + partly + " AND " + gone + " THEN 4 ELSE 1 END) ELSE 0 END)";
  state += " WHEN " + waitingRow(table, "m", kSource) + " AND " + readableValuesIn(s, table, "m") + " THEN (CASE WHEN " +
           agreeAcross(compared, "b", "m") + " THEN 2 ELSE 3 END)";
  state += " WHEN " + givesWayGone + " AND " + tThere + " AND NOT " + waitingRow(table, "t", kCarryTarget) + " AND " +
           agreeAcross(compared, "t", "m") + " THEN 5";
  state += " WHEN " + asWas + " THEN (CASE WHEN " + older + " AND (" + sentHere + " OR " + gone + ") THEN 7 WHEN " +
           partly + " THEN 4 ELSE 1 END)";
  state += " WHEN " + older + " AND " + tThere + " AND " + agreeAcross(compared, "t", "m") + " AND NOT " +
           waitingRow(table, "m", kSource) + " THEN 5";
  return state + " ELSE 0 END";
}

// No row of the target names a row of a table the carry writes that is not
// there, unless it named it so in its own file before: a row of the
// source's (the source's row of its key names the same, which the source
// lacks too), or one of the target's own (the source holds no row of its
// key, and the same row named the same missing row before the carry).
void checkReferences(Session& s) {
  const std::string target = kCarryTarget;
  for (const auto& [table, references] : referencesToWritten(s)) {
    const auto key = primaryKeyOf(s, table, kCarryTarget);
    const bool inSource = !columnsOf(s, kSource, table).empty() && !key.empty();
    for (ResultRow found : s.select("PRAGMA " + target + ".foreign_key_check(" + quoteIdentifier(table) + ")")) {
      if (isNull(found.at(std::size_t{1}))) continue;
      const auto reference = references.find(readInteger(found.at(std::size_t{3})));
      if (reference == references.end()) continue;  // a reference to the mirror
      const Reference& named = reference->second;
      std::string parentOf;
      for (std::size_t k = 0; k < named.from.size() && k < named.to.size(); ++k) {
        parentOf += (parentOf.empty() ? "" : " AND ") +
                    ("p." + quoteIdentifier(named.to[k]) + " = m." + quoteIdentifier(named.from[k]));
      }
      const bool parentInSource = !columnsOf(s, kSource, named.parent).empty();
      const std::string m = "main." + quoteIdentifier(table);
      const std::string danglingInSource =
          !inSource ? std::string("0")
                    : "EXISTS (SELECT 1 FROM " + m + " m WHERE " + agree(key, "m", "d") + " AND " +
                          agree(named.from, "m", "d") + " AND " +
                          (parentInSource ? "NOT EXISTS (SELECT 1 FROM main." + quoteIdentifier(named.parent) +
                                                " p WHERE " + parentOf + ")"
                                          : std::string("1")) +
                          ")";
      // The target's own row, as it was and naming what it named before.
      std::string danglingInTarget = "EXISTS (SELECT 1 FROM temp.carry_check_dangling g WHERE g.tbl = ?2 AND "
                                     "g.r = d.rowid AND g.fk = ?3 AND g.k = " + keyText(named.from, "d") + ")";
      if (inSource) danglingInTarget += " AND NOT EXISTS (SELECT 1 FROM " + m + " m WHERE " + agree(key, "m", "d") + ")";
      const ResultSet lost = s.select("SELECT " + carriedRowName(s, table, "d") + " FROM " + target + "." +
                                          quoteIdentifier(table) + " d WHERE d.rowid = ?1 AND NOT " + danglingInSource +
                                          " AND NOT (" + danglingInTarget + ")",
                                      {found.at(std::size_t{1}), toSqlValue(table), found.at(std::size_t{3})});
      if (!lost.empty()) {
        refuseMissing(table, lost[0].at(std::size_t{0}), "would name a row of " + named.parent + " that is not there");
      }
    }
  }
}

// The check's triggers gone.
void forget(Session& s) {
  std::vector<std::string> triggers;
  for (ResultRow row : s.select("SELECT name FROM sqlite_temp_master WHERE type = 'trigger' AND "
                                "name LIKE 'carry\\_check\\_%' ESCAPE '\\'")) {
    triggers.push_back(readText(row.at(std::size_t{0})));
  }
  for (const std::string& trigger : triggers) s.executeScript("DROP TRIGGER IF EXISTS temp." + quoteIdentifier(trigger) + ";");
  s.executeScript("PRAGMA recursive_triggers = OFF;");
}

}  // namespace

namespace {

// The load notes of one check: the loads of the rows it finds in each
// state, and of the rows that wait in the result.
struct CheckLoads {
  explicit CheckLoads(Connection& connection)
      : carried(connection, "carried"),
        staying(connection, "staying"),
        notGoing(connection, "not_going"),
        maybeSent(connection, "maybe_sent"),
        sent(connection, "sent"),
        result(connection, "result") {}
  LoadNotes carried;
  LoadNotes staying;
  LoadNotes notGoing;
  LoadNotes maybeSent;
  LoadNotes sent;
  LoadNotes result;
};

constexpr std::size_t kNamesShown = 3;

// The rows the target held unsent of the `i`th carried table: there as
// they were, or one of the give-ways, counted into `outcome`. Gives how
// many rows of them wait in the result (there as they were).
std::int64_t checkTargetRows(Session& s, std::size_t i, bool inSource, const TargetOrigin& origin, CheckLoads& loads,
                             CarryOutcome& outcome) {
  const CarriedTable& carried = carriedTables()[i];
  const std::string table = carried.table;
  const auto key = primaryKeyOf(s, table, kCarryTarget);
  const std::string t = std::string(kCarryTarget) + "." + quoteIdentifier(table);
  const std::string m = inSource ? "main." + quoteIdentifier(table) : "(SELECT * FROM " + t + " WHERE 0)";
  const std::string rows = "FROM " + beforeTable(i) + " b LEFT JOIN " + t + " t ON " + agree(key, "t", "b") +
                           " LEFT JOIN " + m + " m ON " + agree(key, "m", "b");
  const std::string state = inSource ? targetRowState(s, carried, origin.olderCopy, origin.partlyCovered) : "1";
  const bool byLoad = carried.load != nullptr;
  const auto counted = [&](int which, const LoadNotes& notes) {
    return "COALESCE(SUM(CASE WHEN x.state = " + std::to_string(which) + " THEN " +
           (byLoad ? (carried.countsLoad ? notes.of("x.load") : std::string("0")) : std::string("1")) +
           " ELSE 0 END), 0)";
  };
  const ResultSet counts =
      s.select(sumsOverRows("SELECT " + state + " AS state, " +
                                (byLoad ? "b." + quoteIdentifier(carried.load) : std::string("NULL")) + " AS load " + rows,
                            "COALESCE(SUM(x.state = 0), 0), " + counted(1, loads.staying) + ", " +
                                counted(3, loads.notGoing) + ", " + counted(4, loads.maybeSent) + ", " +
                                counted(5, loads.sent) +
                                ", COALESCE(SUM(x.state = 7), 0), COALESCE(SUM(x.state IN (1, 4)), 0), "
                                "COALESCE(SUM(x.state = 8), 0)"));
  const auto count = [&](std::size_t at) { return readInteger(counts[0].at(at)); };
  const auto refuse = [&](int which, const std::string& why) {
    const ResultSet lost = s.select("SELECT " + carriedRowName(s, table, "b") + " " + rows + " WHERE (" + state +
                                    ") = " + std::to_string(which) + " LIMIT 1");
    refuseMissing(table, lost[0].at(std::size_t{0}), why);
  };
  if (count(0) > 0) refuse(0, "of the file would not be there");
  if (count(5) > 0) {
    refuse(7, "of the file, an older copy of the database in use, would stay unsent though the database in use "
              "holds it sent; it would be sent again over what was sent since");
  }
  if (count(7) > 0) {
    refuse(8, "of the file, an older copy of the database in use, would stay unsent though the database in use, "
              "which deletes it once sent, no longer holds it; it would be sent again");
  }
  // The first few named, by what the operator knows them by in the file.
  const auto name = [&](int which, std::vector<std::string>& names) {
    if (names.size() >= kNamesShown) return;
    for (ResultRow row : s.select("SELECT " + carriedRowName(s, table, "b") + " " + rows + " WHERE (" + state +
                                  ") = " + std::to_string(which) + " LIMIT " + std::to_string(kNamesShown))) {
      const std::string named = isNull(row.at(std::size_t{0})) ? "?" : readText(row.at(std::size_t{0}));
      if (names.size() < kNamesShown && std::find(names.begin(), names.end(), named) == names.end()) {
        names.push_back(named);
      }
    }
  };
  if (count(2) > 0) name(3, outcome.carried.notGoingOverNames);
  if (count(3) > 0) name(4, outcome.carried.maybeSentSinceNames);
  if (byLoad || !carried.counted) return count(6);
  if (carried.records) {
    outcome.staying.outboxes.*carried.records += count(1);
  } else {
    outcome.staying.machineEvents += count(1);
  }
  outcome.carried.notGoingOver += count(2);
  outcome.carried.maybeSentSince += count(3);
  outcome.carried.sentSince += count(4);
  return count(6);
}

// The rows of the `i`th carried table that wait in the result, counted
// again from the result itself: each must be one a file held unsent (the
// source's that went over, `fromSource`, or the target's there as it was,
// `fromTarget`), once. A row carried twice, under a second id, or a row
// that waits in the result though neither file held it so, refuses the
// carry. The loads they belong to are noted (`loads.result`). A track waits
// while its load has unsent work: it is its load's, one a load.
void checkResultRows(Session& s, std::size_t i, std::int64_t fromSource, std::int64_t fromTarget, CheckLoads& loads) {
  const CarriedTable& carried = carriedTables()[i];
  const std::string table = carried.table;
  if (table == "forwarder_load_track") return;
  const std::string t = std::string(kCarryTarget) + "." + quoteIdentifier(table);
  const std::string noted = carried.load ? loads.result.of("r." + quoteIdentifier(carried.load)) : std::string("1");
  const ResultSet found = s.select("SELECT COUNT(*), COALESCE(SUM(" + noted + "), 0) FROM " + t + " r WHERE " +
                                   waitingRow(table, "r", kCarryTarget));
  const std::int64_t waiting = readInteger(found[0].at(std::size_t{0}));
  if (waiting == fromSource + fromTarget) return;
  const auto key = primaryKeyOf(s, table, kCarryTarget);
  const bool inSource = !columnsOf(s, kSource, table).empty();
  const ResultSet stranger = s.select(
      "SELECT " + carriedRowName(s, table, "r") + " FROM " + t + " r WHERE " + waitingRow(table, "r", kCarryTarget) +
      (inSource ? " AND NOT EXISTS (SELECT 1 FROM main." + quoteIdentifier(table) + " c WHERE " +
                      keyJoin(key, "c", "r") + " AND " + waitingRow(table, "c", kSource) + ")"
                : std::string()) +
      " AND NOT EXISTS (SELECT 1 FROM " + beforeTable(i) + " b WHERE " + keyJoin(key, "b", "r") + ") LIMIT 1");
  if (!stranger.empty()) {
    refuseMissing(table, stranger[0].at(std::size_t{0}),
                  "waits to be sent in the result, though neither file held it so: a row carried twice, or one "
                  "no file held unsent");
  }
  throw CarryCheckException(table, "?",
                            "the unsent rows cannot go over: " + std::to_string(waiting) + " rows of " + table +
                                " wait to be sent in the result, where the files held " +
                                std::to_string(fromSource + fromTarget));
}

// The loads with unsent work in the result are those counted: carried,
// staying, or of rows that may have been sent since.
void checkResultLoads(const CheckLoads& loads) {
  std::set<std::string> counted = loads.carried.all();
  counted.insert(loads.staying.all().begin(), loads.staying.all().end());
  counted.insert(loads.maybeSent.all().begin(), loads.maybeSent.all().end());
  if (counted == loads.result.all()) return;
  std::vector<std::string> apart;
  std::set_symmetric_difference(counted.begin(), counted.end(), loads.result.all().begin(), loads.result.all().end(),
                                std::back_inserter(apart));
  throw CarryCheckException("forwarder_load", apart.front(),
                            "the unsent rows cannot go over: forwarder_load (" + apart.front() + ") " +
                                (counted.count(apart.front()) ? "is counted but has no unsent work in the result"
                                                              : "has unsent work in the result but is not counted"));
}

// The check of the source's rows of each carried table (checkSourceRows),
// most of what the check reads, made beside the rest of it: up to three
// connections of their own read both files at once while the check's
// connection goes on. They read the target's file as the rules left it,
// not committed: every page the rules changed is written into the file
// first (the check's connection's cache flushed; its transaction stays
// open, and its journal undoes it all the same), and they read the file as
// it lies, without locks (immutable), while nothing writes to it. The
// waiting sets the check's connection keeps aside they read from the same
// memory. The part of the settings (which reads a temporary table of the
// check's connection), and every part where the target's file cannot be
// read so (in memory, without a journal in a file beside it), is made on
// the check's connection when taken. A part's failure, the opening of its connection's
// included, is raised when the part is taken, in the order the parts are
// taken in.
class SourceRowChecks {
 public:
  SourceRowChecks(Session& s, const std::string& settingsGoing, LoadNotes& carriedLoads)
      : _s(s), _settingsGoing(settingsGoing), _carriedLoads(carriedLoads) {
    sqlite3* db = s.connection().handle();
    const char* source = sqlite3_db_filename(db, "main");
    const char* target = sqlite3_db_filename(db, kCarryTarget);
    if (!source || !*source || !target || !*target) return;
    for (std::size_t i = 0; i < carriedTables().size(); ++i) {
      const std::string table = carriedTables()[i].table;
      if (table == "application_setting" || columnsOf(s, kCarryTarget, table).empty() ||
          columnsOf(s, kSource, table).empty()) {
        continue;
      }
      _jobs.push_back(Job{i, {}, {}});
    }
    const std::size_t workers =
        std::min<std::size_t>(_jobs.size(), std::clamp(std::thread::hardware_concurrency(), 2U, 4U) - 1);
    if (workers == 0 || !readableAsItLies(s)) {
      _jobs.clear();
      return;
    }
    _source = source;
    _target = target;
    if (inTemp(s, "carry_waiting_kept")) {
      _keepsWaiting = true;
      for (ResultRow row : s.select("SELECT tbl, held_in FROM temp.carry_waiting_kept")) {
        const std::string heldIn = readText(row.at(std::size_t{1}));
        if (!_asides.count(heldIn)) {
          sqlite3_int64 size = 0;
          unsigned char* bytes = sqlite3_serialize(db, heldIn.c_str(), &size, SQLITE_SERIALIZE_NOCOPY);
          if (!bytes) continue;  // made again where it is asked for
          _asides[heldIn] = {bytes, size};
        }
        _kept.emplace_back(readText(row.at(std::size_t{0})), heldIn);
      }
    }
    for (std::size_t i = 0; i < workers; ++i) {
      _running.push_back(std::async(std::launch::async, [this] { return work(); }));
    }
  }

  // The part of the `i`th carried table, which the source holds.
  SourceRows take(std::size_t i) {
    if (!_running.empty()) {
      for (auto& running : _running) _carriedLoads.add(running.get());
      _running.clear();
    }
    for (const Job& job : _jobs) {
      if (job.table != i) continue;
      if (job.failure) std::rethrow_exception(job.failure);
      return job.found;
    }
    return checkSourceRows(_s, carriedTables()[i], _settingsGoing, _carriedLoads);
  }

 private:
  struct Job {
    std::size_t table = 0;
    SourceRows found;
    std::exception_ptr failure;
  };
  // A database in memory the check's connection holds waiting sets in.
  struct Aside {
    unsigned char* bytes = nullptr;  // the check's connection's, which outlives the workers
    sqlite3_int64 size = 0;
  };

  // Whether the target's file holds what the check's connection reads of
  // it: every page the rules changed written into it. The cache keeps the
  // first page (the file's header and the schema's table) while the
  // transaction lasts; of it, only the size of the database in pages
  // changes with rows written (where the schema did not change), which is
  // written into the file's header as the commit writes it. The journal
  // keeps the first page as it was (the file grew, which changed it), and
  // an undo puts it back. Only with a journal in a file beside it.
  static bool readableAsItLies(Session& s) {
    const auto pragma = [&](const char* name) {
      return s.select(std::string("PRAGMA ") + kCarryTarget + "." + name)[0].at(std::size_t{0});
    };
    const std::string mode = readText(pragma("journal_mode"));
    if (mode != "delete" && mode != "truncate" && mode != "persist") return false;
    sqlite3* db = s.connection().handle();
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, kCarryTarget, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || sqlite3_db_cacheflush(db) != SQLITE_OK) {
      return false;
    }
    const auto bigEndian = [](const unsigned char* at) {
      return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
    };
    unsigned char header[100] = {};
    if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK) return false;
    const auto pages = static_cast<std::uint32_t>(readInteger(pragma("page_count")));
    if (bigEndian(header + 40) != static_cast<std::uint32_t>(readInteger(pragma("schema_version")))) return false;
    if (bigEndian(header + 28) == pages) return true;
    const unsigned char size[4] = {static_cast<unsigned char>(pages >> 24), static_cast<unsigned char>(pages >> 16),
                                   static_cast<unsigned char>(pages >> 8), static_cast<unsigned char>(pages)};
    return file->pMethods->xWrite(file, size, sizeof size, 28) == SQLITE_OK;
  }

  // A connection on both files as the check's connection has them, with
  // its waiting sets.
  std::unique_ptr<Connection> openAlike() const {
    auto connection = Connection::openTakingFileNames(_source);
    Session s(*connection);
    s.execute(std::string("ATTACH DATABASE ? AS ") + kCarryTarget, sqlArgs(readOnlyName(_target, true)));
    registerReadsAs(*connection);
    if (!_keepsWaiting) return connection;
    keepSourceWaiting(s);
    for (const auto& [name, aside] : _asides) {
      s.executeScript("ATTACH DATABASE ':memory:' AS " + quoteIdentifier(name) + ";");
      const int rc = sqlite3_deserialize(connection->handle(), name.c_str(), aside.bytes, aside.size, aside.size,
                                         SQLITE_DESERIALIZE_READONLY);
      if (rc != SQLITE_OK) throwSqliteError(connection->handle(), rc, "cannot read the waiting rows kept aside");
    }
    for (const auto& [table, heldIn] : _kept) {
      s.execute("INSERT INTO temp.carry_waiting_kept VALUES (?, ?)", sqlArgs(table, heldIn));
    }
    return connection;
  }

  // On a worker's thread: makes parts until none is left; gives the loads
  // it noted.
  std::set<std::string> work() {
    std::unique_ptr<Connection> connection;
    std::unique_ptr<LoadNotes> loads;
    std::exception_ptr failed;
    try {
      connection = openAlike();
      loads = std::make_unique<LoadNotes>(*connection, "carried");
    } catch (...) {
      failed = std::current_exception();
    }
    for (std::size_t k = _next++; k < _jobs.size(); k = _next++) {
      Job& job = _jobs[k];
      if (failed) {
        job.failure = failed;
        continue;
      }
      try {
        Session s(*connection);
        job.found = checkSourceRows(s, carriedTables()[job.table], _settingsGoing, *loads);
      } catch (...) {
        job.failure = std::current_exception();
      }
    }
    return loads ? loads->all() : std::set<std::string>();
  }

  Session& _s;
  const std::string& _settingsGoing;
  LoadNotes& _carriedLoads;
  std::string _source;
  std::string _target;
  bool _keepsWaiting = false;
  std::map<std::string, Aside> _asides;
  std::vector<std::pair<std::string, std::string>> _kept;  // each table's waiting set, the database holding it
  std::vector<Job> _jobs;
  std::atomic<std::size_t> _next{0};
  // Last, so that its threads (which the futures wait for) end first.
  std::vector<std::future<std::set<std::string>>> _running;
};

}  // namespace

CarryOutcome CarryCheck::check(Session& s, const std::string& settingsGoing) {
  {
    const ResultSet changed = s.select("SELECT tbl, name FROM temp.carry_check_source_changed LIMIT 1");
    if (!changed.empty()) {
      refuseMissing(readText(changed[0].at(std::size_t{0})), changed[0].at(std::size_t{1}),
                    "of the database in use was changed by the carry, which only reads it");
    }
  }
  CarryOutcome outcome;
  CheckLoads loads(s.connection());
  SourceRowChecks sources(s, settingsGoing, loads.carried);
  // Meanwhile the rest, each part's failure raised in its turn: a table's
  // source rows, its target rows, its rows in the result; the loads; the
  // references.
  const std::size_t tables = carriedTables().size();
  std::vector<std::int64_t> fromTarget(tables, 0);
  std::vector<std::exception_ptr> targetFailed(tables);
  for (std::size_t i = 0; i < tables; ++i) {
    const CarriedTable& carried = carriedTables()[i];
    if (columnsOf(s, kCarryTarget, carried.table).empty()) continue;
    const bool inSource = !columnsOf(s, kSource, carried.table).empty();
    try {
      fromTarget[i] = checkTargetRows(s, i, inSource, {_olderCopy, _partlyCovered}, loads, outcome);
    } catch (...) {
      targetFailed[i] = std::current_exception();
    }
  }
  std::exception_ptr referencesFailed;
  try {
    checkReferences(s);
  } catch (...) {
    referencesFailed = std::current_exception();
  }
  for (std::size_t i = 0; i < tables; ++i) {
    const CarriedTable& carried = carriedTables()[i];
    if (columnsOf(s, kCarryTarget, carried.table).empty()) continue;
    const bool inSource = !columnsOf(s, kSource, carried.table).empty();
    const SourceRows fromSource = inSource ? sources.take(i) : SourceRows{};
    if (targetFailed[i]) std::rethrow_exception(targetFailed[i]);
    countSourceRows(carried, fromSource, outcome);
    checkResultRows(s, i, fromSource.rows, fromTarget[i], loads);
  }
  checkResultLoads(loads);
  outcome.carried.outboxes.forwarderLoads = loads.carried.count();
  outcome.staying.outboxes.forwarderLoads = loads.staying.count();
  outcome.carried.notGoingOver += loads.notGoing.count();
  outcome.carried.maybeSentSince += loads.maybeSent.count();
  outcome.carried.sentSince += loads.sent.count();
  if (referencesFailed) std::rethrow_exception(referencesFailed);
  forget(s);
  return outcome;
}

}  // namespace local_db
