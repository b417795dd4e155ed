#pragma once

#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

#include "local_db/app_database.h"

namespace local_db {

// The unsent outbox rows that a sign-out kept, per outbox.
struct KeptOutboxRows {
  std::int64_t controlMeasurements = 0;
  std::int64_t logMatchCriteria = 0;
  std::int64_t markings = 0;
  std::int64_t settings = 0;
  std::int64_t assortmentGroupObjects = 0;
  std::int64_t landings = 0;
  // Loads with anything unsent (the load itself, a claim, a release or a drop).
  std::int64_t forwarderLoads = 0;

  std::int64_t total() const {
    return controlMeasurements + logMatchCriteria + markings + settings + assortmentGroupObjects + landings +
           forwarderLoads;
  }
  // "KeptOutboxRows(controlMeasurements: N, ...)".
  std::string toString() const;
  friend bool operator==(const KeptOutboxRows&, const KeptOutboxRows&) = default;
};

// The unsent outbox rows of the open database, counted as a sign-out keeps
// them.
KeptOutboxRows countUnsentOutboxRows(Session& session);

// The loads that still hold something for the backend (the load itself, a
// claim, a release or a drop), as a subquery over the unqualified
// forwarding tables.
inline constexpr const char* kLoadsWithUnsentWork =
    "(SELECT id FROM forwarder_load WHERE synced_at IS NULL "
    "UNION SELECT forwarder_load_id FROM forwarder_load_log WHERE synced_at IS NULL OR released_at IS NOT NULL "
    "UNION SELECT forwarder_load_id FROM forwarder_load_drop WHERE synced_at IS NULL)";

// Empties the caches of a signed-out account in one transaction, in the
// order of the DAOs' own clears (control measurement, printer marks,
// deviation policy, log match criteria, user settings, assortment groups,
// forwarding, harvest-object session, harvest mirror, organization,
// authorization, authentication), except for what has not reached the
// backend yet: every unsent outbox row stays, with the rows it refers to
// (a measurement's log, stem, definitions, criteria and policy; a marking's
// harvest object; a setting's definition, release, application and user; an
// object's assortment groups; a load with its claims, drops, track and
// landing), so that it can still be sent after the next sign-in. The
// machine-event outbox is not touched. A failure leaves everything as it was.
class SignOutCacheDao {
 public:
  explicit SignOutCacheDao(AppDatabase& database) : _database(database) {}

  QCoro::Task<KeptOutboxRows> clearKeepingUnsent();

 private:
  AppDatabase& _database;
};

}  // namespace local_db
