#include "local_db/schema.h"

namespace local_db::schema {

void upgrade(Session& session, int fromVersion) {
  (void)session;
  (void)fromVersion;
}

}  // namespace local_db::schema
