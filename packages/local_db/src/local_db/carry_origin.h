#pragma once

#include "local_db/session.h"

namespace local_db {

// Whether the file attached as "carried" on a carry's connection (the file
// the unsent rows of the database in use, `main`, go into) is an older copy
// of this machine's own database in use. Only then may a row the database
// in use holds as sent take the place of a row that file holds unsent.
bool carriedIsOlderCopy(Session& s);

}  // namespace local_db
