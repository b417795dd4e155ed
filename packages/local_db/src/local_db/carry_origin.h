#pragma once

#include "local_db/session.h"

namespace local_db {

// Where the file attached as "carried" on a carry's connection (the file
// the unsent rows of the database in use, `main`, go into) comes from, as
// the record both files keep of their own tells (database_identity.h):
enum class CarriedOrigin {
  // main's record covers the file's identity and counter: an older copy of
  // the database in use, whose work main holds (sent, or still unsent).
  olderCopy,
  // The file is not covered, but both cover some database: a copy that
  // went on elsewhere after a split, whose rows from before the split the
  // database in use may have sent since.
  partlyCovered,
  // Another database altogether (another machine's, another
  // installation's).
  unrelated,
  // The file keeps no record (an earlier version's, or made by something
  // else): never an older copy; its records are sent as they are.
  withoutRecord,
};
CarriedOrigin carriedOrigin(Session& s);

// Whether the file is an older copy of the database in use: only then may a
// row the database in use holds as sent take the place of a row that file
// holds unsent, and do its rows of records deleted once sent give way.
bool carriedIsOlderCopy(Session& s);

}  // namespace local_db
