#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace remote_db {
class BackendClient;
}

namespace app_version {

// The name of this program's row in the backend's `application` table; also
// the application id of release messages, error reports and the storage
// folder of installers.
inline constexpr const char* kApplicationId = "brannoc";

// A build number text with blanks around it, as decimal digits: its number;
// anything else (empty, letters, a decimal point, a sign) gives none.
std::optional<std::int64_t> parseBuildNumber(std::string_view text);

// The running program's build number: the build-time override when one is
// set, else the part after "+" of the application version ("1.0.0+26112501").
std::optional<std::int64_t> currentBuildNumber();

enum class AppVersionVerdict { unknown, ok, tooOld };

struct AppVersionStatus {
  AppVersionVerdict verdict = AppVersionVerdict::unknown;
  std::optional<std::int64_t> build;
  std::optional<std::int64_t> minimum;

  bool operator==(const AppVersionStatus&) const = default;
};

// The oldest build the backend still supports.
class AppVersionDao {
 public:
  explicit AppVersionDao(remote_db::BackendClient& client) : _client(client) {}

  // The `required_min_version` of the application row; none without a row,
  // without a number, with several rows or on any failure.
  QCoro::Task<std::optional<std::int64_t>> requiredMinimum();

 private:
  remote_db::BackendClient& _client;
};

// The verdict of `build` (default: the running program's) against the
// backend's minimum; never fails.
QCoro::Task<AppVersionStatus> readAppVersionStatus(remote_db::BackendClient& client,
                                                   std::optional<std::int64_t> build = currentBuildNumber());

// One release of the catalog.
struct AppRelease {
  std::int64_t version = 0;
  // Object path of the installer in the storage bucket "software".
  std::string downloadUrl;
  std::string releaseNotes;
  // Base64 release signature, "" when the row has none.
  std::string signature;

  bool operator==(const AppRelease&) const = default;
};

// The release catalog of this program.
class AppReleaseDao {
 public:
  explicit AppReleaseDao(remote_db::BackendClient& client) : _client(client) {}

  // The newest release (an incomplete newest row counts as none); none on
  // any failure.
  QCoro::Task<std::optional<AppRelease>> latest();
  // The newest release whose download path is `path`.
  QCoro::Task<std::optional<AppRelease>> forObjectPath(std::string path);

  static std::optional<AppRelease> fromRow(const nlohmann::ordered_json& row);

 private:
  QCoro::Task<std::optional<AppRelease>> newest(std::optional<std::string> path);

  remote_db::BackendClient& _client;
};

}  // namespace app_version
