#include "local_db/outbox_carry.h"

#include <algorithm>
#include <set>
#include <vector>

#include "foundation/async.h"
#include "foundation/worker.h"
#include "local_db/dao/dao_support.h"
#include "local_db/database_files.h"
#include "local_db/schema.h"
#include "shared_kernel/text_form.h"

namespace fs = std::filesystem;

namespace local_db {
namespace {

// The database the unsent rows are copied into, attached to a connection on
// the one they come from; unqualified names are those of the source.
constexpr const char* kTarget = "carried";

std::vector<std::string> columnsOf(Session& s, const std::string& schemaName, const std::string& table) {
  std::vector<std::string> names;
  for (ResultRow row : s.select("SELECT name FROM pragma_table_info(?, ?)", sqlArgs(table, schemaName))) {
    names.push_back(readText(row.at(std::size_t{0})));
  }
  return names;
}

enum class OnKey { replace, ignore };

// Copies the rows of `table` matching `where` into the target, by the
// columns both files have (an upgraded file keeps its added columns last).
void copyRows(Session& s, const std::string& table, const std::string& where, OnKey onKey) {
  const auto source = columnsOf(s, "main", table);
  const std::set<std::string> present(source.begin(), source.end());
  std::string columns;
  for (const std::string& column : columnsOf(s, kTarget, table)) {
    if (!present.count(column)) continue;
    if (!columns.empty()) columns += ", ";
    columns += quoteIdentifier(column);
  }
  if (columns.empty()) throw std::runtime_error("the replacement database has no table " + table);
  s.executeScript(std::string("INSERT OR ") + (onKey == OnKey::replace ? "REPLACE" : "IGNORE") + " INTO " + kTarget +
                  "." + quoteIdentifier(table) + " (" + columns + ") SELECT " + columns + " FROM main." +
                  quoteIdentifier(table) + " WHERE " + where + ";");
}

void removeRows(Session& s, const std::string& table, const std::string& where) {
  s.executeScript(std::string("DELETE FROM ") + kTarget + "." + quoteIdentifier(table) + " WHERE " + where + ";");
}

void carryMarkingControl(Session& s) {
  const auto referred = [](const std::string& column) {
    return "id IN (SELECT " + column + " FROM control_measurement WHERE synced_at IS NULL AND " + column +
           " IS NOT NULL)";
  };
  copyRows(s, "log_match_criteria", "synced_at IS NULL", OnKey::replace);
  copyRows(s, "log_match_criteria", referred("log_match_criteria_id"), OnKey::ignore);
  copyRows(s, "control_measurement_deviation_policy", referred("deviation_policy_id"), OnKey::ignore);
  copyRows(s, "harvest_object_unique_printer_mark", "synced_at IS NULL", OnKey::replace);
  copyRows(s, "harvest_object_unique_printer_mark", referred("harvest_object_unique_printer_mark_id"), OnKey::ignore);
  copyRows(s, "control_measurement", "synced_at IS NULL", OnKey::replace);
}

void carryForwarding(Session& s) {
  const std::string loads = std::string("forwarder_load_id IN ") + kLoadsWithUnsentWork;
  copyRows(s, "landing", "synced_at IS NULL", OnKey::replace);
  copyRows(s, "landing",
           std::string("id IN (SELECT landing_id FROM forwarder_load WHERE id IN ") + kLoadsWithUnsentWork +
               ") OR id IN (SELECT landing_id FROM forwarder_load_drop WHERE " + loads + ")",
           OnKey::ignore);
  // A load goes over whole: what the passes send of it depends on its other
  // rows (claims wait for the load, releases for its claims).
  for (const char* child : {"forwarder_load_track", "forwarder_load_drop", "forwarder_load_log"}) {
    removeRows(s, child, loads);
  }
  copyRows(s, "forwarder_load", std::string("id IN ") + kLoadsWithUnsentWork, OnKey::replace);
  for (const char* child : {"forwarder_load_log", "forwarder_load_drop", "forwarder_load_track"}) {
    copyRows(s, child, loads, OnKey::replace);
  }
}

void carryAssortmentGroups(Session& s) {
  // The backend gets an object's groups as a whole: those of this file
  // replace the target's.
  const std::string objects = "harvest_object_id IN (SELECT harvest_object_id FROM main.assortment_group_outbox)";
  removeRows(s, "assortment_group_product", objects);
  removeRows(s, "assortment_group", objects);
  copyRows(s, "assortment_group", objects, OnKey::replace);
  copyRows(s, "assortment_group_product", objects, OnKey::replace);
  copyRows(s, "assortment_group_outbox", "1", OnKey::replace);
}

}  // namespace

std::string UnsentOutboxRows::toString() const {
  return shared_kernel::TextForm("UnsentOutboxRows")
      .field("outboxes", outboxes)
      .field("machineEvents", machineEvents)
      .str();
}

UnsentOutboxRows countUnsentRows(Session& session) {
  UnsentOutboxRows unsent;
  unsent.outboxes = countUnsentOutboxRows(session);
  unsent.machineEvents = readCount(session, "SELECT COUNT(*) FROM machine_event_outbox");
  return unsent;
}

UnsentOutboxRows countUnsentRowsOfFile(const fs::path& file) {
  if (!fs::exists(file)) return {};
  auto connection = Connection::open(file);
  Session session(*connection);
  // One read transaction (deferred: a writer of the program is not held up).
  connection->executeScript("BEGIN DEFERRED;");
  UnsentOutboxRows unsent;
  try {
    unsent = countUnsentRows(session);
  } catch (...) {
    connection->executeScript("ROLLBACK;");
    throw;
  }
  connection->executeScript("COMMIT;");
  return unsent;
}

QCoro::Task<UnsentOutboxRows> unsentRowsOfDatabase(std::string fileName) {
  const fs::path file = databaseFileInFolder(fileName);
  auto counting = foundation::onWorker([file] { return countUnsentRowsOfFile(file); });
  co_return co_await std::move(counting);
}

UnsentOutboxRows carryUnsentRows(const fs::path& from, const fs::path& into) {
  UnsentOutboxRows carried = countUnsentRowsOfFile(from);
  carried.outboxes.settings = 0;
  if (carried.total() == 0) return carried;
  schema::createDatabaseFile(into);
  auto connection = Connection::open(from);
  Session s(*connection);
  // Rows go over as they are, whatever the target holds of what they refer
  // to (the mirror fills that in again).
  s.executeScript("PRAGMA foreign_keys = OFF;");
  s.execute(std::string("ATTACH DATABASE ? AS ") + kTarget, sqlArgs(into.string()));
  try {
    s.transaction([&] {
      carryMarkingControl(s);
      carryForwarding(s);
      carryAssortmentGroups(s);
      copyRows(s, "machine_event_outbox", "1", OnKey::replace);
    });
  } catch (...) {
    s.executeScript(std::string("DETACH DATABASE ") + kTarget + ";");
    throw;
  }
  s.executeScript(std::string("DETACH DATABASE ") + kTarget + ";");
  return carried;
}

}  // namespace local_db
