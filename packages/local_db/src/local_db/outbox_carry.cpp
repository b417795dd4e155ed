#include "local_db/outbox_carry.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "local_db/carry_functions.h"
#include "local_db/carry_origin.h"
#include "local_db/carry_support.h"
#include "local_db/dao/dao_support.h"
#include "local_db/database_identity.h"
#include "local_db/row_readability.h"
#include "local_db/schema.h"
#include "shared_kernel/text_form.h"

namespace fs = std::filesystem;

namespace local_db {
namespace {

// kLoadsWithUnsentWork of the source, as the carry kept it when it began
// (keepSourceLoads): the source does not change during the carry.
constexpr const char* kSourceLoads = "(SELECT id FROM temp.carry_loads)";

enum class OnKey { replace, ignore };

std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& item : texts) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// ---------------------------------------------------------------- rows that must not give way

// "t.a <op> c.a AND t.b <op> c.b" over `columns`.
std::string sameIn(const std::vector<std::string>& columns, const char* op) {
  return sameColumns(columns, "t", op, "c");
}

// SQL true for a row `alias` of `table` (as the target declares it) that
// the backend has not had yet.
std::string unsentIn(Session& s, const std::string& table, const std::string& alias = "t") {
  if (table == "forwarder_load_log") return waitingRow(table, alias, kCarryTarget);
  const auto columns = columnsOf(s, kCarryTarget, table);
  if (std::find(columns.begin(), columns.end(), "synced_at") != columns.end()) return alias + ".synced_at IS NULL";
  return "1";  // an outbox of its own: every row waits
}

// SQL true for a row `t` of the target's `table` that a row of the target
// refers to (by a declared reference).
std::string referredIn(Session& s, const std::string& table) {
  const std::string target = kCarryTarget;
  std::string sql;
  for (ResultRow row : s.select("SELECT name FROM " + target + ".sqlite_master WHERE type = 'table'")) {
    const std::string from = readText(row.at(std::size_t{0}));
    std::map<std::int64_t, std::string> keys;
    for (ResultRow key : s.select("SELECT id, \"from\", \"to\" FROM pragma_foreign_key_list(?, ?) "
                                  "WHERE \"table\" = ? COLLATE NOCASE ORDER BY id, seq",
                                  sqlArgs(from, target, table))) {
      const SqlValue& to = key.at(std::size_t{2});
      std::string& same = keys[readInteger(key.at(std::size_t{0}))];
      // A reference without columns names the primary key.
      const std::string column = isNull(to) ? identityOf(s, table).at(0) : readText(to);
      same += (same.empty() ? "" : " AND ") + ("r." + quoteIdentifier(readText(key.at(std::size_t{1})))) + " = t." +
              quoteIdentifier(column);
    }
    for (const auto& [id, same] : keys) {
      sql += (sql.empty() ? "" : " OR ") + ("EXISTS (SELECT 1 FROM " + target + "." + quoteIdentifier(from) +
                                           " r WHERE " + same + ")");
    }
  }
  return sql.empty() ? "0" : "(" + sql + ")";
}

// The unique keys of the target's `table`, each as its columns.
std::vector<std::vector<std::string>> uniqueKeysOf(Session& s, const std::string& table) {
  const std::string target = kCarryTarget;
  std::vector<std::string> indexes;
  for (ResultRow row : s.select("SELECT name FROM pragma_index_list(?, ?) WHERE \"unique\" = 1",
                                sqlArgs(table, target))) {
    indexes.push_back(readText(row.at(std::size_t{0})));
  }
  std::vector<std::vector<std::string>> keys;
  for (const std::string& index : indexes) {
    std::vector<std::string> columns;
    bool plain = true;
    for (ResultRow row : s.select("SELECT name FROM pragma_index_info(?, ?) ORDER BY seqno", sqlArgs(index, target))) {
      const SqlValue& name = row.at(std::size_t{0});
      if (isNull(name)) plain = false;  // an expression: not a key of columns
      else columns.push_back(readText(name));
    }
    if (plain && !columns.empty()) keys.push_back(std::move(columns));
  }
  return keys;
}

// Refuses to copy the rows of `table` matching `where` into the target
// with INSERT OR REPLACE when one would take the place of another row of
// the target (the same unique key under another identity) that must stay:
// one the backend has not had yet, or one that rows of the target refer
// to. A row of the same identity is the same row, and it gives way; so
// does another row that is sent and that nothing refers to. The keys are
// compared as the target keeps them: "t.k = +c.k" takes the target
// column's affinity (the unary plus leaves the source's value without one),
// as the copy converts the value.
void refuseCollisions(Session& s, const std::string& table, const std::string& where) {
  const auto source = columnsOf(s, "main", table);
  const std::set<std::string> present(source.begin(), source.end());
  const auto inSource = [&](const std::vector<std::string>& columns) {
    return std::all_of(columns.begin(), columns.end(), [&](const std::string& c) { return present.count(c) > 0; });
  };
  const std::vector<std::string> identity = identityOf(s, table);
  if (identity.empty() || !inSource(identity)) return;
  const std::string mustStay = "(" + unsentIn(s, table) + " OR " + referredIn(s, table) + ")";
  // A row of the same identity is the same row; so is one of the same
  // primary key that the source has sent (a claim whose log moved to
  // another load since): the sent row stands in its place.
  const std::string sameRow = "(" + sameIn(identity, " IS ") + ") OR ((" + sameIn(primaryKeyOf(s, table), " IS ") +
                              ") AND NOT " + unsentIn(s, table, "c") + ")";
  for (const std::vector<std::string>& key : uniqueKeysOf(s, table)) {
    // The key that tells the rows apart: a row of it is the same row.
    if (key == identity || !inSource(key)) continue;
    std::string values;
    for (const std::string& column : key) {
      values += (values.empty() ? "" : ", ") + ("CAST(t." + quoteIdentifier(column) + " AS TEXT)");
    }
    const ResultSet found = s.select("SELECT " + values + " FROM (SELECT * FROM main." + quoteIdentifier(table) +
                                     " WHERE " + where + ") c JOIN " + kCarryTarget + "." + quoteIdentifier(table) +
                                     " t ON " + sameIn(key, " = +") + " WHERE NOT (" + sameRow + ") AND " + mustStay +
                                     " LIMIT 1");
    if (found.empty()) continue;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < key.size(); ++i) {
      const SqlValue& value = found[0].at(i);
      texts.push_back(isNull(value) ? "NULL" : readText(value));
    }
    throw CarryCollisionException(table, key, texts);
  }
}

