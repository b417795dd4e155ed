#pragma once

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

// Backend side of: the machine's readings and its events.
class MachineTelemetryDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;
};

}  // namespace remote_db
