/*
 * Gives a fake backend the procedures for landings, forwarder loads, log claims, drops and product
 * groups, as handlers that read and write its table rows. A test installs them once on its
 * FakeBackend, before the first request that needs them. Each handler checks the caller first and
 * raises its own refusals before it writes, so a refused call leaves the rows as they were. The
 * handlers share nothing but the tables: a load or landing must already have its row before a drop
 * can refer to it, and the stored drops decide whether a landing can be deleted.
 */
#pragma once

// The backend's forwarding and assortment-group procedures, registered on a
// FakeBackend over its REST tables, so that what a procedure wrote can be
// read back through the tables as the client does.
//
// Tables: landing, forwarder_load, forwarder_load_log, forwarder_load_drop,
// assortment_group, assortment_group_product. Every procedure needs a
// signed-in caller (the key alone is refused as the backend's row security
// would).

#include <algorithm>
#include <string>

#include "fake_backend/fake_backend.h"

namespace quorvane_api_test {

namespace forwarding_backend_detail {

using fake_backend::ErrorAnswer;
using fake_backend::Json;
using fake_backend::RpcRequest;

// Called first in each handler, so an unsigned call ends with a 401 before any row is touched.
inline void requireCaller(const RpcRequest& request) {
  if (!request.userId) throw ErrorAnswer{401, "42501", "permission denied for function " + request.function, ""};
}

// Answers a pointer into the table's own vector, or null when no row matches. Adding or erasing
// rows can leave the pointer dangling, so use it before the table changes. A row without the
// column compares as null, and so matches a null value.
inline Json* findRow(std::vector<Json>& rows, const std::string& column, const Json& value) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const Json& row) { return row.value(column, Json()) == value; });
  return it == rows.end() ? nullptr : &*it;
}

// Two rows mean the same log when all four key columns agree; other columns, such as the load or
// the assortment key, play no part. Both sides must have the four columns, since at() throws on a
// missing one.
inline bool sameLog(const Json& a, const Json& b) {
  for (const char* key : {"machine_id", "object_key", "stem_number", "log_key"}) {
    if (a.at(key) != b.at(key)) return false;
  }
  return true;
}

}  // namespace forwarding_backend_detail

