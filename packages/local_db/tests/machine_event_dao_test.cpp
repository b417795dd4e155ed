// The machine-event outbox: merging, the row cap, sending and refusals.
#include <set>

#include "dao_fixture.h"
#include "local_db/dao/machine_event_dao.h"

using namespace local_db;
using local_db_testing::DaoTest;
using shared_kernel::DateTime;

// These tests drive the outbox that holds machine events until they are sent. Recording either
// adds a row or raises the count of a recent row with the same merge key, and returns the id of
// the row that took the event. Rows are then read in batches and settled with markSent, put back
// or refused. Settling compares the copy that was sent with the stored row, so events merged in
// between are not lost.
class MachineEventDaoTest : public DaoTest {
 protected:
  std::string record(const std::string& id, DateTime at, const std::string& mergeKey = R"(["printer_not_responding","app"])") {
    return await(dao.record("printer_not_responding", "error", "app", R"({"port":"COM3"})", mergeKey, id, at, 1234));
  }

  // The row must exist, since the first result is read without a check.
  MachineEventOutboxData row(const std::string& id) {
    return run([id](Session& s) {
      return MachineEventOutbox::map(s.select("SELECT * FROM machine_event_outbox WHERE id = ?", sqlArgs(id))[0]);
    });
  }

  MachineEventDao dao{database()};
  // The last argument is not zero, so a stored time that lost its smallest part would not compare
  // equal.
  const DateTime t = DateTime::utc(2025, 3, 1, 8, 0, 0, 0, 500);
};

TEST_F(MachineEventDaoTest, RepeatsWithinTheWindowMerge) {
  EXPECT_EQ(record("a", t), "a");
  // 599 seconds after the first event still merges, so the id "b" is not used and "a" comes back.
  // The next test shows that 601 seconds is too long.
  EXPECT_EQ(record("b", t.addSeconds(599)), "a");
  EXPECT_EQ(count("machine_event_outbox"), 1);
  EXPECT_EQ(row("a").count, 2);
  EXPECT_EQ(row("a").lastOccurredAt, t.addSeconds(599));
  EXPECT_EQ(row("a").occurredAt, t);
  // An occurrence before the latest one merges and leaves it.
  EXPECT_EQ(record("c", t.addSeconds(-10)), "a");
  EXPECT_EQ(row("a").lastOccurredAt, t.addSeconds(599));
  EXPECT_EQ(row("a").count, 3);
  // Another merge key is another row.
  EXPECT_EQ(record("d", t, R"(["printer_not_responding","module"])"), "d");
}

TEST_F(MachineEventDaoTest, AGapOfMoreThanTheWindowStartsANewRow) {
  record("a", t);
  EXPECT_EQ(record("b", t.addSeconds(601)), "b");
  EXPECT_EQ(count("machine_event_outbox"), 2);
  EXPECT_EQ(row("b").count, 1);
  EXPECT_EQ(row("b").refusals, 0);
  EXPECT_EQ(row("b").value, std::nullopt);
  EXPECT_EQ(row("b").build, 1234);
}

TEST_F(MachineEventDaoTest, TheThousandAndFirstRowDropsTheOldest) {
  // 1000 rows of distinct merge keys, stored in one go (the oldest is "e0").
  transaction([this](Session& s) {
    // Each row is one microsecond younger than the one before, which gives a strict order of age,
    // and each has its own merge key so that none could merge.
    for (int i = 0; i < 1000; ++i) {
      s.insert(forInsert(MachineEventOutboxCompanion::insert(
          {.id = std::string("e").append(std::to_string(i)), .type = "t", .severity = "info", .source = "app",
           .occurredAt = t.addMicroseconds(i), .lastOccurredAt = t.addMicroseconds(i), .value = std::nullopt,
           .details = "{}", .mergeKey = std::string("[\"k").append(std::to_string(i)).append("\"]"), .build = std::nullopt})));
    }
  });
  // The key k5 belongs to e5, so the event merges there and the table stays at 1000 rows without
  // losing e0.
  record("merge", t, "[\"k5\"]");
  EXPECT_EQ(count("machine_event_outbox"), 1000) << "a merge deletes nothing";
  // This event matches no stored merge key. It would be row 1001, so the oldest row, e0, makes
  // room for it.
  record("new", t.addSeconds(5000));
  EXPECT_EQ(count("machine_event_outbox"), 1000);
  EXPECT_TRUE(isNull(cell("SELECT id FROM machine_event_outbox WHERE id = 'e0'")));
  EXPECT_EQ(cell("SELECT id FROM machine_event_outbox WHERE id = 'e1'"), SqlValue(std::string("e1")));

  // A batch holds at most 100 rows, oldest first. With e0 gone it runs from e1 to e100.
  auto batch = await(dao.pending());
  ASSERT_EQ(batch.size(), 100u);
  EXPECT_EQ(batch.front().id, "e1");
  EXPECT_EQ(batch.back().id, "e100");
}

TEST_F(MachineEventDaoTest, SendingLeavesWhatWasMergedMeanwhile) {
  record("a", t);
  record("x", t.addSeconds(1));
  record("y", t.addSeconds(2));
  // This copy stands for what was sent. Its count of 3 is what markSent later sets against the
  // stored count.
  const MachineEventOutboxData sent = row("a");  // count 3
  record("z", t.addSeconds(3));
  record("w", t.addSeconds(4));  // count 5 now
  await(dao.markSent(sent, "fresh"));
  EXPECT_EQ(count("machine_event_outbox"), 1);
  const MachineEventOutboxData rest = row("fresh");
  // Five events stored less three sent leave two, kept in a new row under the id passed to
  // markSent. That row begins at the last time already sent and has no refusals.
  EXPECT_EQ(rest.count, 2);
  EXPECT_EQ(rest.occurredAt, sent.lastOccurredAt);
  EXPECT_EQ(rest.lastOccurredAt, t.addSeconds(4));
  EXPECT_EQ(rest.refusals, 0);
  EXPECT_EQ(rest.mergeKey, sent.mergeKey);

  // The count sent equals the count stored, so the row is deleted and the id "unused" stays
  // unused. Settling it once more finds no row and does nothing.
  await(dao.markSent(rest, "unused"));
  EXPECT_EQ(count("machine_event_outbox"), 0) << "nothing merged meanwhile";
  EXPECT_NO_THROW(await(dao.markSent(rest, "unused")));
}

