/*
 * Fetches organizations, harvest objects, stems and object details from the backend and keeps
 * copies in the local database for cached reads. Listings go through the availability guard and
 * their errors reach the caller, while most cache writes are time-limited and their failures only
 * logged, so a slow or broken cache does not cost the caller the fetched data. The sync methods
 * take an object list, compare its counts with the cached ones and refetch only what differs.
 * Detail pages are the exception among the writes: a failed one ends the sync of that object.
 * Large row sets are shared with the database thread and turned into table rows there.
 */
#include "quorvane_api/features/organization/organization_feature.h"

#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "foundation/async.h"
#include "foundation/error_hooks.h"
#include "foundation/worker.h"
#include "quorvane_api/features/organization/harvest_mirror_mappers.h"
#include "remote_db/backend_client.h"
#include "remote_db/client_logger.h"

namespace quorvane_api {
namespace {

using namespace std::chrono_literals;

foundation::Logger& log() { return remote_db::clientLogger(); }

// "machineId:objectKey"
std::string machineObjectKey(const PublicHarvestObject& object) {
  // Machine 12 with object 345 gives "12:345". The separator keeps machine 1, object 23 apart from
  // machine 12, object 3. The cached count maps and the prune set are keyed by this text, so its
  // form cannot change on one side alone.
  return std::to_string(object.machineId) + ":" + std::to_string(object.objectKey);
}

// The values are positional, so their order must follow the fields of PublicHarvestObject;
// swapping two of the same type would still compile. The organization id is not carried over.
PublicHarvestObject toPublic(const local_db::OrgHarvestObjectData& row) {
  return {row.harvestObjectId, row.machineId,   row.objectKey,    row.objectName, row.contractNumber,
          row.objectUserId,    row.machineName, row.machineModel, row.startDate,  row.endDate,
          row.stemCount,       row.logCount,    row.latitude,     row.longitude};
}

// The organization id is a separate argument because PublicHarvestObject does not supply one; the
// other columns are copied by name.
local_db::OrgHarvestObjectCompanion toCompanion(std::int64_t organizationId, const PublicHarvestObject& o) {
  return local_db::OrgHarvestObjectCompanion::insert({.organizationId = organizationId,
                                                      .harvestObjectId = o.harvestObjectId,
                                                      .machineId = o.machineId,
                                                      .objectKey = o.objectKey,
                                                      .objectName = o.objectName,
                                                      .contractNumber = o.contractNumber,
                                                      .objectUserId = o.objectUserId,
                                                      .machineName = o.machineName,
                                                      .machineModel = o.machineModel,
                                                      .startDate = o.startDate,
                                                      .endDate = o.endDate,
                                                      .stemCount = o.stemCount,
                                                      .logCount = o.logCount,
                                                      .latitude = o.latitude,
                                                      .longitude = o.longitude});
}

// The vector behind `shared`: moved out when nobody else holds it (the
// database is done with it), else copied.
std::vector<PublicHarvestObject> takeShared(std::shared_ptr<std::vector<PublicHarvestObject>> shared) {
  // `shared` is itself one holder, so callers must move their pointer in, or the count is at least
  // 2 and the vector is copied. The copy matters after a timed-out write: the database may still
  // be reading the rows, and moving them out would empty them under it.
  if (shared.use_count() == 1) return std::move(*shared);
  return *shared;
}

// Per changed object of a sync: `work` for each object whose cached count
// (by its text key) differs from the listed one. A failing object is logged
// and skipped; while the backend is marked unreachable the rest waits for
// the next sync.
QCoro::Task<> syncChanged(const std::vector<PublicHarvestObject>& objects, std::map<std::string, std::int64_t> counts,
                          std::int64_t PublicHarvestObject::*listed, std::string what,
                          remote_db::BackendAvailability& availability,
                          std::function<QCoro::Task<>(const PublicHarvestObject&)> work) {
  // `objects` is a reference held across suspensions, so the caller has to keep the list alive
  // until this task is done; the sync methods do so with their by-value parameter.
  for (const PublicHarvestObject& object : objects) {
    auto cached = counts.find(machineObjectKey(object));
    // With 40 cached, a listed 40 is skipped and a listed 41 is fetched. An object with no cached
    // count is fetched even when the listed count is 0, and an empty map makes every object count
    // as changed.
    if (cached != counts.end() && cached->second == object.*listed) continue;
    try {
      auto working = work(object);
      co_await std::move(working);
    } catch (...) {
      log().w("OrganizationFeature: " + what + " sync failed for object " + std::to_string(object.machineId) + "/" +
              std::to_string(object.objectKey) + " (ignored): " + foundation::errorText(std::current_exception()));
      // Checked only after a failure: with the backend still reachable the loop moves on to the
      // next object, otherwise it ends without an error.
      if (availability.isUnreachable()) co_return;
    }
  }
}

}  // namespace

// Keeps references only, so the databases, the availability, the timers and the clock must outlive
// this object and its running tasks.
OrganizationFeature::OrganizationFeature(remote_db::RemoteDatabase& remoteDatabase,
                                         local_db::LocalDatabase& localDatabase,
                                         remote_db::BackendAvailability& availability, foundation::TimerFactory& timers,
                                         const foundation::Clock& clock)
    : _remote(remoteDatabase), _local(localDatabase), _availability(availability), _timers(timers), _clock(clock) {}

QCoro::Task<> OrganizationFeature::ignoringLocalDbFailures(QCoro::Task<> write) {
  try {
    // The limit bounds how long the caller waits. A timeout arrives as an exception and is handled
    // below like a failed write, so awaiting this task does not throw for either.
    auto writing = foundation::withTimeout(std::move(write), 5s, "OrganizationFeature: local cache write took over 5 s", _timers);
    co_await std::move(writing);
  } catch (...) {
    log().w("OrganizationFeature: local cache write failed (ignored): " + foundation::errorText(std::current_exception()));
  }
}

template <typename T>
QCoro::Task<T> OrganizationFeature::readLocalDbOr(QCoro::Task<T> read, T fallback, std::string failureLine) {
  // A failure and a timeout both lead to the fallback, so the caller cannot tell them from a read
  // that found nothing.
  try {
    auto reading = foundation::withTimeout(std::move(read), 5s, "OrganizationFeature: local read took over 5 s", _timers);
    co_return co_await std::move(reading);
  } catch (...) {
    // An empty `failureLine` makes the failure silent; otherwise it is the start of the log line
    // and the error text is appended to it.
    if (!failureLine.empty()) log().w(failureLine + foundation::errorText(std::current_exception()));
  }
  co_return fallback;
}

// ---- organizations ----

QCoro::Task<> OrganizationFeature::refresh() {
  const std::optional<std::string> userId = _remote.userDao.currentUserId();
  // With nobody signed in, the cached organizations are left as they are.
  if (!userId) co_return;
  // Only this first listing passes the guard. The member and invitation reads below call the DAO
  // directly, and an error from any of them leaves before the replacement at the end, so the
  // cached context is not replaced by a partial one.
  auto listing = _availability.guard([this] { return _remote.organizationDao.getOrganizationsForCurrentUser(); });
  const std::vector<remote_db::OrganizationRow> organizations = co_await std::move(listing);

  std::vector<local_db::OrganizationMemberCompanion> members;
  std::vector<local_db::OrganizationInvitationCompanion> invitations;
  for (const remote_db::OrganizationRow& organization : organizations) {
    auto readingMembers = _remote.organizationDao.getOrganizationMembers(organization.id);
    const auto memberRows = co_await std::move(readingMembers);
    auto readingInvitations = _remote.organizationDao.getOrganizationInvitationsForOrganization(organization.id);
    const auto invitationRows = co_await std::move(readingInvitations);
    for (const remote_db::OrganizationMemberDetailsRow& member : memberRows) {
      members.push_back(local_db::OrganizationMemberCompanion::insert(
          {.id = member.id,
           .createdAt = member.createdAt,
           .organizationId = member.organizationId,
           .systemUserId = std::optional<std::string>(member.systemUserId),
           .roleIdentifier = member.roleIdentifier,
           .roleName = member.roleName,
           .name = member.name,
           .model = member.model}));
      // The signed-in user's own member row is stored above, but no user row is ensured for it
      // here.
      if (member.systemUserId == *userId) continue;
      // Done before the context is replaced, so other members' user rows have been attempted by
      // the time their member rows are written. One failing user is logged and the loop goes on.
      auto ensuring = ignoringLocalDbFailures(_local.authenticationDao().ensureUserExists(
          local_db::SystemUserCompanion::insert({.id = member.systemUserId,
                                                 .createdAt = member.createdAt,
                                                 .email = member.email,
                                                 .type = member.type})));
      co_await std::move(ensuring);
    }
    for (const remote_db::OrganizationInvitationRow& invitation : invitationRows) {
      invitations.push_back(local_db::OrganizationInvitationCompanion::insert(
          {.id = invitation.id,
           .createdAt = invitation.createdAt,
           .organizationId = invitation.organizationId,
           .invitedEmail = invitation.invitedEmail,
           .invitedByMemberId = invitation.invitedByMemberId,
           .status = std::string(remote_db::jsonValue(invitation.status)),
           .expiresAt = invitation.expiresAt,
           .acceptedByUserId = invitation.acceptedByUserId,
           .acceptedAt = invitation.acceptedAt}));
    }
  }
  std::vector<local_db::OrganizationCompanion> organizationRows;
  for (const remote_db::OrganizationRow& organization : organizations) {
    organizationRows.push_back(local_db::OrganizationCompanion::insert({.id = organization.id,
                                                                        .createdAt = organization.createdAt,
                                                                        .updatedAt = organization.updatedAt,
                                                                        .businessName = organization.businessName,
                                                                        .businessId = organization.businessId}));
  }
  // Invitations, members and organizations are handed over together, after all remote reads have
  // succeeded. An empty listing passes three empty lists. A failed replacement is only logged, so
  // refresh still completes normally.
  auto replacing = ignoringLocalDbFailures(_local.organizationDao().replaceOrganizationContext(
      std::move(invitations), std::move(members), std::move(organizationRows)));
  co_await std::move(replacing);
}

QCoro::Task<std::vector<PublicOrganization>> OrganizationFeature::getCachedOrganizations() {
  std::vector<PublicOrganization> result;
  // A signed-out caller gets an empty list even when organizations are cached.
  if (!_remote.userDao.currentUserId()) co_return result;
  // No failure line is given, so a failed read silently gives an empty list.
  auto reading = readLocalDbOr(_local.organizationDao().loadAllOrganizations(), {});
  for (const local_db::OrganizationData& row : co_await std::move(reading)) result.push_back({row.id});
  co_return result;
}

// ---- harvest mirror ----

QCoro::Task<> OrganizationFeature::replaceListed(std::int64_t organizationId,
                                                 std::shared_ptr<const std::vector<PublicHarvestObject>> objects) {
  // The table's rows are made from `objects` a chunk at a time on the
  // database thread, which shares them until the write is done.
  const std::size_t count = objects->size();
  // The closure takes over this function's share of the list and so keeps it alive for as long as
  // the database holds the row maker, even past the time limit of the write. Row `i` is built from
  // object `i` on request.
  local_db::MadeRows<local_db::OrgHarvestObjectCompanion> rows{
      count, [objects = std::move(objects), organizationId](std::size_t i) {
        return toCompanion(organizationId, (*objects)[i]);
      }};
  auto writing = ignoringLocalDbFailures(_local.organizationDao().replaceOrgHarvestObjects(std::move(rows), organizationId));
  co_await std::move(writing);
}

QCoro::Task<std::vector<PublicHarvestObject>> OrganizationFeature::getOrgHarvestObjects(std::int64_t organizationId) {
  // If the listing fails, the error goes to the caller before the cache is touched.
  auto listing =
      _availability.guard([this, organizationId] { return _remote.organizationDao.getOrgHarvestObjects(organizationId); });
  std::vector<PublicHarvestObject> listed = co_await std::move(listing);
  auto objects = std::make_shared<std::vector<PublicHarvestObject>>(std::move(listed));
  // Passes a second share and keeps one here, since the list is still to be returned.
  auto writing = replaceListed(organizationId, objects);
  co_await std::move(writing);
  // Usually the write has released its share and the vector is moved out; after a timeout it may
  // not have, and the result is then a copy.
  co_return takeShared(std::move(objects));
}

QCoro::Task<> OrganizationFeature::syncObjectStems(std::vector<PublicHarvestObject> objects) {
  // A failed lookup gives an empty map, which makes the sync fetch the stems of every listed
  // object instead of none.
  auto counting = readLocalDbOr(_local.organizationDao().loadObjectStemCounts(), {},
                                "OrganizationFeature: stem count lookup failed (ignored): ");
  auto counts = co_await std::move(counting);
  auto syncing = syncChanged(objects, std::move(counts), &PublicHarvestObject::stemCount, "stem", _availability,
                             [this](const PublicHarvestObject& object) -> QCoro::Task<> {
                               // The fetched stems are dropped, because the wanted effect is the
                               // cache write inside. That write's failures are swallowed there, so
                               // what `syncChanged` sees as a failure here is a failed listing.
                               auto fetching = getObjectStems(object.machineId, object.objectKey);
                               co_await std::move(fetching);
                             });
  co_await std::move(syncing);
}

QCoro::Task<std::vector<PublicObjectStem>> OrganizationFeature::getObjectStems(std::int64_t machineId,
                                                                             std::int64_t objectKey) {
  auto listing = _availability.guard(
      [this, machineId, objectKey] { return _remote.organizationDao.getObjectStems(machineId, objectKey); });
  std::vector<remote_db::ObjectStemRow> listed = co_await std::move(listing);
  // The listed rows stay as they are until the cache has them: the table's
  // rows are made from them a chunk at a time on the database thread.
  const auto rows = std::make_shared<const std::vector<remote_db::ObjectStemRow>>(std::move(listed));
  // The result is copied out because `rows` is const and shared with the row maker, so it cannot
  // be moved from.
  std::vector<PublicObjectStem> stems = *rows;
  local_db::MadeRows<local_db::OrgHarvestObjectStemCompanion> companions{
      rows->size(), [rows, machineId, objectKey](std::size_t i) {
        // The closure holds its own share of the rows, so this reference stays valid on the
        // database thread even if the caller has stopped waiting. Machine and object come from the
        // call's arguments.
        const remote_db::ObjectStemRow& row = (*rows)[i];
        return local_db::OrgHarvestObjectStemCompanion::insert({.machineId = machineId,
                                                               .objectKey = objectKey,
                                                               .stemNumber = row.stemNumber,
                                                               .speciesGroupKey = row.speciesGroupKey,
                                                               .harvestDate = row.harvestDate,
                                                               .machineLat = row.machineLat,
                                                               .machineLon = row.machineLon,
                                                               .craneLat = row.craneLat,
                                                               .craneLon = row.craneLon,
                                                               .logCount = row.logCount});
      }};
  // The replacement is addressed by machine and object, so it is made even when the listing is
  // empty, with zero rows.
  auto writing =
      ignoringLocalDbFailures(_local.organizationDao().replaceObjectStems(machineId, objectKey, std::move(companions)));
  co_await std::move(writing);
  co_return stems;
}

// Works as the stem sync does, but compares log counts taken from the mirror tables, and its page
// writes are not shielded: their errors reach `syncChanged`, which logs them and moves on.
QCoro::Task<> OrganizationFeature::syncObjectDetail(std::vector<PublicHarvestObject> objects) {
  auto counting = readLocalDbOr(_local.harvestMirrorDao().loadObjectLogCounts(), {},
                                "OrganizationFeature: log count lookup failed (ignored): ");
  auto counts = co_await std::move(counting);
  auto syncing = syncChanged(objects, std::move(counts), &PublicHarvestObject::logCount, "detail", _availability,
                             [this](const PublicHarvestObject& object) {
                               return syncOneObjectDetail(object.machineId, object.objectKey);
                             });
  co_await std::move(syncing);
}

QCoro::Task<std::pair<local_db::ObjectDetailPage, std::optional<std::int64_t>>> OrganizationFeature::fetchDetailPage(
    std::int64_t machineId, std::int64_t objectKey, std::int64_t cursor) {
  auto fetching = _availability.guard([this, machineId, objectKey, cursor] {
    return _remote.organizationDao.getObjectDetailText(machineId, objectKey, cursor);
  });
  remote_db::OrgObjectDetailText page = co_await std::move(fetching);
  // Must be read before `page` is moved into the worker's closure below.
  const std::optional<std::int64_t> next = page.head.nextAfterStemNumber;
  // The page's parts are mapped on a worker; its stems, coordinates and
  // logs stay in the text until the database writes them, a chunk at a time.
  auto mapping = foundation::onWorker([page = std::move(page)]() mutable {
    try {
      return HarvestMirrorMappers::page(std::move(page));
    } catch (const std::exception& e) {
      // Every standard exception from mapping the head becomes a format error for the caller. Rows
      // in the body are not covered, since they are read later, during the write.
      throw remote_db::ResponseFormatError(e.what());
    }
  });
  local_db::ObjectDetailPage mapped = co_await std::move(mapping);
  // The page is filed under the requested machine and object, which the mapper leaves unset.
  mapped.machineId = machineId;
  mapped.objectKey = objectKey;
  co_return std::make_pair(std::move(mapped), next);
}

QCoro::Task<> OrganizationFeature::syncOneObjectDetail(std::int64_t machineId, std::int64_t objectKey) {
  using Fetched = std::pair<local_db::ObjectDetailPage, std::optional<std::int64_t>>;
  // The next page is fetched and mapped while the current one is written;
  // pages are still written one after the other, in cursor order. A failed
  // write leaves the fetch running, its result unused.
  auto fetch = [this, machineId, objectKey](std::int64_t cursor) {
    // Starts the fetch at once and gives a handle whose result is awaited later; this is what lets
    // a fetch overlap with a write.
    return foundation::startPending(fetchDetailPage(machineId, objectKey, cursor));
  };
  // A cursor that does not move on (or pages past the bound) would page the
  // same stems forever: the object fails before that page is written.
  const std::int64_t maxPages = _remote.client.options().maxListingPages;
  // The first request uses cursor 0, so a first page that names 0 as its successor is already
  // refused below.
  std::int64_t cursor = 0;
  std::int64_t pages = 0;
  auto pending = fetch(cursor);
  bool firstPage = true;
  while (true) {
    auto fetched = pending->consume();
    Fetched page = co_await std::move(fetched);
    const std::optional<std::int64_t> next = page.second;
    ++pages;
    // With the cursor at 200, a next value of 350 goes on, while 200 or 150 fails. Each accepted
    // cursor is therefore larger than the one before.
    if (next && *next <= cursor) {
      throw remote_db::ResponseFormatError("get_org_object_detail: the cursor does not move past " +
                                           std::to_string(cursor) + " (page " + std::to_string(pages) + ")");
    }
    // Only a page that announces another one can break the bound. With a limit of 3, a third page
    // without a successor is written, and one with a successor fails.
    if (next && pages >= maxPages) {
      throw remote_db::ResponseFormatError("get_org_object_detail: more stems after " + std::to_string(pages) +
                                           " pages");
    }
    // Comes after both checks, so a refused cursor is never requested, and before the write, so
    // the next page loads meanwhile. `pending` can be reassigned because its result was consumed
    // above.
    if (next) {
      cursor = *next;
      pending = fetch(cursor);
    }
    // True for the first write only, so the DAO can tell the start of an object from its
    // continuation. If a later page fails, nothing here undoes the pages already written.
    page.first.firstPage = firstPage;
    // Awaited without a time limit or a catch: the next page is not written until this one is
    // done, and an error ends the whole object.
    auto writing = _local.harvestMirrorDao().replaceObjectDetail(std::move(page.first));
    co_await std::move(writing);
    // The end is tested after the write, so the last page, or the only one, is stored too.
    if (!next) co_return;
    firstPage = false;
  }
}

QCoro::Task<std::vector<PublicHarvestObject>> OrganizationFeature::syncSharedHarvestObjects(
    std::set<std::int64_t> excluded) {
  auto listing = _availability.guard([this] { return _remote.organizationDao.listSharedHarvestObjects(); });
  const auto rows = co_await std::move(listing);
  // Groups in the order their organizations first appear.
  std::vector<std::pair<std::int64_t, std::vector<const remote_db::SharedHarvestObjectRow*>>> groups;
  for (const auto& row : rows) {
    // Rows of excluded organizations are neither cached nor returned.
    if (excluded.count(row.harvesterOrganizationId)) continue;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return g.first == row.harvesterOrganizationId; });
    // `insert` gives the position of the new group, so the line below works for both a found and a
    // new one. Rows of organizations 7, 3, 7 give group 7 with two rows, then group 3 with one.
    if (group == groups.end()) group = groups.insert(groups.end(), {row.harvesterOrganizationId, {}});
    // Points into `rows`, which is not changed and stays in this coroutine's frame, so the
    // pointers hold across the awaits below.
    group->second.push_back(&row);
  }
  std::vector<PublicHarvestObject> result;
  for (const auto& [organizationId, members] : groups) {
    auto objects = std::make_shared<std::vector<PublicHarvestObject>>();
    for (const remote_db::SharedHarvestObjectRow* row : members) {
      // Positional, in the field order of PublicHarvestObject. The start date is the clock's time
      // at this call and the end date is empty, so neither should be read as a date from the
      // listing.
      objects->push_back({row->harvestObjectId, row->machineId, row->objectKey, row->objectName, row->contractNumber,
                          row->objectUserId, row->machineName, row->machineModel, _clock.nowUtc(), std::nullopt,
                          row->stemCount, row->logCount, row->latitude, row->longitude});
    }
    // One replacement per organization. An organization without a row in the listing has no group,
    // so its cached objects are not touched here.
    auto writing = replaceListed(organizationId, objects);
    co_await std::move(writing);
    std::vector<PublicHarvestObject> written = takeShared(std::move(objects));
    // The result follows the groups, not the listing: rows of 7, 3, 7 come back as 7, 7, 3.
    result.insert(result.end(), std::make_move_iterator(written.begin()), std::make_move_iterator(written.end()));
  }
  co_return result;
}

