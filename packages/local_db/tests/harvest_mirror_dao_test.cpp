// The harvest mirror: detail pages, loaders, the prune rule and clearing.
#include "dao_fixture.h"
#include "local_db/dao/harvest_mirror_dao.h"
#include "mirror_seed.h"

using namespace local_db;
using local_db_testing::DaoTest;
using local_db_testing::kSeedTime;
using shared_kernel::DateTime;

namespace {

// These tests write pages of machine 5 and object key 7 into the local mirror through
// replaceObjectDetail, then read them back with the loaders or with raw counts and cells. A
// StemSpec list goes into page(), which adds the parent rows that the stems and logs refer to, so
// a test states only what it varies. The prune, loader and watch tests insert their rows directly
// instead. The dao works on the database of the base fixture, and the exact row counts hold only
// if a test starts from an empty one.
struct StemSpec {
  std::int64_t number;
  // Position 0 is the default because the stem loader leaves out a stem without it; a spec that
  // sets only a number is therefore loadable.
  std::vector<std::int64_t> receiverPositions = {0};
  std::vector<std::int64_t> productKeys = {100};  // one log per entry
};

// One detail page of machine 5, object key 7 (harvest object 1).
ObjectDetailPage page(const std::vector<StemSpec>& stems, bool firstPage) {
  // The parent rows go into every page, also into a later one. A second page for the same object
  // therefore meets a machine, harvest object, definition, species group and products that are
  // already stored, and the write has to cope with that.
  ObjectDetailPage p;
  p.machine = MachineCompanion::insert({.id = 5, .machineKey = "M-5", .machineBaseManufacturer = "Ponsse",
                                        .machineBaseModel = "Scorpion"});
  p.harvestObject = HarvestObjectCompanion::insert(
      {.id = 1, .objectUserId = "OBJ-1", .contractNumber = "K-1", .objectName = "Norra skiftet"});
  p.objectDefinition = ObjectDefinitionCompanion::insert(
      {.machineId = 5, .harvestObjectId = 1, .objectKey = 7, .objectUserId = "OBJ-1", .objectName = "Norra skiftet",
       .objectModificationDate = std::nullopt, .contractNumber = "K-1", .startDate = kSeedTime, .endDate = std::nullopt});
  p.speciesGroups = {SpeciesGroupDefinitionCompanion::insert({.machineId = 5, .speciesGroupKey = 1,
                                                             .speciesGroupModificationDate = kSeedTime,
                                                             .speciesGroupUserId = "1", .speciesGroupName = "Tall"})};
  // These two keys are the only products a page defines, so productKeys in a StemSpec should use
  // 100 or 101.
  for (std::int64_t product : {100, 101}) {
    p.products.push_back(ClassifiedProductDefinitionCompanion::insert(
        {.machineId = 5, .speciesGroupKey = 1, .productKey = product, .productUserId = std::nullopt,
         .productName = "Product " + std::to_string(product), .modificationDate = std::nullopt}));
  }
  for (const StemSpec& stem : stems) {
    p.stems.push_back(StemCompanion::insert({.machineId = 5, .objectKey = 7, .subObjectKey = std::nullopt,
                                             .hprFileStatusId = std::nullopt, .speciesGroupKey = 1,
                                             .stemNumber = stem.number, .stemKey = stem.number,
                                             .harvestDate = kSeedTime, .processingCategory = "normal"}));
    // The latitude encodes the receiver position: position 0 lies at 60.0, position 1 at 61.0. A
    // test can tell from the loaded point which receiver it came from. The rows keep the order of
    // the spec.
    for (std::int64_t position : stem.receiverPositions) {
      p.stemCoordinates.push_back(StemCoordinatesCompanion::insert(
          {.machineId = 5, .objectKey = 7, .stemNumber = stem.number, .receiverPosition = position,
           .latitude = 60.0 + static_cast<double>(position), .longitude = 15.0, .altitude = 123}));
    }
    // Log keys start at 1 within each stem. For productKeys {101, 100, 100} the logs 1, 2 and 3
    // get the products 101, 100 and 100; an empty list gives a stem without logs.
    for (std::size_t i = 0; i < stem.productKeys.size(); ++i) {
      p.logs.push_back(LogCompanion::insert({.machineId = 5, .objectKey = 7, .stemNumber = stem.number,
                                             .logKey = static_cast<std::int64_t>(i + 1), .productKey = stem.productKeys[i],
                                             .topOb = std::nullopt, .midOb = std::nullopt, .buttOb = std::nullopt,
                                             .length = 4300}));
    }
  }
  // True makes the write replace the stems stored for this object, false makes it add to them.
  p.firstPage = firstPage;
  p.machineId = 5;
  p.objectKey = 7;
  return p;
}

// The numbers stay in the order the loader returned, so a comparison with a literal list checks
// the sorting as well as the content.
std::vector<std::int64_t> stemNumbers(const std::vector<StemWithLogsAndCoordinates>& stems) {
  std::vector<std::int64_t> numbers;
  for (const auto& stem : stems) numbers.push_back(stem.stem.stemNumber);
  return numbers;
}

}  // namespace

