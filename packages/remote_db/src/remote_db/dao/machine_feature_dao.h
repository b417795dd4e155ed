#pragma once

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

// Backend side of: per-machine feature configuration.
class MachineFeatureDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;
};

}  // namespace remote_db
