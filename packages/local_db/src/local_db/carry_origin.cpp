/*
 * Sorts the attached target by its identity record: a missing record is ruled out first, and
 * coverage by main is tested before the looser shared history.
 */
#include "local_db/carry_origin.h"

#include "local_db/carry_tables.h"
#include "local_db/database_identity.h"

namespace local_db {

CarriedOrigin carriedOrigin(Session& s) {
  if (!identityIn(s, kCarryTarget)) return CarriedOrigin::withoutRecord;
  if (isCoveredBy(s, kCarryTarget, "main")) return CarriedOrigin::olderCopy;
  if (shareHistory(s, kCarryTarget, "main")) return CarriedOrigin::partlyCovered;
  return CarriedOrigin::unrelated;
}

bool carriedIsOlderCopy(Session& s) { return carriedOrigin(s) == CarriedOrigin::olderCopy; }

}  // namespace local_db
