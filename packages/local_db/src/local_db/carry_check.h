#pragma once

#include <string>

#include "local_db/carry_tables.h"
#include "local_db/outbox_carry.h"
#include "local_db/session.h"

namespace local_db {

// What the check of the whole result counted: the source's rows that went
// over (with the target's rows that gave way, counted apart) and the
// target's own unsent rows that stay as they are, each counted as
// countUnsentRows counts them.
struct CarryOutcome {
  UnsentOutboxRows carried;
  UnsentOutboxRows staying;
};

// The check of the whole result of a carry, on the connection on the
// source with the target attached as kCarryTarget. Made before any rule
// runs: it keeps what the target holds unsent (each row as it is, one
// statement a table from the schema) and which of its rows name a row that
// is not there, and from then on notes any change of the source's tables
// (a carry only reads them: what the source holds unsent now is what it
// held). check() then looks at the result alone:
//  - every row the source holds unsent that the program can read is in the
//    target with its values (references aside: a row the target holds of
//    the same thing under another id may stand for the one named);
//  - every row the target held unsent is there as it was, or is one of the
//    counted give-ways: the source holds the record unsent with other
//    content (its version stays: notGoingOver, the first names in
//    notGoingOverNames), or the source holds it as sent and the target is
//    an older copy of it (sentSince); rows of records the source no longer
//    holds, in tables whose rows are deleted once sent, of an older copy
//    stay but are counted apart (maybeSentSince);
//  - no row of the target names a row of a table the carry writes that is
//    not there, unless it did so in its own file before.
// A miss refuses the carry with CarryCheckException naming the row.
class CarryCheck {
 public:
  explicit CarryCheck(Session& s);
  CarryCheck(const CarryCheck&) = delete;
  CarryCheck& operator=(const CarryCheck&) = delete;

  // After the rules; gives what it counted. `settingsGoing` a SELECT of the
  // ids of the source's unsent setting values that go over (the others are
  // left behind, counted apart by the carry).
  CarryOutcome check(Session& s, const std::string& settingsGoing);

  // Whether the target is an older copy of the source (carriedIsOlderCopy),
  // as the files stood before the rules.
  bool olderCopy() const { return _olderCopy; }

 private:
  bool _olderCopy = false;
};

}  // namespace local_db
