// The harvest sync against the fake backend: organizations one after the
// other, shared objects that may fail alone, the prune, the published states
// and the single flight.

#include "machine_fixture.h"
#include "services/process/replaying.h"

namespace machine_test {
namespace {

using services::HarvestSyncPhase;
using services::HarvestSyncState;

class HarvestSyncTest : public MachineFixture {
 protected:
  HarvestSyncTest() {
    services::follow(*sync, &context, [this](const HarvestSyncState& state) { states.push_back(state); });
  }

  // Mirrors object 9:9 (harvest object 99), which no organization lists.
  void mirrorStaleObject() {
    quorvane_api::PublicHarvestObject stale;
    stale.harvestObjectId = 99;
    stale.machineId = 9;
    stale.objectKey = 9;
    run(client->organization.syncObjectDetail({stale}));
    ASSERT_TRUE(mirrored(99));
  }

  QObject context;
  std::vector<HarvestSyncState> states;
};

TEST_F(HarvestSyncTest, MirrorsEveryOrganizationAndTheSharedObjectsThenPrunes) {
  pair();
  addOrganization(1, 17, {1, 2});
  addOrganization(2, 18, {1});
  fake.onRpc("list_shared_harvest_objects", [](const fake_backend::RpcRequest&) {
    Json row = quorvane_api_test::listedObject(191, 19, 1, 1, 1);
    row["harvester_organization_id"] = 5;
    Json own = quorvane_api_test::listedObject(171, 17, 1, 1, 1);
    own["harvester_organization_id"] = 1;
    return Json::array({row, own});
  });
  mirrorStaleObject();

  run(sync->sync());

  EXPECT_EQ(states, (std::vector<HarvestSyncState>{{HarvestSyncPhase::idle, 0, std::nullopt},
                                                   {HarvestSyncPhase::syncing, 0, std::nullopt},
                                                   {HarvestSyncPhase::done, 4, std::nullopt}}));
  for (std::int64_t id : {171, 172, 181, 191}) EXPECT_TRUE(mirrored(id)) << id;
  EXPECT_FALSE(mirrored(99));
  EXPECT_EQ(logs.count(foundation::Level::info, "HarvestSync: starting (automatic)"), 1);
  EXPECT_EQ(logs.count(foundation::Level::info, "HarvestSync: 1 object(s) shared by another company"), 1);
  EXPECT_EQ(logs.count(foundation::Level::info, "HarvestSync: done, 4 harvest object(s) available offline (1 shared)"),
            1)
      << logs.dump();
}

TEST_F(HarvestSyncTest, FailingSharedListingStillEndsDoneWithTheOwnObjects) {
  pair();
  addOrganization(1, 17, {1, 2});
  mirrorStaleObject();
  fake.addFault(fake_backend::Fault::errorAnswer("/rest/v1/rpc/list_shared_harvest_objects", 500, "XX000"));

  run(sync->sync());

  EXPECT_EQ(sync->current(), (HarvestSyncState{HarvestSyncPhase::done, 2, std::nullopt}));
  EXPECT_TRUE(mirrored(171));
  EXPECT_TRUE(mirrored(172));
  EXPECT_FALSE(mirrored(99)) << "the prune keeps only the own objects";
  EXPECT_EQ(logs.count(foundation::Level::warning, "HarvestSync: shared objects unavailable (ignored): "), 1);
  EXPECT_EQ(logs.count("HarvestSync: done, 2 harvest object(s) available offline"), 1);
  EXPECT_EQ(logs.count("shared)"), 0);
}

TEST_F(HarvestSyncTest, AFailingOrganizationListEndsTheRunWithoutAPrune) {
  pair();
  addOrganization(1, 17, {1});
  addOrganization(2, 18, {1});
  failingOrganization = 2;
  mirrorStaleObject();

  run(sync->sync());

  // The server's error is told as such, by its code; its text goes to the
  // log only.
  EXPECT_EQ(sync->current(), (HarvestSyncState{HarvestSyncPhase::failed, 0, services::sync_failures::serverError}));
  EXPECT_TRUE(mirrored(171)) << "the first organization's objects stay";
  EXPECT_TRUE(mirrored(99)) << "nothing is pruned";
  EXPECT_EQ(logs.count(foundation::Level::error, "HarvestSync: failed, mirror left as it was: "), 1);
  EXPECT_EQ(logs.count("organization listing broke"), 1) << logs.dump();
}

// What the sync tells as the server's trouble is what the outbox drains
// try again later (remote_db::isServerFailure): a server error, a rate limit
// and a request time-out are told so and counted as a failed try; a refusal
// of the request is neither.
TEST_F(HarvestSyncTest, AFailureTriedAgainLaterIsToldAsTheServersTrouble) {
  pair();
  addOrganization(1, 17, {1});
  int failedTries = 0;
  client->backendAvailability.onFailedTry = [&] { ++failedTries; };
  const struct {
    int status;
    const char* code;
    bool triedAgain;
  } cases[] = {
      {500, "XX000", true},   {502, "", true},        {503, "", true},
      {429, "", true},        {408, "", true},        {400, "22P02", false},
  };
  for (const auto& c : cases) {
    fake.clearFaults();
    auto fault = fake_backend::Fault::errorAnswer("/rest/v1/rpc/list_org_harvest_objects", c.status, c.code);
    fault.times = -1;
    fake.addFault(fault);
    failedTries = 0;
    run(sync->sync(true));
    ASSERT_EQ(sync->current().phase, HarvestSyncPhase::failed) << c.status;
    EXPECT_EQ(sync->current().failure == services::sync_failures::serverError, c.triedAgain)
        << c.status << ": " << sync->current().toString();
    EXPECT_EQ(failedTries > 0, c.triedAgain) << c.status;
  }
  client->backendAvailability.onFailedTry = nullptr;
}

TEST_F(HarvestSyncTest, PreconditionsFailWithTheirOwnText) {
  // Not paired: no backend call at all, also for a user-initiated run.
  client->backendAvailability.markUnreachable();
  fake.clearRequests();
  run(sync->sync(true));
  EXPECT_EQ(sync->current(), (HarvestSyncState{HarvestSyncPhase::failed, 0, services::sync_failures::notPaired}));
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_FALSE(client->backendAvailability.isUnreachable()) << "a user-initiated run clears the mark first";
  EXPECT_EQ(logs.count(foundation::Level::warning, "HarvestSync: no session, nothing to sync against"), 1);
  EXPECT_EQ(logs.count("HarvestSync: starting (user-initiated)"), 1);

  // Paired, but a member of no organization.
  pair();
  run(sync->sync());
  EXPECT_EQ(sync->current(),
            (HarvestSyncState{HarvestSyncPhase::failed, 0, services::sync_failures::noOrganization}));
  EXPECT_EQ(logs.count(foundation::Level::warning, "HarvestSync: signed in, but a member of no organization"), 1);
}

TEST_F(HarvestSyncTest, ASecondTriggerDuringARunIsDropped) {
  pair();
  addOrganization(1, 17, {1});

  auto first = sync->sync();
  auto second = sync->sync(true);
  run(std::move(second));
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::syncing);
  run(std::move(first));

  EXPECT_EQ(logs.count(foundation::Level::info, "HarvestSync: already running, ignoring this trigger"), 1);
  EXPECT_EQ(std::count_if(states.begin(), states.end(),
                          [](const HarvestSyncState& s) { return s.phase == HarvestSyncPhase::syncing; }),
            1);
  EXPECT_EQ(sync->current(), (HarvestSyncState{HarvestSyncPhase::done, 1, std::nullopt}));

  // A run after the end starts again.
  run(sync->sync());
  EXPECT_EQ(logs.count("HarvestSync: starting"), 2);
}

}  // namespace
}  // namespace machine_test
