#pragma once

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

// Backend side of: the machine account's sign-in, session and user row.
class UserDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;
};

}  // namespace remote_db