TEST_F(MachineEventDaoTest, ABatchSentSettlesEachRowAsOneWould) {
  record("a", t);
  record("b", t.addSeconds(1), R"(["other"])");
  record("c", t.addSeconds(2), R"(["third"])");
  const std::vector<MachineEventOutboxData> sent = {row("a"), row("b")};
  record("x", t.addSeconds(3));  // merged into "a" while it was on its way
  // The ids run parallel to the rows sent. Row "a" gained one event meanwhile, which moves to
  // "fresh-a"; row "b" gained none, so "fresh-b" is never stored. With "c" this makes two rows.
  await(dao.markSent(sent, {"fresh-a", "fresh-b"}));
  EXPECT_EQ(count("machine_event_outbox"), 2);
  EXPECT_EQ(row("fresh-a").count, 1);
  EXPECT_EQ(row("fresh-a").lastOccurredAt, t.addSeconds(3));
  EXPECT_EQ(row("c").count, 1) << "a row not sent stays as it is";
  // Lists of different length are refused before anything is changed.
  EXPECT_THROW(await(dao.markSent(std::vector<MachineEventOutboxData>{row("c")}, std::vector<std::string>{})),
               std::invalid_argument);
  EXPECT_EQ(count("machine_event_outbox"), 2);
}

// A drain reads the next batch while earlier ones are on their way: a read
// that skips the rows on their way takes only other rows, and rows that
// occur meanwhile go with them.
TEST_F(MachineEventDaoTest, ABatchReadWhileOthersAreOnTheirWayTakesOtherRows) {
  transaction([this](Session& s) {
    for (int i = 0; i < 150; ++i) {
      s.insert(forInsert(MachineEventOutboxCompanion::insert(
          {.id = "e" + std::to_string(i), .type = "t", .severity = "info", .source = "app",
           .occurredAt = t.addSeconds(i), .lastOccurredAt = t.addSeconds(i), .value = std::nullopt,
           .details = "{}", .mergeKey = "[\"k" + std::to_string(i) + "\"]", .build = std::nullopt})));
    }
  });
  const auto idsOf = [](const std::vector<MachineEventOutboxData>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    return ids;
  };
  const std::vector<MachineEventOutboxData> first = await(dao.takeForSending());
  ASSERT_EQ(first.size(), 100u);
  EXPECT_EQ(first.front().id, "e0");
  EXPECT_EQ(first.back().id, "e99");
  // Occurs again while its row is on its way: a row of its own.
  EXPECT_EQ(record("late", t.addSeconds(200), "[\"k5\"]"), "late");

  const std::vector<std::string> firstIds = idsOf(first);
  std::set<std::string> onTheirWay(firstIds.begin(), firstIds.end());
  // Skipping the first 100 leaves e100 to e149 and then "late", 51 rows. "late" comes last because
  // it occurred at 200 seconds, after e149.
  const std::vector<MachineEventOutboxData> second = await(dao.takeForSending(onTheirWay));
  std::vector<std::string> expected;
  for (int i = 100; i < 150; ++i) expected.push_back("e" + std::to_string(i));
  expected.push_back("late");
  EXPECT_EQ(idsOf(second), expected) << "no row of the batch on its way";
  for (const auto& id : expected) onTheirWay.insert(id);
  EXPECT_TRUE(await(dao.takeForSending(onTheirWay)).empty()) << "every row is on its way";

  // The second batch settles first; the first comes back unsent and is
  // taken again, with nothing of the second.
  await(dao.markSent(second, std::vector<std::string>(second.size(), "never")));
  // Once put back, the rows can be taken again without a skip list, in the same order as before.
  dao.putBack(firstIds);
  EXPECT_EQ(idsOf(await(dao.takeForSending())), firstIds);
  std::vector<std::string> fresh;
  for (std::size_t i = 0; i < first.size(); ++i) fresh.push_back("fresh" + std::to_string(i));
  await(dao.markSent(first, fresh));
  // Nothing merged into either batch, so none of the replacement ids passed to markSent became a
  // row.
  EXPECT_EQ(count("machine_event_outbox"), 0);
}

TEST_F(MachineEventDaoTest, TheFifthRefusalDropsTheRow) {
  record("a", t);
  for (int refusal = 1; refusal <= 4; ++refusal) {
    // An empty result means that no row was dropped; the refusal is only counted.
    EXPECT_EQ(await(dao.markRefused("a")), std::nullopt);
    EXPECT_EQ(row("a").refusals, refusal);
  }
  auto dropped = await(dao.markRefused("a"));
  ASSERT_TRUE(dropped.has_value());
  // The fifth refusal deletes the row and returns it as it was last stored, so it shows 4 refusals
  // and not 5.
  EXPECT_EQ(dropped->refusals, 4);
  EXPECT_EQ(count("machine_event_outbox"), 0);
  // A row that is already gone also gives an empty result, so a caller cannot tell this from a
  // refusal that was merely counted.
  EXPECT_EQ(await(dao.markRefused("a")), std::nullopt);
}
