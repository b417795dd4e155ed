// The active harvest-object session holder over the real backend client:
// what it holds after a restore, a selection and an end, that it tells only
// real changes, and the title it gives a session.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "../forwarding/forwarding_fixture.h"
#include "services/harvest_object/active_harvest_session.h"
#include "services/harvest_object/object_marking.h"

namespace {

using shared_kernel::HarvestObjectId;
using shared_kernel::HarvestSubObjectId;
using services::ActiveHarvestSession;

class ActiveHarvestSessionTest : public forwarding_test::MirrorTest {
 protected:
  // Sub-object 4 belongs to object 17, object 18 has no sub-object, and no object 19 is inserted.
  // The tests below rely on all three.
  ActiveHarvestSessionTest() {
    sql("INSERT INTO harvest_object (id, object_user_id, contract_number, object_name) VALUES "
        "(17, '12345678', 'K-1', 'Norrskogen'), (18, '99', 'K-2', 'Ås');"
        "INSERT INTO harvest_sub_object (id, harvest_object_id, sub_object_user_id, sub_object_name) VALUES "
        "(4, 17, 'S-4', 'Del 4');");
  }

  // Being a member, the holder is built before the constructor body inserts the rows, so it has to
  // find them through the client later.
  ActiveHarvestSession holder{*client};
};

TEST_F(ActiveHarvestSessionTest, HoldsWhatIsRestoredSelectedAndEndedAndTellsOnlyChanges) {
  QSignalSpy changed(&holder, &ActiveHarvestSession::changed);
  // Nothing is stored yet, so the restore goes from no session to no session, and that must not
  // emit the signal.
  EXPECT_EQ(run(holder.restore()), std::nullopt);
  EXPECT_EQ(changed.count(), 0);

  addAccount();
  signIn();
  // Selecting needs an account that is signed in. The task's result is the stored session, which
  // the holder must hold unchanged.
  const auto saved = run(holder.select(HarvestObjectId{17}, HarvestSubObjectId{4}));
  ASSERT_TRUE(holder.current());
  EXPECT_EQ(*holder.current(), saved);
  EXPECT_EQ(saved.harvestSubObjectId, HarvestSubObjectId{4});
  EXPECT_EQ(changed.count(), 1);

  // A restore of the same stored session is no change; a second holder
  // over the same store reads it.
  EXPECT_EQ(run(holder.restore()), saved);
  EXPECT_EQ(changed.count(), 1);
  ActiveHarvestSession other(*client);
  EXPECT_EQ(run(other.restore()), saved);

  run(holder.end());
  EXPECT_EQ(holder.current(), std::nullopt);
  EXPECT_EQ(changed.count(), 2);
  // The second holder read the session earlier and still has its own copy. Only another read of
  // the store can tell it that the first holder ended it.
  EXPECT_EQ(run(other.restore()), std::nullopt);
}

TEST_F(ActiveHarvestSessionTest, SelectingWhileSignedOutFailsAndHoldsNothing) {
  EXPECT_FALSE(holder.signedIn());
  // The failed selection must leave neither a session in memory nor a stored one, so a restore is
  // tried as well.
  EXPECT_ANY_THROW(run(holder.select(HarvestObjectId{18}, std::nullopt)));
  EXPECT_EQ(holder.current(), std::nullopt);
  EXPECT_EQ(run(holder.restore()), std::nullopt);
}

TEST_F(ActiveHarvestSessionTest, TitleNamesTheObjectAndItsSubObjectWhileMirrored) {
  const struct {
    std::int64_t object;
    std::optional<std::int64_t> sub;
    std::optional<std::string> title;
  } cases[] = {{17, 4, "Norrskogen - Del 4"}, {17, std::nullopt, "Norrskogen"}, {18, std::nullopt, "Ås"},
               {19, std::nullopt, std::nullopt}};
  // The title is looked up from the ids of the session passed in, with nothing selected in the
  // holder. Object 19 has no row and gives no title at all, not an empty one.
  for (const auto& c : cases) {
    shared_kernel::HarvestObjectSession session;
    session.harvestObjectId = HarvestObjectId{c.object};
    if (c.sub) session.harvestSubObjectId = HarvestSubObjectId{*c.sub};
    EXPECT_EQ(run(holder.titleOf(session)), c.title) << c.object;
  }
}

TEST(ObjectMarking, DefaultRow1IsTheLastFourCharactersOfTheObjectUserId) {
  const struct {
    const char* userId;
    const char* row1;
  } cases[] = {{"12345678", "5678"}, {"1234", "1234"}, {"12", "12"}, {"12345", "2345"}, {"", ""}};
  // An id of four characters or fewer is used whole, so "12" stays "12", while "12345" loses its
  // first character.
  for (const auto& c : cases) {
    EXPECT_EQ(services::ObjectMarking::defaultRow1(QString::fromLatin1(c.userId)), QString::fromLatin1(c.row1))
        << c.userId;
  }
  shared_kernel::HarvestObjectSession session;
  session.harvestObjectId = HarvestObjectId{17};
  // The second colon stays when there is no sub-object, so the object alone and its sub-object 4
  // get different keys.
  EXPECT_EQ(services::ObjectMarking::row1Key(session), "markingRow1:17:");
  session.harvestSubObjectId = HarvestSubObjectId{4};
  EXPECT_EQ(services::ObjectMarking::row1Key(session), "markingRow1:17:4");
}

}  // namespace
