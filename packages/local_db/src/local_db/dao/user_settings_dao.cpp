/*
 * Keeps the application record, its releases, its setting definitions, the users' setting values
 * and the setting proposals. The ensure methods look a record up and, if it is missing, fetch the
 * next id and insert it, each step being a database task of its own rather than part of one
 * transaction. A changed setting value is added as a new row, and the one created last counts as
 * current. New values stay unsent until markAsSynced stamps them. Rows are mapped to shared_kernel
 * types inside the database task, so most callers never see table rows.
 */
#include "local_db/dao/user_settings_dao.h"

#include <stdexcept>

#include "local_db/dao/dao_support.h"
#include "local_db/tables/application.h"
#include "local_db/tables/application_release.h"
#include "local_db/tables/application_setting.h"
#include "local_db/tables/application_setting_metadata.h"

namespace local_db {
namespace {

using namespace shared_kernel;

// The braces fill the result by position, here and in the mappers below, so the values must stay
// in the order the target type expects; note that requiredMinVersion comes before name.
Application mapApplication(const ApplicationData& row) {
  return {ApplicationId{row.id}, row.createdAt, row.updatedAt, row.requiredMinVersion, row.name, row.description};
}

ApplicationRelease mapApplicationRelease(const ApplicationReleaseData& row) {
  return {ApplicationReleaseId{row.id}, row.createdAt, ApplicationId{row.applicationId}, row.version, row.downloadUrl,
          row.releaseNotes};
}

ApplicationSettingMetadata mapApplicationSettingMetadata(const ApplicationSettingMetadataData& row) {
  return {ApplicationSettingMetadataId{row.id}, row.createdAt, row.updatedAt, row.version,
          ApplicationId{row.applicationId}, row.path, row.type, row.name, row.description, row.defaultValue,
          row.minValue, row.maxValue, row.unit, row.enumOptions, row.scope};
}

// The applicationVersionId column holds the id of a release. The row's user and sync time are not
// carried over, so a caller that needs the user must already know it.
ApplicationSetting mapApplicationSetting(const ApplicationSettingData& row) {
  return {ApplicationSettingId{row.id}, row.createdAt, ApplicationSettingMetadataId{row.applicationSettingMetadataId},
          ApplicationReleaseId{row.applicationVersionId}, row.value};
}

// Reads a result that should be unique: no row gives nullopt, one row is moved out, and two or
// more throw. Duplicates are thus reported instead of one of them being picked silently. The text
// in `what` completes the message "more than one ...".
template <typename T>
std::optional<T> atMostOne(std::vector<T> rows, const char* what) {
  if (rows.size() > 1) throw std::runtime_error(std::string("more than one ") + what);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// Finds the newest of all values the user has stored for the definition by comparing createdAt in
// code, not in SQL. ORDER BY rowid gives the comparison a fixed input order, so values with the
// same instant are settled the same way on each read. With no stored value the result is nullopt,
// not the definition's default.
std::optional<ApplicationSetting> currentValue(Session& s, std::int64_t definition, const std::string& user) {
  auto row = latestByInstant(
      readRows<ApplicationSettingTable>(
          s,
          "SELECT * FROM application_setting WHERE application_setting_metadata_id = ? AND system_user_id = ? "
          "ORDER BY rowid",
          sqlArgs(definition, user)),
      [](const auto& setting) { return setting.createdAt; });
  if (!row) return std::nullopt;
  return mapApplicationSetting(*row);
}

}  // namespace

// Gives one more than the highest id in the table: ids 1, 2 and 7 give 8, and gaps are not filled.
// In an empty table MAX is NULL, which COALESCE turns into 0, so the first id is 1. Nothing is
// reserved, so a second call before the insert returns the same id. The table name is joined into
// the SQL because a name cannot be bound as a parameter; pass only fixed table names.
QCoro::Task<std::int64_t> UserSettingsDao::nextId(std::string table) {
  auto task = _database.run([table](Session& s) {
    return readCount(s, "SELECT COALESCE(MAX(id), 0) + 1 as next_id FROM " + table);
  });
  co_return co_await std::move(task);
}

QCoro::Task<std::optional<Application>> UserSettingsDao::getApplicationByName() {
  auto task = _database.run([](Session& s) {
    auto rows = readRows<ApplicationTable>(s, "SELECT * FROM application WHERE name = ?", sqlArgs(kApplicationName));
    auto row = atMostOne(std::move(rows), "application named brannoc");
    return row ? std::optional(mapApplication(*row)) : std::nullopt;
  });
  co_return co_await std::move(task);
}

QCoro::Task<std::int64_t> UserSettingsDao::getNextApplicationId() { co_return co_await nextId("application"); }

// The clock is read once, so the stored row and the returned value carry the same time. The result
// is built from the same values instead of being read back, which means a changed literal has to
// be changed in both places.
QCoro::Task<Application> UserSettingsDao::insertApplication(std::int64_t id) {
  const DateTime now = _clock.nowLocal();
  WriteRow row = forInsert(ApplicationCompanion::insert({.id = id, .createdAt = now, .updatedAt = now,
                                                         .requiredMinVersion = 1,
                                                         .name = std::string(kApplicationName), .description = ""}));
  auto task = _database.run([row = std::move(row)](Session& s) { s.insert(row); });
  co_await std::move(task);
  co_return Application{ApplicationId{id}, now, now, 1, std::string(kApplicationName), ""};
}

// The next id is fetched only when the lookup finds nothing, so repeated calls return the stored
// application. A duplicate name makes the lookup throw, and nothing is inserted then.
QCoro::Task<Application> UserSettingsDao::ensureApplicationExists() {
  auto existing = co_await getApplicationByName();
  if (existing) co_return *existing;
  const std::int64_t id = co_await getNextApplicationId();
  co_return co_await insertApplication(id);
}

// Latest means the highest version, not the newest createdAt: versions 1, 3 and 2 give version 3.
// An application without releases gives nullopt.
QCoro::Task<std::optional<ApplicationRelease>> UserSettingsDao::getLatestRelease(ApplicationId application) {
  auto task = _database.run([application](Session& s) -> std::optional<ApplicationRelease> {
    auto row = readRow<ApplicationReleaseTable>(
        s, "SELECT * FROM application_release WHERE application_id = ? ORDER BY version DESC LIMIT 1",
        sqlArgs(application.id));
    if (!row) return std::nullopt;
    return mapApplicationRelease(*row);
  });
  co_return co_await std::move(task);
}

QCoro::Task<std::int64_t> UserSettingsDao::getNextApplicationReleaseId() {
  co_return co_await nextId("application_release");
}

// The version is fixed at 1, so this fits an application that has no release yet;
// ensureReleaseExists checks that before calling it.
QCoro::Task<ApplicationRelease> UserSettingsDao::insertApplicationRelease(ApplicationId application, std::int64_t id) {
  const DateTime now = _clock.nowLocal();
  WriteRow row = forInsert(ApplicationReleaseCompanion::insert({.id = id, .createdAt = now,
                                                                .applicationId = application.id, .version = 1,
                                                                .downloadUrl = "", .releaseNotes = "Initial release"}));
  auto task = _database.run([row = std::move(row)](Session& s) { s.insert(row); });
  co_await std::move(task);
  co_return ApplicationRelease{ApplicationReleaseId{id}, now, application, 1, "", "Initial release"};
}

// The id is counted over the releases of all applications while the version starts at 1 for each.
// If another application already owns release id 1, the first release here gets id 2 and version
// 1.
QCoro::Task<ApplicationRelease> UserSettingsDao::ensureReleaseExists(ApplicationId application) {
  auto latest = co_await getLatestRelease(application);
  if (latest) co_return *latest;
  const std::int64_t id = co_await getNextApplicationReleaseId();
  co_return co_await insertApplicationRelease(application, id);
}

// The query sets no order, so callers must not rely on the sequence of the definitions.
QCoro::Task<std::vector<ApplicationSettingMetadata>> UserSettingsDao::getSettingMetadata(ApplicationId application) {
  auto task = _database.run([application](Session& s) {
    std::vector<ApplicationSettingMetadata> definitions;
    for (const auto& row : readRows<ApplicationSettingMetadataTable>(
             s, "SELECT * FROM application_setting_metadata WHERE application_id = ?", sqlArgs(application.id))) {
      definitions.push_back(mapApplicationSettingMetadata(row));
    }
    return definitions;
  });
  co_return co_await std::move(task);
}

// A path has to be unique within one application only. Two definitions with the same path there
// make the call throw.
QCoro::Task<std::optional<ApplicationSettingMetadata>> UserSettingsDao::getSettingMetadataByPath(ApplicationId application,
                                                                                                std::string path) {
  auto task = _database.run([application, path](Session& s) -> std::optional<ApplicationSettingMetadata> {
    auto row = atMostOne(readRows<ApplicationSettingMetadataTable>(
                             s, "SELECT * FROM application_setting_metadata WHERE application_id = ? AND path = ?",
                             sqlArgs(application.id, path)),
                         "setting definition with this path");
    if (!row) return std::nullopt;
    return mapApplicationSettingMetadata(*row);
  });
  co_return co_await std::move(task);
}

QCoro::Task<std::int64_t> UserSettingsDao::getNextSettingMetadataId() {
  co_return co_await nextId("application_setting_metadata");
}

// Version 1 and the scope "machine" are fixed here and cannot be chosen through `v`. The fields of
// `v` are copied into the row, not moved, because the returned definition is built from them after
// the insert.
QCoro::Task<ApplicationSettingMetadata> UserSettingsDao::insertSettingMetadata(ApplicationId application,
                                                                              std::int64_t id,
                                                                              SettingMetadataValues v) {
  const DateTime now = _clock.nowLocal();
  WriteRow row = forInsert(ApplicationSettingMetadataCompanion::insert(
      {.id = id, .createdAt = now, .updatedAt = now, .version = 1, .applicationId = application.id, .path = v.path,
       .type = v.type, .name = v.name, .description = v.description, .defaultValue = v.defaultValue,
       .minValue = v.minValue, .maxValue = v.maxValue, .unit = "", .enumOptions = v.enumOptions,
       .scope = std::string("machine")}));
  auto task = _database.run([row = std::move(row)](Session& s) { s.insert(row); });
  co_await std::move(task);
  co_return ApplicationSettingMetadata{ApplicationSettingMetadataId{id}, now, now, 1, application, v.path, v.type,
                                       v.name, v.description, v.defaultValue, v.minValue, v.maxValue, "",
                                       v.enumOptions, "machine"};
}

// An existing definition is returned as it is stored, even if `values` differs from it in
// everything but the path. Changing one takes updateSettingMetadata.
QCoro::Task<ApplicationSettingMetadata> UserSettingsDao::ensureSettingMetadataExists(ApplicationId application,
                                                                                    SettingMetadataValues values) {
  auto existing = co_await getSettingMetadataByPath(application, values.path);
  if (existing) co_return *existing;
  const std::int64_t id = co_await getNextSettingMetadataId();
  co_return co_await insertSettingMetadata(application, id, std::move(values));
}

// Leaves the path and the version as they are: v.path is not used, and an update does not raise
// the version. Only updatedAt records that something changed.
QCoro::Task<ApplicationSettingMetadata> UserSettingsDao::updateSettingMetadata(ApplicationSettingMetadataId definition,
                                                                              SettingMetadataValues v) {
  ApplicationSettingMetadataCompanion change;
  change.updatedAt = _clock.nowLocal();
  change.type = v.type;
  change.name = v.name;
  change.description = v.description;
  change.defaultValue = v.defaultValue;
  change.minValue = v.minValue;
  change.maxValue = v.maxValue;
  change.unit = std::string();
  change.enumOptions = v.enumOptions;
  change.scope = std::string("machine");
  WriteRow row = forUpdate(change);
  auto task = _database.run([row = std::move(row), id = definition.id](Session& s) {
    // An UPDATE that matches no row is not an error in SQL. A missing id is therefore noticed only
    // by the read that follows, which finds no row and throws.
    s.update(row, "id = ?", sqlArgs(id));
    auto rows = readRows<ApplicationSettingMetadataTable>(s, "SELECT * FROM application_setting_metadata WHERE id = ?",
                                                          sqlArgs(id));
    if (rows.size() != 1) throw std::runtime_error("no setting definition with id " + std::to_string(id));
    return mapApplicationSettingMetadata(rows.front());
  });
  co_return co_await std::move(task);
}

QCoro::Task<std::optional<ApplicationSetting>> UserSettingsDao::getCurrentSettingValue(
    ApplicationSettingMetadataId definition, std::string systemUserId) {
  auto task = _database.run(
      [definition, systemUserId](Session& s) { return currentValue(s, definition.id, systemUserId); });
  co_return co_await std::move(task);
}

// Looks up the definitions first and then the user's current value for each, one database task at
// a time: three definitions take four tasks. A definition without a value gets no entry, so if the
// user has set two of the three, the map holds two. The tasks share no transaction, so a value
// stored in between may already be included.
QCoro::Task<std::unordered_map<ApplicationSettingMetadataId, ApplicationSetting>>
UserSettingsDao::getCurrentSettingsForApplication(ApplicationId application, std::string systemUserId) {
  std::unordered_map<ApplicationSettingMetadataId, ApplicationSetting> current;
  const std::vector<ApplicationSettingMetadata> definitions = co_await getSettingMetadata(application);
  for (const ApplicationSettingMetadata& definition : definitions) {
    std::optional<ApplicationSetting> value = co_await getCurrentSettingValue(definition.id, systemUserId);
    if (value) current.emplace(definition.id, *value);
  }
  co_return current;
}

// Adds a row each time and leaves older values in place; currentValue then picks the new one by
// its createdAt. No syncedAt is set, so the value counts as unsent. The id is a fresh UUID, which
// needs no lookup of the highest id first.
QCoro::Task<ApplicationSetting> UserSettingsDao::insertSettingValue(ApplicationSettingMetadataId definition,
                                                                   std::string systemUserId, std::string value,
                                                                   ApplicationReleaseId release) {
  const DateTime now = _clock.nowLocal();
  const std::string id = newUuid();
  WriteRow row = forInsert(ApplicationSettingCompanion::insert(
      {.id = id, .createdAt = now, .updatedAt = now, .applicationSettingMetadataId = definition.id,
       .applicationVersionId = release.id, .systemUserId = std::move(systemUserId), .value = value}));
  auto task = _database.run([row = std::move(row)](Session& s) { s.insert(row); });
  co_await std::move(task);
  co_return ApplicationSetting{ApplicationSettingId{id}, now, definition, release, value};
}

// Returns the unsent values of all users, and the results do not say whose they are. Use
// getUnsyncedSettingsOfUser where that matters.
QCoro::Task<std::vector<ApplicationSetting>> UserSettingsDao::getUnsyncedSettings() {
  auto task = _database.run([](Session& s) {
    std::vector<ApplicationSetting> values;
    for (const auto& row : readReadableRows<ApplicationSettingTable>(s, "SELECT * FROM application_setting WHERE synced_at IS NULL")) {
      values.push_back(mapApplicationSetting(row));
    }
    return values;
  });
  co_return co_await std::move(task);
}

// All unsent values are returned, not just the current one for each definition. Rowid order keeps
// several changes to one setting in a stable sequence.
QCoro::Task<std::vector<ApplicationSetting>> UserSettingsDao::getUnsyncedSettingsOfUser(std::string systemUserId) {
  auto task = _database.run([systemUserId = std::move(systemUserId)](Session& s) {
    std::vector<ApplicationSetting> values;
    for (const auto& row : readReadableRows<ApplicationSettingTable>(
             s, "SELECT * FROM application_setting WHERE synced_at IS NULL AND system_user_id = ? ORDER BY rowid",
             sqlArgs(systemUserId))) {
      values.push_back(mapApplicationSetting(row));
    }
    return values;
  });
  co_return co_await std::move(task);
}

QCoro::Task<> UserSettingsDao::markAsSynced(std::vector<ApplicationSettingId> ids) {
  // Without ids there is nothing to stamp, and the condition below would have an empty list, which
  // cannot be written.
  if (ids.empty()) co_return;
  ApplicationSettingCompanion synced;
  synced.syncedAt = std::optional(_clock.nowLocal());
  WriteRow row = forUpdate(synced);
  std::vector<SqlValue> args;
  for (const ApplicationSettingId& id : ids) args.push_back(id.id);
  // One statement covers all ids, so they are stamped together and with the same time; three ids
  // give "id IN (?, ?, ?)". Ids that match no row are passed over without an error.
  auto task = _database.run([row = std::move(row), args = std::move(args)](Session& s) {
    s.update(row, "id IN " + placeholders(args.size()), args);
  });
  co_await std::move(task);
}

// Accepted and declined proposals stay in the table but are filtered out here by their status.
QCoro::Task<std::vector<ApplicationSettingProposalData>> UserSettingsDao::getPendingProposals() {
  auto task = _database.run([](Session& s) {
    return readRows<ApplicationSettingProposal>(
        s, "SELECT * FROM application_setting_proposal WHERE status = 'pending' ORDER BY created_at ASC");
  });
  co_return co_await std::move(task);
}

QCoro::Task<> UserSettingsDao::replacePendingProposals(std::vector<ApplicationSettingProposalCompanion> proposals) {
  // Checked before the move and before the old proposals are deleted.
  validateForInsert(proposals);
  auto task = _database.transaction([proposals = std::move(proposals)](Session& s) {
    // The delete has no condition, so accepted and declined proposals go along with the pending
    // ones. Afterwards the table holds just the given rows, or nothing if there were none.
    s.deleteWhere(ApplicationSettingProposal::tableSpec());
    s.insertRows(proposals);
  });
  co_await std::move(task);
}

// Records only the decision and its time: accepting a proposal stores no setting value, which
// takes a separate insertSettingValue. The row is kept and merely drops out of
// getPendingProposals. An unknown id changes nothing and raises no error.
QCoro::Task<> UserSettingsDao::markProposalResolved(std::string proposalId, bool accepted) {
  ApplicationSettingProposalCompanion resolved;
  resolved.status = std::string(accepted ? "accepted" : "declined");
  resolved.resolvedAt = std::optional(_clock.nowLocal());
  WriteRow row = forUpdate(resolved);
  auto task = _database.run([row = std::move(row), proposalId](Session& s) { s.update(row, "id = ?", sqlArgs(proposalId)); });
  co_await std::move(task);
}

// Unlike the clear at sign-out, this removes unsent values too. Values go before the definitions
// and releases they name, and those before the application, all in one transaction, so a failure
// leaves the five tables as they were.
QCoro::Task<> UserSettingsDao::clearLocalCache() {
  auto task = _database.transaction([](Session& s) {
    for (const TableSpec* table : {&ApplicationSettingProposal::tableSpec(), &ApplicationSettingTable::tableSpec(),
                                   &ApplicationSettingMetadataTable::tableSpec(), &ApplicationReleaseTable::tableSpec(),
                                   &ApplicationTable::tableSpec()}) {
      s.deleteWhere(*table);
    }
  });
  co_await std::move(task);
}

}  // namespace local_db
