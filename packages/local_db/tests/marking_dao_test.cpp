// Printer marks (tags, watches, outbox), criteria and control measurements.
#include "dao_fixture.h"
#include "local_db/dao/harvest_object_unique_printer_mark_dao.h"
#include "local_db/dao/log_match_criteria_dao.h"
#include "mirror_seed.h"

using namespace local_db;
using local_db_testing::DaoTest;
using shared_kernel::DateTime;
using shared_kernel::HarvestObjectId;
using shared_kernel::HarvestSubObjectId;

class MarkingDaoTest : public DaoTest {
 protected:
  void SetUp() override { transaction([](Session& s) { local_db_testing::seedMirror(s); }); }

  // Stores a mark on harvest object 1 for user u1 and returns the inserted row. Its start time
  // comes from the fixture's clock, so a test decides the order of marks by moving the clock
  // between calls.
  HarvestObjectUniquePrinterMarkData mark(std::optional<std::int64_t> subObject, std::string row1, std::string row2) {
    std::optional<HarvestSubObjectId> sub;
    if (subObject) sub = HarvestSubObjectId{*subObject};
    return await(marks.insertHarvestObjectUniquePrinterMark({.organizationId = 3,
                                                             .harvestObjectId = HarvestObjectId{1},
                                                             .harvestSubObjectId = sub,
                                                             .markingRow1 = std::move(row1),
                                                             .markingRow2 = std::move(row2),
                                                             .location = {60.1, 15.2},
                                                             .markingInitiatedAt = clock.nowLocal()},
                                                            "u1"));
  }

  // Built together with the fixture, hence before SetUp seeds the rows, and anew for each test.
  HarvestObjectUniquePrinterMarkDao marks{database()};
};

TEST_F(MarkingDaoTest, ATagBudgetOfZeroDrawsNothing) {
  testing::internal::CaptureStdout();
  try {
    // With a budget of 0 the call has to fail before the first draw. Each tag drawn would print a
    // line, so the empty output below shows that none was.
    await(marks.getNextTagForHarvestObject(HarvestObjectId{1}, std::nullopt, "ROW1", 0));
    ADD_FAILURE() << "a tag was handed out";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Max attempts reached");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MarkingDaoTest, TagsAreThreeLettersWithoutI) {
  for (int i = 0; i < 2000; ++i) {
    const std::string tag = HarvestObjectUniquePrinterMarkDao::getNextTag();
    ASSERT_EQ(tag.size(), 3u);
    ASSERT_EQ(tag.find('I'), std::string::npos) << tag;
    for (char c : tag) ASSERT_TRUE(c >= 'A' && c <= 'Z') << tag;
  }
  testing::internal::CaptureStdout();
  const std::string tag = await(marks.getNextTagForHarvestObject(HarvestObjectId{1}, std::nullopt, "NEW"));
  // The exact match also shows that the first draw was accepted, because a taken tag would add the
  // retry message that the next test looks for.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "tag: " + tag + "\n");
}

TEST_F(MarkingDaoTest, ATagTakenOnAnotherSubObjectIsNeverHandedOut) {
  // Every tag of the row is taken, on another sub-object of the object.
  run([](Session& s) {
    // Joining the 25 letters with themselves twice gives 25 * 25 * 25 = 15625 tags, which is every
    // tag that can be drawn. Each id is t followed by the tag and so stays distinct, and all rows
    // sit on sub-object 10.
    s.execute(
        "WITH letters(l) AS (VALUES ('A'),('B'),('C'),('D'),('E'),('F'),('G'),('H'),('J'),('K'),('L'),('M'),('N'),"
        "('O'),('P'),('Q'),('R'),('S'),('T'),('U'),('V'),('W'),('X'),('Y'),('Z')) "
        "INSERT INTO harvest_object_unique_printer_mark (id, organization_id, harvest_object_id, harvest_sub_object_id, "
        "system_user_id, marking_row_1, marking_row_2, latitude, longitude, marking_initiated_at) "
        "SELECT 't' || a.l || b.l || c.l, 3, 1, 10, 'u1', 'FULL', a.l || b.l || c.l, 0, 0, '2025-03-01T08:00:00.000Z' "
        "FROM letters a, letters b, letters c",
        {}, {{"harvest_object_unique_printer_mark", UpdateKind::insert}});
  });
  EXPECT_EQ(cell("SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE marking_row_1 = 'FULL'"),
            SqlValue(std::int64_t{15625}));
  testing::internal::CaptureStdout();
  // The request is for the object level while the marks sit on sub-object 10. Tags are unique
  // across the whole object, so each of the 25 draws hits a taken one and the budget runs out.
  EXPECT_THROW(await(marks.getNextTagForHarvestObject(HarvestObjectId{1}, std::nullopt, "FULL", 25)),
               std::runtime_error);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("tag already exists, getting next tag"), std::string::npos);
  // The same tags are free for another first row.
  EXPECT_EQ(await(marks.getNextTagForHarvestObject(HarvestObjectId{1}, HarvestSubObjectId{10}, "OTHER")).size(), 3u);
}

