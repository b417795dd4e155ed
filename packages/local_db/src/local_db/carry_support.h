#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "local_db/carry_tables.h"
#include "local_db/outbox_carry.h"
#include "local_db/session.h"
#include "local_db/sql_value.h"

// What the parts of the carry share (its rules in outbox_carry.cpp, its
// counts in carry_counts.cpp, the carry prepared ahead in
// prepared_carry.cpp), on a connection on the source (`main`) with the
// target, the database the unsent rows are copied into, attached as
// kCarryTarget: unqualified names are those of the source. For the carry's
// own files only.
namespace local_db {

// The columns that tell one row of the target's `table` from another: its
// primary key, and for a claim of a log its load too (a load goes over
// whole, with its claims: a claim of the same log by another load is
// another row).
std::vector<std::string> identityOf(Session& s, const std::string& table);

bool inTemp(Session& s, const std::string& name);

// Makes the rows of the source waiting to be sent be found, and tested for
// whether the program can read them, once per table (waitingSetOf) instead
// of in every statement that reads them: for a connection whose source does
// not change any more (a carry's). The sets made ahead in databases of
// their own (WaitingSetsAside) are named here with the database that
// holds them.
void keepSourceWaiting(Session& s);

std::string waitingSetName(const std::string& table);

// The statements that make `set`, the waiting set of the source's `table`
// whose rows wait when `waiting` holds (waitingInSource).
std::string makingWaitingSet(Session& s, const std::string& set, const std::string& table, const std::string& waiting);

// SQL true for a row `alias` (none: unqualified) of the source's `table`
// that waits to be sent, by the columns the source has; none for a table
// whose rows are not told apart so.
std::optional<std::string> waitingInSource(Session& s, const std::string& table, const std::string& alias);

// The temporary table of the source's rows of `table` waiting to be sent
// (`r` the rowid, `ok` whether the program can read the row), made when
// first asked for on a connection that keeps them (keepSourceWaiting); none
// on another, or for a table whose rows are not told apart so.
std::optional<std::string> waitingSetOf(Session& s, const std::string& table);

// SQL true for a row `alias` (none: unqualified) of the source's `table`
// that the program can read (readableValuesIn); only such rows go over.
std::string readableIn(Session& s, const std::string& table, const std::string& alias = {});

// Readies the connection of a carry, the target attached: both files get
// the carry's page cache (for this connection, gone with it). The target
// is a database being made, which takes a database's place only after it
// is put on the disk as a whole: its commit does not wait for the disk.
void readyForCarry(Session& s);

// Attaches `into` as the target to the connection on the source, runs
// `body` and detaches it again.
template <typename F>
void withTarget(Session& s, const std::filesystem::path& into, F&& body) {
  s.execute(std::string("ATTACH DATABASE ? AS ") + kCarryTarget, sqlArgs(into.string()));
  try {
    body();
  } catch (...) {
    s.executeScript(std::string("DETACH DATABASE ") + kCarryTarget + ";");
    throw;
  }
  s.executeScript(std::string("DETACH DATABASE ") + kCarryTarget + ";");
}

// Keeps whether the target is an older copy of the source, as the rules
// take it (carriedIsOlderCopy), in temp.carry_rules_origin (older_copy),
// where the rules read it: asked ahead where the carry is prepared, beside
// other work.
void keepRulesOrigin(Session& s);

// The rules of the carry (outbox_carry.cpp): every unsent row of the
// source into the target; gives the unsent setting values left behind.
// Whether the target is an older copy of the source, as the rules take it,
// is kept (keepRulesOrigin, unless kept ahead) before `beforeRules` runs,
// and read after it. `afterRules` runs after the rules.
std::int64_t carryRules(Session& s, const CarryRulesEnd& afterRules, const CarryRulesEnd& beforeRules);

// The rules of the carry and then the check of the whole result, made
// before them (carry_check.h); gives what went over, as the check counted
// it (prepared_carry.cpp).
UnsentOutboxRows carryChecked(Session& s, const CarryRulesEnd& afterRules, const CarryRulesEnd& beforeRules);

}  // namespace local_db