QCoro::Task<> OrganizationFeature::pruneMirror(std::vector<PublicHarvestObject> objects) {
  // Holds the objects to keep, not those to remove. Duplicates collapse, and an empty list names
  // nothing to keep.
  std::set<std::string> keep;
  for (const PublicHarvestObject& object : objects) keep.insert(machineObjectKey(object));
  try {
    // Allows 10 s where the other limited cache calls have 5 s. A timeout or failure ends as a
    // warning, and the caller is not told.
    auto pruning = foundation::withTimeout(_local.harvestMirrorDao().pruneObjectsNotIn(std::move(keep)), 10s,
                                           "OrganizationFeature: mirror prune took over 10 s", _timers);
    const local_db::HarvestMirrorPruneReport report = co_await std::move(pruning);
    // A run that changed nothing is still logged when objects were kept for audit.
    if (report.changedAnything() || !report.keptForAudit.empty()) {
      log().i("OrganizationFeature: mirror prune " + report.toString());
    }
  } catch (...) {
    log().w("OrganizationFeature: mirror prune failed (ignored): " + foundation::errorText(std::current_exception()));
  }
}

// ---- cached reads ----

QCoro::Task<std::optional<std::pair<local_db::HarvestObjectData, std::optional<local_db::HarvestSubObjectData>>>>
OrganizationFeature::getCachedHarvestObject(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId) {
  // The fallback is an empty optional and no failure line is given, so a failed read looks the
  // same as an object that is not cached.
  return readLocalDbOr(_local.harvestMirrorDao().loadHarvestObject(harvestObjectId, harvestSubObjectId), {});
}

