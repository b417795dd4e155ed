#pragma once

#include "local_db/session.h"

namespace local_db {

// Whether the file attached as "carried" on a carry's connection (the file
// the unsent rows of the database in use, `main`, go into) is an older copy
// of this machine's own database in use. Only then may a row the database
// in use holds as sent take the place of a row that file holds unsent.
// Told by what both files keep: the same pairing (auth_session: the same
// machine account, signed in at the same moment; a renewal keeps the
// moment, a new pairing makes another), and nothing in the file marked
// sent later than the latest mark of the database in use (synced_at of
// every table that has one; a mark that is no date-time cannot be told:
// not an older copy). What is sent and then deleted (machine events,
// assortment groups, landing deletions, releases) leaves no mark to compare.
bool carriedIsOlderCopy(Session& s);

}  // namespace local_db
