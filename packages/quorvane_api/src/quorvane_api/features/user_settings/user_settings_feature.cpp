/*
 * Keeps the current user's settings and the offered proposals in memory as a view of the local
 * store, and moves values and proposals between that store and the backend. The ids from
 * initializeForApplication come first: without them refresh publishes an empty list and
 * declareCatalog throws. New values go to the store and reach _settings through refresh, which
 * replaces the whole list and signals it. Upload and proposal matching both work from _settings,
 * so they pass over a definition that is absent there. Local and backend definitions are joined by
 * path, not by id.
 */
#include "quorvane_api/features/user_settings/user_settings_feature.h"

#include <map>
#include <unordered_map>

#include "quorvane_api/common/error_text.h"
#include "remote_db/backend_errors.h"

namespace quorvane_api {

using local_db::SettingMetadataValues;
using remote_db::Json;
using shared_kernel::ApplicationSettingMetadata;
using shared_kernel::ApplicationSettingMetadataId;

namespace {

SettingMetadataValues valuesOf(const SettingDefinition& definition) {
  // Every definition is stored with an empty unit and no options, under the
  // machine scope (the store sets those two).
  return SettingMetadataValues{.path = definition.path,
                               .type = std::string(typeText(definition.type)),
                               .name = definition.label,
                               .description = definition.description,
                               .defaultValue = definition.defaultValue,
                               .minValue = definition.minValue,
                               .maxValue = definition.maxValue,
                               .enumOptions = ""};
}

// Decides whether declareCatalog may leave a row alone. The path is not compared because the row
// was looked up by it. Unit, options and scope are held against the fixed values every declared
// row has, so a stored row with the unit "kg" is rewritten even when all else matches.
bool storedAsDeclared(const ApplicationSettingMetadata& stored, const SettingMetadataValues& declared) {
  return stored.type == declared.type && stored.name == declared.name && stored.description == declared.description &&
         stored.defaultValue == declared.defaultValue && stored.minValue == declared.minValue &&
         stored.maxValue == declared.maxValue && stored.unit.empty() && stored.enumOptions.empty() &&
         stored.scope == "machine";
}

}  // namespace

UserSettingsFeature::UserSettingsFeature(local_db::LocalDatabase& local, remote_db::RemoteDatabase& remote,
                                         const CurrentUser& currentUser, foundation::Clock& clock,
                                         foundation::Logger& log, QObject* parent)
    : QObject(parent), _local(local), _remote(remote), _currentUser(currentUser), _clock(clock), _log(log) {}

// The one place that assigns _settings. The old elements end here, so no pointer or reference into
// the list may be kept across a refresh. The list is replaced before the signal, so a listener
// that calls currentSettings() already sees the new one.
void UserSettingsFeature::publishSettings(std::vector<SettingWithValue> settings) {
  _settings = std::move(settings);
  emit settingsChanged(_settings);
}

QCoro::Task<> UserSettingsFeature::initializeForApplication() {
  auto& store = _local.userSettingsDao();
  auto ensuringApplication = store.ensureApplicationExists();
  const shared_kernel::Application application = co_await std::move(ensuringApplication);
  auto ensuringRelease = store.ensureReleaseExists(application.id);
  const shared_kernel::ApplicationRelease release = co_await std::move(ensuringRelease);
  // Both ids are set only after both rows are there: if either step throws, this call sets
  // neither.
  _applicationId = application.id;
  _releaseId = release.id;
  auto refreshing = refresh();
  co_await std::move(refreshing);
}

QCoro::Task<> UserSettingsFeature::refresh() {
  const std::optional<std::string> user = _currentUser.currentUserId();
  if (!_applicationId || !user) {
    // With the last user forgotten, the next sign-in counts as a change for reloadIfUserChanged,
    // even when the same user comes back.
    _lastUserId.reset();
    publishSettings({});
    co_return;
  }
  _lastUserId = user;
  const shared_kernel::ApplicationId application = *_applicationId;
  // Filled on the side and published only after both reads succeeded, so a failure halfway leaves
  // _settings as it was.
  std::vector<SettingWithValue> settings;
  std::exception_ptr failure;
  try {
    auto& store = _local.userSettingsDao();
    auto readingDefinitions = store.getSettingMetadata(application);
    const auto definitions = co_await std::move(readingDefinitions);
    auto readingValues = store.getCurrentSettingsForApplication(application, *user);
    const auto values = co_await std::move(readingValues);
    for (const auto& definition : definitions) {
      auto value = values.find(definition.id);
      // A definition without a stored value stays in the list with an empty value; the default is
      // not filled in here.
      settings.push_back(SettingWithValue{definition, value == values.end() ? std::string() : value->second.value});
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    _log.w("UserSettingsFeature: refresh failed, keeping last values: " + errorText(failure));
    co_return;
  }
  publishSettings(std::move(settings));
}

QCoro::Task<bool> UserSettingsFeature::reloadIfUserChanged() {
  const std::optional<std::string> user = _currentUser.currentUserId();
  // Two signed-out states compare equal, so repeated calls without a user neither reload nor
  // signal.
  if (user == _lastUserId) co_return false;
  auto refreshing = refresh();
  co_await std::move(refreshing);
  co_return true;
}

QCoro::Task<int> UserSettingsFeature::declareCatalog(std::vector<SettingDefinition> definitions) {
  if (!_applicationId) {
    throw remote_db::StateError(
        "declareCatalog before initializeForApplication - there is no application to hang the definitions on");
  }
  const shared_kernel::ApplicationId application = *_applicationId;
  auto& store = _local.userSettingsDao();
  int written = 0;
  for (const auto& definition : definitions) {
    SettingMetadataValues declared = valuesOf(definition);
    auto lookingUp = store.getSettingMetadataByPath(application, definition.path);
    const std::optional<ApplicationSettingMetadata> stored = co_await std::move(lookingUp);
    // Of three definitions, one new, one with a changed label and one unchanged, the first is
    // created, the second rewritten and the third left alone, which gives 2.
    if (!stored) {
      auto creating = store.ensureSettingMetadataExists(application, std::move(declared));
      co_await std::move(creating);
      ++written;
    } else if (!storedAsDeclared(*stored, declared)) {
      // The row is addressed by its stored id, the same id that values refer to, so a changed
      // label or bound does not call for a second definition.
      auto rewriting = store.updateSettingMetadata(stored->id, std::move(declared));
      co_await std::move(rewriting);
      ++written;
    }
  }
  // One refresh after the loop covers all writes, and an unchanged catalog causes no reload and no
  // signal.
  if (written > 0) {
    auto refreshing = refresh();
    co_await std::move(refreshing);
  }
  co_return written;
}

std::optional<SettingWithValue> UserSettingsFeature::getSettingByPath(const std::string& path) const {
  for (const auto& setting : _settings) {
    if (setting.metadata.path == path) return setting;
  }
  return std::nullopt;
}

QCoro::Task<bool> UserSettingsFeature::updateSettingByPath(std::string path, std::string value) {
  // This is a copy, so it stays valid while updateSetting refreshes and replaces the list it came
  // from.
  const std::optional<SettingWithValue> setting = getSettingByPath(path);
  if (!setting) co_return false;
  auto updating = updateSetting(setting->metadata.id, std::move(value));
  co_return co_await std::move(updating);
}

QCoro::Task<bool> UserSettingsFeature::updateSetting(ApplicationSettingMetadataId definition, std::string value) {
  const std::optional<std::string> user = _currentUser.currentUserId();
  if (!user || !_releaseId) co_return false;
  for (const auto& setting : _settings) {
    if (setting.metadata.id == definition) {
      // The check uses the bounds and options as last loaded, and it comes before the insert so
      // that a refused value leaves no row.
      if (!setting.isValueValid(value)) co_return false;
      break;
    }
  }
  auto inserting = _local.userSettingsDao().insertSettingValue(definition, *user, std::move(value), *_releaseId);
  co_await std::move(inserting);
  // Brings the new value into _settings and signals it. A refresh whose load fails only logs, so
  // true still says that the value was recorded.
  auto refreshing = refresh();
  co_await std::move(refreshing);
  co_return true;
}

QCoro::Task<int> UserSettingsFeature::pushUnsyncedSettings() {
  // The local ids are turned into paths through _settings further down. After a fresh sign-in that
  // list may still be the empty one of the signed-out state, and then no value would find its
  // path.
  auto reloading = reloadIfUserChanged();
  co_await std::move(reloading);
  // Only the signed-in user's own values go out under that user's id; the
  // values of other users wait for their own sign-in.
  const std::optional<std::string> user = _currentUser.currentUserId();
  if (!user) co_return 0;
  auto& store = _local.userSettingsDao();
  auto readingPending = store.getUnsyncedSettingsOfUser(*user);
  const auto pending = co_await std::move(readingPending);
  // Checked before the first backend call, so a push with nothing waiting makes no requests of its
  // own.
  if (pending.empty()) co_return 0;

  auto& catalog = _remote.applicationCatalogDao;
  auto findingApplication = catalog.findApplicationId();
  const std::optional<std::int64_t> application = co_await std::move(findingApplication);
  if (!application) co_return 0;
  auto findingRelease = catalog.findReleaseId(*application);
  std::optional<std::int64_t> release = co_await std::move(findingRelease);
  // The backend may not know the running release; the values are then filed under the latest
  // release it has. Without that one either, they stay pending.
  if (!release) {
    auto findingLatest = catalog.findLatestReleaseId(*application);
    release = co_await std::move(findingLatest);
  }
  if (!release) co_return 0;
  auto readingDefinitions = catalog.getSettingMetadata(*application);
  const auto backendDefinitions = co_await std::move(readingDefinitions);
  // Two maps bridge the id spaces. A value on local definition 7 with the path "a/b" finds "a/b"
  // in pathOfLocalId, then the backend's id for "a/b", say 42, and its row goes out with 42.
  std::map<std::string, std::int64_t> backendIdOfPath;
  for (const auto& definition : backendDefinitions) backendIdOfPath[definition.path] = definition.id;
  std::unordered_map<std::int64_t, std::string> pathOfLocalId;
  for (const auto& setting : _settings) pathOfLocalId[setting.metadata.id.id] = setting.metadata.path;

  std::vector<Json> rows;
  std::vector<shared_kernel::ApplicationSettingId> sent;
  for (const auto& value : pending) {
    auto path = pathOfLocalId.find(value.applicationSettingMetadataId.id);
    // A value skipped here or below enters neither rows nor sent, so it is not marked and waits
    // for a later push.
    if (path == pathOfLocalId.end()) continue;
    auto backendId = backendIdOfPath.find(path->second);
    if (backendId == backendIdOfPath.end()) continue;
    Json row = Json::object();
    row["id"] = value.id.id;
    row["created_at"] = value.createdAt.toUtc().toIso8601();
    row["application_setting_metadata_id"] = backendId->second;
    row["application_version_id"] = *release;
    row["system_user_id"] = *user;
    row["value"] = value.value;
    rows.push_back(std::move(row));
    sent.push_back(value.id);
  }
  if (rows.empty()) co_return 0;
  // Marking comes strictly after the upload: if recordValues throws, the values stay unsynced and
  // the next push picks them up again. The other order could lose them.
  auto recording = catalog.recordValues(std::move(rows));
  co_await std::move(recording);
  // Taken now because the list is moved away in the next call.
  const int count = static_cast<int>(sent.size());
  auto marking = store.markAsSynced(std::move(sent));
  co_await std::move(marking);
  co_return count;
}

QCoro::Task<int> UserSettingsFeature::syncProposals() {
  // Proposals are matched against _settings, so the list must belong to the present user before
  // they are offered.
  auto reloading = reloadIfUserChanged();
  co_await std::move(reloading);
  auto fetching = _remote.applicationSettingProposalDao.getPendingForCurrentUser();
  const auto rows = co_await std::move(fetching);
  std::vector<local_db::ApplicationSettingProposalCompanion> proposals;
  proposals.reserve(rows.size());
  for (const auto& row : rows) {
    local_db::ApplicationSettingProposalCompanion proposal;
    proposal.id = row.id;
    proposal.createdAt = row.createdAt;
    proposal.targetSystemUserId = row.targetSystemUserId;
    proposal.settingPath = row.path;
    proposal.proposedValue = row.proposedValue;
    proposal.proposedBySystemUserId = row.proposedBySystemUserId;
    proposal.status = row.status;
    proposal.batchId = row.batchId;
    proposals.push_back(std::move(proposal));
  }
  // The fetched list takes the place of the pending ones kept locally; what is offered is then
  // read back from the store, not from the fetched rows.
  auto replacing = _local.userSettingsDao().replacePendingProposals(std::move(proposals));
  co_await std::move(replacing);
  auto republishing = republishProposals();
  co_await std::move(republishing);
  // Counts the offered proposals, not the fetched ones: of five rows where two name an unknown
  // path, three are offered and the answer is 3.
  co_return static_cast<int>(_proposals.size());
}

QCoro::Task<> UserSettingsFeature::republishProposals() {
  auto reading = _local.userSettingsDao().getPendingProposals();
  const auto pending = co_await std::move(reading);
  // The pointers lead into _settings, which is safe to use only because nothing is awaited between
  // here and the end of the loop. An await in between could let a refresh replace the list.
  std::map<std::string, const SettingWithValue*> settingOfPath;
  for (const auto& setting : _settings) settingOfPath[setting.metadata.path] = &setting;
  std::vector<SettingProposal> offered;
  for (const auto& row : pending) {
    auto setting = settingOfPath.find(row.settingPath);
    if (setting == settingOfPath.end()) continue;
    // The setting is copied, so the proposal shows the value as it stood at this moment; a later
    // refresh does not alter it.
    offered.push_back(SettingProposal{row.id, row.batchId, *setting->second, row.proposedValue});
  }
  _proposals = std::move(offered);
  emit pendingProposalGroupsChanged(pendingProposalGroups());
}

// Groups by batch id, or by the proposal's own id when it has none. For p1 in batch A, p2 without
// a batch and p3 in batch A, the map holds A at 0 and p2 at 1, and the result is {p1, p3}, {p2}.
UserSettingsFeature::ProposalGroups UserSettingsFeature::pendingProposalGroups() const {
  ProposalGroups groups;
  std::map<std::string, std::size_t> groupOfKey;
  for (const auto& proposal : _proposals) {
    const std::string key = proposal.batchId.value_or(proposal.id);
    auto found = groupOfKey.find(key);
    if (found == groupOfKey.end()) {
      // The size before the push is the index the new group will get.
      groupOfKey[key] = groups.size();
      groups.push_back({proposal});
    } else {
      groups[found->second].push_back(proposal);
    }
  }
  return groups;
}

QCoro::Task<bool> UserSettingsFeature::acceptProposalGroup(std::vector<std::string> proposalIds) {
  // The whole group is checked before anything is written, so one unknown id or invalid value
  // refuses it without a trace. Copies are collected because the awaits below may let _proposals
  // be replaced.
  std::vector<SettingProposal> collected;
  for (const auto& id : proposalIds) {
    auto found = std::find_if(_proposals.begin(), _proposals.end(), [&](const auto& p) { return p.id == id; });
    if (found == _proposals.end()) co_return false;
    if (!found->setting.isValueValid(found->proposedValue)) co_return false;
    collected.push_back(*found);
  }
  if (collected.empty()) co_return false;
  for (const auto& proposal : collected) {
    // The value is recorded first, so a proposal is marked as accepted only once its value is in
    // the local store. The local mark then precedes the answer to the backend.
    auto recording = updateSetting(proposal.setting.metadata.id, proposal.proposedValue);
    if (!co_await std::move(recording)) co_return false;
    auto markingLocally = _local.userSettingsDao().markProposalResolved(proposal.id, true);
    co_await std::move(markingLocally);
    auto answering = _remote.applicationSettingProposalDao.resolve(proposal.id, true, _clock.nowUtc());
    co_await std::move(answering);
  }
  auto republishing = republishProposals();
  co_await std::move(republishing);
  // Signalled after republishing, so a listener that reads pendingProposalGroups() finds the
  // renewed list.
  for (const auto& proposal : collected) emit proposalAccepted(proposal);
  co_return true;
}

QCoro::Task<> UserSettingsFeature::declineProposalGroup(std::vector<std::string> proposalIds) {
  // Declining changes no setting, so the ids are neither checked for validity nor required to be
  // among the offered proposals.
  for (const auto& id : proposalIds) {
    auto markingLocally = _local.userSettingsDao().markProposalResolved(id, false);
    co_await std::move(markingLocally);
    auto answering = _remote.applicationSettingProposalDao.resolve(id, false, _clock.nowUtc());
    co_await std::move(answering);
  }
  auto republishing = republishProposals();
  co_await std::move(republishing);
}

QCoro::Task<> UserSettingsFeature::reportReverted(std::string proposalId) {
  // Not a coroutine itself: it hands on the DAO's task, and the clock is read at the moment of the
  // call.
  return _remote.applicationSettingProposalDao.markReverted(std::move(proposalId), _clock.nowUtc());
}

}  // namespace quorvane_api