TEST_F(MarkingDaoTest, WatchesFollowInsertUpdateAndDelete) {
  auto objectLevel = marks.getHarvestObjectUniquePrinterMarkForHarvestObjectId(HarvestObjectId{1}, std::nullopt);
  auto onSub = marks.getHarvestObjectUniquePrinterMarkForHarvestObjectId(HarvestObjectId{1}, HarvestSubObjectId{10});
  // The second argument is the number of emissions already seen; 0 therefore waits for the initial
  // list.
  waitForEmission(*objectLevel, 0);
  waitForEmission(*onSub, 0);
  EXPECT_EQ((*objectLevel->value())->size(), 1u);
  EXPECT_EQ((*onSub->value())->size(), 1u);

  // The insert takes its start time from this clock, so the new mark becomes the newest, which the
  // front() check below relies on.
  clock.advance(std::chrono::hours(1));
  const auto inserted = mark(std::nullopt, "ROW1", "NEW");
  EXPECT_EQ(inserted.syncedAt, std::nullopt);
  EXPECT_EQ(inserted.markingCompletedAt, std::nullopt);
  // The caller passes no id, so the insert makes one; 36 characters is the length of a UUID
  // written with hyphens.
  EXPECT_EQ(inserted.id.size(), 36u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return (*objectLevel->value())->size() == 2; }, 30000));
  EXPECT_EQ((*objectLevel->value())->front().markingRow2, "NEW") << "newest first";
  // The object-level insert must not leak into the list of sub-object 10.
  EXPECT_EQ((*onSub->value())->size(), 1u);

  const int seen = objectLevel->emissions();
  await(marks.updateHarvestObjectUniquePrinterMark(inserted.id, clock.nowLocal()));
  waitForEmission(*objectLevel, seen);
  // The clock has not moved since the update, so it still gives the very time that was stored.
  EXPECT_EQ((*objectLevel->value())->front().markingCompletedAt, clock.nowLocal());

  await(marks.deleteHarvestObjectUniquePrinterMark(shared_kernel::MarkingId{inserted.id}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return (*objectLevel->value())->size() == 1; }, 30000));
  // The same two rows on another sub-object of the object are refused by the table.
  EXPECT_THROW(mark(10, "OBJ1", "XYZ"), SqliteException);
}

