#pragma once

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

// Backend side of: landings, forwarder loads, claimed logs and assortment groups.
class RemoteForwardingDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;
};

}  // namespace remote_db
