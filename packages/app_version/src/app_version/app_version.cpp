#include "app_version/app_version.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <QCoreApplication>

#include "app_version/build_settings.h"
#include "remote_db/backend_client.h"

namespace app_version {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::int64_t> wholeNumber(const remote_db::Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> parseBuildNumber(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> currentBuildNumber() {
  if (auto overridden = parseBuildNumber(build_settings::buildNumberOverride())) return overridden;
  const std::string version = QCoreApplication::applicationVersion().toStdString();
  const auto plus = version.find('+');
  if (plus == std::string::npos) return std::nullopt;
  return parseBuildNumber(std::string_view(version).substr(plus + 1));
}

QCoro::Task<std::optional<std::int64_t>> AppVersionDao::requiredMinimum() {
  try {
    auto query = _client.from("application").select("required_min_version").eq("name", kApplicationId);
    const std::optional<remote_db::Json> row = co_await query.maybeSingle();
    if (!row || !row->is_object() || !row->contains("required_min_version")) co_return std::nullopt;
    co_return wholeNumber(row->at("required_min_version"));
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<AppVersionStatus> readAppVersionStatus(remote_db::BackendClient& client,
                                                   std::optional<std::int64_t> build) {
  AppVersionStatus status;
  status.build = build;
  AppVersionDao dao(client);
  status.minimum = co_await dao.requiredMinimum();
  if (status.build && status.minimum) {
    status.verdict = *status.build < *status.minimum ? AppVersionVerdict::tooOld : AppVersionVerdict::ok;
  }
  co_return status;
}

std::optional<AppRelease> AppReleaseDao::fromRow(const remote_db::Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto version = row.contains("version") ? wholeNumber(row.at("version")) : std::nullopt;
  const auto url = row.find("download_url");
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
    query.eq("application.name", kApplicationId);
    if (path) query.eq("download_url", *path);
    query.order("version", {.ascending = false, .nullsFirst = false}).limit(1);
    const remote_db::Json rows = co_await query.execute();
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
