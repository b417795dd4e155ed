#pragma once

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

// Backend side of: orthophoto coverage and tile requests.
class OrthophotoDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;
};

}  // namespace remote_db
