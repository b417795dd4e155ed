/*
 * Keeps a database's id, its counter of local changes and the ids it covers, and tells from them
 * whether one file is an older copy of another. Triggers move the counter on; identityIn reads the
 * record, coverageOf builds a map of ids and counters on it, and isCoveredBy and shareHistory look
 * ids up in such maps. Where a record is replaced, the old one is read before its rows are
 * deleted, since source and target may be the same database. claimForInstallation joins these
 * steps in one transaction.
 */
#include "local_db/database_identity.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "foundation/logger.h"
#include "local_db/schema.h"

namespace local_db {
namespace {

// What the seal of a database's id is made for: opened for nothing else.
constexpr const char* kSealPurpose = "brannoc.local_database.installation";

// A table whose writes make work to send, and when a written row is such
// work (none: every row is).
struct Counted {
  const char* table;
  const char* when;
};
// NEW is the row as the write leaves it, so an update that sets synced_at does not count. The
// exception is forwarder_load_log, where a row with released_at set counts even when synced_at is
// set too.
constexpr Counted kCounted[] = {
    {"log_match_criteria", "NEW.synced_at IS NULL"},
    {"harvest_object_unique_printer_mark", "NEW.synced_at IS NULL"},
    {"control_measurement", "NEW.synced_at IS NULL"},
    {"landing", "NEW.synced_at IS NULL"},
    {"forwarder_load", "NEW.synced_at IS NULL"},
    {"forwarder_load_log", "NEW.synced_at IS NULL OR NEW.released_at IS NOT NULL"},
    {"forwarder_load_drop", "NEW.synced_at IS NULL"},
    {"application_setting", "NEW.synced_at IS NULL"},
    {"assortment_group_outbox", nullptr},
    {"machine_event_outbox", nullptr},
};

std::string triggerName(const Counted& counted, const char* change) {
  return std::string("local_database_changes_") + counted.table + "_" + change;
}

// For "landing" and "insert" this makes local_database_changes_landing_insert. The body updates
// without a WHERE because the identity table holds at most one row, and it names that table
// without a schema, as SQLite requires inside a trigger.
std::string triggerStatement(const Counted& counted, const char* change) {
  return "CREATE TRIGGER IF NOT EXISTS " + triggerName(counted, change) + " AFTER " +
         (std::string(change) == "insert" ? "INSERT" : "UPDATE") + " ON " + counted.table +
         (counted.when ? std::string(" WHEN ") + counted.when : std::string()) + " BEGIN UPDATE " + kIdentityTable +
         " SET changes = changes + 1; END;";
}

// A schema name cannot be a bound parameter, so it is joined into the SQL; the type and name are
// bound.
bool hasObject(Session& s, const std::string& schemaName, const std::string& type, const std::string& name) {
  return !s.select("SELECT 1 FROM " + schemaName + ".sqlite_master WHERE type = ? AND name = ?", sqlArgs(type, name))
              .empty();
}

std::string qualified(const std::string& schemaName, const char* table) { return schemaName + "." + table; }

}  // namespace

void createIdentityTables(Session& s, const std::string& schemaName) {
  if (!hasObject(s, schemaName, "table", kIdentityTable)) {
    // The primary key together with CHECK (id = 1) limits the table to one row, which the triggers
    // and the seal's UPDATE rely on.
    s.executeScript("CREATE TABLE " + qualified(schemaName, kIdentityTable) +
                    " (id INTEGER PRIMARY KEY CHECK (id = 1), database_id TEXT NOT NULL, "
                    "changes INTEGER NOT NULL DEFAULT 0, installation_seal TEXT);");
  }
  if (!hasObject(s, schemaName, "table", kCoversTable)) {
    s.executeScript("CREATE TABLE " + qualified(schemaName, kCoversTable) +
                    " (database_id TEXT PRIMARY KEY, changes INTEGER NOT NULL);");
  }
  // Triggers are made on the file opened itself, never through an attached
  // name: they are stored as the program makes them.
  if (schemaName != "main") return;
  for (const Counted& counted : kCounted) {
    // SQLite refuses a trigger on a table that does not exist. A table skipped here gets its
    // triggers when this runs again after the table is made.
    if (!hasObject(s, schemaName, "table", counted.table)) continue;
    for (const char* change : {"insert", "update"}) {
      if (!hasObject(s, schemaName, "trigger", triggerName(counted, change))) {
        s.executeScript(triggerStatement(counted, change));
      }
    }
  }
}

// With a row already there, the fixed id 1 conflicts and OR IGNORE drops the insert, so an
// existing id and counter stay. That holds for a row identityIn rejects too, so such a row must be
// deleted first.
void makeIdentityIfMissing(Session& s, const std::string& schemaName) {
  s.executeScript("INSERT OR IGNORE INTO " + qualified(schemaName, kIdentityTable) +
                  " (id, database_id, changes) VALUES (1, lower(hex(randomblob(16))), 0);");
}

std::optional<DatabaseIdentity> identityIn(Session& s, const std::string& schemaName) {
  if (!hasObject(s, schemaName, "table", kIdentityTable)) return std::nullopt;
  try {
    // SQLite columns may hold values of another type than declared, so the types are tested in the
    // query; a row that fails counts as no identity.
    const ResultSet rows =
        s.select("SELECT database_id, changes, installation_seal FROM " + qualified(schemaName, kIdentityTable) +
                 " WHERE id = 1 AND typeof(database_id) = 'text' AND database_id <> '' AND typeof(changes) = 'integer'");
    if (rows.empty()) return std::nullopt;
    DatabaseIdentity identity{readText(rows[0].at(std::size_t{0})), readInteger(rows[0].at(std::size_t{1})), {}};
    const SqlValue& seal = rows[0].at(std::size_t{2});
    if (!isNull(seal) && std::holds_alternative<std::string>(seal)) identity.seal = readText(seal);
    return identity;
  } catch (const SqliteException&) {
    return std::nullopt;  // a table of that name not of the program's making
  }
}

std::map<std::string, std::int64_t> coverageOf(Session& s, const std::string& schemaName) {
  std::map<std::string, std::int64_t> covered;
  const std::optional<DatabaseIdentity> own = identityIn(s, schemaName);
  if (!own) return covered;
  // The own id goes in first and the loop below only raises counters: with an own counter of 7, a
  // covers row of the same id at 5 leaves 7.
  covered[own->databaseId] = own->changes;
  if (!hasObject(s, schemaName, "table", kCoversTable)) return covered;
  try {
    for (ResultRow row : s.select("SELECT database_id, changes FROM " + qualified(schemaName, kCoversTable) +
                                  " WHERE typeof(database_id) = 'text' AND typeof(changes) = 'integer'")) {
      const std::string id = readText(row.at(std::size_t{0}));
      const std::int64_t changes = readInteger(row.at(std::size_t{1}));
      auto [at, made] = covered.emplace(id, changes);
      if (!made) at->second = std::max(at->second, changes);
    }
  } catch (const SqliteException&) {
    // Covers not of the program's making cover nothing.
  }
  return covered;
}

// A copy taken at counter 5 is covered by a holder now at 9, as 5 <= 9. Once writes to the copy
// bring it to 12, it is no longer covered, because it holds work the holder has not seen.
bool isCoveredBy(Session& s, const std::string& covered, const std::string& holder) {
  const std::optional<DatabaseIdentity> identity = identityIn(s, covered);
  if (!identity) return false;
  const auto coverage = coverageOf(s, holder);
  const auto found = coverage.find(identity->databaseId);
  return found != coverage.end() && identity->changes <= found->second;
}

// Counters play no part: one common id is enough. A database without a record has an empty map and
// shares nothing.
bool shareHistory(Session& s, const std::string& a, const std::string& b) {
  const auto ofA = coverageOf(s, a);
  const auto ofB = coverageOf(s, b);
  return std::any_of(ofA.begin(), ofA.end(), [&](const auto& entry) { return ofB.count(entry.first) > 0; });
}

void takeNewIdentityCovering(Session& s, const std::string& target, const std::vector<std::string>& covered) {
  // Collected completely before anything is deleted, because `target` may itself be among
  // `covered`, as in claimForInstallation. An id found in several databases keeps its highest
  // counter.
  std::map<std::string, std::int64_t> all;
  for (const std::string& schemaName : covered) {
    for (const auto& [id, changes] : coverageOf(s, schemaName)) {
      auto [at, made] = all.emplace(id, changes);
      if (!made) at->second = std::max(at->second, changes);
    }
  }
  createIdentityTables(s, target);
  s.executeScript("DELETE FROM " + qualified(target, kCoversTable) + "; DELETE FROM " +
                  qualified(target, kIdentityTable) + ";");
  for (const auto& [id, changes] : all) {
    s.execute("INSERT INTO " + qualified(target, kCoversTable) + " (database_id, changes) VALUES (?, ?)",
              sqlArgs(id, changes));
  }
  // Must follow the delete above: with the old row still there, the insert would be ignored and
  // the former id would stay.
  makeIdentityIfMissing(s, target);
}

// Whatever record `to` had is cleared even when `from` has none, so it cannot keep an id that does
// not belong to its new rows.
void copyRecord(Session& s, const std::string& from, const std::string& to) {
  const std::optional<DatabaseIdentity> identity = identityIn(s, from);
  std::map<std::string, std::int64_t> covers;
  if (identity) {
    covers = coverageOf(s, from);
    covers.erase(identity->databaseId);
    // What it covers of its own id (an earlier counter) says nothing more.
  }
  createIdentityTables(s, to);
  s.executeScript("DELETE FROM " + qualified(to, kCoversTable) + "; DELETE FROM " + qualified(to, kIdentityTable) + ";");
  if (!identity) return;
  s.execute("INSERT INTO " + qualified(to, kIdentityTable) +
                " (id, database_id, changes, installation_seal) VALUES (1, ?, ?, ?)",
            sqlArgs(identity->databaseId, identity->changes, identity->seal));
  for (const auto& [id, changes] : covers) {
    s.execute("INSERT INTO " + qualified(to, kCoversTable) + " (database_id, changes) VALUES (?, ?)",
              sqlArgs(id, changes));
  }
}

void claimForInstallation(Session& s, foundation::DataProtection& installation) {
  s.transaction([&] {
    createIdentityTables(s);
    std::optional<DatabaseIdentity> identity = identityIn(s, "main");
    if (identity && identity->seal) {
      try {
        // Opening the seal is not enough: its text must equal this database's id, so a seal this
        // installation made for another database does not count. On a match the record stays as it
        // is.
        if (installation.unprotectText(*identity->seal, kSealPurpose) == identity->databaseId) return;
      } catch (const foundation::DataProtectionException&) {
        // Sealed by another installation (or damaged): not this one's.
      }
    }
    if (identity) {
      foundation::logger().i("local_db: the database was last held by another installation (or never sealed): it "
                             "takes an identity of its own here, covering " + identity->databaseId);
      takeNewIdentityCovering(s, "main", {"main"});
    } else {
      // identityIn also returns none for a row with an empty id or wrong types; left in place,
      // that row would block the insert that follows.
      s.executeScript(std::string("DELETE FROM ") + kIdentityTable + ";");
      makeIdentityIfMissing(s);
    }
    // Read again because the new id is made inside SQLite by randomblob and is not known here yet.
    identity = identityIn(s, "main");
    try {
      const std::string seal = installation.protectText(identity->databaseId, kSealPurpose);
      s.execute(std::string("UPDATE ") + kIdentityTable + " SET installation_seal = ?", sqlArgs(seal));
    } catch (const foundation::DataProtectionException& e) {
      // The exception ends here, so the new identity stands without a seal and the database can
      // still be used.
      foundation::logger().w(std::string("local_db: the database's identity cannot be sealed here: ") + e.what());
    }
  });
}

// The switch turns off every trigger that is not temporary on this connection, not just the
// counting ones, and holds until it is set back or the connection closes.
void stopCounting(Connection& connection) {
  sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

const std::map<std::string, std::string>& countingTriggers() {
  // Built once, on the first call, from a full schema in memory. The text is read back from
  // sqlite_master because SQLite stores it without IF NOT EXISTS, so the string of
  // triggerStatement would differ from what a file holds.
  static const std::map<std::string, std::string> triggers = [] {
    auto memory = Connection::openInMemory();
    Session session(*memory);
    schema::createAll(session);
    std::map<std::string, std::string> made;
    for (ResultRow row : session.select("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'")) {
      made[readText(row.at(std::size_t{0}))] = readText(row.at(std::size_t{1}));
    }
    return made;
  }();
  return triggers;
}

}  // namespace local_db