// The unique keys of `schemaName`'s `table` (its primary key among them),
// each as its columns with their collations and declared types; none when
// one is not a key of columns, or of some rows only.
std::optional<std::set<std::set<std::string>>> keysWithTypes(Session& s, const std::string& schemaName,
                                                              const std::string& table) {
  std::map<std::string, std::string> types;
  std::set<std::string> primary;
  for (ResultRow row : s.select("SELECT name, upper(type), pk FROM pragma_table_info(?, ?)", sqlArgs(table, schemaName))) {
    const std::string name = readText(row.at(std::size_t{0}));
    types[name] = readText(row.at(std::size_t{1}));
    if (readInteger(row.at(std::size_t{2})) > 0) primary.insert(name + " BINARY " + types[name]);
  }
  std::set<std::set<std::string>> keys;
  bool primaryIndexed = false;
  for (ResultRow index : s.select("SELECT name, origin, partial FROM pragma_index_list(?, ?) WHERE \"unique\" = 1",
                                  sqlArgs(table, schemaName))) {
    if (readInteger(index.at(std::size_t{2})) != 0) return std::nullopt;  // a key of some rows only
    if (readText(index.at(std::size_t{1})) == "pk") primaryIndexed = true;
    std::set<std::string> key;
    for (ResultRow column : s.select("SELECT name, coll FROM pragma_index_xinfo(?, ?) WHERE key = 1",
                                     sqlArgs(readText(index.at(std::size_t{0})), schemaName))) {
      if (isNull(column.at(std::size_t{0}))) return std::nullopt;  // an expression
      const std::string name = readText(column.at(std::size_t{0}));
      key.insert(name + " " + readText(column.at(std::size_t{1})) + " " + types[name]);
    }
    keys.insert(std::move(key));
  }
  // An INTEGER PRIMARY KEY is the rowid, without an index of its own.
  if (!primary.empty() && !primaryIndexed) keys.insert(primary);
  return keys;
}

// Whether rows of the source's `table` cannot take each other's place in
// the target's: the source holds each unique key of the target's table as
// a key of its own, of the same columns, collations and declared types (so
// of the same affinity), and the target's keys are all of columns.
bool sourceKeepsTargetKeys(Session& s, const std::string& table) {
  const auto target = keysWithTypes(s, kCarryTarget, table);
  const auto source = keysWithTypes(s, "main", table);
  if (!target || !source) return false;
  return std::all_of(target->begin(), target->end(), [&](const auto& key) { return source->count(key) > 0; });
}

// After an INSERT OR REPLACE of the rows of `table` matching `where`: each
// of them is in the target (rows of a file without this program's unique
// keys can take each other's place).
void checkAllCarried(Session& s, const std::string& table, const std::string& where) {
  const std::vector<std::string> identity = identityOf(s, table);
  if (identity.empty()) return;
  std::string values;
  for (const std::string& column : identity) {
    values += (values.empty() ? "" : ", ") + ("CAST(c." + quoteIdentifier(column) + " AS TEXT)");
  }
  const ResultSet lost = s.select("SELECT " + values + " FROM (SELECT * FROM main." + quoteIdentifier(table) +
                                  " WHERE " + where + ") c WHERE NOT EXISTS (SELECT 1 FROM " + kCarryTarget + "." +
                                  quoteIdentifier(table) + " t WHERE " + sameIn(identity, " IS ") + ") LIMIT 1");
  if (lost.empty()) return;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < identity.size(); ++i) {
    const SqlValue& value = lost[0].at(i);
    texts.push_back(isNull(value) ? "NULL" : readText(value));
  }
  const std::string message = "the unsent rows cannot go over: rows of " + table +
                              " take each other's place under this program's unique keys; (" + joined(identity) +
                              ") = (" + joined(texts) + ") did not go over";
  throw CarryCollisionException(table, identity, texts, message);
}

