// A sign-out whose outbox drains cannot reach the backend keeps every unsent
// row (with what it refers to) for the next sign-in, and clears the rest.

#include "client_fixture.h"
#include "local_db/dao/dao_support.h"

namespace quorvane_api_test {
namespace {

using shared_kernel::HarvestObjectId;

// Signs in an account, fills the local outboxes with sent and unsent rows, signs out and counts
// what is left in the local database. One test makes the flush before the sign-out fail, checks
// that unsent rows and the rows they refer to survive, then signs in again and lets the client
// send the kept marking and measurement. The other marks everything as sent first and expects
// empty tables. The constructor's order matters: the account and the mirrored objects come before
// the outbox rows that refer to them.
class SignOutOutboxTest : public ClientTest {
 protected:
  SignOutOutboxTest() {
    addAccount();
    signIn();
    mirrorTwoObjects(2, 2);
    seedOutboxes();
  }

  // Leaves six unsent rows, the number the sign-out log reports: a marking, a measurement, a
  // landing, load-unsent, the groups of object 170 and a setting. load-sent and group-2 are their
  // sent counterparts.
  void seedOutboxes() {
    const auto now = clock.nowUtc();
    seedMarkingsAndMeasurement();

    auto& forwarding = local().forwardingDao();
    run(forwarding.insertLanding(170, "landing-1", 1, 62.0, 17.0));
    run(forwarding.insertLoad("[]", 170, std::nullopt, "load-unsent", 1, now));
    run(forwarding.insertLoad("[]", 170, std::nullopt, "load-sent", 1, now));
    run(forwarding.markLoadSynced("load-sent", std::nullopt));

    auto& groups = local().assortmentGroupDao();
    // The last argument decides whether the change still has to be sent: true leaves object 170
    // pending, false stores group-2 as already settled, so the sign-out may clear it.
    run(groups.replaceGroups({{{"group-1", 1, 170, "Saw logs"}, {{"group-1", 170, 17, 1}}}}, 170, 1, true));
    run(groups.replaceGroups({{{"group-2", 1, 180, "Pulp"}, {{"group-2", 180, 18, 2}}}}, 180, 1, false));

    auto& settings = local().userSettingsDao();
    // A setting value refers to a definition and a release, and both refer to the application, so
    // the parents are created first and their ids passed on.
    const auto application = run(settings.ensureApplicationExists());
    const auto release = run(settings.ensureReleaseExists(application.id));
    const auto definition = run(settings.ensureSettingMetadataExists(
        application.id, {"printer.speed", "int", "Speed", "Print speed", "3", "1", "9", "[]"}));
    run(settings.insertSettingValue(definition.id, "user-7", "5", release.id));
  }

  // Queries the database directly, so the result does not depend on what the DAOs filter out.
  std::int64_t count(const std::string& sql) {
    return run(local().database().run([sql](local_db::Session& s) { return local_db::readCount(s, sql); }));
  }
};

TEST_F(SignOutOutboxTest, UnsentRowsSurviveASignOutWhoseFlushFailedAndWaitForTheNextSignIn) {
  // The co_return is never reached, but it makes the lambda a coroutine. Without it the exception
  // would leave the call itself instead of arriving when the task is awaited.
  client->drainForwarding = []() -> QCoro::Task<> {
    throw remote_db::TransportError("offline");
    co_return;
  };
  // signOut() must not throw although the flush fails, so the captured log is where the failure
  // and the number of kept rows can be seen.
  testing::internal::CaptureStdout();
  run(client->authentication.signOut());
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("AuthenticationFeature: pre-sign-out flush failed: offline"), std::string::npos);
  EXPECT_NE(output.find("sign-out kept 6 unsent outbox rows"), std::string::npos) << output;

