/*
 * Reads and rewrites the cached organization and harvest-object tables through the shared
 * database. The coroutine methods wrap their SQL in a lambda that receives a Session, hand it to
 * the database and await the result. Replacements and clears go through transaction(), so that a
 * delete and the writes after it succeed or fail together, while plain reads go through run().
 */
#include "local_db/dao/organization_dao.h"

#include "local_db/dao/dao_support.h"

namespace local_db {

QCoro::Task<> OrganizationDao::replaceOrganizationContext(std::vector<OrganizationInvitationCompanion> invitations,
                                                          std::vector<OrganizationMemberCompanion> members,
                                                          std::vector<OrganizationCompanion> organizations) {
  // The rows are checked before the moves below empty these vectors and before the old cache is
  // touched.
  validateForInsert(organizations);
  validateForInsert(members);
  validateForInsert(invitations);
  auto task = _database.transaction([organizations = std::move(organizations), members = std::move(members),
                                     invitations = std::move(invitations)](Session& s) {
    // Rows are written in the reverse of the order in which they are cleared: organizations first,
    // invitations last. An empty vector leaves its table empty, since the clear has already run.
    clearLocalCacheInTransaction(s);
    s.upsertRows(organizations);
    s.upsertRows(members);
    s.upsertRows(invitations);
  });
  co_await std::move(task);
}

QCoro::Task<std::vector<OrganizationData>> OrganizationDao::loadAllOrganizations() {
  auto task = _database.run([](Session& s) { return readRows<Organization>(s, "SELECT * FROM organization"); });
  co_return co_await std::move(task);
}

// Opens no transaction of its own, so it can be one step of a larger one, as in
// replaceOrganizationContext and the sign-out clear.
void OrganizationDao::clearLocalCacheInTransaction(Session& s) {
  s.deleteWhere(OrganizationInvitation::tableSpec());
  s.deleteWhere(OrganizationMember::tableSpec());
  s.deleteWhere(Organization::tableSpec());
}

QCoro::Task<> OrganizationDao::clearLocalCache() {
  auto task = _database.transaction([](Session& s) {
    clearLocalCacheInTransaction(s);
    s.deleteWhere(OrgHarvestObjectStem::tableSpec());
    s.deleteWhere(OrgHarvestObject::tableSpec());
  });
  co_await std::move(task);
}

QCoro::Task<> OrganizationDao::replaceOrgHarvestObjects(std::vector<OrgHarvestObjectCompanion> rows,
                                                        std::int64_t organizationId) {
  validateForInsert(rows);
  auto task = _database.transaction([rows = std::move(rows), organizationId](Session& s) {
    // The delete is limited to organizationId but the upsert is not, so the caller must pass rows
    // of that organization only. With no rows, the organization simply ends up without cached
    // objects.
    s.deleteWhere(OrgHarvestObject::tableSpec(), "organization_id = ?", sqlArgs(organizationId));
    s.upsertRows(rows);
  });
  co_await std::move(task);
}

QCoro::Task<> OrganizationDao::replaceObjectStems(std::int64_t machineId, std::int64_t objectKey,
                                                  std::vector<OrgHarvestObjectStemCompanion> rows) {
  validateForInsert(rows);
  auto task = _database.transaction([rows = std::move(rows), machineId, objectKey](Session& s) {
    // An object key is matched together with its machine, so an object of another machine with the
    // same key keeps its stems.
    s.deleteWhere(OrgHarvestObjectStem::tableSpec(), "machine_id = ? AND object_key = ?", sqlArgs(machineId, objectKey));
    s.upsertRows(rows);
  });
  co_await std::move(task);
}

QCoro::Task<> OrganizationDao::replaceOrgHarvestObjects(MadeRows<OrgHarvestObjectCompanion> rows,
                                                        std::int64_t organizationId) {
  // Nothing is validated up front, because the rows are made during the write. A bad row therefore
  // shows up after the delete, and only the rollback brings the old objects back.
  auto task = _database.transaction([rows = std::move(rows), organizationId](Session& s) {
    s.deleteWhere(OrgHarvestObject::tableSpec(), "organization_id = ?", sqlArgs(organizationId));
    upsertMade(s, rows);
  });
  co_await std::move(task);
}

QCoro::Task<> OrganizationDao::replaceObjectStems(std::int64_t machineId, std::int64_t objectKey,
                                                  MadeRows<OrgHarvestObjectStemCompanion> rows) {
  auto task = _database.transaction([rows = std::move(rows), machineId, objectKey](Session& s) {
    s.deleteWhere(OrgHarvestObjectStem::tableSpec(), "machine_id = ? AND object_key = ?", sqlArgs(machineId, objectKey));
    upsertMade(s, rows);
  });
  co_await std::move(task);
}

QCoro::Task<std::map<std::string, std::int64_t>> OrganizationDao::loadObjectStemCounts() {
  auto task =
      _database.run([](Session& s) { return countPerMachineObject(s, "org_harvest_object_stem", "stem_number"); });
  co_return co_await std::move(task);
}

QCoro::Task<std::vector<OrgHarvestObjectData>> OrganizationDao::loadAllOrgHarvestObjects() {
  auto task = _database.run(
      [](Session& s) { return readRows<OrgHarvestObject>(s, "SELECT * FROM org_harvest_object"); });
  co_return co_await std::move(task);
}

QCoro::Task<std::optional<std::int64_t>> OrganizationDao::organizationIdForHarvestObject(std::int64_t harvestObjectId) {
  auto task = _database.run([harvestObjectId](Session& s) -> std::optional<std::int64_t> {
    // An object that is not cached gives nullopt. LIMIT 1 has no ordering beside it, which relies
    // on rows of the same harvest object naming the same organization.
    ResultSet rows = s.select("SELECT organization_id FROM org_harvest_object WHERE harvest_object_id = ? LIMIT 1",
                              sqlArgs(harvestObjectId));
    if (rows.empty()) return std::nullopt;
    return readInteger(rows[0].at("organization_id"));
  });
  co_return co_await std::move(task);
}

}  // namespace local_db
