/*
 * Carries the forwarding work to the backend: landings, loads, the logs claimed for a load, and
 * assortment groups. Writes go through stored procedures by way of the call helper, with arguments
 * as named "p_" parameters, and reads are table queries or procedures whose rows are checked
 * member by member. LogKeyRow ties claiming, releasing and listing together, as its ordering
 * decides when two rows mean the same log. Most answers fail as a whole on a bad row, but
 * getLandings sets such a row aside and keeps the rest.
 */
#include "remote_db/dao/remote_forwarding_dao.h"

#include <cmath>
#include <map>
#include <tuple>

#include "remote_db/backend_client.h"
#include "remote_db/backend_errors.h"
#include "remote_db/json_fields.h"
#include "shared_kernel/text_form.h"

// Every co_await here awaits a named task, never a temporary expression:
// GCC 12 can destroy temporaries of a co_await operand twice.

namespace remote_db {

using shared_kernel::DateTime;
namespace f = json_fields;

// ---- rows ----

Json LogKeyRow::toJson() const {
  Json json = Json::object();
  json["machine_id"] = machineId;
  json["object_key"] = objectKey;
  json["stem_number"] = stemNumber;
  json["log_key"] = logKey;
  // Left out when absent, not sent as null; releaseLoadLogs relies on this to send the bare key.
  if (assortmentKey) json["assortment_key"] = *assortmentKey;
  return json;
}

// assortmentKey stays empty even if the answer should carry one; the four numbers are what
// identifies the log.
LogKeyRow LogKeyRow::fromJson(const Json& json) {
  constexpr std::string_view what = "a claimed log";
  return {.machineId = f::number(json, what, "machine_id"),
          .objectKey = f::number(json, what, "object_key"),
          .stemNumber = f::number(json, what, "stem_number"),
          .logKey = f::number(json, what, "log_key"),
          .assortmentKey = std::nullopt};
}

// Compares the four numbers in turn, so (1, 5, 2, 9) comes before (1, 5, 3, 0) because of the stem
// number. assortmentKey takes no part: a std::set holds two rows that differ just in it as one,
// and keeps the one inserted first.
bool operator<(const LogKeyRow& a, const LogKeyRow& b) {
  return std::tie(a.machineId, a.objectKey, a.stemNumber, a.logKey) <
         std::tie(b.machineId, b.objectKey, b.stemNumber, b.logKey);
}

// Uses the same four fields as operator<. A field added to one has to be added to the other, or
// rows that count as the same log would hash differently.
std::size_t LogKeyRow::hash() const {
  return shared_kernel::hashRecord("LogKeyRow", machineId, objectKey, stemNumber, logKey);
}

LandingRow LandingRow::fromJson(const Json& json) {
  constexpr std::string_view what = "a landing";
  LandingRow row{.id = f::text(json, what, "id"),
                 .harvestObjectId = f::number(json, what, "harvest_object_id"),
                 .latitude = f::real(json, what, "latitude"),
                 .longitude = f::real(json, what, "longitude"),
                 .name = f::textOrNull(json, what, "name"),
                 .createdAt = f::dateTime(json, what, "created_at"),
                 .outline = std::nullopt};
  auto outline = json.find("outline");
  // A missing or null outline, or one that is no array, leaves the field empty without an error.
  // An empty array gives an outline that is present but has no corners. Once it is an array, a bad
  // corner fails the whole landing.
  if (outline != json.end() && outline->is_array()) {
    std::vector<std::vector<double>> corners;
    for (const auto& corner : *outline) {
      // More than two numbers are allowed and all are kept: [60.1, 24.9, 5.0] passes with three,
      // [60.1] fails.
      if (!corner.is_array() || corner.size() < 2) {
        throw ResponseFormatError("a landing outline corner is not a list of two or more numbers");
      }
      std::vector<double> numbers;
      for (const auto& number : corner) {
        // The type is tested first because get<double>() on a text would throw nlohmann's own
        // exception, which getLandings does not catch.
        if (!number.is_number() || !std::isfinite(number.get<double>())) {
          throw ResponseFormatError("a landing outline corner holds something other than finite numbers");
        }
        numbers.push_back(number.get<double>());
      }
      corners.push_back(std::move(numbers));
    }
    row.outline = std::move(corners);
  }
  return row;
}

LandingSummaryRow LandingSummaryRow::fromJson(const Json& json) {
  constexpr std::string_view what = "a landing summary line";
  // The last four members start as placeholders and are read below, so that assortment_group_id is
  // checked between assortment_key and assortment_name. The first bad member in that sequence is
  // the one reported.
  LandingSummaryRow row{.landingId = f::text(json, what, "landing_id"),
                        .latitude = f::real(json, what, "latitude"),
                        .longitude = f::real(json, what, "longitude"),
                        .landingName = f::textOrNull(json, what, "landing_name"),
                        .assortmentKey = f::textOrNull(json, what, "assortment_key"),
                        .assortmentName = std::nullopt,
                        .logCount = 0,
                        .volumeM3 = 0,
                        .markingCount = 0};
  f::textOrNull(json, what, "assortment_group_id");  // checked, not kept
  row.assortmentName = f::textOrNull(json, what, "assortment_name");
  row.logCount = f::number(json, what, "log_count");
  row.volumeM3 = f::real(json, what, "volume_m3");
  row.markingCount = f::number(json, what, "marking_count");
  return row;
}

Json AssortmentGroupProductRow::toJson() const {
  Json json = Json::object();
  json["machine_id"] = machineId;
  json["product_key"] = productKey;
  return json;
}

std::size_t AssortmentGroupProductRow::hash() const {
  return shared_kernel::hashRecord("ProductRef", machineId, productKey);
}

Json AssortmentGroupRow::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["name"] = name;
  // Set before the loop, so a group without products sends [] and not a missing member.
  json["products"] = Json::array();
  for (const auto& product : products) json["products"].push_back(product.toJson());
  return json;
}

