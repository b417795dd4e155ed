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
// runs: it reads whether the target is an older copy of the source from
// the record each database keeps of whose work it holds (its own reading,
// not the rules' answer: a file without the record is no older copy), keeps
// what the target holds unsent (each row as it is, one statement a table
// from the schema) and which of its rows name a row that is not there, and
// from then on notes any change of the source's tables (a carry only reads
// them: what the source holds unsent now is what it held). check() then
// looks at the result alone:
//  - every row the source holds unsent that the program can read is in the
//    target with its values; a reference names the same thing (the same
//    row, or, where the target holds it under another id, the row of the
//    same unique key; references into the mirror keep their value);
//  - every row the target held unsent is there as it was, or is one of the
//    counted give-ways: the source holds the record unsent with other
//    content, a reference naming another thing included (its version
//    stays: notGoingOver, the first names in notGoingOverNames), or the
//    source holds it as sent and the target is an older copy of it
//    (sentSince: then the give-way is required); of an older copy, rows of
//    records the source no longer holds, in tables whose rows are deleted
//    once sent, must be gone too (sentSince; a landing rows of the target
//    still name stays, counted apart: maybeSentSince, the first names in
//    maybeSentSinceNames); of a file that shares history with the source
//    without being covered by it (a copy that went on elsewhere), such rows
//    and rows the source holds sent stay, counted apart and named the same
//    way;
//  - the rows waiting in the result, counted again from it, are those, each
//    once (no row carried twice, none a file held as sent), and the loads
//    with unsent work in it are those counted;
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

  // Whether the target is an older copy of the source by the record both
  // keep, as the files stood before the rules.
  bool olderCopy() const { return _olderCopy; }

 private:
  bool _olderCopy = false;
  bool _partlyCovered = false;  // the target went on elsewhere after a split
};

}  // namespace local_db