TEST_F(MarkingDaoTest, WatchesOfTheSameMarkingsShareOneList) {
  auto first = marks.getHarvestObjectUniquePrinterMarkForHarvestObjectId(HarvestObjectId{1}, std::nullopt);
  auto second = marks.getHarvestObjectUniquePrinterMarkForHarvestObjectId(HarvestObjectId{1}, std::nullopt);
  auto onSub = marks.getHarvestObjectUniquePrinterMarkForHarvestObjectId(HarvestObjectId{1}, HarvestSubObjectId{10});
  waitForEmission(*first, 0);
  waitForEmission(*second, 0);
  waitForEmission(*onSub, 0);
  // This compares addresses, not contents: two equal but separate lists would fail.
  EXPECT_EQ(first->value()->get(), second->value()->get()) << "one list, not a copy each";
  EXPECT_NE(first->value()->get(), onSub->value()->get());

  // After a print both read the new rows, and share them again.
  const int seenFirst = first->emissions();
  const int seenSecond = second->emissions();
  mark(std::nullopt, "ROW1", "NEW");
  // Both watches must have moved on before the addresses are compared; otherwise one could still
  // hold the list from before the insert.
  waitForEmission(*first, seenFirst);
  waitForEmission(*second, seenSecond);
  ASSERT_EQ((*first->value())->size(), 2u);
  EXPECT_EQ(first->value()->get(), second->value()->get());
}

TEST_F(MarkingDaoTest, AChangeDuringTheUploadStaysInTheOutbox) {
  // This is a snapshot of the rows as they would be uploaded. The update that follows changes the
  // stored mark-sub but not the copy held here.
  auto sent = await(marks.loadUnsynced());
  ASSERT_EQ(sent.size(), 2u);
  await(marks.updateHarvestObjectUniquePrinterMark("mark-sub", std::nullopt, "g1"));  // assortment learnt meanwhile
  // Settling takes the sent rows rather than bare ids, so a row that has changed since the
  // snapshot can be told apart. Here mark-object is settled, while mark-sub, which gained the key
  // g1, stays pending.
  await(marks.markSynced(sent, clock.nowUtc()));
  auto left = await(marks.loadUnsynced());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, "mark-sub");
  EXPECT_EQ(left[0].assortmentKey, "g1");

  // The second round sends the current state of mark-sub, so nothing differs any more and the
  // outbox empties.
  await(marks.markSynced(left, clock.nowUtc()));
  EXPECT_TRUE(await(marks.loadUnsynced()).empty());
  // An upload with nothing to send may still call this; an empty list is accepted.
  EXPECT_NO_THROW(await(marks.markSynced({}, clock.nowUtc())));

  // An update with neither time nor key only puts the marking back.
  await(marks.updateHarvestObjectUniquePrinterMark("mark-object"));
  EXPECT_EQ(await(marks.loadUnsynced()).size(), 1u);
}

TEST_F(MarkingDaoTest, TheOutboxIsInInstantOrderAcrossTheEndOfSummerTime) {
  local_db_testing::ScopedTimeZone zone("Europe/Stockholm");
  if (!zone.available()) GTEST_SKIP() << "no time-zone data";
  // The seeded marks are unsynced too and would otherwise appear in the outbox beside the two made
  // here.
  await(marks.clearLocalCache());
  // When the clocks go back, a later instant can show an earlier local time: 02:30 at +02:00 is
  // 00:30 UTC, while 02:10 at +01:00 is 01:10 UTC. Sorting by the local reading would swap such a
  // pair.
  clock.setUtc(local_db_testing::beforeTheClocksGoBack());
  const auto first = mark(std::nullopt, "ROW1", "AAA");
  clock.setUtc(local_db_testing::afterTheClocksGoBack());
  const auto second = mark(std::nullopt, "ROW1", "BBB");
  const auto outbox = await(marks.loadUnsynced());
  ASSERT_EQ(outbox.size(), 2u);
  EXPECT_EQ(outbox[0].id, first.id);
  EXPECT_EQ(outbox[1].id, second.id);
}

