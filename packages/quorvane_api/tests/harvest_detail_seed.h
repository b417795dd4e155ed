/*
 * Builds the JSON that tests use as the backend's answers about harvest objects: a page of one
 * object's detail and a row of the object listing. Both builders derive the object's name,
 * contract number and user id from the harvest object id, so a page and a row made for the same id
 * agree. They keep no state and check nothing, so the caller picks keys, counts and page limits
 * that fit together. Keys stay in the order they are written, because SeedJson is the ordered JSON
 * type.
 */
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvane_api_test {

using SeedJson = nlohmann::ordered_json;

// The backend's JSON of one machine object's detail: machine, harvest
// object, definition, one species group and two products, and stems
// `firstStem`..`firstStem + stems - 1`, each with `logsPerStem` logs and two
// coordinates. `next` is the page's "next_after_stem_number" (null: last).
inline SeedJson detailPage(std::int64_t machineId, std::int64_t objectKey, std::int64_t harvestObjectId,
                           std::int64_t firstStem, std::int64_t stems, std::int64_t logsPerStem, SeedJson next) {
  SeedJson page = SeedJson::object();
  page["machine"] = {{"id", machineId},
                     {"machine_key", "M" + std::to_string(machineId)},
                     {"machine_base_manufacturer", "Ponsse"},
                     {"machine_base_model", "Scorpion"}};
  // Harvest object 170 becomes "U170", "C170" and "Object 170". The object definition below
  // repeats these texts, so change them in both places and in listedObject.
  page["harvest_object"] = {{"id", harvestObjectId},
                            {"object_user_id", "U" + std::to_string(harvestObjectId)},
                            {"contract_number", "C" + std::to_string(harvestObjectId)},
                            {"object_name", "Object " + std::to_string(harvestObjectId)}};
  // Null here, while "sub_objects" further down is an empty list: a reader of the page meets both
  // ways of having none.
  page["harvest_sub_objects"] = nullptr;
  page["object_definition"] = {{"machine_id", machineId},
                               {"harvest_object_id", harvestObjectId},
                               {"object_key", objectKey},
                               {"object_user_id", "U" + std::to_string(harvestObjectId)},
                               {"object_name", "Object " + std::to_string(harvestObjectId)},
                               {"object_modification_date", nullptr},
                               {"contract_number", "C" + std::to_string(harvestObjectId)},
                               {"start_date", "2024-05-01T06:00:00Z"},
                               {"end_date", nullptr}};
  // SeedJson::array says outright that this is a list holding one object. Bare braces around a
  // single element can be read by some compilers as a copy of that element.
  page["species_group_definitions"] = SeedJson::array({{{"machine_id", machineId},
                                                        {"species_group_key", 1},
                                                        {"species_group_modification_date", "2024-05-01T06:00:00Z"},
                                                        {"species_group_user_id", "TA"},
                                                        {"species_group_name", "Pine"}}});
  SeedJson products = SeedJson::array();
  // Products 1 and 2 belong to species group 1, the one defined above. The stems use that group
  // and the logs use these two products, so the references within a page resolve.
  for (int product = 1; product <= 2; ++product) {
    products.push_back({{"machine_id", machineId},
                        {"species_group_key", 1},
                        {"product_key", product},
                        {"product_user_id", nullptr},
                        {"product_name", "Product " + std::to_string(product)},
                        {"modification_date", nullptr}});
  }
  page["classified_product_definitions"] = products;
  // Stems, coordinates and logs are three flat lists, not nested ones. The stem number ties a
  // coordinate or a log to its stem.
  SeedJson stemRows = SeedJson::array();
  SeedJson coordinates = SeedJson::array();
  SeedJson logs = SeedJson::array();
  // The end is exclusive: firstStem 101 with 3 stems gives 101, 102 and 103, and a following page
  // would start at 104. With 0 stems the three lists stay empty.
  for (std::int64_t stem = firstStem; stem < firstStem + stems; ++stem) {
    stemRows.push_back({{"machine_id", machineId},
                        {"object_key", objectKey},
                        {"sub_object_key", nullptr},
                        {"hpr_file_status_id", nullptr},
                        {"species_group_key", 1},
                        {"stem_number", stem},
                        {"stem_key", stem},
                        {"harvest_date", "2024-05-02T07:00:00Z"},
                        {"processing_category", "normal"}});
    // Latitude moves with the stem and longitude with the position, so no two coordinates of a
    // page coincide. Stem 100 lies at latitude 62.001, with longitudes 17.0 and 17.00001.
    for (int position = 0; position < 2; ++position) {
      coordinates.push_back({{"machine_id", machineId},
                             {"object_key", objectKey},
                             {"stem_number", stem},
                             {"receiver_position", position},
                             {"latitude", 62.0 + static_cast<double>(stem) * 1e-5},
                             {"longitude", 17.0 + position * 1e-5},
                             {"altitude", 120}});
    }
    // Log keys start at 1 again in each stem, so a log is identified by stem number and log key
    // together. The product alternates: log 1 gets product 2, log 2 gets product 1, log 3 gets
    // product 2 again.
    for (std::int64_t log = 1; log <= logsPerStem; ++log) {
      logs.push_back({{"machine_id", machineId},
                      {"object_key", objectKey},
                      {"stem_number", stem},
                      {"log_key", log},
                      {"product_key", 1 + log % 2},
                      {"top_ob", 180},
                      {"mid_ob", nullptr},
                      {"butt_ob", 260},
                      {"length", 430}});
    }
  }
  page["sub_objects"] = SeedJson::array();
  page["stems"] = stemRows;
  page["stem_coordinates"] = coordinates;
  page["logs"] = logs;
  // Stored as given and not worked out from the stems above, so the caller must pass a value that
  // matches the last stem of the page.
  page["next_after_stem_number"] = next;
  return page;
}

// A row of "list_org_harvest_objects".
inline SeedJson listedObject(std::int64_t harvestObjectId, std::int64_t machineId, std::int64_t objectKey,
                             std::int64_t stemCount, std::int64_t logCount) {
  // The counts are free values; to agree with a detail page, logCount has to be stems times
  // logsPerStem. The position is half filled, with a latitude but a null longitude, so a reader
  // has to accept one without the other.
  return {{"harvest_object_id", harvestObjectId},
          {"machine_id", machineId},
          {"object_key", objectKey},
          {"object_name", "Object " + std::to_string(harvestObjectId)},
          {"contract_number", "C" + std::to_string(harvestObjectId)},
          {"object_user_id", "U" + std::to_string(harvestObjectId)},
          {"machine_name", "Harvester"},
          {"machine_model", nullptr},
          {"start_date", "2024-05-01T06:00:00Z"},
          {"stem_count", stemCount},
          {"log_count", logCount},
          {"latitude", 62.5},
          {"longitude", nullptr}};
}

}  // namespace quorvane_api_test