// Copies the rows of `table` matching `where` into the target, by the
// columns both files have (an upgraded file keeps its added columns last).
// A row that would take the place of a row of the target that must stay
// refuses the copy (refuseCollisions). `rows`, where given, is a SELECT of
// the rowids of the same rows that the program can read (waitingOrHeld).
void copyRows(Session& s, const std::string& table, const std::string& where, OnKey onKey,
              const std::optional<std::string>& rows = std::nullopt) {
  const auto source = columnsOf(s, "main", table);
  const std::set<std::string> present(source.begin(), source.end());
  std::string columns;
  for (const std::string& column : columnsOf(s, kCarryTarget, table)) {
    if (!present.count(column)) continue;
    if (!columns.empty()) columns += ", ";
    columns += quoteIdentifier(column);
  }
  if (columns.empty()) throw std::runtime_error("the replacement database has no table " + table);
  // The rows are chosen once: the checks before and after the copy and the
  // copy itself take the same rows (`where` reads the target, which the
  // copy changes, and the checks would evaluate it again for each row).
  const std::string set = "temp.carry_going";
  s.executeScript("CREATE TEMP TABLE IF NOT EXISTS " + set + " (r INTEGER PRIMARY KEY); DELETE FROM " + set + ";");
  s.executeScript("INSERT INTO " + set + " " +
                  (rows ? *rows : "SELECT rowid FROM main." + quoteIdentifier(table) + " WHERE (" + where + ") AND " +
                                      readableIn(s, table)) +
                  ";");
  const std::string going = "rowid IN (SELECT r FROM " + set + ")";
  if (onKey == OnKey::replace) refuseCollisions(s, table, going);
  s.executeScript(std::string("INSERT OR ") + (onKey == OnKey::replace ? "REPLACE" : "IGNORE") + " INTO " + kCarryTarget +
                  "." + quoteIdentifier(table) + " (" + columns + ") SELECT " + columns + " FROM main." +
                  quoteIdentifier(table) + " WHERE " + going + ";");
  // Rows of one file that keeps the target's keys cannot take each other's
  // place; what later rules do is for the check of the whole result.
  if (onKey == OnKey::replace && !sourceKeepsTargetKeys(s, table)) checkAllCarried(s, table, going);
}

void removeRows(Session& s, const std::string& table, const std::string& where) {
  s.executeScript(std::string("DELETE FROM ") + kCarryTarget + "." + quoteIdentifier(table) + " WHERE " + where + ";");
}

// What one carry knows of the files and did beyond copying: whether the
// target is an older copy of the source (carriedIsOlderCopy), and rows that
// carried rows name, which the target holds under another id with the same
// unique key.
struct Carry {
  bool olderCopy = false;
  struct Remapped {
    std::string table;
    SqlValue from;  // the source's id
    SqlValue to;    // the target's id of the same unique key
  };
  std::vector<Remapped> remapped;
  // The highest rowid of the target's claims before the rules copied any,
  // where it is an older copy: the target's own claims are at or below it.
  std::int64_t ownClaimsUpTo = 0;
};

// SQL true for a row of the source's `table` whose key (`columns`) the
// target holds in a row not sent yet: the source's row stands in its place
// (the target is an older copy, and the source has sent the row since).
// None where the target is not an older copy of the source: a row it holds
// unsent is its own work, which no sent row of the source takes the place of.
std::string heldUnsentByTarget(Session& s, const Carry& carry, const std::string& table,
                               const std::vector<std::string>& columns) {
  if (!carry.olderCopy) return "0";
  std::string own;
  std::string theirs;
  for (const std::string& column : columns) {
    own += (own.empty() ? "" : ", ") + quoteIdentifier(column);
    theirs += (theirs.empty() ? "" : ", ") + ("t." + quoteIdentifier(column));
  }
  return "(" + own + ") IN (SELECT " + theirs + " FROM " + kCarryTarget + "." + quoteIdentifier(table) + " t WHERE " +
         unsentIn(s, table) + ")";
}

// A SELECT of the rowids of the rows of the source's `table` that wait to
// be sent, or whose key (`key`) the target holds in a row not sent yet
// (heldUnsentByTarget), that the program can read: read off the kept
// waiting rows, and the others by their key; none where the carry keeps no
// waiting rows of the table.
std::optional<std::string> waitingOrHeld(Session& s, const Carry& carry, const std::string& table,
                                         const std::vector<std::string>& key) {
  const std::optional<std::string> set = waitingSetOf(s, table);
  if (!set) return std::nullopt;
  const std::string waitingRows = "SELECT r FROM " + *set + " WHERE ok";
  const std::string waiting = *waitingInSource(s, table, {});
  if (waiting == "1" || !carry.olderCopy) return waitingRows;
  return waitingRows + " UNION ALL SELECT rowid FROM main." + quoteIdentifier(table) + " WHERE " +
         heldUnsentByTarget(s, carry, table, key) + " AND NOT (" + waiting + ") AND " + readableValuesIn(s, table);
}

// SQL true for a row of the source's `table` that the backend has had and
// whose primary key the target holds in a row not sent yet, where the
// target is not an older copy of the source: the target's row is its own
// work, and the source's sent row gives way to it (it does not go over).
// None for an older copy (heldUnsentByTarget: the sent row stands in its
// place).
std::string sentGivingWay(Session& s, const Carry& carry, const std::string& table) {
  if (carry.olderCopy) return "0";
  const std::optional<std::string> waiting = waitingInSource(s, table, {});
  if (!waiting || *waiting == "1") return "0";
  std::string own;
  std::string theirs;
  for (const std::string& column : primaryKeyOf(s, table)) {
    own += (own.empty() ? "" : ", ") + quoteIdentifier(column);
    theirs += (theirs.empty() ? "" : ", ") + ("t." + quoteIdentifier(column));
  }
  if (own.empty()) return "0";
  return "(NOT (" + *waiting + ") AND (" + own + ") IN (SELECT " + theirs + " FROM " + kCarryTarget + "." +
         quoteIdentifier(table) + " t WHERE " + unsentIn(s, table) + "))";
}

