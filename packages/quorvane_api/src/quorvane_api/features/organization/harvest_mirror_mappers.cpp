/*
 * Turns backend JSON into insert companions for the local mirror tables, one mapper per table, and
 * assembles them into detail pages. A page comes in two forms: fully parsed, where every list is
 * mapped at once, or as a parsed head plus raw text. In the second form the head is mapped
 * immediately, while stems, coordinates and logs are read and mapped only when the database calls
 * the page's `streamedRows`. Errors in those rows therefore surface during the write, not while
 * the page is being built. The mappers keep no state, so they can run on a worker or on the
 * database's side.
 */
#include "quorvane_api/features/organization/harvest_mirror_mappers.h"

#include "remote_db/backend_errors.h"
#include "remote_db/dao/listing_decoder.h"
#include "remote_db/json_fields.h"

namespace quorvane_api {
namespace f = remote_db::json_fields;
using remote_db::Json;

local_db::MachineCompanion HarvestMirrorMappers::machine(const Json& j) {
  // `r` names the record and goes into each field read next to the key; the other mappers follow
  // the same pattern.
  constexpr std::string_view r = "machine";
  return local_db::MachineCompanion::insert({.id = f::number(j, r, "id"),
                                             .machineKey = f::text(j, r, "machine_key"),
                                             .machineBaseManufacturer = f::text(j, r, "machine_base_manufacturer"),
                                             .machineBaseModel = f::text(j, r, "machine_base_model")});
}

local_db::HarvestObjectCompanion HarvestMirrorMappers::harvestObject(const Json& j) {
  constexpr std::string_view r = "harvest_object";
  return local_db::HarvestObjectCompanion::insert({.id = f::number(j, r, "id"),
                                                   .objectUserId = f::text(j, r, "object_user_id"),
                                                   .contractNumber = f::text(j, r, "contract_number"),
                                                   .objectName = f::text(j, r, "object_name")});
}

local_db::HarvestSubObjectCompanion HarvestMirrorMappers::harvestSubObject(const Json& j) {
  constexpr std::string_view r = "harvest_sub_object";
  return local_db::HarvestSubObjectCompanion::insert({.id = f::number(j, r, "id"),
                                                      .harvestObjectId = f::number(j, r, "harvest_object_id"),
                                                      .subObjectUserId = f::text(j, r, "sub_object_user_id"),
                                                      .subObjectName = f::text(j, r, "sub_object_name")});
}

// Only the modification date and the end date may be null here; an object without a start date is
// refused.
local_db::ObjectDefinitionCompanion HarvestMirrorMappers::objectDefinition(const Json& j) {
  constexpr std::string_view r = "object_definition";
  return local_db::ObjectDefinitionCompanion::insert(
      {.machineId = f::number(j, r, "machine_id"),
       .harvestObjectId = f::number(j, r, "harvest_object_id"),
       .objectKey = f::number(j, r, "object_key"),
       .objectUserId = f::text(j, r, "object_user_id"),
       .objectName = f::text(j, r, "object_name"),
       .objectModificationDate = f::dateTimeOrNull(j, r, "object_modification_date"),
       .contractNumber = f::text(j, r, "contract_number"),
       .startDate = f::dateTime(j, r, "start_date"),
       .endDate = f::dateTimeOrNull(j, r, "end_date")});
}

// Carries two links: `object_key` with `machine_id` for the machine's own object, and
// `harvest_sub_object_id` for the shared sub-object row. Both are required.
local_db::SubObjectCompanion HarvestMirrorMappers::subObject(const Json& j) {
  constexpr std::string_view r = "sub_object";
  return local_db::SubObjectCompanion::insert({.machineId = f::number(j, r, "machine_id"),
                                               .objectKey = f::number(j, r, "object_key"),
                                               .subObjectKey = f::number(j, r, "sub_object_key"),
                                               .harvestSubObjectId = f::number(j, r, "harvest_sub_object_id"),
                                               .subObjectUserId = f::text(j, r, "sub_object_user_id"),
                                               .subObjectName = f::text(j, r, "sub_object_name")});
}

local_db::SpeciesGroupDefinitionCompanion HarvestMirrorMappers::speciesGroupDefinition(const Json& j) {
  constexpr std::string_view r = "species_group_definition";
  return local_db::SpeciesGroupDefinitionCompanion::insert(
      {.machineId = f::number(j, r, "machine_id"),
       .speciesGroupKey = f::number(j, r, "species_group_key"),
       .speciesGroupModificationDate = f::dateTime(j, r, "species_group_modification_date"),
       .speciesGroupUserId = f::text(j, r, "species_group_user_id"),
       .speciesGroupName = f::text(j, r, "species_group_name")});
}

// A product may come without a species group or a user id, but its key and name are required.
local_db::ClassifiedProductDefinitionCompanion HarvestMirrorMappers::classifiedProductDefinition(const Json& j) {
  constexpr std::string_view r = "classified_product_definition";
  return local_db::ClassifiedProductDefinitionCompanion::insert(
      {.machineId = f::number(j, r, "machine_id"),
       .speciesGroupKey = f::numberOrNull(j, r, "species_group_key"),
       .productKey = f::number(j, r, "product_key"),
       .productUserId = f::textOrNull(j, r, "product_user_id"),
       .productName = f::text(j, r, "product_name"),
       .modificationDate = f::dateTimeOrNull(j, r, "modification_date")});
}

// `sub_object_key` may be null, so a stem that belongs to the object directly still maps. The
// species group is required, unlike in a product definition.
local_db::StemCompanion HarvestMirrorMappers::stem(const Json& j) {
  constexpr std::string_view r = "stem";
  return local_db::StemCompanion::insert({.machineId = f::number(j, r, "machine_id"),
                                          .objectKey = f::number(j, r, "object_key"),
                                          .subObjectKey = f::numberOrNull(j, r, "sub_object_key"),
                                          .hprFileStatusId = f::numberOrNull(j, r, "hpr_file_status_id"),
                                          .speciesGroupKey = f::number(j, r, "species_group_key"),
                                          .stemNumber = f::number(j, r, "stem_number"),
                                          .stemKey = f::number(j, r, "stem_key"),
                                          .harvestDate = f::dateTime(j, r, "harvest_date"),
                                          .processingCategory = f::text(j, r, "processing_category")});
}

// There is no stem key here: a position is tied to its stem by machine, object and stem number,
// and `receiver_position` is a further field of the row. Altitude is read with `f::number`, as the
// keys are, while latitude and longitude use `f::real`.
local_db::StemCoordinatesCompanion HarvestMirrorMappers::stemCoordinates(const Json& j) {
  constexpr std::string_view r = "stem_coordinates";
  return local_db::StemCoordinatesCompanion::insert({.machineId = f::number(j, r, "machine_id"),
                                                     .objectKey = f::number(j, r, "object_key"),
                                                     .stemNumber = f::number(j, r, "stem_number"),
                                                     .receiverPosition = f::number(j, r, "receiver_position"),
                                                     .latitude = f::real(j, r, "latitude"),
                                                     .longitude = f::real(j, r, "longitude"),
                                                     .altitude = f::number(j, r, "altitude")});
}

// A log points to its stem by machine, object and stem number, and to its product by
// `product_key`. The three `_ob` values may each be null, but the length may not.
local_db::LogCompanion HarvestMirrorMappers::log(const Json& j) {
  constexpr std::string_view r = "log";
  return local_db::LogCompanion::insert({.machineId = f::number(j, r, "machine_id"),
                                         .objectKey = f::number(j, r, "object_key"),
                                         .stemNumber = f::number(j, r, "stem_number"),
                                         .logKey = f::number(j, r, "log_key"),
                                         .productKey = f::number(j, r, "product_key"),
                                         .topOb = f::numberOrNull(j, r, "top_ob"),
                                         .midOb = f::numberOrNull(j, r, "mid_ob"),
                                         .buttOb = f::numberOrNull(j, r, "butt_ob"),
                                         .length = f::number(j, r, "length")});
}

namespace {

// Gives one companion per row in the same order, and an empty list for no rows. A row that throws
// abandons the whole list, so a page is never built from part of one. `Companion` is deduced from
// the mapper passed in.
template <typename Companion>
std::vector<Companion> mapAll(const std::vector<Json>& rows, Companion (*mapper)(const Json&)) {
  std::vector<Companion> result;
  result.reserve(rows.size());
  for (const Json& row : rows) result.push_back(mapper(row));
  return result;
}

// One row read by `mapper`; a row that cannot be read is an answer of the
// wrong form (a row the table refuses stays the table's error).
template <typename Companion>
Companion readRow(Companion (*mapper)(const Json&), const Json& row) {
  // Only the mapping is inside this try. The caller hands the companion to the writer after this
  // returns, so an error from the table itself is not relabelled as a format error.
  try {
    return mapper(row);
  } catch (const remote_db::ResponseFormatError&) {
    // This clause has to stand before the general one: a format error goes on as the same object
    // instead of being rebuilt from its text.
    throw;
  } catch (const std::exception& e) {
    throw remote_db::ResponseFormatError(e.what());
  }
}

}  // namespace

// Maps all lists eagerly, so the first unreadable value fails the page before anything is written.
// The second overload also uses it for the head.
local_db::ObjectDetailPage HarvestMirrorMappers::page(const remote_db::OrgObjectDetailPage& p) {
  return local_db::ObjectDetailPage{
      .machine = machine(p.machine),
      .harvestObject = harvestObject(p.harvestObject),
      .harvestSubObjects = mapAll(p.harvestSubObjects, &HarvestMirrorMappers::harvestSubObject),
      .objectDefinition = objectDefinition(p.objectDefinition),
      .subObjects = mapAll(p.subObjects, &HarvestMirrorMappers::subObject),
      .speciesGroups = mapAll(p.speciesGroupDefinitions, &HarvestMirrorMappers::speciesGroupDefinition),
      .products = mapAll(p.classifiedProductDefinitions, &HarvestMirrorMappers::classifiedProductDefinition),
      .stems = mapAll(p.stems, &HarvestMirrorMappers::stem),
      .stemCoordinates = mapAll(p.stemCoordinates, &HarvestMirrorMappers::stemCoordinates),
      .logs = mapAll(p.logs, &HarvestMirrorMappers::log),
  };
}

local_db::ObjectDetailPage HarvestMirrorMappers::page(remote_db::OrgObjectDetailText text) {
  using remote_db::DetailRowList;
  // The head is mapped before the body is moved out below, and a bad head fails this call at once.
  local_db::ObjectDetailPage mapped = page(text.head);
  // The closure owns the body text, because `text` is gone by the time the database runs it. It is
  // not mutable, so a run leaves the body unchanged.
  mapped.streamedRows = [body = std::move(text.body), inOrder = text.rowListsInOrder](local_db::DetailRowWriter& writer) {
    // Holds the writer by reference, which is enough because `add` is used only within this one
    // call of `streamedRows`.
    const auto add = [&writer](DetailRowList list, const Json& element) {
      // The list decides the mapper, and the companion type it returns decides which kind of row
      // `writer.add` receives.
      switch (list) {
        case DetailRowList::stems: writer.add(readRow(&HarvestMirrorMappers::stem, element)); return;
        case DetailRowList::stemCoordinates:
          writer.add(readRow(&HarvestMirrorMappers::stemCoordinates, element));
          return;
        case DetailRowList::logs: writer.add(readRow(&HarvestMirrorMappers::log, element)); return;
      }
    };
    const std::string subject = "the detail page";
    // Stems reach the writer before their coordinates and logs: in one pass
    // when the text has them in that order, else one pass a list.
    if (inOrder) {
      // All three lists are requested in a single scan, so rows reach the writer in the order of
      // the text; that is correct only because `inOrder` holds.
      remote_db::readDetailRows(body, subject, {DetailRowList::stems, DetailRowList::stemCoordinates, DetailRowList::logs},
                                add);
      return;
    }
    // Each scan asks for a single list, so the order of this loop replaces that of the text. For a
    // text holding logs, stems, coordinates, the first scan delivers the stems, the second the
    // coordinates and the third the logs, at the cost of reading the body three times.
    for (DetailRowList list : {DetailRowList::stems, DetailRowList::stemCoordinates, DetailRowList::logs}) {
      remote_db::readDetailRows(body, subject, {list}, add);
    }
  };
  return mapped;
}

}  // namespace quorvane_api