class HarvestMirrorDaoTest : public DaoTest {
 protected:
  // The base class is constructed before this member, so database() can already be called in its
  // initializer.
  HarvestMirrorDao dao{database()};
};

// Stem 2 has positions 1 and 2 but no 0 and must be missing from the result. Stem 3 lists position
// 2 before 0, so position 0 has to be found by its receiver number and not by being the first row.
TEST_F(HarvestMirrorDaoTest, StemsWithoutPositionZeroAreLeftOutOfTheStemLoader) {
  await(dao.replaceObjectDetail(page({{.number = 1, .receiverPositions = {0, 1}, .productKeys = {100, 101}},
                                      {.number = 2, .receiverPositions = {1, 2}, .productKeys = {100}},
                                      {.number = 3, .receiverPositions = {2, 0}}},
                                     true)));
  auto stems = await(dao.loadStemsWithDetail(5, 7));
  EXPECT_EQ(stemNumbers(stems), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(stems[0].position0, (shared_kernel::LatLng{60.0, 15.0}));
  EXPECT_EQ(stems[0].position1, (shared_kernel::LatLng{61.0, 15.0}));
  // Stem 3 has the positions 0 and 2. The absent position 1 is an empty optional, while the list
  // of coordinates still holds both rows.
  EXPECT_EQ(stems[1].position1, std::nullopt);
  EXPECT_EQ(stems[1].coordinates.size(), 2u);
  // This must stop the test on failure, because the next line reads logs[1].
  ASSERT_EQ(stems[0].logs.size(), 2u);
  EXPECT_EQ(stems[0].logs[1].productDefinition->productName, "Product 101");
  EXPECT_EQ(stems[0].speciesGroup->speciesGroupName, "Tall");
  // An object key without rows gives an empty list, not an error.
  EXPECT_TRUE(await(dao.loadStemsWithDetail(5, 99)).empty());
}

TEST_F(HarvestMirrorDaoTest, ProductsByLogCountAndLogCountsPerObject) {
  await(dao.replaceObjectDetail(page({{.number = 1, .productKeys = {101, 100, 100}}, {.number = 2, .productKeys = {100}}},
                                     true)));
  // The logs of both stems are counted together: stem 1 adds one log of product 101 and two of
  // 100, stem 2 one more of 100. The expected result is 3 for product 100, listed first, and 1 for
  // product 101.
  auto products = await(dao.loadProductsForHarvestObject(1));
  ASSERT_EQ(products.size(), 2u);
  EXPECT_EQ(products[0], (ObjectProduct{5, 100, "Product 100", 3}));
  EXPECT_EQ(products[1], (ObjectProduct{5, 101, "Product 101", 1}));
  // The map key joins machine id and object key with a colon, here "5:7". The value counts the
  // logs of all stems of the object, 3 + 1 = 4.
  EXPECT_EQ(await(dao.loadObjectLogCounts()), (std::map<std::string, std::int64_t>{{"5:7", 4}}));
}

TEST_F(HarvestMirrorDaoTest, TheFirstPageReplacesTheStemsAndLaterPagesAdd) {
  await(dao.replaceObjectDetail(page({{.number = 1}, {.number = 2}}, true)));
  await(dao.replaceObjectDetail(page({{.number = 3}}, false)));
  EXPECT_EQ(stemNumbers(await(dao.loadStemsWithDetail(5, 7))), (std::vector<std::int64_t>{1, 2, 3}));
  // A first page with stem 2 alone removes the stored stems 1 and 3 and writes stem 2 again. Each
  // of these stems has one log, so the single log left below shows that the logs went with their
  // stems.
  await(dao.replaceObjectDetail(page({{.number = 2}}, true)));
  EXPECT_EQ(stemNumbers(await(dao.loadStemsWithDetail(5, 7))), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(count("log"), 1);
  EXPECT_EQ(count("object_definition"), 1) << "the definition is updated in place";
}

TEST_F(HarvestMirrorDaoTest, AnUnsentControlMeasurementSurvivesAFirstPageReplace) {
  // The INSERT below copies measurement M under the id S and names no columns, so its values must
  // match the number and order of the columns of control_measurement. A change to that table has
  // to be repeated here.
  run([](Session& s) {
    local_db_testing::seedMirror(s);
    // A second measurement, already sent, on the log of stem 2.
    s.execute("INSERT INTO control_measurement SELECT 'S', organization_id, '2025-03-02T00:00:00.000Z', "
              "harvest_object_id, NULL, NULL, NULL, NULL, NULL, machine_id, object_key, 2, log_key, marking_row_1, "
              "marking_row_2, top_ob, mid_ob, butt_ob, length, system_user_id, measurement_date, NULL, NULL, NULL "
              "FROM control_measurement WHERE id = 'M'",
              {});
  });
  // The backend no longer lists stem 1, on whose log the unsent measurement lies.
  await(dao.replaceObjectDetail(page({{.number = 2}, {.number = 3}}, true)));

  EXPECT_EQ(cell("SELECT id FROM control_measurement"), SqlValue(std::string("M")));
  EXPECT_EQ(count("control_measurement"), 1) << "the sent one follows the mirror";
  // The log under the unsent measurement has to stay, although the page no longer mentions stem 1.
  // The loader checked next lists only the stems of the page, so the kept log does not bring stem
  // 1 back for readers.
  EXPECT_EQ(cell("SELECT COUNT(*) FROM log WHERE stem_number = 1"), SqlValue(std::int64_t{1}));
  EXPECT_EQ(stemNumbers(await(dao.loadStemsWithDetail(5, 7))), (std::vector<std::int64_t>{2, 3}));
}

TEST_F(HarvestMirrorDaoTest, AConstraintErrorLeavesThePageUnwritten) {
  auto broken = page({{.number = 1}}, true);
  // The page has only stem 1, so this log refers to a stem 9 that exists nowhere and the database
  // refuses it.
  broken.logs.push_back(LogCompanion::insert(
      {.machineId = 5, .objectKey = 7, .stemNumber = 9, .logKey = 1, .productKey = 100, .length = 1}));
  EXPECT_THROW(await(dao.replaceObjectDetail(broken)), SqliteException);
  // Stem 1 and machine 5 are valid rows, yet neither may remain: the refused log undoes the whole
  // page, not just its own row.
  EXPECT_EQ(count("stem"), 0);
  EXPECT_EQ(count("machine"), 0);
}

TEST_F(HarvestMirrorDaoTest, ThePruneKeepsAuditDataAndDropsOrphans) {
  // Parents are inserted before the rows that refer to them: harvest objects and machines, then
  // definitions, then species group, product, stem, log and measurement. Harvest object 5 gets no
  // definition on purpose.
  run([](Session& s) {
    for (std::int64_t object = 1; object <= 5; ++object) {
      s.insert(forInsert(HarvestObjectCompanion::insert(
          {.id = object, .objectUserId = "O" + std::to_string(object), .contractNumber = "K", .objectName = "N"})));
    }
    for (std::int64_t machine : {5, 6}) {
      s.insert(forInsert(MachineCompanion::insert({.id = machine, .machineKey = "M" + std::to_string(machine),
                                                   .machineBaseManufacturer = "P", .machineBaseModel = "S"})));
    }
    auto definition = [&](std::int64_t machine, std::int64_t key, std::int64_t object) {
      s.insert(forInsert(ObjectDefinitionCompanion::insert({.machineId = machine, .harvestObjectId = object,
                                                            .objectKey = key, .objectUserId = "O", .objectName = "N",
                                                            .contractNumber = "K", .startDate = kSeedTime})));
    };
    definition(5, 7, 1);   // no longer listed: removed
    definition(5, 8, 2);   // has a control measurement: kept
    definition(6, 9, 3);   // its harvest object has a printer mark: kept
    definition(6, 10, 3);  // listed
    definition(5, 11, 4);  // listed
    s.insert(forInsert(SpeciesGroupDefinitionCompanion::insert(
        {.machineId = 5, .speciesGroupKey = 1, .speciesGroupModificationDate = kSeedTime, .speciesGroupUserId = "1",
         .speciesGroupName = "Tall"})));
    s.insert(forInsert(ClassifiedProductDefinitionCompanion::insert({.machineId = 5, .productKey = 100, .productName = "P"})));
    s.insert(forInsert(StemCompanion::insert({.machineId = 5, .objectKey = 8, .speciesGroupKey = 1, .stemNumber = 1,
                                              .stemKey = 1, .harvestDate = kSeedTime, .processingCategory = "n"})));
    s.insert(forInsert(LogCompanion::insert(
        {.machineId = 5, .objectKey = 8, .stemNumber = 1, .logKey = 1, .productKey = 100, .length = 1})));
    s.insert(forInsert(ControlMeasurementCompanion::insert(
        {.id = "M", .organizationId = 3, .harvestObjectId = 2, .machineId = 5, .objectKey = 8, .stemNumber = 1,
         .logKey = 1, .markingRow1 = "A", .markingRow2 = "B", .topOb = 1, .midOb = 1, .buttOb = 1, .length = 1,
         .systemUserId = "u", .measurementDate = kSeedTime})));
    // The mark names harvest object 3 only, not a machine or object key. It protects 6:9 because
    // that definition belongs to the same harvest object.
    s.insert(forInsert(HarvestObjectUniquePrinterMarkCompanion::insert(
        {.id = "mark", .organizationId = 3, .harvestObjectId = 3, .systemUserId = "u", .markingRow1 = "A",
         .markingRow2 = "B", .latitude = 1, .longitude = 1, .markingInitiatedAt = kSeedTime})));
  });

  // The argument lists the keys that are still current, as machine id and object key joined by a
  // colon. An unlisted key is not simply deleted: 5:7 goes, while 5:8 and 6:9 stay and are
  // reported as kept for audit.
  const HarvestMirrorPruneReport report = await(dao.pruneObjectsNotIn({"6:10", "5:11"}));
  EXPECT_EQ(report.removed, std::vector<std::string>{"5:7"});
  EXPECT_EQ(report.keptForAudit, (std::vector<std::string>{"5:8", "6:9"}));
  EXPECT_EQ(report.orphanedHarvestObjects, 2) << "object 1 lost its definition, object 5 never had one";
  EXPECT_TRUE(report.changedAnything());
  EXPECT_EQ(report.toString(), "HarvestMirrorPruneReport(removed: 1, keptForAudit: 2, orphanedHarvestObjects: 2)");
  // Five definitions less 5:7 leave four. Five harvest objects less the orphans 1 and 5 leave
  // three.
  EXPECT_EQ(count("object_definition"), 4);
  EXPECT_EQ(count("harvest_object"), 3);

  // A second prune with the same list finds nothing to remove but reports the two kept keys again,
  // so changedAnything must not count them.
  const HarvestMirrorPruneReport again = await(dao.pruneObjectsNotIn({"6:10", "5:11"}));
  EXPECT_FALSE(again.changedAnything()) << "keys kept for audit alone change nothing";
  EXPECT_EQ(again.keptForAudit.size(), 2u);
}

TEST_F(HarvestMirrorDaoTest, LoadersOfObjectsAndMachines) {
  transaction([](Session& s) { local_db_testing::seedMirror(s); });
  run([](Session& s) {
    s.insert(forInsert(HarvestObjectCompanion::insert({.id = 2, .objectUserId = "B", .contractNumber = "K", .objectName = "N"})));
    s.insert(forInsert(HarvestSubObjectCompanion::insert(
        {.id = 20, .harvestObjectId = 2, .subObjectUserId = "S", .subObjectName = "N"})));
  });
  // An unknown harvest object gives no result, even though sub-object 10 exists.
  EXPECT_EQ(await(dao.loadHarvestObject(99, 10)), std::nullopt);
  // Sub-object 20 belongs to harvest object 2. Asked for together with object 1, it is treated as
  // absent: the object is still returned, with an empty second part.
  auto withOther = await(dao.loadHarvestObject(1, 20));
  ASSERT_TRUE(withOther.has_value());
  EXPECT_EQ(withOther->first.id, 1);
  EXPECT_EQ(withOther->second, std::nullopt);
  EXPECT_EQ(await(dao.loadHarvestObject(1, 10))->second->subObjectName, "Del 1");

  // Without a sub-object the machines of the whole harvest object are returned. With one, the
  // result is narrowed to it, so the foreign sub-object 20 below yields none.
  EXPECT_EQ(await(dao.loadMachinesForHarvestObject(1, std::nullopt)).size(), 1u);
  EXPECT_EQ(await(dao.loadMachinesForHarvestObject(1, 10)).size(), 1u);
  EXPECT_TRUE(await(dao.loadMachinesForHarvestObject(1, 20)).empty());
}

TEST_F(HarvestMirrorDaoTest, TheObjectWatchFollowsAChangeToTheSubObjectsAlone) {
  transaction([](Session& s) { local_db_testing::seedMirror(s); });
  auto objects = dao.watchHarvestObjectsWithSubObjects();
  // The value is dereferenced below, so the first emission has to be there before the test goes
  // on.
  waitForEmission(*objects, 0);
  ASSERT_EQ(objects->value()->front().subObjects.size(), 1u);
  // Only the sub-object table is written here. A watch that followed the harvest object table
  // alone would keep showing one sub-object.
  run([](Session& s) {
    s.insert(forInsert(HarvestSubObjectCompanion::insert(
        {.id = 11, .harvestObjectId = 1, .subObjectUserId = "u1", .subObjectName = "Del 2"})));
  });
  // The condition looks at the value and not at the number of emissions, so additional emissions
  // do no harm. The wait ends as soon as the second sub-object shows, or fails after 30 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return objects->value()->front().subObjects.size() == 2; }, 30000))
      << "the watch missed the new sub-object";
}

TEST_F(HarvestMirrorDaoTest, TheObjectWatchAndTheClear) {
  transaction([](Session& s) { local_db_testing::seedMirror(s); });
  auto objects = dao.watchHarvestObjectsWithSubObjects();
  waitForEmission(*objects, 0);
  ASSERT_EQ(objects->value()->size(), 1u);
  EXPECT_EQ(objects->value()->front().subObjects.size(), 1u);

  // Measurements and marks hold mirror rows back in the other tests. They are removed first, so
  // the zero counts below describe a clear with no such rows present.
  run([](Session& s) {
    s.deleteWhere(ControlMeasurement::tableSpec());
    s.deleteWhere(HarvestObjectUniquePrinterMark::tableSpec());
  });
  // The count is read before the clear; read afterwards, it could already include the emission the
  // test waits for.
  const int seen = objects->emissions();
  await(dao.clearLocalCache());
  waitForEmission(*objects, seen);
  EXPECT_TRUE(objects->value()->empty());
  EXPECT_TRUE(await(dao.loadObjectLogCounts()).empty());
  for (const char* table : {"log", "stem", "machine", "harvest_object_session", "harvest_sub_object"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
}

// Streamed rows are written a chunk at a time (4096 rows) inside the page's
// one transaction: a page that fails after chunks were written leaves the
// mirror as it was, the first page's deletes included.
TEST_F(HarvestMirrorDaoTest, StreamedRowsAreAllOrNothing) {
  // 4200 stems are one full chunk of 4096 and a second one of 104.
  constexpr std::int64_t kStems = 4200;
  // These two stems are the state both failing cases must leave behind. The successful case has to
  // run last, since it replaces them.
  await(dao.replaceObjectDetail(page({{.number = 1}, {.number = 2}}, true)));
  struct Case {
    const char* name;
    // Hands over stems 1..kStems with a log each (more than one chunk of
    // stems), then fails its own way after stem `failAfter` (none: it does
    // not fail).
    std::optional<std::int64_t> failAfter;
    // Read only when failAfter is set: false throws from the source, true hands over a row the
    // database refuses.
    bool badRow;
  };
  // Failing after stem 4150 means that the first 4096 stems fill a chunk and 54 more have
  // followed, so there is written work to undo.
  for (const Case& c : std::vector<Case>{{"the source fails", 4150, false},
                                         {"the table refuses a row", 4150, true},
                                         {"a whole page", std::nullopt, false}}) {
    SCOPED_TRACE(c.name);
    ObjectDetailPage streamed = page({}, true);
    // The case is captured by value, so the callback does not depend on the loop variable.
    streamed.streamedRows = [c](DetailRowWriter& writer) {
      for (std::int64_t n = 1; n <= kStems; ++n) {
        if (c.failAfter && n > *c.failAfter) {
          if (!c.badRow) throw std::runtime_error("the source broke off");
          // A log of a stem that does not exist.
          writer.add(LogCompanion::insert(
              {.machineId = 5, .objectKey = 7, .stemNumber = kStems + 1, .logKey = 1, .productKey = 100, .length = 1}));
          // The callback ends normally here, so the failure has to come from the database and not
          // from the source.
          return;
        }
        // Each stem is handed over before its log, because the log refers to it.
        writer.add(StemCompanion::insert({.machineId = 5, .objectKey = 7, .subObjectKey = std::nullopt,
                                          .hprFileStatusId = std::nullopt, .speciesGroupKey = 1, .stemNumber = n,
                                          .stemKey = n, .harvestDate = kSeedTime, .processingCategory = "normal"}));
        writer.add(LogCompanion::insert(
            {.machineId = 5, .objectKey = 7, .stemNumber = n, .logKey = 1, .productKey = 100, .length = 4300}));
      }
      writer.add(StemCoordinatesCompanion::insert({.machineId = 5, .objectKey = 7, .stemNumber = 1,
                                                   .receiverPosition = 0, .latitude = 60.0, .longitude = 15.0,
                                                   .altitude = 1}));
    };
    if (c.failAfter) {
      // The two cases fail with different exception types, one thrown by the source and one raised
      // for the refused row, so any exception is accepted.
      EXPECT_ANY_THROW(await(dao.replaceObjectDetail(std::move(streamed))));
      EXPECT_EQ(stemNumbers(await(dao.loadStemsWithDetail(5, 7))), (std::vector<std::int64_t>{1, 2}));
      EXPECT_EQ(count("log"), 2);
    } else {
      await(dao.replaceObjectDetail(std::move(streamed)));
      EXPECT_EQ(count("stem"), kStems);
      EXPECT_EQ(count("log"), kStems);
      // Only stem 1 was given a coordinate.
      EXPECT_EQ(count("stem_coordinates"), 1);
    }
  }
}