// Copies the rows of `table` matching `where` that carried rows name, as
// far as the target lacks them. A row the target holds under another id
// with the same unique key is the same thing there: the carried rows come
// to name the target's row (applyRemapped). Any other row that cannot go
// over refuses the carry, naming it.
void copyReferred(Session& s, Carry& carry, const std::string& table, const std::string& where) {
  // Chosen once, for the copy and for the look at what it left out; those
  // the target holds by their key already (often rows carried just before)
  // stay as they are there.
  const std::vector<std::string> identity = primaryKeyOf(s, table);
  const std::string held = identity.empty() ? std::string() :
      " AND NOT EXISTS (SELECT 1 FROM " + std::string(kCarryTarget) + "." + quoteIdentifier(table) + " t WHERE " +
      sameIn(identity, " = +") + ")";
  s.executeScript("CREATE TEMP TABLE IF NOT EXISTS carry_referred (r INTEGER PRIMARY KEY); "
                  "DELETE FROM temp.carry_referred; INSERT INTO temp.carry_referred SELECT c.rowid FROM main." +
                  quoteIdentifier(table) + " c WHERE (" + where + ")" + held + ";");
  const std::string referred = "rowid IN (SELECT r FROM temp.carry_referred)";
  copyRows(s, table, referred, OnKey::ignore);
  if (identity.size() != 1) return;
  const std::string id = quoteIdentifier(identity[0]);
  const std::string target = std::string(kCarryTarget) + "." + quoteIdentifier(table);
  const ResultSet missing =
      s.select("SELECT c." + id + ", " + carriedRowName(s, table, "c") + " FROM (SELECT * FROM main." + quoteIdentifier(table) +
               " WHERE " + referred + ") c WHERE NOT EXISTS (SELECT 1 FROM " + target + " t WHERE t." + id + " = c." + id +
               ")");
  for (const ResultRow& row : missing) {
    const SqlValue& from = row.at(std::size_t{0});
    std::optional<SqlValue> to;
    for (const std::vector<std::string>& key : uniqueKeysOf(s, table)) {
      if (key == identity) continue;
      const ResultSet found = s.select("SELECT t." + id + " FROM main." + quoteIdentifier(table) + " c JOIN " +
                                           target + " t ON " + sameIn(key, " = ") + " WHERE c." + id + " = ? LIMIT 1",
                                       {from});
      if (!found.empty()) {
        to = found[0].at(std::size_t{0});
        break;
      }
    }
    if (!to) {
      const std::string name = isNull(row.at(std::size_t{1})) ? describe(from) : readText(row.at(std::size_t{1}));
      throw CarryCheckException(table, name,
                                "the unsent rows cannot go over: a row of " + table + " (" + name +
                                    ") that carried rows name cannot go over");
    }
    carry.remapped.push_back({table, from, *to});
  }
}

bool sameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                std::tolower(static_cast<unsigned char>(y)); });
}

// The carried rows that name a row copyReferred found under another id in
// the target come to name that row.
void applyRemapped(Session& s, const Carry& carry) {
  if (carry.remapped.empty()) return;
  const std::string target = kCarryTarget;
  for (ResultRow row : s.select("SELECT name FROM " + target + ".sqlite_master WHERE type = 'table'")) {
    const std::string child = readText(row.at(std::size_t{0}));
    for (ResultRow key : s.select("SELECT \"table\", \"from\" FROM pragma_foreign_key_list(?, ?) "
                                  "WHERE id IN (SELECT id FROM pragma_foreign_key_list(?, ?) GROUP BY id "
                                  "HAVING COUNT(*) = 1)",
                                  sqlArgs(child, target, child, target))) {
      const std::string parent = readText(key.at(std::size_t{0}));
      const std::string column = quoteIdentifier(readText(key.at(std::size_t{1})));
      for (const Carry::Remapped& remapped : carry.remapped) {
        if (!sameName(remapped.table, parent)) continue;
        s.execute("UPDATE " + target + "." + quoteIdentifier(child) + " SET " + column + " = ? WHERE " + column +
                      " = ?",
                  {remapped.to, remapped.from});
      }
    }
  }
}

void carryMarkingControl(Session& s, Carry& carry) {
  const auto carried = [&](const std::string& table) {
    return "synced_at IS NULL OR " + heldUnsentByTarget(s, carry, table, {"id"});
  };
  const std::string measurements = carried("control_measurement");
  const auto referred = [&](const std::string& column) {
    return "id IN (SELECT " + column + " FROM main.control_measurement WHERE (" + measurements + ") AND " + column +
           " IS NOT NULL)";
  };
  const auto copyCarried = [&](const std::string& table, const std::string& where) {
    copyRows(s, table, where, OnKey::replace, waitingOrHeld(s, carry, table, {"id"}));
  };
  copyCarried("log_match_criteria", carried("log_match_criteria"));
  copyReferred(s, carry, "log_match_criteria", referred("log_match_criteria_id"));
  copyReferred(s, carry, "control_measurement_deviation_policy", referred("deviation_policy_id"));
  copyCarried("harvest_object_unique_printer_mark", carried("harvest_object_unique_printer_mark"));
  copyReferred(s, carry, "harvest_object_unique_printer_mark", referred("harvest_object_unique_printer_mark_id"));
  copyCarried("control_measurement", measurements);
}

