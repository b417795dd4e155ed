#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "local_db/app_database.h"
#include "local_db/dao/chunked_rows.h"
#include "local_db/tables/org_harvest_object.h"
#include "local_db/tables/org_harvest_object_stem.h"
#include "local_db/tables/organization.h"
#include "local_db/tables/organization_invitation.h"
#include "local_db/tables/organization_member.h"

namespace local_db {

// The organization cache (organizations, members, invitations) and the
// organization harvest-object cache (objects and stem summaries).
class OrganizationDao {
 public:
  explicit OrganizationDao(AppDatabase& database) : _database(database) {}

  // One transaction: empties the three tables, then upserts the
  // organizations, the members and the invitations. Any failure leaves the
  // previous cache as it was.
  QCoro::Task<> replaceOrganizationContext(std::vector<OrganizationInvitationCompanion> invitations,
                                           std::vector<OrganizationMemberCompanion> members,
                                           std::vector<OrganizationCompanion> organizations);
  QCoro::Task<std::vector<OrganizationData>> loadAllOrganizations();
  // Invitations, members, organizations, inside the caller's transaction.
  static void clearLocalCacheInTransaction(Session& session);
  // One transaction: the organization cache, then the harvest-object cache.
  QCoro::Task<> clearLocalCache();

  // One transaction: the organization's objects are replaced by `rows`.
  QCoro::Task<> replaceOrgHarvestObjects(std::vector<OrgHarvestObjectCompanion> rows, std::int64_t organizationId);
  // The same with the rows made on the database thread and written a chunk
  // at a time (a bad row rolls the whole replace back).
  QCoro::Task<> replaceOrgHarvestObjects(MadeRows<OrgHarvestObjectCompanion> rows, std::int64_t organizationId);
  // One transaction: the machine object's stems are replaced by `rows`.
  QCoro::Task<> replaceObjectStems(std::int64_t machineId, std::int64_t objectKey,
                                   std::vector<OrgHarvestObjectStemCompanion> rows);
  // The same with the rows made on the database thread and written a chunk
  // at a time (a bad row rolls the whole replace back).
  QCoro::Task<> replaceObjectStems(std::int64_t machineId, std::int64_t objectKey,
                                   MadeRows<OrgHarvestObjectStemCompanion> rows);
  // Cached stems per machine object ("machineId:objectKey").
  QCoro::Task<std::map<std::string, std::int64_t>> loadObjectStemCounts();
  QCoro::Task<std::vector<OrgHarvestObjectData>> loadAllOrgHarvestObjects();
  QCoro::Task<std::optional<std::int64_t>> organizationIdForHarvestObject(std::int64_t harvestObjectId);

 private:
  AppDatabase& _database;
};

}  // namespace local_db
