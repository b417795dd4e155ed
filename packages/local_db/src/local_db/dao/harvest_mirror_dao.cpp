/*
 * Keeps a local relational copy of harvest objects, their machines, stems and logs, and reads it
 * back as joined structures. Methods hand the database a lambda that works on a Session: plain
 * reads go through run, changes through transaction, and the one live query through watch. Data
 * enters page by page through replaceObjectDetail, and the page flagged as first has to be stored
 * before the others because it clears the machine object's old rows. pruneObjectsNotIn later drops
 * machine objects that are no longer wanted, and clearLocalCache empties the tables. Control
 * measurements and printer marks are only read here, to decide which rows a re-sync or a prune
 * must spare.
 */
#include "local_db/dao/harvest_mirror_dao.h"

#include <unordered_map>

#include "local_db/dao/dao_support.h"
#include "local_db/tables/harvest_object_session.h"

namespace local_db {
namespace {

// Joins two argument lists for statements whose subquery repeats the outer condition. Placeholders
// are bound from left to right, so key + key with machine 4 and object 7 gives 4, 7, 4, 7. The
// first list is taken by value, which leaves the caller's key unchanged for the next statement.
std::vector<SqlValue> operator+(std::vector<SqlValue> a, const std::vector<SqlValue>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

std::string HarvestMirrorPruneReport::toString() const {
  return "HarvestMirrorPruneReport(removed: " + std::to_string(removed.size()) +
         ", keptForAudit: " + std::to_string(keptForAudit.size()) +
         ", orphanedHarvestObjects: " + std::to_string(orphanedHarvestObjects) + ")";
}

// An empty result means that the harvest object does not exist. An empty second member means
// either that no sub-object was asked for or that none matched, and the caller cannot tell these
// two apart from the result.
QCoro::Task<std::optional<std::pair<HarvestObjectData, std::optional<HarvestSubObjectData>>>>
HarvestMirrorDao::loadHarvestObject(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId) {
  using Result = std::optional<std::pair<HarvestObjectData, std::optional<HarvestSubObjectData>>>;
  auto task = _database.run([harvestObjectId, harvestSubObjectId](Session& s) -> Result {
    auto object = readRow<HarvestObjectTable>(s, "SELECT * FROM harvest_object WHERE id = ?", sqlArgs(harvestObjectId));
    if (!object) return std::nullopt;
    if (!harvestSubObjectId) return std::make_pair(std::move(*object), std::optional<HarvestSubObjectData>());
    // Both ids must match, so a sub-object that belongs to another harvest object is treated as
    // not found.
    auto sub = readRow<HarvestSubObject>(s, "SELECT * FROM harvest_sub_object WHERE id = ? AND harvest_object_id = ?",
                                         sqlArgs(*harvestSubObjectId, harvestObjectId));
    return std::make_pair(std::move(*object), std::move(sub));
  });
  co_return co_await std::move(task);
}

// Without a sub-object, the outer join keeps definitions that have no sub_object row. With one,
// the added condition also rejects the NULLs of the outer join, so only definitions linked to that
// sub-object remain.
QCoro::Task<std::vector<MachineWithObjectDefinition>> HarvestMirrorDao::loadMachinesForHarvestObject(
    std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId) {
  auto task = _database.run([harvestObjectId, harvestSubObjectId](Session& s) {
    std::string sql =
        "SELECT \"object_definition\".* FROM machine "
        "INNER JOIN object_definition ON object_definition.machine_id = machine.id "
        "LEFT OUTER JOIN sub_object ON sub_object.machine_id = object_definition.machine_id "
        "AND sub_object.object_key = object_definition.object_key "
        "WHERE object_definition.harvest_object_id = ?";
    std::vector<SqlValue> args = sqlArgs(harvestObjectId);
    if (harvestSubObjectId) {
      sql += " AND sub_object.harvest_sub_object_id = ?";
      // The added condition stands last in the SQL, so its value has to be appended after the
      // object id.
      args.push_back(*harvestSubObjectId);
    }
    std::vector<MachineWithObjectDefinition> result;
    for (ObjectDefinitionData& definition : readRows<ObjectDefinition>(s, sql, args)) {
      result.push_back({std::move(definition)});
    }
    return result;
  });
  co_return co_await std::move(task);
}

// Reads each table once and joins the rows in memory through maps, so the number of queries stays
// at five however many stems there are.
QCoro::Task<std::vector<StemWithLogsAndCoordinates>> HarvestMirrorDao::loadStemsWithDetail(std::int64_t machineId,
                                                                                           std::int64_t objectKey) {
  auto task = _database.run([machineId, objectKey](Session& s) {
    std::vector<StemWithLogsAndCoordinates> result;
    const auto key = sqlArgs(machineId, objectKey);
    auto stems = readRows<Stem>(s, "SELECT * FROM stem WHERE machine_id = ? AND object_key = ? ORDER BY stem_number", key);
    if (stems.empty()) return result;
    auto coordinates =
        readRows<StemCoordinates>(s, "SELECT * FROM stem_coordinates WHERE machine_id = ? AND object_key = ?", key);
    auto logs = readRows<LogTable>(s, "SELECT * FROM log WHERE machine_id = ? AND object_key = ?", key);
    // Products and species groups are stored per machine, not per object, so these two reads take
    // the machine id alone.
    auto products = readRows<ClassifiedProductDefinition>(
        s, "SELECT * FROM classified_product_definition WHERE machine_id = ?", sqlArgs(machineId));
    auto groups = readRows<SpeciesGroupDefinition>(s, "SELECT * FROM species_group_definition WHERE machine_id = ?",
                                                   sqlArgs(machineId));

    // The stem number is enough as a key here because the rows were already limited to one machine
    // and one object.
    std::unordered_map<std::int64_t, std::vector<StemCoordinate>> coordinatesByStem;
    for (StemCoordinate& coordinate : coordinates) coordinatesByStem[coordinate.stemNumber].push_back(std::move(coordinate));
    std::unordered_map<std::int64_t, ClassifiedProductDefinitionData> productsByKey;
    for (auto& product : products) productsByKey.emplace(product.productKey, std::move(product));
    std::unordered_map<std::int64_t, SpeciesGroupDefinitionData> groupsByKey;
    for (auto& group : groups) groupsByKey.emplace(group.speciesGroupKey, std::move(group));
    std::unordered_map<std::int64_t, std::vector<LogWithProductDefinition>> logsByStem;
    for (LogData& log : logs) {
      auto product = productsByKey.find(log.productKey);
      // Copied out before the log is moved into its entry. The product definition, in contrast, is
      // copied into the entry and not moved, since several logs can share it.
      const std::int64_t stem = log.stemNumber;
      logsByStem[stem].push_back(
          {std::move(log), product == productsByKey.end() ? std::nullopt : std::optional(product->second)});
    }

    for (StemData& stem : stems) {
      // For a stem with no coordinate rows, the map lookup creates an empty list, and the stem is
      // then skipped below.
      std::vector<StemCoordinate> own = std::move(coordinatesByStem[stem.stemNumber]);
      auto at = [&own](std::int64_t position) -> const StemCoordinate* {
        for (const StemCoordinate& c : own) {
          if (c.receiverPosition == position) return &c;
        }
        return nullptr;
      };
      const StemCoordinate* first = at(0);
      // position0 is not optional, so a stem needs a row for receiver position 0. A stem with rows
      // 1 and 2 is dropped together with its logs; one with rows 0 and 2 is kept, with position1
      // empty and both rows in coordinates.
      if (!first) continue;
      const StemCoordinate* second = at(1);
      StemWithLogsAndCoordinates item{
          .stem = stem,
          .logs = std::move(logsByStem[stem.stemNumber]),
          .coordinates = {},
          .speciesGroup = std::nullopt,
          .position0 = {first->latitude, first->longitude},
          .position1 = second ? std::optional(shared_kernel::LatLng{second->latitude, second->longitude}) : std::nullopt,
      };
      auto group = groupsByKey.find(stem.speciesGroupKey);
      if (group != groupsByKey.end()) item.speciesGroup = group->second;
      // Moved only at the end, because first and second point into this list.
      item.coordinates = std::move(own);
      result.push_back(std::move(item));
    }
    return result;
  });
  co_return co_await std::move(task);
}

// Counts are kept apart per machine: three logs of key 7 on one machine and two of key 7 on
// another give two entries, with 3 and 2. The left join keeps logs whose product has no
// definition, and these come back without a name.
QCoro::Task<std::vector<ObjectProduct>> HarvestMirrorDao::loadProductsForHarvestObject(std::int64_t harvestObjectId) {
  auto task = _database.run([harvestObjectId](Session& s) {
    std::vector<ObjectProduct> products;
    for (ResultRow row : s.select("SELECT l.machine_id, l.product_key, cpd.product_name, COUNT(*) AS logs "
                                  "FROM log l "
                                  "JOIN object_definition od ON od.machine_id = l.machine_id AND od.object_key = l.object_key "
                                  "LEFT JOIN classified_product_definition cpd "
                                  "ON cpd.machine_id = l.machine_id AND cpd.product_key = l.product_key "
                                  "WHERE od.harvest_object_id = ? "
                                  "GROUP BY l.machine_id, l.product_key, cpd.product_name "
                                  "ORDER BY logs DESC",
                                  sqlArgs(harvestObjectId))) {
      const SqlValue& name = row.at("product_name");
      products.push_back({readInteger(row.at("machine_id")), readInteger(row.at("product_key")),
                          isNull(name) ? std::nullopt : std::optional(readText(name)), readInteger(row.at("logs"))});
    }
    return products;
  });
  co_return co_await std::move(task);
}

QCoro::Task<std::map<std::string, std::int64_t>> HarvestMirrorDao::loadObjectLogCounts() {
  auto task = _database.run([](Session& s) { return countPerMachineObject(s, "log", "log_key"); });
  co_return co_await std::move(task);
}

std::unique_ptr<QueryWatch<std::vector<HarvestObjectWithSubobjects>>> HarvestMirrorDao::watchHarvestObjectsWithSubObjects() {
  // Only harvest_object is watched, although sub-objects are read too. replaceObjectDetail upserts
  // the harvest object in the same transaction as its sub-objects, so a stored page also writes to
  // the watched table.
  return _database.watch<std::vector<HarvestObjectWithSubobjects>>({"harvest_object"}, [](Session& s) {
    std::vector<HarvestObjectWithSubobjects> result;
    auto objects = readRows<HarvestObjectTable>(s, "SELECT * FROM harvest_object");
    auto subObjects = readRows<HarvestSubObject>(s, "SELECT * FROM harvest_sub_object");
    for (HarvestObjectData& object : objects) {
      HarvestObjectWithSubobjects item{std::move(object), {}};
      for (const HarvestSubObjectData& sub : subObjects) {
        // The id is read from item because object has already been moved from.
        if (sub.harvestObjectId == item.harvestObject.id) item.subObjects.push_back(sub);
      }
      result.push_back(std::move(item));
    }
    return result;
  });
}

QCoro::Task<> HarvestMirrorDao::replaceObjectDetail(ObjectDetailPage page) {
  // Checked here, on the caller's side; a bad row refuses the whole page.
  // The page then moves to the database as it is and is written from its
  // members: no copy of it is made.
  validateRecord(page.machine, true);
  validateRecord(page.harvestObject, true);
  validateForInsert(page.harvestSubObjects);
  validateRecord(page.objectDefinition, true);
  validateForInsert(page.subObjects);
  validateForInsert(page.speciesGroups);
  validateForInsert(page.products);
  validateForInsert(page.stems);
  validateForInsert(page.stemCoordinates);
  validateForInsert(page.logs);
  auto task = _database.transaction([page = std::move(page)](Session& s) {
    if (page.firstPage) {
      // The deletes use the page's own machineId and objectKey, not the ids inside its records, so
      // both must name the same machine object.
      const std::vector<SqlValue> key = sqlArgs(page.machineId, page.objectKey);
      // Logs that a control measurement not yet sent refers to stay, with
      // their stems, so that the cascade cannot take the measurement along.
      // The rest goes child tables first: range deletes are cheaper than
      // the cascade run once per stem.
      const std::string unsent =
          " FROM control_measurement WHERE synced_at IS NULL AND machine_id = ? AND object_key = ?)";
      // If an unsent measurement refers to stem 5, log 2, that log stays while log 1 of stem 5
      // goes. Stem 5 itself stays as well, but its coordinates are deleted like the others and
      // have to come back with the page.
      s.deleteWhere(LogTable::tableSpec(),
                    "machine_id = ? AND object_key = ? AND (stem_number, log_key) NOT IN (SELECT stem_number, log_key" +
                        unsent,
                    key + key);
      s.deleteWhere(StemCoordinates::tableSpec(), "machine_id = ? AND object_key = ?", key);
      s.deleteWhere(Stem::tableSpec(),
                    "machine_id = ? AND object_key = ? AND stem_number NOT IN (SELECT stem_number" + unsent, key + key);
    }
    s.upsertRow(page.machine);
    s.upsertRow(page.harvestObject);
    s.upsertRows(page.harvestSubObjects);
    s.upsertRow(page.objectDefinition);
    s.upsertRows(page.subObjects);
    s.upsertRows(page.speciesGroups);
    s.upsertRows(page.products);
    s.upsertRows(page.stems);
    s.upsertRows(page.stemCoordinates);
    s.upsertRows(page.logs);
    // Runs after the lists, so streamed coordinates and logs may belong to stems from page.stems.
    // The final flush writes the rows that have not filled a chunk; without it they would be lost.
    if (page.streamedRows) {
      DetailRowWriter writer(s);
      page.streamedRows(writer);
      writer.flush();
    }
  });
  co_await std::move(task);
}

// Entries of keep must have the form that machineObjectKey builds, since they are compared as
// text. An empty set keeps nothing but the definitions with audit data.
QCoro::Task<HarvestMirrorPruneReport> HarvestMirrorDao::pruneObjectsNotIn(std::set<std::string> keep) {
  auto task = _database.transaction([keep = std::move(keep)](Session& s) {
    HarvestMirrorPruneReport report;
    for (const ObjectDefinitionData& definition : readRows<ObjectDefinition>(s, "SELECT * FROM object_definition")) {
      const std::string key = machineObjectKey(definition.machineId, definition.objectKey);
      if (keep.count(key)) continue;
      // Measurements count here whether sent or not, unlike in replaceObjectDetail. They protect
      // one machine object, while a printer mark belongs to the harvest object and so protects all
      // of its definitions.
      const bool audit =
          !s.select("select 1 from control_measurement where machine_id = ?1 and object_key = ?2 limit 1",
                    sqlArgs(definition.machineId, definition.objectKey))
               .empty() ||
          !s.select("select 1 from harvest_object_unique_printer_mark where harvest_object_id = ?1 limit 1",
                    sqlArgs(definition.harvestObjectId))
               .empty();
      if (audit) {
        report.keptForAudit.push_back(key);
        continue;
      }
      s.deleteWhere(ObjectDefinition::tableSpec(), "machine_id = ? AND object_key = ?",
                    sqlArgs(definition.machineId, definition.objectKey));
      report.removed.push_back(key);
    }
    // Searched after the deletes above, so an object that has just lost its last definition is
    // found too. An object with two definitions of which one was kept is not an orphan.
    std::vector<SqlValue> orphans;
    for (ResultRow row : s.select("SELECT id FROM harvest_object WHERE id NOT IN (SELECT harvest_object_id FROM "
                                  "object_definition) AND id NOT IN (SELECT harvest_object_id FROM "
                                  "harvest_object_unique_printer_mark)")) {
      orphans.push_back(row.at("id"));
    }
    if (!orphans.empty()) s.deleteWhere(HarvestObjectTable::tableSpec(), "id IN " + placeholders(orphans.size()), orphans);
    report.orphanedHarvestObjects = static_cast<std::int64_t>(orphans.size());
    return report;
  });
  co_return co_await std::move(task);
}

// Deletes without any condition: measurements and printer marks are not consulted here, as they
// are in a prune.
QCoro::Task<> HarvestMirrorDao::clearLocalCache() {
  auto task = _database.transaction([](Session& s) {
    // The order matters: a table added to this list has to stand before the tables its rows refer
    // to.
    for (const TableSpec* table :
         {&LogTable::tableSpec(), &StemCoordinates::tableSpec(), &Stem::tableSpec(), &SubObject::tableSpec(),
          &ClassifiedProductDefinition::tableSpec(), &SpeciesGroupDefinition::tableSpec(),
          &HarvestObjectSessionTable::tableSpec(), &ObjectDefinition::tableSpec(), &Machine::tableSpec(),
          &HarvestSubObject::tableSpec(), &HarvestObjectTable::tableSpec()}) {
      s.deleteWhere(*table);
    }
  });
  co_await std::move(task);
}

}  // namespace local_db