// The rows of the source's `table` matching `where` now, kept in the
// temporary table `name`: SQL true for them.
std::string keptRows(Session& s, const std::string& name, const std::string& table, const std::string& where) {
  s.executeScript("DROP TABLE IF EXISTS temp." + name + "; CREATE TEMP TABLE " + name +
                  " (r INTEGER PRIMARY KEY); INSERT INTO temp." + name + " SELECT rowid FROM main." +
                  quoteIdentifier(table) + " WHERE " + where + ";");
  return "rowid IN (SELECT r FROM temp." + name + ")";
}

void carryForwarding(Session& s, Carry& carry) {
  // A load with unsent work goes over whole: what the passes send of it
  // depends on its other rows (claims wait for the load, releases for its
  // claims). The target's own rows of such a load (another log, another
  // drop) are its own work and stay beside them.
  const std::string unsentWork = std::string("forwarder_load_id IN ") + kSourceLoads;
  // The claims and drops are chosen once, as the target stands before any
  // of them goes over: each rule below reads them. A sent row of such a
  // load whose key the target holds unsent, where the target is not an
  // older copy, stays out: the target's row is its own work.
  const auto chosen = [&](const std::string& table, const std::vector<std::string>& key) {
    return "(" + unsentWork + " OR " + heldUnsentByTarget(s, carry, table, key) + ") AND NOT " +
           sentGivingWay(s, carry, table);
  };
  const std::string claims =
      keptRows(s, "carry_claims", "forwarder_load_log", chosen("forwarder_load_log", primaryKeyOf(s, "forwarder_load_log")));
  const std::string drops = keptRows(s, "carry_drops", "forwarder_load_drop",
                                     chosen("forwarder_load_drop", primaryKeyOf(s, "forwarder_load_drop")));
  const std::string loads = "(id IN " + std::string(kSourceLoads) + " OR " +
                            heldUnsentByTarget(s, carry, "forwarder_load", {"id"}) + ") AND NOT " +
                            sentGivingWay(s, carry, "forwarder_load");
  // The loads the carried claims and drops belong to (a claim's log may
  // have moved to a load sent since).
  const std::string named = "id IN (SELECT forwarder_load_id FROM main.forwarder_load_log WHERE " + claims +
                            ") OR id IN (SELECT forwarder_load_id FROM main.forwarder_load_drop WHERE " + drops + ")";
  copyRows(s, "landing", "synced_at IS NULL OR " + heldUnsentByTarget(s, carry, "landing", {"id"}), OnKey::replace,
           waitingOrHeld(s, carry, "landing", {"id"}));
  copyReferred(s, carry, "landing",
               "id IN (SELECT landing_id FROM main.forwarder_load WHERE " + loads + " OR " + named +
                   ") OR id IN (SELECT landing_id FROM main.forwarder_load_drop WHERE " + drops + ")");
  copyRows(s, "forwarder_load", loads, OnKey::replace);
  copyReferred(s, carry, "forwarder_load", named);
  copyRows(s, "forwarder_load_log", claims, OnKey::replace);
  copyRows(s, "forwarder_load_drop", drops, OnKey::replace);
  copyRows(s, "forwarder_load_track", unsentWork, OnKey::replace);
}

void carryAssortmentGroups(Session& s) {
  // The backend gets an object's groups as a whole: those of this file
  // replace the target's.
  const std::string objects = "harvest_object_id IN (SELECT harvest_object_id FROM main.assortment_group_outbox WHERE " +
                              readableIn(s, "assortment_group_outbox") + ")";
  removeRows(s, "assortment_group_product", objects);
  removeRows(s, "assortment_group", objects);
  copyRows(s, "assortment_group", objects, OnKey::replace);
  copyRows(s, "assortment_group_product", objects, OnKey::replace);
  copyRows(s, "assortment_group_outbox", "1", OnKey::replace);
}

// The unsent setting values of the source that go over: those whose
// definition is known there and whose place in the target is free (the
// definition of the same path under the application of the same name, or
// none of that application with the definition's name, so that one can be
// made). The columns: value, definition, its application and the value's
// release.
std::string settingsGoingOver(bool targetHasSettings,
                              const std::string& columns = "v.id, d.id, a.id, v.application_version_id, v.created_at") {
  std::string sql =
      "SELECT " + columns + " FROM main.application_setting v "
      "JOIN main.application_setting_metadata d ON d.id = v.application_setting_metadata_id "
      "JOIN main.application a ON a.id = d.application_id WHERE v.synced_at IS NULL AND " +
      readableRow(*declaredTable("application_setting"), "v");
  if (!targetHasSettings) return sql + " ORDER BY v.rowid";
  const std::string sameApplication = std::string("FROM ") + kCarryTarget + ".application_setting_metadata td JOIN " +
                                      kCarryTarget + ".application ta ON ta.id = td.application_id WHERE ta.name = a.name";
  return sql + " AND (EXISTS (SELECT 1 " + sameApplication + " AND td.path = d.path) OR NOT EXISTS (SELECT 1 " +
         sameApplication + " AND td.name = d.name)) ORDER BY v.rowid";
}