// ---- calls ----

std::string RemoteForwardingDao::isoUtc(const DateTime& time) { return time.toUtc().toIso8601(); }

namespace {

// Keeps the parameter in the call as null when there is no value, unlike LogKeyRow::toJson, which
// leaves the member out. An empty text stays an empty text.
Json optionalJson(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// Name and parameters are taken by value, so the coroutine owns them and callers may pass
// temporaries; the client is a reference and must outlive the task. The answer comes back
// unchecked, and a caller that uses it has to check its shape.
QCoro::Task<Json> call(BackendClient& client, std::string function, Json params) {
  auto running = client.rpc(std::move(function), std::move(params)).execute();
  Json answer = co_await std::move(running);
  co_return answer;
}

// Here organizationId stands before harvestObjectId, while createLanding and saveLanding take them
// the other way round. Both are std::int64_t, so swapped arguments would still compile.
Json landingParams(const std::string& landingId, std::int64_t organizationId, std::int64_t harvestObjectId,
                   double latitude, double longitude, const std::optional<std::string>& name) {
  Json params = Json::object();
  params["p_id"] = landingId;
  params["p_organization_id"] = organizationId;
  params["p_harvest_object_id"] = harvestObjectId;
  params["p_latitude"] = latitude;
  params["p_longitude"] = longitude;
  params["p_name"] = optionalJson(name);
  return params;
}

}  // namespace

QCoro::Task<> RemoteForwardingDao::createLanding(std::int64_t harvestObjectId, std::string landingId,
                                                 std::optional<std::string> name, std::int64_t organizationId,
                                                 double latitude, double longitude) {
  // No outline is sent here; saveLanding is the call that carries one. The answer is dropped, but
  // a failure of the request still reaches the caller through the await.
  auto calling = call(client(), "create_landing",
                      landingParams(landingId, organizationId, harvestObjectId, latitude, longitude, name));
  co_await std::move(calling);
}

QCoro::Task<> RemoteForwardingDao::saveLanding(std::int64_t harvestObjectId, std::string landingId,
                                               std::optional<std::string> name, std::int64_t organizationId,
                                               OutlinePairs outline, double latitude, double longitude) {
  Json params = landingParams(landingId, organizationId, harvestObjectId, latitude, longitude, name);
  Json corners = Json::array();
  // Each corner goes out as [latitude, longitude], so one corner at 60.5, 24.9 is sent as [[60.5,
  // 24.9]]. An empty outline is sent as [], not as null.
  for (const auto& [lat, lon] : outline) corners.push_back(Json::array({lat, lon}));
  params["p_outline"] = std::move(corners);
  auto calling = call(client(), "save_landing", std::move(params));
  co_await std::move(calling);
}

QCoro::Task<> RemoteForwardingDao::renameLanding(std::int64_t harvestObjectId, std::string landingId, std::string name,
                                                 std::int64_t organizationId) {
  Json params = Json::object();
  params["p_id"] = landingId;
  params["p_organization_id"] = organizationId;
  params["p_harvest_object_id"] = harvestObjectId;
  // The name is a plain text here, so a landing cannot be set back to having no name through this
  // call, as the null of an absent name in saveLanding would ask for.
  params["p_name"] = name;
  auto calling = call(client(), "rename_landing", std::move(params));
  co_await std::move(calling);
}

QCoro::Task<bool> RemoteForwardingDao::deleteLanding(std::int64_t harvestObjectId, std::string landingId,
                                                     std::int64_t organizationId) {
  Json params = Json::object();
  params["p_id"] = landingId;
  params["p_organization_id"] = organizationId;
  params["p_harvest_object_id"] = harvestObjectId;
  auto calling = call(client(), "delete_landing", std::move(params));
  const Json answer = co_await std::move(calling);
  // An answer that is not a boolean, null included, counts as false instead of failing. The type
  // test has to come first, since get<bool>() throws on other types.
  co_return answer.is_boolean() && answer.get<bool>();
}

QCoro::Task<LandingListing> RemoteForwardingDao::getLandings(std::int64_t harvestObjectId) {
  auto reading = client()
                     .from("landing")
                     .select("id, harvest_object_id, latitude, longitude, name, created_at, outline")
                     .eq("harvest_object_id", harvestObjectId)
                     .order("created_at", {.ascending = true, .nullsFirst = false})
                     .execute();
  const Json rows = co_await std::move(reading);
  // Stands outside the per-row handling below: an answer that is no list fails the whole call.
  f::requireList(rows, "the landings");
  LandingListing listing;
  for (const auto& row : rows) {
    // One unreadable landing must not hide the others. With three rows, the second having the
    // outline [[60.1]], the first and third land in `rows` and the second in `refused` with the
    // message. An exception of another type still ends the whole listing.
    try {
      listing.rows.push_back(LandingRow::fromJson(row));
    } catch (const ResponseFormatError& e) {
      // The id is looked up in the raw row, as no LandingRow came of it; if it is missing or not a
      // text, the refusal is listed without an id.
      const Json* id = f::memberOrNull(row, "id");
      listing.refused.push_back({.id = id && id->is_string() ? std::optional(id->get<std::string>()) : std::nullopt,
                                 .reason = e.what()});
    }
  }
  co_return listing;
}

QCoro::Task<std::vector<LandingSummaryRow>> RemoteForwardingDao::landingSummary(std::int64_t harvestObjectId) {
  // The double braces make an object with one member: for object 7 this is {"p_harvest_object_id":
  // 7}.
  auto calling = call(client(), "landing_summary", Json{{"p_harvest_object_id", harvestObjectId}});
  const Json rows = co_await std::move(calling);
  co_return f::listOf(rows, "the landing summary", LandingSummaryRow::fromJson);
}

QCoro::Task<> RemoteForwardingDao::upsertLoad(std::vector<std::string> assortmentGroupIds, std::int64_t harvestObjectId,
                                              std::optional<std::int64_t> harvestSubObjectId, std::string loadId,
                                              std::optional<std::string> landingId, std::int64_t organizationId,
                                              DateTime startedAt, std::optional<DateTime> unloadedAt) {
  // All arguments go out on each call, the absent ones as null. A load still under way therefore
  // sends null for p_unloaded_at, and a caller that repeats the call has to pass the values it
  // wants kept.
  Json params = Json::object();
  params["p_id"] = loadId;
  params["p_organization_id"] = organizationId;
  params["p_harvest_object_id"] = harvestObjectId;
  params["p_started_at"] = isoUtc(startedAt);
  params["p_assortment_group_ids"] = Json(assortmentGroupIds);
  params["p_harvest_sub_object_id"] = harvestSubObjectId ? Json(*harvestSubObjectId) : Json(nullptr);
  params["p_unloaded_at"] = unloadedAt ? Json(isoUtc(*unloadedAt)) : Json(nullptr);
  params["p_landing_id"] = optionalJson(landingId);
  auto calling = call(client(), "upsert_forwarder_load", std::move(params));
  co_await std::move(calling);
}

QCoro::Task<std::set<LogKeyRow>> RemoteForwardingDao::claimLoadLogs(std::string loadId, std::vector<LogKeyRow> logs) {
  // With nothing to claim no request is made, and the result is an empty set.
  if (logs.empty()) co_return std::set<LogKeyRow>{};
  Json rows = Json::array();
  for (const auto& log : logs) rows.push_back(log.toJson());
  Json params = Json::object();
  params["p_forwarder_load_id"] = loadId;
  params["p_logs"] = std::move(rows);
  auto calling = call(client(), "claim_load_logs", std::move(params));
  const Json answer = co_await std::move(calling);
  f::requireList(answer, "the claimed logs");
  std::set<LogKeyRow> accepted;
  // Filled from the answer and not from `logs`, so its rows have no assortmentKey. Looking up a
  // log that was passed in with a key still finds it, because operator< ignores that field.
  for (const auto& row : answer) accepted.insert(LogKeyRow::fromJson(row));
  co_return accepted;
}

QCoro::Task<> RemoteForwardingDao::releaseLoadLogs(std::string loadId, std::vector<LogKeyRow> logs) {
  if (logs.empty()) co_return;
  Json rows = Json::array();
  // Copied on purpose: the key is cleared on the copy, so each row goes out with just the four
  // numbers that identify the log.
  for (auto log : logs) {
    log.assortmentKey.reset();
    rows.push_back(log.toJson());
  }
  Json params = Json::object();
  params["p_forwarder_load_id"] = loadId;
  params["p_logs"] = std::move(rows);
  auto calling = call(client(), "release_load_logs", std::move(params));
  co_await std::move(calling);
}

// landingId comes before loadId, and both are texts, so the compiler will not notice a swap.
// Unlike claiming and releasing, an empty list of keys is still sent.
QCoro::Task<> RemoteForwardingDao::dropLoadAssortments(std::vector<std::string> assortmentKeys, DateTime droppedAt,
                                                       std::string landingId, std::string loadId) {
  Json params = Json::object();
  params["p_forwarder_load_id"] = loadId;
  params["p_assortment_keys"] = Json(assortmentKeys);
  params["p_landing_id"] = landingId;
  params["p_dropped_at"] = isoUtc(droppedAt);
  auto calling = call(client(), "drop_load_assortments", std::move(params));
  co_await std::move(calling);
}

// Works in two requests, first the ids of the object's loads and then the logs of those loads.
// They are not one snapshot: a load added between them is missing from the result.
QCoro::Task<std::set<LogKeyRow>> RemoteForwardingDao::getClaimedLogs(std::int64_t harvestObjectId) {
  auto listingLoads = client().from("forwarder_load").select("id").eq("harvest_object_id", harvestObjectId).execute();
  const Json loads = co_await std::move(listingLoads);
  f::requireList(loads, "the loads of a harvest object");
  std::vector<Json> ids;
  for (const auto& load : loads) ids.push_back(f::text(load, "a load", "id"));
  // Without loads there can be no claimed logs, so the second request, which would filter on an
  // empty list, is not made.
  if (ids.empty()) co_return std::set<LogKeyRow>{};
  auto listingLogs = client()
                         .from("forwarder_load_log")
                         .select("machine_id, object_key, stem_number, log_key")
                         .in("forwarder_load_id", ids)
                         .execute();
  const Json logs = co_await std::move(listingLogs);
  f::requireList(logs, "the claimed logs");
  std::set<LogKeyRow> claimed;
  // A log that is listed under two loads appears once in the result, and which load holds it is
  // not kept.
  for (const auto& log : logs) claimed.insert(LogKeyRow::fromJson(log));
  co_return claimed;
}

QCoro::Task<std::vector<ObjectProductRow>> RemoteForwardingDao::getObjectProducts(std::int64_t harvestObjectId) {
  auto calling = call(client(), "object_products", Json{{"p_harvest_object_id", harvestObjectId}});
  const Json rows = co_await std::move(calling);
  co_return f::listOf(rows, "the products of a harvest object", [](const Json& row) {
    // The name is the one member read through textOrNull, so a product without a name is still
    // listed.
    constexpr std::string_view what = "a product";
    return ObjectProductRow{.machineId = f::number(row, what, "machine_id"),
                            .productKey = f::number(row, what, "product_key"),
                            .productName = f::textOrNull(row, what, "product_name"),
                            .logCount = f::number(row, what, "log_count")};
  });
}

QCoro::Task<> RemoteForwardingDao::saveAssortmentGroups(std::int64_t organizationId, std::int64_t harvestObjectId,
                                                        std::vector<AssortmentGroupRow> groups) {
  Json rows = Json::array();
  // All groups travel in one call together with their products; an empty list is still sent, as
  // [].
  for (const auto& group : groups) rows.push_back(group.toJson());
  Json params = Json::object();
  params["p_organization_id"] = organizationId;
  params["p_harvest_object_id"] = harvestObjectId;
  params["p_groups"] = std::move(rows);
  auto calling = call(client(), "save_assortment_groups", std::move(params));
  co_await std::move(calling);
}

// Reads groups and products in two requests and joins them here by group id. With groups A and B
// and products for A, A and C, the result is A with two products and B with none; the product of C
// is dropped.
QCoro::Task<std::vector<AssortmentGroupRow>> RemoteForwardingDao::getAssortmentGroups(std::int64_t harvestObjectId) {
  auto readingGroups = client()
                           .from("assortment_group")
                           .select("id, name")
                           .eq("harvest_object_id", harvestObjectId)
                           .order("name", {.ascending = true, .nullsFirst = false})
                           .execute();
  const Json groupRows = co_await std::move(readingGroups);
  // Filters by the harvest object and not by the ids just read, so this request does not depend on
  // the first answer and also works when there are no groups.
  auto readingProducts = client()
                             .from("assortment_group_product")
                             .select("assortment_group_id, machine_id, product_key")
                             .eq("harvest_object_id", harvestObjectId)
                             .execute();
  const Json productRows = co_await std::move(readingProducts);
  f::requireList(groupRows, "the assortment groups");
  f::requireList(productRows, "the assortment group products");

  std::map<std::string, std::vector<AssortmentGroupProductRow>> productsByGroup;
  for (const auto& row : productRows) {
    constexpr std::string_view what = "an assortment group product";
    // operator[] makes the group's list at its first product, and later ones are added in the
    // order of the answer.
    productsByGroup[f::text(row, what, "assortment_group_id")].push_back(
        {.machineId = f::number(row, what, "machine_id"), .productKey = f::number(row, what, "product_key")});
  }
  std::vector<AssortmentGroupRow> groups;
  for (const auto& row : groupRows) {
    constexpr std::string_view what = "an assortment group";
    AssortmentGroupRow group{.id = f::text(row, what, "id"), .name = f::text(row, what, "name"), .products = {}};
    // find() leaves the map unchanged for a group without products, whose list then stays empty.
    // The loop follows groupRows, so the name order asked of the backend is kept.
    if (auto it = productsByGroup.find(group.id); it != productsByGroup.end()) group.products = it->second;
    groups.push_back(std::move(group));
  }
  co_return groups;
}

}  // namespace remote_db