// The handlers stay registered after this function returns. They hold the fake by reference and
// their own copies of createdAt, which becomes the creation time of each landing added here.
inline void installForwardingProcedures(fake_backend::FakeBackend& fake, std::string createdAt) {
  using namespace forwarding_backend_detail;
  auto& rest = fake.rest();
  rest.setPrimaryKey("forwarder_load_drop", {"forwarder_load_id", "assortment_key"});
  rest.setPrimaryKey("forwarder_load_log", {"machine_id", "object_key", "stem_number", "log_key"});

  // Shared by create_landing and save_landing. Without an outline it only inserts, so a repeated
  // create_landing leaves a stored name or position alone; with an outline it inserts or
  // overwrites.
  auto saveLanding = [&fake, createdAt](const RpcRequest& r, bool withOutline) {
    requireCaller(r);
    const Json& p = r.params;
    auto& landings = fake.table("landing");
    Json* row = findRow(landings, "id", p.at("p_id"));
    if (row && !withOutline) return Json(nullptr);  // already there: nothing to do
    if (!row) {
      // The outline starts as null because create_landing never sets it. The row pointer is taken
      // after the insertion, which may have moved the rows.
      landings.push_back({{"id", p.at("p_id")}, {"created_at", createdAt}, {"outline", nullptr}});
      row = &landings.back();
    }
    (*row)["organization_id"] = p.at("p_organization_id");
    (*row)["harvest_object_id"] = p.at("p_harvest_object_id");
    (*row)["latitude"] = p.at("p_latitude");
    (*row)["longitude"] = p.at("p_longitude");
    (*row)["name"] = p.at("p_name");
    if (withOutline) (*row)["outline"] = p.at("p_outline");
    return Json(nullptr);
  };
  fake.onRpc("create_landing", [saveLanding](const RpcRequest& r) { return saveLanding(r, false); });
  fake.onRpc("save_landing", [saveLanding](const RpcRequest& r) { return saveLanding(r, true); });

  fake.onRpc("rename_landing", [&fake](const RpcRequest& r) {
    requireCaller(r);
    Json* row = findRow(fake.table("landing"), "id", r.params.at("p_id"));
    // Unlike saving, renaming never adds a landing, so it has to follow the call that creates it.
    if (!row) throw ErrorAnswer{400, "P0002", "landing not found", ""};
    (*row)["name"] = r.params.at("p_name");
    return Json(nullptr);
  });

  // A landing where something was put down stays.
  fake.onRpc("delete_landing", [&fake](const RpcRequest& r) {
    requireCaller(r);
    const Json id = r.params.at("p_id");
    // False tells the caller that the landing was kept. True also comes back when there was no
    // such landing, so a repeated delete succeeds.
    if (findRow(fake.table("forwarder_load_drop"), "landing_id", id)) return Json(false);
    auto& landings = fake.table("landing");
    std::erase_if(landings, [&](const Json& row) { return row.at("id") == id; });
    return Json(true);
  });

  fake.onRpc("upsert_forwarder_load", [&fake](const RpcRequest& r) {
    requireCaller(r);
    const Json& p = r.params;
    // A load still on its way has a null landing and passes; a landing that is named must exist
    // already, as with a foreign key.
    if (!p.at("p_landing_id").is_null() && !findRow(fake.table("landing"), "id", p.at("p_landing_id"))) {
      throw ErrorAnswer{409, "23503", "insert or update on table \"forwarder_load\" violates foreign key", ""};
    }
    auto& loads = fake.table("forwarder_load");
    // Insert and update share the assignments below, so each call overwrites the whole load, and a
    // null sent for unloaded_at clears an earlier time.
    Json* row = findRow(loads, "id", p.at("p_id"));
    if (!row) {
      loads.push_back({{"id", p.at("p_id")}});
      row = &loads.back();
    }
    (*row)["organization_id"] = p.at("p_organization_id");
    (*row)["harvest_object_id"] = p.at("p_harvest_object_id");
    (*row)["harvest_sub_object_id"] = p.at("p_harvest_sub_object_id");
    (*row)["started_at"] = p.at("p_started_at");
    (*row)["unloaded_at"] = p.at("p_unloaded_at");
    (*row)["landing_id"] = p.at("p_landing_id");
    (*row)["assortment_group_ids"] = p.at("p_assortment_group_ids");
    return Json(nullptr);
  });

  // Claims a log unless another load holds it; answers the accepted logs.
  fake.onRpc("claim_load_logs", [&fake](const RpcRequest& r) {
    requireCaller(r);
    const Json loadId = r.params.at("p_forwarder_load_id");
    if (!findRow(fake.table("forwarder_load"), "id", loadId)) {
      throw ErrorAnswer{409, "23503", "insert or update on table \"forwarder_load_log\" violates foreign key", ""};
    }
    auto& claims = fake.table("forwarder_load_log");
    Json accepted = Json::array();
    for (const auto& log : r.params.at("p_logs")) {
      auto held = std::find_if(claims.begin(), claims.end(), [&](const Json& c) { return sameLog(c, log); });
      // A log held by another load is left out of the answer without an error. With logs 1, 2 and
      // 3 sent and 3 held elsewhere, the answer lists 1 and 2.
      if (held != claims.end() && held->at("forwarder_load_id") != loadId) continue;
      // A log this load already holds is accepted again but not stored twice, and the stored claim
      // keeps its first assortment key.
      if (held == claims.end()) {
        Json claim = log;
        claim["forwarder_load_id"] = loadId;
        claims.push_back(claim);
      }
      Json answer = Json::object();
      // The answer carries the four key columns only, enough for the caller to tell which claims
      // were accepted.
      for (const char* key : {"machine_id", "object_key", "stem_number", "log_key"}) answer[key] = log.at(key);
      accepted.push_back(answer);
    }
    return accepted;
  });

  fake.onRpc("release_load_logs", [&fake](const RpcRequest& r) {
    requireCaller(r);
    const Json loadId = r.params.at("p_forwarder_load_id");
    for (const auto& log : r.params.at("p_logs")) {
      // Only this load's own claim is erased; a log that is unclaimed or held by another load is
      // passed over silently.
      std::erase_if(fake.table("forwarder_load_log"),
                    [&](const Json& c) { return c.at("forwarder_load_id") == loadId && sameLog(c, log); });
    }
    return Json(nullptr);
  });

  fake.onRpc("drop_load_assortments", [&fake](const RpcRequest& r) {
    requireCaller(r);
    const Json& p = r.params;
    // Both the load and the landing must be stored, so a drop sent ahead of either is refused as a
    // whole.
    if (!findRow(fake.table("forwarder_load"), "id", p.at("p_forwarder_load_id")) ||
        !findRow(fake.table("landing"), "id", p.at("p_landing_id"))) {
      throw ErrorAnswer{409, "23503", "insert or update on table \"forwarder_load_drop\" violates foreign key", ""};
    }
    auto& drops = fake.table("forwarder_load_drop");
    for (const auto& key : p.at("p_assortment_keys")) {
      // Erasing before adding keeps one row per load and assortment: dropping the same key again
      // moves it to the new landing and time.
      std::erase_if(drops, [&](const Json& d) {
        return d.at("forwarder_load_id") == p.at("p_forwarder_load_id") && d.at("assortment_key") == key;
      });
      drops.push_back({{"forwarder_load_id", p.at("p_forwarder_load_id")},
                       {"assortment_key", key},
                       {"landing_id", p.at("p_landing_id")},
                       {"dropped_at", p.at("p_dropped_at")}});
    }
    return Json(nullptr);
  });

  // Replaces the object's groups as a whole.
  fake.onRpc("save_assortment_groups", [&fake](const RpcRequest& r) {
    requireCaller(r);
    const Json& p = r.params;
    const Json object = p.at("p_harvest_object_id");
    auto ofObject = [&](const Json& row) { return row.at("harvest_object_id") == object; };
    // Both tables are cleared for the object before the new rows go in, so an empty group list
    // leaves the object without groups. Other objects keep theirs.
    std::erase_if(fake.table("assortment_group"), ofObject);
    std::erase_if(fake.table("assortment_group_product"), ofObject);
    for (const auto& group : p.at("p_groups")) {
      fake.table("assortment_group")
          .push_back({{"id", group.at("id")},
                      {"organization_id", p.at("p_organization_id")},
                      {"harvest_object_id", object},
                      {"name", group.at("name")}});
      for (const auto& product : group.at("products")) {
        fake.table("assortment_group_product")
            .push_back({{"assortment_group_id", group.at("id")},
                        {"harvest_object_id", object},
                        {"machine_id", product.at("machine_id")},
                        {"product_key", product.at("product_key")}});
      }
    }
    return Json(nullptr);
  });
}

}  // namespace quorvane_api_test