bool targetHasSettings(Session& s) {
  for (const char* table : {"application", "application_release", "application_setting_metadata"}) {
    if (columnsOf(s, kCarryTarget, table).empty()) return false;
  }
  return true;
}

// Keeps the unsent setting values of the source that go over into the
// target (settingsGoingOver, as the target stands before any goes over) for
// the check of the whole result; gives those left behind.
std::int64_t keepSettingsGoing(Session& s) {
  s.executeScript("DROP TABLE IF EXISTS temp.carry_settings_going; CREATE TEMP TABLE carry_settings_going (v); "
                  "INSERT INTO temp.carry_settings_going SELECT v FROM (" +
                  settingsGoingOver(targetHasSettings(s), "v.id AS v") + ");");
  const std::int64_t unsent = readCount(s, "SELECT COUNT(*) FROM main.application_setting WHERE synced_at IS NULL AND " +
                                               readableIn(s, "application_setting"));
  return unsent - readCount(s, "SELECT COUNT(*) FROM temp.carry_settings_going");
}

std::int64_t nextId(Session& s, const std::string& table) {
  return readCount(s, std::string("SELECT COALESCE(MAX(id), 0) + 1 FROM ") + kCarryTarget + "." + quoteIdentifier(table));
}

// Copies the source row of `table` with `id` into the target by the columns
// both files have, `set` giving some of them new values.
void copyRow(Session& s, const std::string& table, const SqlValue& id,
             const std::vector<std::pair<std::string, SqlValue>>& set, OnKey onKey) {
  const auto source = columnsOf(s, "main", table);
  const std::set<std::string> present(source.begin(), source.end());
  std::string columns;
  std::string values;
  std::vector<SqlValue> args;
  for (const std::string& column : columnsOf(s, kCarryTarget, table)) {
    const auto given = std::find_if(set.begin(), set.end(), [&](const auto& pair) { return pair.first == column; });
    if (given == set.end() && !present.count(column)) continue;
    columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column);
    values += values.empty() ? "" : ", ";
    if (given != set.end()) {
      values += "?";
      args.push_back(given->second);
    } else {
      values += quoteIdentifier(column);
    }
  }
  args.push_back(id);
  s.execute(std::string("INSERT OR ") + (onKey == OnKey::replace ? "REPLACE" : "IGNORE") + " INTO " + kCarryTarget + "." +
                quoteIdentifier(table) + " (" + columns + ") SELECT " + values + " FROM main." + quoteIdentifier(table) +
                " WHERE id = ?",
            args);
}

// The target's id of what `sql` finds (bound to `args`), if any.
std::optional<std::int64_t> targetId(Session& s, const std::string& sql, const std::vector<SqlValue>& args) {
  auto rows = s.select(sql, args);
  if (rows.empty()) return std::nullopt;
  return readInteger(rows[0].at(std::size_t{0}));
}

// The target's application of the source's application `id` (by name),
// made when it has none.
std::int64_t targetApplication(Session& s, std::int64_t id) {
  const std::string t = kCarryTarget;
  if (auto found = targetId(s, "SELECT ta.id FROM " + t + ".application ta JOIN main.application a ON a.name = ta.name "
                               "WHERE a.id = ?", sqlArgs(id))) {
    return *found;
  }
  const std::int64_t made = nextId(s, "application");
  copyRow(s, "application", id, {{"id", made}}, OnKey::ignore);
  return made;
}

// The target's definition of the source's definition `id` (by path) under
// the target's `application`, made when it has none.
std::int64_t targetDefinition(Session& s, std::int64_t id, std::int64_t application) {
  const std::string t = kCarryTarget;
  if (auto found = targetId(s, "SELECT td.id FROM " + t + ".application_setting_metadata td "
                               "JOIN main.application_setting_metadata d ON d.path = td.path "
                               "WHERE d.id = ? AND td.application_id = ?", sqlArgs(id, application))) {
    return *found;
  }
  const std::int64_t made = nextId(s, "application_setting_metadata");
  copyRow(s, "application_setting_metadata", id, {{"id", made}, {"application_id", application}}, OnKey::ignore);
  return made;
}

// The target's release of the source's release `id` (by version) of the
// target's `application`: made as a copy when it has none of that version,
// its newest when the source lacks the release, and the program's first
// release when it has none at all.
std::int64_t targetRelease(Session& s, std::int64_t id, std::int64_t application, const SqlValue& createdAt) {
  const std::string t = kCarryTarget;
  const bool known = readCount(s, "SELECT COUNT(*) FROM main.application_release WHERE id = ?", sqlArgs(id)) > 0;
  if (known) {
    if (auto found = targetId(s, "SELECT tr.id FROM " + t + ".application_release tr JOIN main.application_release r "
                                 "ON r.version = tr.version WHERE r.id = ? AND tr.application_id = ?",
                              sqlArgs(id, application))) {
      return *found;
    }
    const std::int64_t made = nextId(s, "application_release");
    copyRow(s, "application_release", id, {{"id", made}, {"application_id", application}}, OnKey::ignore);
    return made;
  }
  if (auto newest = targetId(s, "SELECT id FROM " + t + ".application_release WHERE application_id = ? "
                                "ORDER BY version DESC LIMIT 1", sqlArgs(application))) {
    return *newest;
  }
  const std::int64_t made = nextId(s, "application_release");
  s.execute("INSERT INTO " + t + ".application_release (id, created_at, application_id, version, download_url, "
            "release_notes) VALUES (?, ?, ?, 1, '', 'Initial release')",
            {made, createdAt, application});
  return made;
}

