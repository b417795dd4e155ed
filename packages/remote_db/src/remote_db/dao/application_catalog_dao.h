#pragma once

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

// Backend side of: the application catalog, its releases, setting definitions and setting values.
class ApplicationCatalogDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;
};

}  // namespace remote_db
