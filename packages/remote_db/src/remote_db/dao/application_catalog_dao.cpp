/*
 * Looks up application ids, release ids and setting definitions in the backend's tables, and
 * stores setting values there. Each method builds a query from client(), awaits it as a named task
 * and reads the JSON through field checks that throw on a malformed answer. The id found by
 * application name is what the release and definition lookups take as their argument. An id lookup
 * that matches no row gives nullopt, not an error.
 */
#include "remote_db/dao/application_catalog_dao.h"

#include "remote_db/backend_client.h"
#include "remote_db/json_fields.h"

namespace remote_db {
namespace {

// Keeps absence and damage apart: no row gives nullopt, while a row whose "id" is missing or
// mistyped fails in integerField.
std::optional<std::int64_t> idOf(const std::optional<Json>& row, std::string_view what) {
  if (!row) return std::nullopt;
  return integerField(*row, "id", what);
}

}  // namespace

// The default and both bounds stay text whatever `type` says; nothing here converts them or checks
// them against each other.
ApplicationSettingMetadataRow ApplicationSettingMetadataRow::fromJson(const Json& json) {
  constexpr std::string_view what = "application_setting_metadata row";
  objectRow(json, what);
  ApplicationSettingMetadataRow row;
  row.id = integerField(json, "id", what);
  row.applicationId = integerField(json, "application_id", what);
  row.path = textField(json, "path", what);
  row.type = textField(json, "type", what);
  row.name = textField(json, "name", what);
  row.scope = optionalTextField(json, "scope", what);
  row.defaultValue = textField(json, "default_value", what);
  row.description = optionalTextField(json, "description", what);
  row.minValue = optionalTextField(json, "min_value", what);
  row.maxValue = optionalTextField(json, "max_value", what);
  row.unit = optionalTextField(json, "unit", what);
  return row;
}

QCoro::Task<std::optional<std::int64_t>> ApplicationCatalogDao::findApplicationId() {
  auto reading = client().from("application").select("id").eq("name", kApplicationName).maybeSingle();
  std::optional<Json> row = co_await std::move(reading);
  co_return idOf(row, "application row");
}

QCoro::Task<std::optional<std::int64_t>> ApplicationCatalogDao::findReleaseId(std::int64_t applicationId) {
  auto reading = client()
                     .from("application_release")
                     .select("id")
                     .eq("application_id", applicationId)
                     .eq("version", 1)
                     .maybeSingle();
  std::optional<Json> row = co_await std::move(reading);
  co_return idOf(row, "application_release row");
}

QCoro::Task<std::optional<std::int64_t>> ApplicationCatalogDao::findLatestReleaseId(std::int64_t applicationId) {
  // Descending order with a limit of one leaves the highest version: of releases 1, 3 and 2, the
  // id of 3 comes back. With nullsFirst false, a row without a version cannot win over a numbered
  // one.
  auto reading = client()
                     .from("application_release")
                     .select("id")
                     .eq("application_id", applicationId)
                     .order("version", OrderOptions{.ascending = false, .nullsFirst = false})
                     .limit(1)
                     .execute();
  Json rows = co_await std::move(reading);
  // Must come before rows[0]: the index is only meaningful once the answer is known to be a list,
  // and a non-empty one.
  json_fields::requireList(rows, "the answer to application_release");
  if (rows.empty()) co_return std::nullopt;
  co_return integerField(rows[0], "id", "application_release row");
}

QCoro::Task<std::vector<ApplicationSettingMetadataRow>> ApplicationCatalogDao::getSettingMetadata(
    std::int64_t applicationId) {
  auto reading = client()
                     .from("application_setting_metadata")
                     .select("*")
                     .eq("application_id", applicationId)
                     .order("sort_order")
                     .order("path")
                     .execute();
  Json rows = co_await std::move(reading);
  co_return json_fields::listOf(rows, "the answer to application_setting_metadata",
                                ApplicationSettingMetadataRow::fromJson);
}

QCoro::Task<> ApplicationCatalogDao::recordValues(std::vector<Json> rows) {
  if (rows.empty()) co_return;
  Json values = Json::array();
  for (auto& row : rows) values.push_back(std::move(row));
  // Since a row whose id is already held is left alone, a batch whose answer was lost can be sent
  // again without overwriting values stored the first time.
  auto writing = client().from("application_setting").upsert(std::move(values), "id", true).execute();
  co_await std::move(writing);
}

}  // namespace remote_db