// The unsent setting values that go over, each to its place in the target
// (keepSettingsGoing keeps which), with the users they belong to.
void carrySettings(Session& s, Carry& carry) {
  struct Value {
    SqlValue id;
    std::int64_t definition;
    std::int64_t application;
    std::int64_t release;
    SqlValue createdAt;
  };
  std::vector<Value> values;
  for (ResultRow row : s.select(settingsGoingOver(true))) {
    values.push_back({row.at(std::size_t{0}), readInteger(row.at(std::size_t{1})), readInteger(row.at(std::size_t{2})),
                      readInteger(row.at(std::size_t{3})), row.at(std::size_t{4})});
  }
  for (const Value& value : values) {
    const std::int64_t application = targetApplication(s, value.application);
    const std::int64_t definition = targetDefinition(s, value.definition, application);
    const std::int64_t release = targetRelease(s, value.release, application, value.createdAt);
    copyRow(s, "application_setting", value.id,
            {{"application_setting_metadata_id", definition}, {"application_version_id", release}}, OnKey::replace);
  }
  copyReferred(s, carry, "system_user",
               "id IN (SELECT system_user_id FROM main.application_setting WHERE synced_at IS NULL)");
}

// Where the target is an older copy of the source: its unsent rows of
// records the program deletes once their last change is sent (a landing
// once its deletion is, a claim once its release or refusal is, an
// object's groups once they are saved), of keys the source no longer
// holds, were sent from here since: they give way, as the source holds
// them (none; for an object's groups, the source's sent groups). A landing
// that rows of the target still name stays (the check counts it apart).
void giveWayGoneOnceSent(Session& s, const Carry& carry) {
  if (!carry.olderCopy) return;
  const std::string t = kCarryTarget;
  const std::string claimKey = sameColumns(primaryKeyOf(s, "forwarder_load_log"), "m", " = ", "c");
  // The claims the rules copied came from the source, which holds their
  // keys: only the target's own claims are looked at, not the carried ones
  // above them.
  s.executeScript("DELETE FROM " + t + ".forwarder_load_log AS c WHERE c.rowid <= " +
                  std::to_string(carry.ownClaimsUpTo) + " AND " + waitingRow("forwarder_load_log", "c", t) +
                  " AND NOT EXISTS (SELECT 1 FROM main.forwarder_load_log m WHERE " + claimKey + ");");
  s.executeScript("DELETE FROM " + t + ".landing AS c WHERE " + waitingRow("landing", "c", t) +
                  " AND NOT EXISTS (SELECT 1 FROM main.landing m WHERE m.id = c.id) AND NOT EXISTS (SELECT 1 FROM " +
                  t + ".forwarder_load r WHERE r.landing_id = c.id) AND NOT EXISTS (SELECT 1 FROM " + t +
                  ".forwarder_load_drop r WHERE r.landing_id = c.id);");
  const std::string objects = keptRows(s, "carry_groups_sent", "assortment_group_outbox", "0");
  s.executeScript("INSERT INTO temp.carry_groups_sent SELECT harvest_object_id FROM " + t +
                  ".assortment_group_outbox WHERE harvest_object_id NOT IN (SELECT harvest_object_id FROM "
                  "main.assortment_group_outbox);");
  const std::string gone = "harvest_object_id IN (SELECT r FROM temp.carry_groups_sent)";
  removeRows(s, "assortment_group_product", gone);
  removeRows(s, "assortment_group", gone);
  removeRows(s, "assortment_group_outbox", gone);
  copyRows(s, "assortment_group", gone, OnKey::replace);
  copyRows(s, "assortment_group_product", gone, OnKey::replace);
}

// Before the carry: the loads of the source with unsent work (kSourceLoads),
// read off the kept waiting rows where the carry keeps them.
void keepSourceLoads(Session& s) {
  std::vector<std::string> loads;
  const NewValues newValues(s.connection());
  for (const auto& [table, column] : {std::pair{"forwarder_load", "id"}, std::pair{"forwarder_load_log", "forwarder_load_id"},
                                      std::pair{"forwarder_load_drop", "forwarder_load_id"}}) {
    const std::optional<std::string> set = waitingSetOf(s, table);
    if (!set) {
      loads.clear();
      break;
    }
    loads.push_back(std::string("SELECT c.") + column + " FROM " + *set + " w CROSS JOIN main." + table +
                    " c ON c.rowid = w.r WHERE " + newValues.of(std::string("c.") + column));
  }
  s.executeScript("DROP TABLE IF EXISTS temp.carry_loads;");
  if (loads.empty()) {
    s.executeScript(std::string("CREATE TEMP TABLE carry_loads AS SELECT * FROM ") + kLoadsWithUnsentWork + ";");
  } else {
    s.executeScript("CREATE TEMP TABLE carry_loads (id);");
    for (const std::string& select : loads) s.executeScript("INSERT INTO temp.carry_loads " + select + ";");
  }
  s.executeScript("CREATE INDEX temp.carry_loads_id ON carry_loads (id);");
}

