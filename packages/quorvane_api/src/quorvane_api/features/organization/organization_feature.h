#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "foundation/timer.h"
#include "local_db/local_database.h"
#include "remote_db/backend_availability.h"
#include "remote_db/remote_database.h"

namespace quorvane_api {

// An organization the account may see.
struct PublicOrganization {
  std::int64_t id = 0;
  friend bool operator==(const PublicOrganization&, const PublicOrganization&) = default;
};

// A harvest object as an organization lists it, with the backend's counts,
// and a stem of one: the rows the backend lists, as they are.
using PublicHarvestObject = remote_db::OrgHarvestObjectRow;
using PublicObjectStem = remote_db::ObjectStemRow;

// The account's organizations (with members and invitations) and the
// harvest mirror of their objects: listings, stems, detail pages and shared
// objects from the backend into the local tables, and bounded reads of
// them for the pages. Every backend call goes through the availability
// guard, except the member and invitation reads of a refresh.
class OrganizationFeature {
 public:
  OrganizationFeature(remote_db::RemoteDatabase& remoteDatabase, local_db::LocalDatabase& localDatabase,
                      remote_db::BackendAvailability& availability,
                      foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                      const foundation::Clock& clock = foundation::Clock::system());

  // ---- organizations ----
  // Replaces the organization cache with what the backend lists now;
  // nothing while signed out. Fails with the backend's failure (the cache
  // then stays as it was).
  QCoro::Task<> refresh();
  QCoro::Task<std::vector<PublicOrganization>> getCachedOrganizations();

  // ---- harvest mirror ----
  QCoro::Task<std::vector<PublicHarvestObject>> getOrgHarvestObjects(std::int64_t organizationId);
  // Fetches the stems of each object whose cached stem count differs.
  QCoro::Task<> syncObjectStems(std::vector<PublicHarvestObject> objects);
  QCoro::Task<std::vector<PublicObjectStem>> getObjectStems(std::int64_t machineId, std::int64_t objectKey);
  // Pages through the detail of each object whose cached log count differs.
  // An object whose next cursor does not move past the current one, or that
  // pages past BackendClient::Options::maxListingPages, fails (logged) before
  // that page is written; the other objects go on.
  QCoro::Task<> syncObjectDetail(std::vector<PublicHarvestObject> objects);
  QCoro::Task<std::vector<PublicHarvestObject>> syncSharedHarvestObjects(std::set<std::int64_t> excluded);
  QCoro::Task<> pruneMirror(std::vector<PublicHarvestObject> objects);
  void resetBackendAvailability() { _availability.reset(); }

  // ---- cached reads (5 s, empty or none on failure) ----
  QCoro::Task<std::optional<std::pair<local_db::HarvestObjectData, std::optional<local_db::HarvestSubObjectData>>>>
  getCachedHarvestObject(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId);
  QCoro::Task<std::vector<PublicHarvestObject>> getAllCachedHarvestObjects();
  QCoro::Task<std::vector<local_db::MachineWithObjectDefinition>> getCachedMachinesForObject(
      std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId);
  QCoro::Task<std::vector<local_db::StemWithLogsAndCoordinates>> getCachedStemsWithDetail(std::int64_t machineId,
                                                                                         std::int64_t objectKey);
  QCoro::Task<std::optional<std::int64_t>> getOrganizationIdForHarvestObject(std::int64_t harvestObjectId);
  std::unique_ptr<local_db::QueryWatch<std::vector<local_db::HarvestObjectWithSubobjects>>>
  watchCachedHarvestObjectsWithSubObjects();

 private:
  QCoro::Task<> syncOneObjectDetail(std::int64_t machineId, std::int64_t objectKey);
  // One detail page, fetched through the guard and mapped to table rows.
  QCoro::Task<std::pair<local_db::ObjectDetailPage, std::optional<std::int64_t>>> fetchDetailPage(
      std::int64_t machineId, std::int64_t objectKey, std::int64_t cursor);
  // Runs a cache write for at most 5 s; a failure is logged and ignored.
  QCoro::Task<> ignoringLocalDbFailures(QCoro::Task<> write);
  // Runs a local read for at most 5 s; a failure or time-out gives
  // `fallback`, logged with `failureLine` when one is given.
  template <typename T>
  QCoro::Task<T> readLocalDbOr(QCoro::Task<T> read, T fallback, std::string failureLine = {});
  QCoro::Task<> replaceListed(std::int64_t organizationId,
                              std::shared_ptr<const std::vector<PublicHarvestObject>> objects);

  remote_db::RemoteDatabase& _remote;
  local_db::LocalDatabase& _local;
  remote_db::BackendAvailability& _availability;
  foundation::TimerFactory& _timers;
  const foundation::Clock& _clock;
};

}  // namespace quorvane_api
