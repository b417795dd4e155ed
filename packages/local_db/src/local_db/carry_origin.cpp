#include "local_db/carry_origin.h"

#include <optional>
#include <string>

#include "local_db/dao/dao_support.h"

namespace local_db {
namespace {

// The pairing a database holds: the machine account signed in and the
// moment that sign-in was made. A renewal of the session keeps the moment;
// a sign-out removes the row, and a new pairing (of this machine or of
// another) makes another one.
struct Pairing {
  SqlValue account;
  SqlValue since;
  friend bool operator==(const Pairing&, const Pairing&) = default;
};

bool hasColumns(Session& s, const std::string& schemaName, const std::string& table) {
  return readCount(s, "SELECT COUNT(*) FROM pragma_table_info(?, ?)", sqlArgs(table, schemaName)) > 0;
}

std::optional<Pairing> pairingOf(Session& s, const std::string& schemaName) {
  if (!hasColumns(s, schemaName, "auth_session")) return std::nullopt;
  const ResultSet rows =
      s.select("SELECT system_user_id, created_at FROM " + schemaName + ".auth_session WHERE id = 1");
  if (rows.empty()) return std::nullopt;
  return Pairing{rows[0].at(std::size_t{0}), rows[0].at(std::size_t{1})};
}

// When the database last had something sent (or taken from the backend as
// sent): the latest `synced_at` of its tables, as a Julian day; none when
// nothing there is sent. `unreadable` is set when a `synced_at` is not a
// date-time, so that the moment cannot be told.
struct LastSent {
  std::optional<double> at;
  bool unreadable = false;
};

LastSent lastSentOf(Session& s, const std::string& schemaName) {
  LastSent last;
  const ResultSet tables = s.select("SELECT m.name FROM " + schemaName + ".sqlite_master m WHERE m.type = 'table' "
                                    "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name, ?) WHERE name = 'synced_at')",
                                    sqlArgs(schemaName));
  for (ResultRow table : tables) {
    const std::string name = schemaName + "." + quoteIdentifier(readText(table.at(std::size_t{0})));
    const ResultSet found = s.select("SELECT MAX(julianday(synced_at)), COALESCE(SUM(julianday(synced_at) IS NULL), 0) "
                                     "FROM " + name + " WHERE synced_at IS NOT NULL");
    const SqlValue& at = found[0].at(std::size_t{0});
    if (!isNull(at)) {
      const double day = std::holds_alternative<double>(at) ? std::get<double>(at) : static_cast<double>(readInteger(at));
      if (!last.at || day > *last.at) last.at = day;
    }
    if (readInteger(found[0].at(std::size_t{1})) > 0) last.unreadable = true;
  }
  return last;
}

}  // namespace

bool carriedIsOlderCopy(Session& s) {
  // The same pairing: the file was this machine's database, signed in to
  // the same account by the same sign-in as the database in use.
  const std::optional<Pairing> ours = pairingOf(s, "main");
  const std::optional<Pairing> theirs = pairingOf(s, "carried");
  if (!ours || !theirs || !(*ours == *theirs)) return false;
  // Nothing of the file sent after the database in use last sent: a copy
  // taken from it, not one that went on sending on its own since.
  const LastSent inUse = lastSentOf(s, "main");
  const LastSent file = lastSentOf(s, "carried");
  if (file.unreadable) return false;
  if (!file.at) return true;
  return inUse.at && *file.at <= *inUse.at;
}

}  // namespace local_db
