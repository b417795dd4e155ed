#pragma once

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

// Backend side of: setting proposals made for the signed-in user, and their answers.
class ApplicationSettingProposalDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;
};

}  // namespace remote_db
