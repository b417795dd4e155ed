#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "remote_db/dao/remote_dao.h"
#include "remote_db/rest_query.h"

namespace remote_db {

// A setting definition as the backend's "application_setting_metadata"
// table holds it.
struct ApplicationSettingMetadataRow {
  std::int64_t id = 0;
  std::int64_t applicationId = 0;
  std::string path;
  std::string type;
  std::string name;
  std::optional<std::string> scope;
  std::string defaultValue;
  std::optional<std::string> description;
  std::optional<std::string> minValue;
  std::optional<std::string> maxValue;
  std::optional<std::string> unit;

  friend bool operator==(const ApplicationSettingMetadataRow&, const ApplicationSettingMetadataRow&) = default;

  // Fails with a ResponseFormatError for a missing or mistyped member.
  static ApplicationSettingMetadataRow fromJson(const Json& json);
};

// Backend side of: the application catalog, its releases, setting definitions and setting values.
class ApplicationCatalogDao : public RemoteDao {
 public:
  static constexpr const char* kApplicationName = "brannoc";

  using RemoteDao::RemoteDao;

  // The id of the application named "brannoc".
  QCoro::Task<std::optional<std::int64_t>> findApplicationId();
  // The id of the application's release with version 1.
  QCoro::Task<std::optional<std::int64_t>> findReleaseId(std::int64_t applicationId);
  // The id of the application's release with the highest version.
  QCoro::Task<std::optional<std::int64_t>> findLatestReleaseId(std::int64_t applicationId);
  // The application's definitions by sort order, then path.
  QCoro::Task<std::vector<ApplicationSettingMetadataRow>> getSettingMetadata(std::int64_t applicationId);
  // Stores setting values (objects of "application_setting") in one request;
  // a value whose id the backend already holds stays as it is and counts as
  // stored. Nothing is sent for an empty list.
  QCoro::Task<> recordValues(std::vector<Json> rows);
};

}  // namespace remote_db
