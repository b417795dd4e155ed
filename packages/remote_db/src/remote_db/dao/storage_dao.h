#pragma once

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

// Backend side of: files in the storage buckets.
class StorageDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;
};

}  // namespace remote_db
