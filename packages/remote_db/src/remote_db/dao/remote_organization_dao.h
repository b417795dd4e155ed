#pragma once

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

// Backend side of: organizations, members, invitations and the harvest objects they see.
class RemoteOrganizationDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;
};

}  // namespace remote_db