TEST_F(MarkingDaoTest, AMarkingStoredUnderAnotherOffsetIsSettled) {
  // Declared outside the block so that the rows read under the first zone outlive it.
  std::vector<HarvestObjectUniquePrinterMarkData> sent;
  {
    local_db_testing::ScopedTimeZone zone("Europe/Stockholm");
    if (!zone.available()) GTEST_SKIP() << "no time-zone data";
    await(marks.clearLocalCache());
    const auto marked = mark(std::nullopt, "ROW1", "AAA");
    // The completion time is set as well, so the row carries two local times that have to compare
    // equal after the zone changes.
    await(marks.updateHarvestObjectUniquePrinterMark(marked.id, clock.nowLocal(), "g1"));
    sent = await(marks.loadUnsynced());
  }
  // The cab computer's time zone changed while the upload ran.
  local_db_testing::ScopedTimeZone zone("Europe/Helsinki");
  ASSERT_EQ(sent.size(), 1u);
  // The rows were read in Stockholm and are compared in Helsinki, one hour ahead. An unchanged
  // time such as 10:00 at +01:00 now reads 11:00 at +02:00, so only a comparison of instants
  // recognises the row as the one that was sent.
  await(marks.markSynced(sent, clock.nowUtc()));
  EXPECT_TRUE(await(marks.loadUnsynced()).empty());
}

TEST_F(MarkingDaoTest, TheMarkingTextReplaysAndClearingPublishesNone) {
  MarkingTextSubject& text = marks.markingText();
  // Before the first publication there is no value at all, which differs from a published none.
  EXPECT_FALSE(text.hasValue());
  std::vector<OptionalMarkingText> seen;
  QObject::connect(&text, &MarkingTextSubject::published, [&](const OptionalMarkingText& t) { seen.push_back(t); });
  marks.updateprinterMarkingText("ROW1", "ABC");
  // Delivery waits for the event loop, so the listener has heard nothing yet when the publishing
  // call returns.
  EXPECT_TRUE(seen.empty()) << "listeners hear it after the publishing call";
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 1; }, 30000));
  EXPECT_EQ(*text.latest(), (OptionalMarkingText{shared_kernel::MarkingText{"ROW1", "ABC"}}));

  run([](Session& s) { s.deleteWhere(ControlMeasurement::tableSpec()); });
  await(marks.clearLocalCache());
  EXPECT_EQ(*text.latest(), OptionalMarkingText{}) << "a new listener reads none";
  EXPECT_EQ(count("harvest_object_unique_printer_mark"), 0);
}

TEST_F(MarkingDaoTest, CriteriaAndControlMeasurements) {
  LogMatchCriteriaDao criteria(database());
  ControlMeasurementDao measurements(database());
  ControlMeasurementDeviationPolicyDao policies(database());
  run([](Session& s) {
    // With a second criterion present, settling C alone can be told from settling everything.
    s.insert(forInsert(LogMatchCriteriaCompanion::insert(
        {.id = "C2", .organizationId = 4, .name = "Annan", .description = "", .topDiameterTolerance = 1,
         .midDiameterTolerance = 1, .buttDiameterTolerance = 1, .lengthTolerance = 1})));
  });
  EXPECT_EQ(await(criteria.getLogMatchCriteria()).size(), 2u) << "every organization";
  EXPECT_EQ(await(criteria.loadUnsynced()).size(), 2u);
  // Criteria are settled by id, unlike printer marks, which are settled by the rows that were
  // sent.
  await(criteria.markSynced({"C"}, clock.nowUtc()));
  EXPECT_EQ(await(criteria.loadUnsynced()).size(), 1u);

  EXPECT_THROW(await(criteria.clearLocalCache()), SqliteException) << "a measurement names C";
  EXPECT_THROW(await(policies.clearLocalCache()), SqliteException);
  // No measurement names C2, yet it is still there: a refused clear removes nothing, not even the
  // rows it could have deleted.
  EXPECT_EQ(count("log_match_criteria"), 2);

  EXPECT_EQ(await(measurements.loadUnsynced()).size(), 1u);
  await(measurements.markSynced({"M"}, clock.nowUtc()));
  EXPECT_TRUE(await(measurements.loadUnsynced()).empty());
  // Measurements go first, because they refer to both criteria and policies; once they are gone,
  // the same two clears that threw above succeed.
  await(measurements.clearLocalCache());
  await(criteria.clearLocalCache());
  await(policies.clearLocalCache());
  EXPECT_EQ(count("log_match_criteria"), 0);
  EXPECT_EQ(count("control_measurement_deviation_policy"), 0);
}
