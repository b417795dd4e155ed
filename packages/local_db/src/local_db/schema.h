#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"

namespace local_db::schema {

inline constexpr int kSchemaVersion = 34;

// The opening protocol, run once on the worker before the first statement:
// the file's integrity is checked first (a damaged file fails the opening
// with DamagedDatabaseException, logged, and is not written to); a file of stored version 0 gets every table; an older file is upgraded
// step by step; a file of this version or a newer one is left as it is.
// Then foreign keys are switched on and the schema is checked (a mismatch is
// only printed). A failing step fails the opening and leaves the stored
// version and the data as they were.
void open(Session& session);

// Creates every table, in creation order ("CREATE TABLE IF NOT EXISTS"),
// and the tables of the database's own record with the triggers that count
// its changes (database_identity.h), where missing; no record.
void createAll(Session& session);

// The upgrade steps from `fromVersion` to the current version.
void upgrade(Session& session, int fromVersion);

// "PRAGMA user_version".
int storedVersion(Session& session);

// The stored schema differs from the declared one.
class SchemaMismatchException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.schema_mismatch";
  explicit SchemaMismatchException(const std::string& message) : CodedError(kCode, message) {}
};

// The file failed SQLite's integrity check ("PRAGMA quick_check").
class DamagedDatabaseException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.damaged";
  explicit DamagedDatabaseException(const std::string& message) : CodedError(kCode, message) {}
};

// Runs "PRAGMA quick_check" on the open file; throws DamagedDatabaseException
// (and logs it) when the file is damaged.
void checkIntegrity(Session& session);

// Creates every table of a file of stored version 0 or upgrades an older
// file, in one transaction, setting the stored version; a file of this
// version or a newer one is left as it is. What open() does before it
// checks the schema.
void bringUpToDate(Session& session);

// The triggers and views of the open file, as "trigger <name> on <table>"
// and "view <name>", but the program's own triggers that count its changes
// (countingTriggers, database_identity.h) where they are exactly as it
// makes them. The program makes no other: in its database one can change
// or hide the rows it writes (a trigger that deletes what was inserted, an
// outbox that is a view showing some of its rows).
std::vector<std::string> triggersAndViews(Connection& connection);

// The declared tables of the open file that are not plain tables of the
// declared columns, as the program makes none of them: "column
// landing.synced_at is generated or hidden", "unique index sqliteX1 on
// landing", "landing is WITHOUT ROWID", "landing is a virtual table", and
// in a file of this schema version "unique key u(name) on landing" for a
// unique key the declarations do not make, "check (...) on landing" for a
// check they do not make, and "column landing.note is NOT NULL without a
// default" (or "..., declared nullable") for a NOT NULL they do not make.
// Such a table breaks the program's own writes and reads (an insert into a
// generated column, a second row of a key it does not know, a row a check
// or a NOT NULL refuses, a read by rowid). Missing tables
// and columns are not told: an older file gets them at its upgrade.
std::vector<std::string> formsNotMade(Connection& connection);

// Makes each declared table of the open file that formsNotMade tells of a
// plain table as declared, with its rows by the declared columns it has
// (a generated column's values as they read); the indexes it had go. Fails
// when rows break the declared constraints.
void makeDeclaredTablesPlain(Session& session);

// Compares the tables of the open file with those the declarations create
// (on a fresh in-memory database): columns by name with their types,
// nullability, defaults and keys, the foreign keys, the unique constraints
// and the checks, and any other schema object. Column order is not compared,
// since columns added by upgrades come last. Returns a description of the
// differences, or nothing when the schema matches.
std::optional<std::string> findSchemaDifferences(Connection& connection);

// Throws SchemaMismatchException with the differences.
void validateDatabaseSchema(Session& session);

// Creates (or brings up to date) a database file with no connection of the
// application: used to build the carried initial database.
void createDatabaseFile(const std::filesystem::path& file);

}  // namespace local_db::schema
