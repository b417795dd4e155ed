#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "local_db/app_database.h"
#include "shared_kernel/application.h"

namespace local_db {

// A setting definition as the declaring code gives it.
struct SettingMetadataValues {
  std::string path;
  std::string type;
  std::string name;
  std::string description;
  std::string defaultValue;
  std::string minValue;
  std::string maxValue;
  std::string enumOptions;
};

// The settings store: this program's application and release rows, the
// setting definitions, the values users set (with their upload mark) and
// the local copy of the setting proposals. It allocates the integer ids
// itself (highest id plus one) and stamps local wall-clock times.
class UserSettingsDao {
 public:
  static constexpr std::string_view kApplicationName = "brannoc";

  UserSettingsDao(AppDatabase& database, const foundation::Clock& clock) : _database(database), _clock(clock) {}

  QCoro::Task<std::optional<shared_kernel::Application>> getApplicationByName();
  QCoro::Task<std::int64_t> getNextApplicationId();
  QCoro::Task<shared_kernel::Application> insertApplication(std::int64_t id);
  QCoro::Task<shared_kernel::Application> ensureApplicationExists();

  // The release with the highest version.
  QCoro::Task<std::optional<shared_kernel::ApplicationRelease>> getLatestRelease(shared_kernel::ApplicationId application);
  QCoro::Task<std::int64_t> getNextApplicationReleaseId();
  QCoro::Task<shared_kernel::ApplicationRelease> insertApplicationRelease(shared_kernel::ApplicationId application,
                                                                         std::int64_t id);
  QCoro::Task<shared_kernel::ApplicationRelease> ensureReleaseExists(shared_kernel::ApplicationId application);

  QCoro::Task<std::vector<shared_kernel::ApplicationSettingMetadata>> getSettingMetadata(
      shared_kernel::ApplicationId application);
  QCoro::Task<std::optional<shared_kernel::ApplicationSettingMetadata>> getSettingMetadataByPath(
      shared_kernel::ApplicationId application, std::string path);
  QCoro::Task<std::int64_t> getNextSettingMetadataId();
  QCoro::Task<shared_kernel::ApplicationSettingMetadata> insertSettingMetadata(shared_kernel::ApplicationId application,
                                                                              std::int64_t id,
                                                                              SettingMetadataValues values);
  // The stored definition of the path unchanged, or a new one.
  QCoro::Task<shared_kernel::ApplicationSettingMetadata> ensureSettingMetadataExists(
      shared_kernel::ApplicationId application, SettingMetadataValues values);
  // Rewrites a definition (the path and its other keys stay) and reads it back.
  QCoro::Task<shared_kernel::ApplicationSettingMetadata> updateSettingMetadata(
      shared_kernel::ApplicationSettingMetadataId definition, SettingMetadataValues values);

  // The user's latest value of the setting.
  QCoro::Task<std::optional<shared_kernel::ApplicationSetting>> getCurrentSettingValue(
      shared_kernel::ApplicationSettingMetadataId definition, std::string systemUserId);
  QCoro::Task<std::unordered_map<shared_kernel::ApplicationSettingMetadataId, shared_kernel::ApplicationSetting>>
  getCurrentSettingsForApplication(shared_kernel::ApplicationId application, std::string systemUserId);
  // A new value row (pending upload).
  QCoro::Task<shared_kernel::ApplicationSetting> insertSettingValue(shared_kernel::ApplicationSettingMetadataId definition,
                                                                   std::string systemUserId, std::string value,
                                                                   shared_kernel::ApplicationReleaseId release);
  QCoro::Task<std::vector<shared_kernel::ApplicationSetting>> getUnsyncedSettings();
  // The values of one user that wait for upload, in the order they were set.
  QCoro::Task<std::vector<shared_kernel::ApplicationSetting>> getUnsyncedSettingsOfUser(std::string systemUserId);
  QCoro::Task<> markAsSynced(std::vector<shared_kernel::ApplicationSettingId> ids);

  // Pending proposals, oldest first.
  QCoro::Task<std::vector<ApplicationSettingProposalData>> getPendingProposals();
  // One transaction: every proposal row replaced by `proposals`.
  QCoro::Task<> replacePendingProposals(std::vector<ApplicationSettingProposalCompanion> proposals);
  QCoro::Task<> markProposalResolved(std::string proposalId, bool accepted);
  // One transaction: proposals, values, definitions, releases, applications.
  QCoro::Task<> clearLocalCache();

 private:
  QCoro::Task<std::int64_t> nextId(std::string table);

  AppDatabase& _database;
  const foundation::Clock& _clock;
};

}  // namespace local_db
