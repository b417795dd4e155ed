/*
 * Works out which rows of main wait to be sent and whether the program can read them. After
 * keepSourceWaiting, the first readableIn on a table that needs testing stores a verdict for each
 * waiting row, and later calls look it up by rowid; before that, the SQL tests the values
 * directly. A stored set is not refreshed, so main's waiting rows must stay unchanged while it is
 * used.
 */
#include "local_db/carry_support.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "local_db/dao/dao_support.h"
#include "local_db/row_readability.h"
#include "local_db/schema.h"

namespace local_db {

namespace {

// The page cache of each file a carry works on: SQLite's usual size. Pages
// beyond it come from the system's file cache; with 8 or 32 MiB the carry
// of a million rows was slower, not quicker.
constexpr int kCarryCacheKib = 2 * 1024;

}  // namespace

std::vector<std::string> identityOf(Session& s, const std::string& table) {
  std::vector<std::string> columns = primaryKeyOf(s, table);
  // Rows with the same primary key but different loads must not pass for the same row.
  if (table == "forwarder_load_log") columns.push_back("forwarder_load_id");
  return columns;
}

bool inTemp(Session& s, const std::string& name) {
  return readCount(s, "SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'table' AND name = ?", sqlArgs(name)) > 0;
}

void keepSourceWaiting(Session& s) {
  s.executeScript("CREATE TEMP TABLE IF NOT EXISTS carry_waiting_kept (tbl TEXT PRIMARY KEY, held_in TEXT);");
}

std::string waitingSetName(const std::string& table) { return "carry_waiting_" + table; }

std::string makingWaitingSet(Session& s, const std::string& set, const std::string& table, const std::string& waiting) {
  return "CREATE TABLE " + set + " (r INTEGER PRIMARY KEY, ok INTEGER); INSERT INTO " + set + " SELECT rowid, " +
         readableValuesIn(s, table) + " FROM main." + quoteIdentifier(table) + " WHERE " + waiting + ";";
}

std::optional<std::string> waitingInSource(Session& s, const std::string& table, const std::string& alias) {
  const std::string a = alias.empty() ? "" : alias + ".";
  // Each row here counts as waiting, whatever its columns hold.
  if (table == "machine_event_outbox" || table == "assortment_group_outbox") return "1";
  const auto columns = columnsOf(s, "main", table);
  const auto has = [&](const char* column) { return std::find(columns.begin(), columns.end(), column) != columns.end(); };
  if (!has("synced_at")) return std::nullopt;
  if (table == "forwarder_load_log" && has("released_at")) return waitingRow(table, alias, "main");
  return a + "synced_at IS NULL";
}

std::optional<std::string> waitingSetOf(Session& s, const std::string& table) {
  // Without the table keepSourceWaiting makes, no set is built or looked up.
  if (!inTemp(s, "carry_waiting_kept")) return std::nullopt;
  const std::optional<std::string> waiting = waitingInSource(s, table, {});
  if (!waiting) return std::nullopt;
  const std::string name = waitingSetName(table);
  const ResultSet aside = s.select("SELECT held_in FROM temp.carry_waiting_kept WHERE tbl = ?", sqlArgs(table));
  // A set listed here lies in the schema named by held_in, so no temp one is made.
  if (!aside.empty()) return quoteIdentifier(readText(aside[0].at(std::size_t{0}))) + "." + quoteIdentifier(name);
  const std::string set = "temp." + quoteIdentifier(name);
  if (!inTemp(s, name)) s.executeScript(makingWaitingSet(s, set, table, *waiting));
  return set;
}

std::string readableIn(Session& s, const std::string& table, const std::string& alias) {
  const std::string values = readableValuesIn(s, table, alias);
  if (values == "1") return values;
  const std::optional<std::string> set = waitingSetOf(s, table);
  if (!set) return values;
  // Only unreadable rows are excluded, so a rowid the set lacks passes as readable.
  const std::string kept = (alias.empty() ? "" : alias + ".") + "rowid NOT IN (SELECT r FROM " + *set + " WHERE NOT ok)";
  // The set covers waiting rows alone: an unreadable row 9 already sent is absent and would pass,
  // so CASE tests its values instead. The dereference holds because waitingSetOf gives a set only
  // where this has a value.
  const std::string waiting = *waitingInSource(s, table, alias);
  if (waiting == "1") return kept;
  return "(CASE WHEN " + waiting + " THEN " + kept + " ELSE " + values + " END)";
}

void readyForCarry(Session& s) {
  // A negative cache_size is in KiB, so -2048 means 2 MiB. Only the target stops waiting for
  // writes to reach the disk.
  s.executeScript(std::string("PRAGMA main.cache_size = -") + std::to_string(kCarryCacheKib) + "; PRAGMA " + kCarryTarget +
                  ".cache_size = -" + std::to_string(kCarryCacheKib) + "; PRAGMA " + kCarryTarget +
                  ".synchronous = OFF;");
}

}  // namespace local_db
