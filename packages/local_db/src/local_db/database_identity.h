#pragma once

// The database's own record of whose work it holds, kept in two tables of
// the program's own beside the declared ones (never sent to the backend):
//
//   local_database_identity (one row): `database_id`, a random 128-bit id
//     (32 lowercase hex digits) made when the database is made; `changes`,
//     a counter moved on in the same transaction as every write that makes
//     work to send (by triggers on the tables whose rows wait to be sent);
//     `installation_seal`, the id sealed by the installation that holds
//     the database (foundation::DataProtection, a purpose of its own).
//   local_database_covers: for each database whose unsent work this one
//     took in (a carry, or the split when another installation first
//     opened it), that database's id and counter at that moment.
//
// A file is an older copy of a database when the database's record covers
// the file's id and counter: the same id with a counter at least the
// file's, or a covered id with such a counter. No clock and no sign-in
// record take part.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/data_protection.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"

namespace local_db {

inline constexpr const char* kIdentityTable = "local_database_identity";
inline constexpr const char* kCoversTable = "local_database_covers";

// A database's own id and its counter of local changes.
struct DatabaseIdentity {
  std::string databaseId;
  std::int64_t changes = 0;
  std::optional<std::string> seal;
  friend bool operator==(const DatabaseIdentity&, const DatabaseIdentity&) = default;
};

// The statements that make the two tables (and, for `main`, the triggers
// that move the counter on) where they are missing; run by the schema's
// creation and at every opening of a file of this version or an older one.
void createIdentityTables(Session& s, const std::string& schemaName = "main");

// Gives the database `schemaName` an identity of its own (a new id, the
// counter at 0, no seal) when it has none.
void makeIdentityIfMissing(Session& s, const std::string& schemaName = "main");

// The identity of the database `schemaName`; none when it has no record
// (a file of an earlier version, or one made by something else).
std::optional<DatabaseIdentity> identityIn(Session& s, const std::string& schemaName);

// The databases `schemaName` covers, each with the highest counter covered
// (its own id and counter among them); empty without a record.
std::map<std::string, std::int64_t> coverageOf(Session& s, const std::string& schemaName);

// Whether the database `holder` covers the identity of `covered` (both
// attached to `s`): `covered` is then an older copy of `holder`. Never for
// a `covered` without a record.
bool isCoveredBy(Session& s, const std::string& covered, const std::string& holder);

// Whether the two databases share some of their history: a database that
// one covers (or is) the other covers (or is) too.
bool shareHistory(Session& s, const std::string& a, const std::string& b);

// Gives the database `target` a new identity (a new id, the counter at 0,
// no seal: the installation that opens it seals it) that covers every
// database of `covered` (their own id and counter, and what they cover;
// the highest counter of each id). The carry's result takes one so.
void takeNewIdentityCovering(Session& s, const std::string& target, const std::vector<std::string>& covered);

// Makes the record of `to` that of `from` (its identity with its seal, and
// what it covers; none when `from` keeps none): the record travels with the
// rows of a file that a new database is made of.
void copyRecord(Session& s, const std::string& from, const std::string& to);

// On the database in use (`main`) when this installation opens it: a
// database whose seal does not open here (made or last held by another
// installation, or not sealed yet) takes a new identity covering its
// former one, sealed here. The database made without a record gets one.
// A seal that cannot be made here leaves it unsealed (the next opening
// takes another identity; nothing older stops being covered).
void claimForInstallation(Session& s, foundation::DataProtection& installation);

// Switches the counting triggers (of the files opened or attached on
// `connection`, not its temporary ones) off: for a connection that copies
// rows of a database in bulk into one that takes a new identity anyway
// (the carry, the rebuild of an import).
void stopCounting(Connection& connection);

// The SQL of the triggers the program makes, by name, as a database of
// this version stores them.
const std::map<std::string, std::string>& countingTriggers();

}  // namespace local_db
