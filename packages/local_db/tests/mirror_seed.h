/*
 * Fills a local database, through one Session, with a small connected set of rows that tests can
 * read or change from a known state. Rows go in parents first, so the ids a row names are already
 * stored when it is written. Literal keys tie the rows together: 1 and 10 for the object and
 * sub-object, 5 and 7 for the machine and its object key. The function opens no transaction of its
 * own, so a caller that needs all or nothing must hold one.
 */
#pragma once

// A small harvest mirror with its marking-control rows, written through the
// generated companions: harvest object 1 with sub-object 10, machine 5 with
// object key 7 (sub-object key 1), species group 1, product 100, stem 1 on
// the sub-object and stem 2 on the object, one log and one coordinate row
// per stem, two printer marks (on the sub-object and on the object), log
// match criteria "C", deviation policy "P", control measurement "M" on the
// log of stem 1, user "u1" with a harvest-object session on the sub-object.

#include "local_db/session.h"
#include "local_db/tables/all_tables.h"

namespace local_db_testing {

// Carries 250 milliseconds, so a store or conversion that cuts times to whole seconds gives a
// value unequal to this one.
inline const shared_kernel::DateTime kSeedTime = shared_kernel::DateTime::utc(2025, 3, 1, 8, 15, 30, 250);

inline void seedMirror(local_db::Session& s) {
  using namespace local_db;
  using shared_kernel::DateTime;
  // The user comes first because the printer marks, the measurement and the session below all name
  // "u1".
  s.insert(forInsert(SystemUserCompanion::insert({.id = "u1", .createdAt = kSeedTime, .email = "u1@example.com",
                                                  .type = "harvester"})));
  s.insert(forInsert(HarvestObjectCompanion::insert(
      {.id = 1, .objectUserId = "OBJ-1", .contractNumber = "K-1", .objectName = "Norra skiftet"})));
  s.insert(forInsert(HarvestSubObjectCompanion::insert(
      {.id = 10, .harvestObjectId = 1, .subObjectUserId = "S-1", .subObjectName = "Del 1"})));
  s.insert(forInsert(MachineCompanion::insert(
      {.id = 5, .machineKey = "M-5", .machineBaseManufacturer = "Ponsse", .machineBaseModel = "Scorpion"})));
  // Joins the two ways of naming the object: machine data below uses the pair (5, 7), while
  // marking and measurement rows use harvest object 1. A query that goes from a mark to its stems
  // depends on this row.
  s.insert(forInsert(ObjectDefinitionCompanion::insert({.machineId = 5, .harvestObjectId = 1, .objectKey = 7,
                                                        .objectUserId = "OBJ-1", .objectName = "Norra skiftet",
                                                        .contractNumber = "K-1", .startDate = kSeedTime})));
  // Does the same one level down: sub-object key 1 counts only within (5, 7), and stands for
  // harvest sub-object 10.
  s.insert(forInsert(SubObjectCompanion::insert({.machineId = 5, .objectKey = 7, .subObjectKey = 1,
                                                 .harvestSubObjectId = 10, .subObjectUserId = "S-1",
                                                 .subObjectName = "Del 1"})));
  s.insert(forInsert(SpeciesGroupDefinitionCompanion::insert({.machineId = 5, .speciesGroupKey = 1,
                                                              .speciesGroupModificationDate = kSeedTime,
                                                              .speciesGroupUserId = "1", .speciesGroupName = "Tall"})));
  s.insert(forInsert(ClassifiedProductDefinitionCompanion::insert(
      {.machineId = 5, .speciesGroupKey = 1, .productKey = 100, .productName = "Timmer"})));
  // Stem keys come out as 10 and 20. Both logs get log key 1, so a log is told apart only with its
  // stem number.
  for (std::int64_t stem : {1, 2}) {
    // The optional is spelled out because a plain 1 and nullopt have no common type for the
    // conditional. Stem 1 gets sub-object key 1, stem 2 gets null.
    s.insert(forInsert(StemCompanion::insert({.machineId = 5, .objectKey = 7,
                                              .subObjectKey = stem == 1 ? std::optional<std::int64_t>(1) : std::nullopt,
                                              .speciesGroupKey = 1, .stemNumber = stem, .stemKey = stem * 10,
                                              .harvestDate = kSeedTime, .processingCategory = "normal"})));
    s.insert(forInsert(LogCompanion::insert({.machineId = 5, .objectKey = 7, .stemNumber = stem, .logKey = 1,
                                             .productKey = 100, .topOb = 180, .length = 4300})));
    s.insert(forInsert(StemCoordinatesCompanion::insert({.machineId = 5, .objectKey = 7, .stemNumber = stem,
                                                         .receiverPosition = 0, .latitude = 60.1, .longitude = 15.2,
                                                         .altitude = 123})));
  }
  // Both tuples must deduce to the same type to stand in one braced list, hence the empty optional
  // instead of nullopt. It leaves "mark-object" without a sub-object.
  for (auto [id, sub, tag] : {std::tuple{"mark-sub", std::optional<std::int64_t>(10), "ABC"},
                              std::tuple{"mark-object", std::optional<std::int64_t>(), "XYZ"}}) {
    // The two marks share row 1, "OBJ1", so only row 2 tells "ABC" from "XYZ". toLocal() keeps the
    // instant of the seed time but passes it in local form, unlike the UTC values above.
    s.insert(forInsert(HarvestObjectUniquePrinterMarkCompanion::insert(
        {.id = id, .organizationId = 3, .harvestObjectId = 1, .harvestSubObjectId = sub, .systemUserId = "u1",
         .markingRow1 = "OBJ1", .markingRow2 = tag, .latitude = 60.1, .longitude = 15.2,
         .markingInitiatedAt = kSeedTime.toLocal()})));
  }
  s.insert(forInsert(LogMatchCriteriaCompanion::insert(
      {.id = "C", .organizationId = 3, .name = "Standard", .description = "", .topDiameterTolerance = 10,
       .midDiameterTolerance = 10, .buttDiameterTolerance = 10, .lengthTolerance = 50})));
  // Written as raw SQL, so the last argument has to name the changed table and the kind of change;
  // the empty braces are the bound arguments. Columns not listed, such as is_current, are left to
  // the schema.
  s.execute(
      "INSERT INTO control_measurement_deviation_policy (id, organization_id, name, description, "
      "top_diameter_deviation, mid_diameter_deviation, butt_diameter_deviation, length_deviation) "
      "VALUES ('P', 3, 'Policy', '', 1, 1, 1, 1)",
      {}, {{"control_measurement_deviation_policy", UpdateKind::insert}});
  // Names the log of stem 1 and repeats the marking rows of "mark-sub". Its values lie inside the
  // tolerances of "C": top 181 against 180 differs by 1 of 10 allowed, and length 4310 against
  // 4300 by 10 of 50.
  s.insert(forInsert(ControlMeasurementCompanion::insert(
      {.id = "M", .organizationId = 3, .harvestObjectId = 1, .harvestSubObjectId = 10,
       .harvestObjectUniquePrinterMarkId = "mark-sub", .logMatchCriteriaId = "C", .deviationPolicyId = "P",
       .machineId = 5, .objectKey = 7, .stemNumber = 1, .logKey = 1, .markingRow1 = "OBJ1", .markingRow2 = "ABC",
       .topOb = 181, .midOb = 200, .buttOb = 220, .length = 4310, .systemUserId = "u1",
       .measurementDate = kSeedTime})));
  s.insert(forInsert(HarvestObjectSessionCompanion::insert({.id = "session-1", .harvestObjectId = 1,
                                                            .harvestSubObjectId = 10, .systemUserId = "u1",
                                                            .sessionStartAt = kSeedTime.toLocal()})));
}

}  // namespace local_db_testing
