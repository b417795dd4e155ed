#pragma once

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

// Backend side of: printer markings, control measurements and log match criteria.
class RemoteControlMeasurementDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;
};

}  // namespace remote_db
