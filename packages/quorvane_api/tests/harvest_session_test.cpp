// The operator's harvest-object selection, stamped with the current user.

#include "client_fixture.h"
#include "local_db/dao/dao_support.h"

namespace quorvane_api_test {
namespace {

using shared_kernel::HarvestObjectId;

// Runs the client's harvest session against a signed-in account with two mirrored objects, then
// signs out to see whose identity a selection gets. With neither a sign-in nor a stored identity a
// selection must fail; with a stored identity it succeeds and carries that id. The helper reads
// the open row straight from the local table to see the stamped user.
class HarvestSessionTest : public ClientTest {
 protected:
  HarvestSessionTest() {
    addAccount();
    signIn();
    mirrorTwoObjects(1, 1);
  }

  // An open session is a row without an end time. Nullopt means either that no such row exists or
  // that its user is null.
  std::optional<std::string> openSessionUser() {
    return run(local().database().run([](local_db::Session& s) -> std::optional<std::string> {
      auto rows = s.select("SELECT system_user_id FROM harvest_object_session WHERE session_end_at IS NULL");
      if (rows.empty() || local_db::isNull(rows[0].at("system_user_id"))) return std::nullopt;
      return local_db::readText(rows[0].at("system_user_id"));
    }));
  }
};

TEST_F(HarvestSessionTest, SelectingWhileSignedOutFailsAndTheOpenSessionStays) {
  const auto selected = run(client->harvestSession.setActiveHarvestObject(HarvestObjectId{170}, std::nullopt));
  EXPECT_EQ(selected.harvestObjectId, HarvestObjectId{170});
  EXPECT_EQ(selected.sessionEndAt, std::nullopt);
  run(backend->signOut());

  try {
    run(client->harvestSession.setActiveHarvestObject(HarvestObjectId{180}, std::nullopt));
    FAIL() << "selected while signed out";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "cannot select a harvest object while signed out");
  }
  // The refused selection must not have closed the earlier session, so object 170 is still the
  // active one.
  const auto active = run(client->harvestSession.getActiveSession());
  ASSERT_TRUE(active);
  EXPECT_EQ(active->harvestObjectId, HarvestObjectId{170});
}

TEST_F(HarvestSessionTest, TheStoredIdentityStampsTheSelectionAndEndingClearsIt) {
  run(backend->signOut());
  // Set after signing out, so the stored identity is the one source left for the user id.
  client->remoteDatabase.userDao.setStoredIdentity("user-7");
  run(client->harvestSession.setActiveHarvestObject(HarvestObjectId{180}, std::nullopt));
  EXPECT_EQ(openSessionUser(), "user-7");
  EXPECT_EQ(run(client->harvestSession.getActiveSession())->harvestObjectId, HarvestObjectId{180});

  run(client->harvestSession.endActiveSession());
  EXPECT_EQ(run(client->harvestSession.getActiveSession()), std::nullopt);
}

}  // namespace
}  // namespace quorvane_api_test
