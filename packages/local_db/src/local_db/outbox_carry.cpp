#include "local_db/outbox_carry.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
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

// The unsent setting values of the source that go over: those whose
// definition is known there and whose place in the target is free (the
// definition of the same path under the application of the same name, or
// none of that application with the definition's name, so that one can be
// made). The columns: value, definition, its application and the value's
// release.
std::string settingsGoingOver(bool targetHasSettings) {
  std::string sql =
      "SELECT v.id, d.id, a.id, v.application_version_id, v.created_at FROM main.application_setting v "
      "JOIN main.application_setting_metadata d ON d.id = v.application_setting_metadata_id "
      "JOIN main.application a ON a.id = d.application_id WHERE v.synced_at IS NULL";
  if (!targetHasSettings) return sql + " ORDER BY v.rowid";
  const std::string sameApplication = std::string("FROM ") + kTarget + ".application_setting_metadata td JOIN " +
                                      kTarget + ".application ta ON ta.id = td.application_id WHERE ta.name = a.name";
  return sql + " AND (EXISTS (SELECT 1 " + sameApplication + " AND td.path = d.path) OR NOT EXISTS (SELECT 1 " +
         sameApplication + " AND td.name = d.name)) ORDER BY v.rowid";
}

bool targetHasSettings(Session& s) {
  for (const char* table : {"application", "application_release", "application_setting_metadata"}) {
    if (columnsOf(s, kTarget, table).empty()) return false;
  }
  return true;
}

// Counts the unsent setting values of the source that go over into the
// target, and those left behind.
void countSettings(Session& s, UnsentOutboxRows& counted) {
  const std::int64_t unsent = counted.outboxes.settings;
  counted.outboxes.settings =
      readCount(s, "SELECT COUNT(*) FROM (" + settingsGoingOver(targetHasSettings(s)) + ")");
  counted.settingsLeftBehind = unsent - counted.outboxes.settings;
}

std::int64_t nextId(Session& s, const std::string& table) {
  return readCount(s, std::string("SELECT COALESCE(MAX(id), 0) + 1 FROM ") + kTarget + "." + quoteIdentifier(table));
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
  for (const std::string& column : columnsOf(s, kTarget, table)) {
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
  s.execute(std::string("INSERT OR ") + (onKey == OnKey::replace ? "REPLACE" : "IGNORE") + " INTO " + kTarget + "." +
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
  const std::string t = kTarget;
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
  const std::string t = kTarget;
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
  const std::string t = kTarget;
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
// (countSettings tells which), with the users they belong to.
void carrySettings(Session& s) {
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
  copyRows(s, "system_user", "id IN (SELECT system_user_id FROM main.application_setting WHERE synced_at IS NULL)",
           OnKey::ignore);
}

// The unsent rows of the target itself that the carry leaves as they are:
// those no unsent row of the source of the same key takes the place of,
// counted as countUnsentRows counts them.
UnsentOutboxRows countUnsentRowsStaying(Session& s) {
  const std::string target = std::string(kTarget) + ".";
  const auto staying = [&](const std::string& table, const std::string& key, const std::string& unsent) {
    const std::string where = unsent.empty() ? "" : " WHERE " + unsent;
    return readCount(s, "SELECT COUNT(*) FROM " + target + table + " WHERE " + (unsent.empty() ? "" : unsent + " AND ") +
                            key + " NOT IN (SELECT " + key + " FROM main." + table + where + ")");
  };
  UnsentOutboxRows kept;
  kept.outboxes.controlMeasurements = staying("control_measurement", "id", "synced_at IS NULL");
  kept.outboxes.logMatchCriteria = staying("log_match_criteria", "id", "synced_at IS NULL");
  kept.outboxes.markings = staying("harvest_object_unique_printer_mark", "id", "synced_at IS NULL");
  kept.outboxes.settings = staying("application_setting", "id", "synced_at IS NULL");
  kept.outboxes.assortmentGroupObjects = staying("assortment_group_outbox", "harvest_object_id", "");
  kept.outboxes.landings = staying("landing", "id", "synced_at IS NULL");
  // A load of the source with unsent work goes over whole, in the place of
  // the target's load of the same id.
  std::string targetLoads = kLoadsWithUnsentWork;
  for (std::size_t at = targetLoads.find("FROM "); at != std::string::npos; at = targetLoads.find("FROM ", at + 1)) {
    targetLoads.insert(at + 5, target);
  }
  kept.outboxes.forwarderLoads =
      readCount(s, "SELECT COUNT(*) FROM " + targetLoads + " WHERE id NOT IN " + kLoadsWithUnsentWork);
  kept.machineEvents = staying("machine_event_outbox", "id", "");
  return kept;
}

// Attaches `into` as the target to the connection on the source, runs
// `body` and detaches it again.
template <typename F>
void withTarget(Session& s, const fs::path& into, F&& body) {
  s.execute(std::string("ATTACH DATABASE ? AS ") + kTarget, sqlArgs(into.string()));
  try {
    body();
  } catch (...) {
    s.executeScript(std::string("DETACH DATABASE ") + kTarget + ";");
    throw;
  }
  s.executeScript(std::string("DETACH DATABASE ") + kTarget + ";");
}

}  // namespace

std::string UnsentOutboxRows::toString() const {
  return shared_kernel::TextForm("UnsentOutboxRows")
      .field("outboxes", outboxes)
      .field("machineEvents", machineEvents)
      .field("settingsLeftBehind", settingsLeftBehind)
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
  if (carried.total() == 0) return carried;
  schema::createDatabaseFile(into);
  auto connection = Connection::open(from);
  Session s(*connection);
  // Rows go over as they are, whatever the target holds of what they refer
  // to (the mirror fills that in again).
  s.executeScript("PRAGMA foreign_keys = OFF;");
  withTarget(s, into, [&] {
    s.transaction([&] {
      countSettings(s, carried);
      carryMarkingControl(s);
      carryForwarding(s);
      carryAssortmentGroups(s);
      carrySettings(s);
      copyRows(s, "machine_event_outbox", "1", OnKey::replace);
    });
  });
  return carried;
}

UnsentOutboxRows unsentRowsToCarry(const fs::path& from, const fs::path& into) {
  if (!fs::exists(from)) return {};
  auto connection = Connection::open(from);
  Session s(*connection);
  UnsentOutboxRows counted;
  withTarget(s, into, [&] {
    // One read transaction over both files (deferred: a writer of the
    // program is not held up).
    s.executeScript("BEGIN DEFERRED;");
    try {
      counted = countUnsentRows(s);
      countSettings(s, counted);
    } catch (...) {
      s.executeScript("ROLLBACK;");
      throw;
    }
    s.executeScript("COMMIT;");
  });
  return counted;
}

UnsentOutboxRows unsentRowsStaying(const fs::path& from, const fs::path& into) {
  if (!fs::exists(into)) return {};
  if (!fs::exists(from)) return countUnsentRowsOfFile(into);
  auto connection = Connection::open(from);
  Session s(*connection);
  UnsentOutboxRows staying;
  withTarget(s, into, [&] {
    s.executeScript("BEGIN DEFERRED;");
    try {
      staying = countUnsentRowsStaying(s);
    } catch (...) {
      s.executeScript("ROLLBACK;");
      throw;
    }
    s.executeScript("COMMIT;");
  });
  return staying;
}

}  // namespace local_db