QCoro::Task<std::vector<PublicHarvestObject>> OrganizationFeature::getAllCachedHarvestObjects() {
  // Covers the cached objects of all organizations, and the conversion drops which one each
  // belongs to; `getOrganizationIdForHarvestObject` looks that up by harvest object id.
  auto reading = readLocalDbOr(_local.organizationDao().loadAllOrgHarvestObjects(), {});
  std::vector<PublicHarvestObject> result;
  for (const auto& row : co_await std::move(reading)) result.push_back(toPublic(row));
  co_return result;
}

QCoro::Task<std::vector<local_db::MachineWithObjectDefinition>> OrganizationFeature::getCachedMachinesForObject(
    std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId) {
  return readLocalDbOr(_local.harvestMirrorDao().loadMachinesForHarvestObject(harvestObjectId, harvestSubObjectId), {});
}

QCoro::Task<std::vector<local_db::StemWithLogsAndCoordinates>> OrganizationFeature::getCachedStemsWithDetail(
    std::int64_t machineId, std::int64_t objectKey) {
  // Addressed by machine and object key, not by the harvest object id the neighbouring lookups
  // take. Gives an empty list after a failure.
  return readLocalDbOr(_local.harvestMirrorDao().loadStemsWithDetail(machineId, objectKey), {});
}

QCoro::Task<std::optional<std::int64_t>> OrganizationFeature::getOrganizationIdForHarvestObject(
    std::int64_t harvestObjectId) {
  return readLocalDbOr(_local.organizationDao().organizationIdForHarvestObject(harvestObjectId), {});
}

std::unique_ptr<local_db::QueryWatch<std::vector<local_db::HarvestObjectWithSubobjects>>>
OrganizationFeature::watchCachedHarvestObjectsWithSubObjects() {
  // Unlike the reads above, this has no time limit and no fallback. The caller owns the returned
  // watch.
  return _local.harvestMirrorDao().watchHarvestObjectsWithSubObjects();
}

}  // namespace quorvane_api
