/*
 * Answers two questions from the backend: whether the running build is still supported, and which
 * release is the newest. The build number comes from the local program, the minimum and the
 * releases from catalog rows read through the DAOs. Failures while querying or reading a row
 * become an empty optional, so callers see "unknown" or "no release" instead of an exception.
 */
#include "app_version/app_version.h"

#include <charconv>

#include <QCoreApplication>

#include "app_version/build_settings.h"
#include "remote_db/backend_client.h"
#include "remote_db/backend_errors.h"
#include "remote_db/json_fields.h"
#include "shared_kernel/text.h"

namespace app_version {
namespace {

// The whole number under `key` of a backend row (a fractional one truncated
// toward zero); none when it is missing, null, no number or out of range.
std::optional<std::int64_t> wholeNumber(const remote_db::Json& row, std::string_view key) {
  try {
    // Only a format error is turned into none here; other exceptions pass through to the caller.
    return remote_db::json_fields::numberOrNull(row, "row", key);
  } catch (const remote_db::ResponseFormatError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::int64_t> parseBuildNumber(std::string_view text) {
  text = shared_kernel::trimmed(text);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    // from_chars alone would accept a leading minus, so "-5" is refused here.
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits can still overflow: 9223372036854775808 is one above the largest int64 and gives none.
  // Leading zeros are harmless, "007" gives 7.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> currentBuildNumber() {
  // An override that is empty or does not parse is passed over, and the application version
  // decides.
  if (auto overridden = parseBuildNumber(build_settings::buildNumberOverride())) return overridden;
  const std::string version = QCoreApplication::applicationVersion().toStdString();
  const auto plus = version.find('+');
  if (plus == std::string::npos) return std::nullopt;
  // Takes everything after the first plus, so "1.0+2+3" leaves "2+3", which does not parse and
  // gives none.
  return parseBuildNumber(std::string_view(version).substr(plus + 1));
}

QCoro::Task<std::optional<std::int64_t>> AppVersionDao::requiredMinimum() {
  try {
    auto query = _client.from("application").select("required_min_version").eq("name", kApplicationId);
    auto reading = query.maybeSingle();
    const std::optional<remote_db::Json> row = co_await std::move(reading);
    if (!row) co_return std::nullopt;
    co_return wholeNumber(*row, "required_min_version");
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<AppVersionStatus> readAppVersionStatus(remote_db::BackendClient& client,
                                                   std::optional<std::int64_t> build) {
  AppVersionStatus status;
  status.build = build;
  AppVersionDao dao(client);
  auto asking = dao.requiredMinimum();
  status.minimum = co_await std::move(asking);
  // The verdict stays unknown unless both numbers are there. The minimum itself is still
  // supported: with minimum 100, build 99 is too old and build 100 is ok.
  if (status.build && status.minimum) {
    status.verdict = *status.build < *status.minimum ? AppVersionVerdict::tooOld : AppVersionVerdict::ok;
  }
  co_return status;
}

std::optional<AppRelease> AppReleaseDao::fromRow(const remote_db::Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto version = wholeNumber(row, "version");
  const auto url = row.find("download_url");
  // Version and path are required because an update can be neither compared nor downloaded without
  // them. Notes and signature may be missing and then stay "", and AppUpdater::check() offers no
  // release with an empty signature.
  if (!version || url == row.end() || !url->is_string() || url->get<std::string>().empty()) return std::nullopt;
  AppRelease release;
  release.version = *version;
  release.downloadUrl = url->get<std::string>();
  if (auto notes = row.find("release_notes"); notes != row.end() && notes->is_string()) {
    release.releaseNotes = notes->get<std::string>();
  }
  if (auto signature = row.find("signature"); signature != row.end() && signature->is_string()) {
    release.signature = signature->get<std::string>();
  }
  return release;
}

QCoro::Task<std::optional<AppRelease>> AppReleaseDao::newest(std::optional<std::string> path) {
  try {
    auto query = _client.from("application_release")
                     .select("version, download_url, release_notes, signature, application!inner(name)");
    // Works together with "!inner" in the select, which drops releases whose application does not
    // match instead of returning them with an empty nested one.
    query.eq("application.name", kApplicationId);
    if (path) query.eq("download_url", *path);
    // Rows without a version sort last; placed first, such a row would take the single slot and
    // fromRow() would refuse it.
    query.order("version", {.ascending = false, .nullsFirst = false}).limit(1);
    auto reading = query.execute();
    const remote_db::Json rows = co_await std::move(reading);
    if (!rows.is_array() || rows.empty()) co_return std::nullopt;
    co_return fromRow(rows.front());
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<AppRelease>> AppReleaseDao::latest() { return newest(std::nullopt); }

QCoro::Task<std::optional<AppRelease>> AppReleaseDao::forObjectPath(std::string path) {
  return newest(std::move(path));
}

}  // namespace app_version
