#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "local_db/app_database.h"
#include "local_db/dao/chunked_rows.h"
#include "local_db/tables/classified_product_definition.h"
#include "local_db/tables/harvest_object.h"
#include "local_db/tables/harvest_sub_object.h"
#include "local_db/tables/log.h"
#include "local_db/tables/machine.h"
#include "local_db/tables/object_definition.h"
#include "local_db/tables/species_group_definition.h"
#include "local_db/tables/stem.h"
#include "local_db/tables/stem_coordinates.h"
#include "local_db/tables/sub_object.h"
#include "shared_kernel/geo.h"

namespace local_db {

// The products of a harvest object with the number of logs of each.
struct ObjectProduct {
  std::int64_t machineId = 0;
  std::int64_t productKey = 0;
  std::optional<std::string> productName;
  std::int64_t logCount = 0;

  friend bool operator==(const ObjectProduct&, const ObjectProduct&) = default;
};

struct MachineWithObjectDefinition {
  ObjectDefinitionData objectDefinition;
};

struct LogWithProductDefinition {
  LogData log;
  // None when the machine has no product of the log's key.
  std::optional<ClassifiedProductDefinitionData> productDefinition;
};

struct StemWithLogsAndCoordinates {
  StemData stem;
  std::vector<LogWithProductDefinition> logs;
  // Every coordinate row of the stem.
  std::vector<StemCoordinate> coordinates;
  std::optional<SpeciesGroupDefinitionData> speciesGroup;
  // The points of receiver positions 0 and 1.
  shared_kernel::LatLng position0;
  std::optional<shared_kernel::LatLng> position1;
};

struct HarvestObjectWithSubobjects {
  HarvestObjectData harvestObject;
  std::vector<HarvestSubObjectData> subObjects;
};

// What a prune removed ("machineId:objectKey" keys), what it kept because it
// has audit data, and how many harvest objects it deleted as orphans.
struct HarvestMirrorPruneReport {
  std::vector<std::string> removed;
  std::vector<std::string> keptForAudit;
  std::int64_t orphanedHarvestObjects = 0;

  // True when anything was deleted; keys kept for audit alone do not count.
  bool changedAnything() const { return !removed.empty() || orphanedHarvestObjects > 0; }
  // "HarvestMirrorPruneReport(removed: N, keptForAudit: N, orphanedHarvestObjects: N)".
  std::string toString() const;
};

// Writes a detail page's stems, coordinates and logs a chunk at a time;
// when one kind has a full chunk, stems go first, then coordinates, then
// logs.
using DetailRowWriter = ChunkedWriter<StemCompanion, StemCoordinatesCompanion, LogCompanion>;

// One page of one machine object's detail from the backend.
struct ObjectDetailPage {
  MachineCompanion machine;
  HarvestObjectCompanion harvestObject;
  std::vector<HarvestSubObjectCompanion> harvestSubObjects;
  ObjectDefinitionCompanion objectDefinition;
  std::vector<SubObjectCompanion> subObjects;
  std::vector<SpeciesGroupDefinitionCompanion> speciesGroups;
  std::vector<ClassifiedProductDefinitionCompanion> products;
  std::vector<StemCompanion> stems;
  std::vector<StemCoordinatesCompanion> stemCoordinates;
  std::vector<LogCompanion> logs;
  // More stems, coordinates and logs, made on the database thread inside
  // the page's transaction after the lists above and written a chunk at a
  // time, so that a page of any length costs the memory of a chunk. It
  // hands every row to the writer, a stem before its coordinates and logs;
  // a failure rolls the page back.
  std::function<void(DetailRowWriter&)> streamedRows = nullptr;
  bool firstPage = false;
  std::int64_t machineId = 0;
  std::int64_t objectKey = 0;
};

// The harvest mirror: the only writer of the mirror tables.
class HarvestMirrorDao {
 public:
  explicit HarvestMirrorDao(AppDatabase& database) : _database(database) {}

  // The harvest object, with the sub-object when it is given and belongs to it.
  QCoro::Task<std::optional<std::pair<HarvestObjectData, std::optional<HarvestSubObjectData>>>> loadHarvestObject(
      std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId);
  QCoro::Task<std::vector<MachineWithObjectDefinition>> loadMachinesForHarvestObject(
      std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId);
  // The stems of one machine object in stem-number order, each with its
  // logs, coordinates and species group; stems without a position-0
  // coordinate are left out.
  QCoro::Task<std::vector<StemWithLogsAndCoordinates>> loadStemsWithDetail(std::int64_t machineId,
                                                                           std::int64_t objectKey);
  // Most logs first.
  QCoro::Task<std::vector<ObjectProduct>> loadProductsForHarvestObject(std::int64_t harvestObjectId);
  // Logs per machine object ("machineId:objectKey").
  QCoro::Task<std::map<std::string, std::int64_t>> loadObjectLogCounts();
  // All harvest objects with their sub-objects, again after each write to
  // harvest_object.
  std::unique_ptr<QueryWatch<std::vector<HarvestObjectWithSubobjects>>> watchHarvestObjectsWithSubObjects();

  // Stores one page in one transaction: on the first page the machine
  // object's stems go first (with their logs and coordinates); then every
  // list is upserted, parents before children. Stems and logs that a control
  // measurement not yet sent refers to are kept, so that the measurement
  // survives the re-sync.
  QCoro::Task<> replaceObjectDetail(ObjectDetailPage page);
  // Deletes the object definitions whose key is not in `keep` and that have
  // no audit data, then the harvest objects left without definitions and
  // printer marks.
  QCoro::Task<HarvestMirrorPruneReport> pruneObjectsNotIn(std::set<std::string> keep);
  // One transaction: every row of the mirror tables, children first.
  QCoro::Task<> clearLocalCache();

 private:
  AppDatabase& _database;
};

}  // namespace local_db