  // The account is gone ...
  EXPECT_FALSE(cachedSession());
  EXPECT_EQ(count("SELECT COUNT(*) FROM organization"), 0);
  // ... the sent rows and the mirror nothing refers to too ...
  EXPECT_EQ(count("SELECT COUNT(*) FROM harvest_object_unique_printer_mark"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM forwarder_load WHERE id = 'load-sent'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM assortment_group WHERE id = 'group-2'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stem WHERE machine_id = 18"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM harvest_object WHERE id = 180"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stem"), 1) << "only the measured log's stem stays";
  EXPECT_EQ(count("SELECT COUNT(*) FROM log"), 1);
  // ... the unsent rows stay, with the user their setting belongs to.
  EXPECT_EQ(count("SELECT COUNT(*) FROM system_user WHERE id = 'user-7'"), 1);

  // After signing in again the drains find them.
  signIn();
  EXPECT_EQ(run(local().harvestObjectUniquePrinterMarkDao().loadUnsynced()).size(), 1u);
  EXPECT_EQ(run(local().controlMeasurementDao().loadUnsynced()).size(), 1u);
  const auto loads = run(local().forwardingDao().unsyncedLoads());
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].id, "load-unsent");
  EXPECT_EQ(run(local().forwardingDao().unsyncedLandings()).size(), 1u);
  EXPECT_EQ(run(local().assortmentGroupDao().pending()).size(), 1u);
  // The pending entry is checked together with the groups it covers, since an entry whose groups
  // were cleared would have nothing to send.
  EXPECT_EQ(run(local().assortmentGroupDao().getGroups(170)).size(), 1u);
  EXPECT_EQ(run(local().userSettingsDao().getUnsyncedSettings()).size(), 1u);

  // ... and the client's own drain sends the kept marking and measurement.
  std::vector<Json> markings;
  // The handlers below fill both vectors by reference. They are registered after the second
  // sign-in, so what they record comes from drainOutbox().
  std::vector<Json> measurements;
  fake.onRpc("create_printer_marking", [&](const fake_backend::RpcRequest& call) {
    markings.push_back(call.params);
    return Json("marking stored");
  });
  fake.onRpc("create_control_measurement", [&](const fake_backend::RpcRequest& call) {
    measurements.push_back(call.params);
    return Json("measurement stored");
  });
  run(client->controlMeasurement.drainOutbox());
  ASSERT_EQ(markings.size(), 1u);
  EXPECT_EQ(markings[0]["p_marking_row_2"], "ABC");
  EXPECT_EQ(measurements.size(), 1u);
  EXPECT_TRUE(run(local().harvestObjectUniquePrinterMarkDao().loadUnsynced()).empty());
  EXPECT_TRUE(run(local().controlMeasurementDao().loadUnsynced()).empty());
}

TEST_F(SignOutOutboxTest, ASignOutWithEverythingSentLeavesNothingOfTheAccount) {
  const auto now = clock.nowUtc();
  // Settles by hand what seedOutboxes() left unsent, one outbox after the other, so the sign-out
  // has nothing to send and no reason to keep a row.
  run(local().harvestObjectUniquePrinterMarkDao().markSynced(
      run(local().harvestObjectUniquePrinterMarkDao().loadUnsynced()), now));
  run(local().controlMeasurementDao().markSynced({"cm-1"}, now));
  run(local().forwardingDao().markLoadSynced("load-unsent", std::nullopt));
  for (const auto& landing : run(local().forwardingDao().unsyncedLandings())) {
    run(local().forwardingDao().markLandingSynced(landing));
  }
  // markSaved() takes the change time of the entry it settles, so that is read from pending()
  // first. Index 0 relies on the seed leaving one pending object, 170.
  run(local().assortmentGroupDao().markSaved(170, run(local().assortmentGroupDao().pending())[0].changedAt));
  std::vector<shared_kernel::ApplicationSettingId> settings;
  for (const auto& setting : run(local().userSettingsDao().getUnsyncedSettings())) settings.push_back(setting.id);
  run(local().userSettingsDao().markAsSynced(settings));

  run(client->authentication.signOut());
  // The list also holds tables such as stem, machine and system_user, whose rows outlive a
  // sign-out only while an unsent row refers to them.
  for (const char* table : {"harvest_object_unique_printer_mark", "control_measurement", "forwarder_load", "landing",
                            "assortment_group", "application_setting", "system_user", "stem", "log", "harvest_object",
                            "machine", "auth_session"}) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
}

}  // namespace
}  // namespace quorvane_api_test
