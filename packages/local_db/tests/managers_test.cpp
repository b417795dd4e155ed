// The query managers of the printer marks, the criteria and the control
// measurements.
#include <QTest>

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "local_db/managers.h"
#include "mirror_seed.h"

using namespace local_db;
using local_db_testing::DatabaseTest;
using shared_kernel::DateTime;
using testing_support::runTask;

namespace {

// Reduces rows to their ids in result order, so one vector comparison checks both which rows came
// back and how they were sorted.
std::vector<std::string> ids(const std::vector<HarvestObjectUniquePrinterMarkData>& rows) {
  std::vector<std::string> result;
  for (const auto& row : rows) result.push_back(row.id);
  return result;
}

// The marks of harvest object 1 at object level (no sub-object), or of one sub-object.
HarvestObjectUniquePrinterMarkTableManager marksOf(AppDatabase& db, std::optional<std::int64_t> subObject) {
  // The sub-object stays optional down to the filter: with nullopt the condition becomes IS NULL
  // on the joined id, as the join test checks, and with 10 it is an equality. So nullopt selects
  // marks without a sub-object, not marks of every sub-object.
  return db.managers()
      .harvestObjectUniquePrinterMark()
      .filter([&](const HarvestObjectUniquePrinterMarkFilterComposer& f) {
        return f.harvestObjectId().id().equals(1) && f.harvestSubObjectId().id().equals(subObject);
      })
      .orderBy([](const HarvestObjectUniquePrinterMarkOrderingComposer& o) { return o.markingInitiatedAt().desc(); });
}

}  // namespace

class ManagersTest : public DatabaseTest {
 protected:
  void SetUp() override { transaction([](Session& s) { local_db_testing::seedMirror(s); }); }
};

TEST_F(ManagersTest, ReferenceFiltersJoinOnceUnderTheirAlias) {
  // marksOf already filters through harvestObjectId, so this second filter asks for the same join
  // again and shows whether it is reused.
  auto manager = marksOf(database(), std::nullopt).filter([](const HarvestObjectUniquePrinterMarkFilterComposer& f) {
    return f.harvestObjectId().id().isNotNull();
  });
  const std::string sql = manager.selectSql();
  const std::string join =
      "LEFT OUTER JOIN \"harvest_object\" AS \"harvest_object_unique_printer_mark__harvest_object_id__harvest_object__id\" "
      "ON \"harvest_object_unique_printer_mark\".\"harvest_object_id\" = "
      "\"harvest_object_unique_printer_mark__harvest_object_id__harvest_object__id\".\"id\"";
  EXPECT_NE(sql.find(join), std::string::npos) << sql;
  // The first and last match coincide only if the text occurs once. Both would also be npos if it
  // were missing, which the check before rules out.
  EXPECT_EQ(sql.find(join), sql.rfind(join)) << "the join is added once: " << sql;
  // The outer join yields a null id for a mark without a sub-object, so IS NULL can be tested on
  // the joined table; an inner join would drop such marks.
  EXPECT_NE(sql.find("\"harvest_object_unique_printer_mark__harvest_sub_object_id__harvest_sub_object__id\".\"id\" IS NULL"),
            std::string::npos)
      << sql;
  EXPECT_EQ(manager.readTables(),
            (std::vector<std::string>{"harvest_object_unique_printer_mark", "harvest_object", "harvest_sub_object"}));
}

TEST_F(ManagersTest, WatchesMarkingsOfAnObjectOrSubObjectNewestFirst) {
  AppDatabase& db = database();
  auto objectLevel = marksOf(db, std::nullopt).watch();
  auto subObject = marksOf(db, 10).watch();
  // Lists arrive through the event loop, which qWaitFor keeps running. The assertion ends the test
  // on a timeout, before the values are dereferenced.
  ASSERT_TRUE(QTest::qWaitFor([&] { return objectLevel->hasValue() && subObject->hasValue(); }, 30000));
  EXPECT_EQ(ids(*objectLevel->value()), std::vector<std::string>{"mark-object"});
  EXPECT_EQ(ids(*subObject->value()), std::vector<std::string>{"mark-sub"});

  // No sub-object is given, so the row belongs to the object-level watch, and a start 60 seconds
  // after the seed time sorts it ahead of mark-object.
  auto created = runTask(db.managers().harvestObjectUniquePrinterMark().createReturning(
      {.id = "newer", .organizationId = 3, .harvestObjectId = 1, .systemUserId = "u1", .markingRow1 = "OBJ1",
       .markingRow2 = "DEF", .latitude = 60.0, .longitude = 15.0,
       .markingInitiatedAt = local_db_testing::kSeedTime.addSeconds(60).toLocal()}));
  EXPECT_EQ(created.id, "newer");
  EXPECT_EQ(created.syncedAt, std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return objectLevel->value()->size() == 2; }, 30000));
  EXPECT_EQ(ids(*objectLevel->value()), (std::vector<std::string>{"newer", "mark-object"}));

  // An update through the id filter writes the present members only.
  HarvestObjectUniquePrinterMarkCompanion completion;
  completion.markingCompletedAt = local_db_testing::kSeedTime.addSeconds(61).toLocal();
  completion.syncedAt = std::nullopt;
  // The update leaves the list at two rows, so its size cannot show when the change has arrived;
  // the emission count can.
  const int seen = objectLevel->emissions();
  EXPECT_EQ(runTask(db.managers()
                        .harvestObjectUniquePrinterMark()
                        .filter([](const HarvestObjectUniquePrinterMarkFilterComposer& f) { return f.id().equals("newer"); })
                        .update(completion)),
            1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return objectLevel->emissions() > seen; }, 30000));
  EXPECT_TRUE(objectLevel->value()->front().markingCompletedAt.has_value());
  // The completion does not set markingRow2, so the stored text has to survive the update.
  EXPECT_EQ(objectLevel->value()->front().markingRow2, "DEF");

  // The delete honours the filters that run through the joined tables: it removes newer and
  // mark-object, and the mark on sub-object 10 remains.
  EXPECT_EQ(runTask(marksOf(db, std::nullopt).deleteAll()), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return objectLevel->value()->empty(); }, 30000));
  EXPECT_EQ(ids(runTask(db.managers().harvestObjectUniquePrinterMark().get())), std::vector<std::string>{"mark-sub"});
}

TEST_F(ManagersTest, ControlMeasurementReferencesOfMarksAndCriteria) {
  AppDatabase& db = database();
  auto marks = runTask(db.managers().harvestObjectUniquePrinterMark().get());
  ASSERT_EQ(marks.size(), 2u);
  for (const auto& mark : marks) {
    auto measurements = runTask(controlMeasurementRefs(db, mark).get());
    // Both marks belong to the same harvest object, so the count of 0 for mark-object shows that
    // the reference picks out measurements of one mark, not of the whole object.
    EXPECT_EQ(measurements.size(), mark.id == "mark-sub" ? 1u : 0u) << mark.id;
  }
  auto criteria = runTask(db.managers().logMatchCriteria().get());
  ASSERT_EQ(criteria.size(), 1u);
  // The reference gives a manager that is already limited to this criterion; further filters and
  // an order can be chained before the rows are fetched.
  auto named = runTask(controlMeasurementRefs(db, criteria[0])
                           .filter([](const ControlMeasurementFilterComposer& f) { return f.topOb().isBiggerThan(180); })
                           .orderBy([](const ControlMeasurementOrderingComposer& o) { return o.length().asc(); })
                           .get());
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].id, "M");
  EXPECT_EQ(named[0].buttLog, std::nullopt);
}
