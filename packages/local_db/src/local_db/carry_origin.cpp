#include "local_db/carry_origin.h"

namespace local_db {

bool carriedIsOlderCopy(Session&) {
  // Every file is taken as an older copy of the database in use, as the
  // carry has done so far.
  return true;
}

}  // namespace local_db
