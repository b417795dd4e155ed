#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "local_db/local_database.h"
#include "remote_db/remote_database.h"
#include "shared_kernel/harvest_object.h"

namespace quorvane_api {

// The operator's current work selection (harvest object, optionally a
// sub-object), kept locally for the signed-in user.
class HarvestSessionFeature {
 public:
  HarvestSessionFeature(local_db::LocalDatabase& localDatabase, remote_db::RemoteDatabase& remoteDatabase)
      : _local(localDatabase), _remote(remoteDatabase) {}

  // The open selection with the latest start (none without one), again
  // after each change.
  std::unique_ptr<local_db::QueryWatch<std::optional<shared_kernel::HarvestObjectSession>>> watchActiveSession();
  QCoro::Task<std::optional<shared_kernel::HarvestObjectSession>> getActiveSession();
  // Ends the open selection and opens this one, stamped with the current
  // user. Fails with std::logic_error "cannot select a harvest object while
  // signed out" (writing nothing) when there is no current user.
  QCoro::Task<shared_kernel::HarvestObjectSession> setActiveHarvestObject(
      shared_kernel::HarvestObjectId objectId, std::optional<shared_kernel::HarvestSubObjectId> subObjectId);
  QCoro::Task<> endActiveSession();

 private:
  local_db::LocalDatabase& _local;
  remote_db::RemoteDatabase& _remote;
};

}  // namespace quorvane_api