// The identity the result of a carry of `from` into `into` takes when no
// row goes over (takeNewIdentityCovering; `from` covered when it is there).
void takeNewIdentityAfterCarry(const fs::path& from, const fs::path& into) {
  auto connection = Connection::open(into);
  Session s(*connection);
  std::vector<std::string> covered = {"main"};
  if (fs::exists(from)) {
    s.execute("ATTACH DATABASE ? AS carry_source", sqlArgs(from.string()));
    covered.emplace_back("carry_source");
  }
  s.transaction([&] { takeNewIdentityCovering(s, "main", covered); });
}

}  // namespace

void keepRulesOrigin(Session& s) {
  s.executeScript("DROP TABLE IF EXISTS temp.carry_rules_origin; CREATE TEMP TABLE carry_rules_origin (older_copy);");
  s.execute("INSERT INTO temp.carry_rules_origin VALUES (?)", sqlArgs(std::int64_t{carriedIsOlderCopy(s) ? 1 : 0}));
}

std::int64_t carryRules(Session& s, const CarryRulesEnd& afterRules, const CarryRulesEnd& beforeRules) {
  registerReadsAs(s.connection());
  // The target takes a new identity after the check (carryAll): its
  // counter is not moved on by the rows copied into it.
  stopCounting(s.connection());
  if (!inTemp(s, "carry_rules_origin")) keepRulesOrigin(s);
  if (beforeRules) beforeRules(s);
  keepSourceLoads(s);
  const std::int64_t settingsLeftBehind = keepSettingsGoing(s);
  Carry carry;
  carry.olderCopy = readCount(s, "SELECT COALESCE(MAX(older_copy), 0) FROM temp.carry_rules_origin") != 0;
  if (carry.olderCopy) {
    carry.ownClaimsUpTo =
        readCount(s, std::string("SELECT COALESCE(MAX(rowid), 0) FROM ") + kCarryTarget + ".forwarder_load_log");
  }
  carryMarkingControl(s, carry);
  carryForwarding(s, carry);
  carryAssortmentGroups(s);
  carrySettings(s, carry);
  copyRows(s, "machine_event_outbox", "1", OnKey::replace, waitingOrHeld(s, carry, "machine_event_outbox", {}));
  applyRemapped(s, carry);
  giveWayGoneOnceSent(s, carry);
  if (afterRules) afterRules(s);
  return settingsLeftBehind;
}

CarryCollisionException::CarryCollisionException(std::string table, std::vector<std::string> columns,
                                                 std::vector<std::string> values)
    : CarryCollisionException(table, columns, values,
                              "the unsent rows cannot go over: a row of " + table + " with (" + joined(columns) +
                                  ") = (" + joined(values) +
                                  ") would take the place of a row of the other database that must stay") {}

CarryCollisionException::CarryCollisionException(std::string table, std::vector<std::string> columns,
                                                 std::vector<std::string> values, const std::string& message)
    : CarryCollisionException(kCode, std::move(table), std::move(columns), std::move(values), message) {}

CarryCollisionException::CarryCollisionException(const char* code, std::string table, std::vector<std::string> columns,
                                                 std::vector<std::string> values, const std::string& message)
    : RowError(code, message, std::move(table), std::move(values)), _columns(std::move(columns)) {}

CarryCheckException::CarryCheckException(std::string table, std::string row, const std::string& message)
    : RowError(kCode, message, std::move(table), {std::move(row)}) {}

std::string UnsentOutboxRows::toString() const {
  return shared_kernel::TextForm("UnsentOutboxRows")
      .field("outboxes", outboxes)
      .field("machineEvents", machineEvents)
      .field("settingsLeftBehind", settingsLeftBehind)
      .field("sentSince", sentSince)
      .field("unreadable", unreadable)
      .field("notGoingOver", notGoingOver)
      .field("maybeSentSince", maybeSentSince)
      .str();
}

UnsentOutboxRows carryUnsentRows(const fs::path& from, const fs::path& into, const CarryRulesEnd& afterRules,
                                 const CarryRulesEnd& beforeRules) {
  UnsentOutboxRows carried = countUnsentRowsOfFile(from);
  // With nothing unsent here, the rows of `into` not sent yet may still be
  // rows sent from here since, whose sent version goes over.
  if (carried.total() == 0 && countUnsentRowsOfFile(into).total() == 0) {
    // Nothing to carry: `into` still holds what both hold, under a new
    // identity covering both.
    takeNewIdentityAfterCarry(from, into);
    return carried;
  }
  schema::createDatabaseFile(into);
  auto connection = Connection::open(from);
  Session s(*connection);
  // Rows go over as they are, whatever the target holds of what they refer
  // to (the mirror fills that in again).
  s.executeScript("PRAGMA foreign_keys = OFF;");
  withTarget(s, into, [&] {
    readyForCarry(s);
    // Deferred: only the target is written, so the commit needs no
    // super-journal beside the source.
    s.deferredTransaction([&] {
      keepSourceWaiting(s);
      carried = carryChecked(s, afterRules, beforeRules);
    });
  });
  return carried;
}

}  // namespace local_db
