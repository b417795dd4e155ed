#pragma once

#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "local_db/app_database.h"
#include "shared_kernel/harvest_object.h"

namespace local_db {

// The operator's selection of the harvest object (and sub-object) being
// worked on: one row per selection; the open row is the current one.
class HarvestObjectSessionDao {
 public:
  HarvestObjectSessionDao(AppDatabase& database, const foundation::Clock& clock) : _database(database), _clock(clock) {}

  // Ends every open selection, then opens a new one (local time now).
  QCoro::Task<shared_kernel::HarvestObjectSession> setActiveHarvestObject(
      shared_kernel::HarvestObjectId harvestObjectId, std::optional<shared_kernel::HarvestSubObjectId> harvestSubObjectId,
      std::optional<std::string> systemUserId);
  // Sets the end of every open selection to the local time now.
  QCoro::Task<> endActiveSession();
  // The open selection with the latest start, of any user; none without one.
  std::unique_ptr<QueryWatch<std::optional<shared_kernel::HarvestObjectSession>>> watchActiveSession();
  QCoro::Task<> clearLocalCache();

 private:
  AppDatabase& _database;
  const foundation::Clock& _clock;
};

}  // namespace local_db
