// The forwarding service following loads of a real database, with the fake
// backend for claims and drains and the manual clock for positions.
#include <gtest/gtest.h>

#include "foundation/logger.h"
#include "service_fixture.h"

using forwarding_test::kMassa;
using forwarding_test::kOrigin;
using forwarding_test::kTimmer;
using forwarding_test::offset;
using forwarding_test::ServiceTest;
using local_db::LogRef;

TEST_F(ServiceTest, ClaimsThePileItStoodBesideAndPublishesProgress) {
  startService();
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  ASSERT_EQ(service->progress()->assortments.size(), 2u);
  // A followed load starts with an entry per assortment: no logs, no volume and no landing.
  EXPECT_EQ(service->progress()->assortments[0], (services::LoadAssortmentProgress{kTimmer, 0, 0.0, std::nullopt}));
  EXPECT_EQ(service->piles().size(), 2u);

  // Ten seconds 8 m from pile A, at a standstill.
  standAt(offset(kOrigin, -8, 0), 11);
  ASSERT_TRUE(waitFor([&] { return logsOf(kTimmer) == 4; })) << logs.dump();
  EXPECT_EQ(logs.count(foundation::Level::info, "forwarding: 4 logs into load " + load.id), 1);
  EXPECT_GT(service->progress()->assortments[0].volumeM3, 0.0);
  // Two stems with two logs each make the four claims, all of the Timmer assortment. The Massa
  // pile stays open, as the pile check below shows.
  EXPECT_EQ(service->claimed(), (std::unordered_set<LogRef>{ref(1, 1), ref(1, 2), ref(2, 1), ref(2, 2)}));
  // hauled leaves out what this load has claimed itself. Without a load the same claims would all
  // count as hauled.
  EXPECT_TRUE(service->hauled().empty()) << "the claimed logs are on board";
  ASSERT_EQ(service->piles().size(), 1u);
  EXPECT_EQ(service->piles().begin()->second.assortment.key, kMassa);
  // All the positions of the standstill collapse into a single track point.
  EXPECT_EQ(service->trackPoints().size(), 1u);
  // The claims reach the backend through the outbox.
  EXPECT_TRUE(waitFor([&] { return fake.table("forwarder_load_log").size() == 4; }));

  // A changed row of the same load leaves everything as it is.
  const auto track = service->trackPoints();
  // Copies, because the service's own values could change under the comparison.
  const auto progress = *service->progress();
  // A watch of the test's own shows when the changed row has been read again. Without it the
  // checks below could pass before the change had arrived.
  auto watch = client->forwarding.watchActiveLoad();
  int emissions = 0;
  QObject::connect(watch.get(), &quorvane_api::WatchStreamBase::changed, [&] { ++emissions; });
  ASSERT_TRUE(waitFor([&] { return watch->value().has_value(); }));
  write("UPDATE forwarder_load SET assortment_keys = '[\"" + std::string(kTimmer) + "\"]'", "forwarder_load");
  ASSERT_TRUE(waitFor([&] { return emissions > 0 && watch->value() && *watch->value() &&
                                   (*watch->value())->assortmentKeys.size() == 1; }));
  // Lets the service handle the same change before it is checked that nothing moved.
  QCoreApplication::processEvents();
  EXPECT_TRUE(service->trackPoints() == track);
  // The row now names one assortment, but progress still has both: a change to a load already
  // followed doesn't start it over.
  EXPECT_EQ(*service->progress(), progress);
  EXPECT_EQ(service->piles().size(), 1u);
  standAt(offset(kOrigin, 0, 10), 1);
  EXPECT_EQ(service->trackPoints().size(), 2u) << "positions still followed";
}

TEST_F(ServiceTest, WithEveryAssortmentDownPositionsOnlyExtendTheTrack) {
  startService();
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  sql("INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, created_at) VALUES "
      "('L', 9, 1, 62.1, 17.1, '2025-03-01T08:00:00.000Z')");
  // Both drops go in with one statement, through write, so that the service is told of them. The
  // landing they refer to is there already.
  write("INSERT INTO forwarder_load_drop VALUES ('" + load.id + "', '" + kTimmer +
            "', 'L', '2025-03-01T08:00:00.000Z', NULL), ('" + load.id + "', '" + kMassa +
            "', 'L', '2025-03-01T08:00:00.000Z', NULL)",
        "forwarder_load_drop");
  // An assortment with a landing is no longer on board, so two drops empty the list.
  ASSERT_TRUE(waitFor([&] { return service->progress()->onBoard().empty(); }));
  EXPECT_EQ(service->progress()->assortments[1].landingId, "L");
  EXPECT_TRUE(service->piles().empty());
  // The fixes lie 3 m apart along a line of 33 m past pile A. That is far enough for a track point
  // each, so twelve fixes give twelve points.
  for (int i = 0; i < 12; ++i) fix(offset(kOrigin, -8 + 0.01 * i, i * 3.0));
  EXPECT_EQ(service->trackPoints().size(), 12u);
  EXPECT_EQ(logs.count("logs into load"), 0);
  EXPECT_TRUE(service->claimed().empty());
}

TEST_F(ServiceTest, ALoadWithoutStemsAndClaimsWithoutALoad) {
  claimedElsewhere(1, {ref(3, 1)});
  startService();
  // Claims can be read for a harvest object without following a load. They belong to another load,
  // so claimed and hauled come out equal.
  run(service->refreshClaimed(1));
  EXPECT_EQ(service->claimed(), std::unordered_set<LogRef>{ref(3, 1)});
  EXPECT_EQ(service->hauled(), service->claimed()) << "no load: nothing on board";

  const auto load = startLoad({"product:8:1"}, 2);
  ASSERT_TRUE(followed(load.id));
  // The new load is on object 2, which has no stems, and the claim read for object 1 has to go.
  // stems is dereferenced, as it holds an empty list here and not null.
  ASSERT_TRUE(waitFor([&] { return service->stems()->empty() && service->claimed().empty(); }));
  EXPECT_EQ(service->progress()->assortments,
            (std::vector<services::LoadAssortmentProgress>{{"product:8:1", 0, 0.0, std::nullopt}}));
  EXPECT_TRUE(service->piles().empty());
}

TEST_F(ServiceTest, ANewerLoadDuringTheReadsOfAnOlderOneKeepsNothingOfIt) {
  // Harvest object 2: machine object 5:1 with one stem of product 1.
  addMachineObject(5, 1, 2);
  addStem(5, 1, 1, kOrigin.latitude, kOrigin.longitude, {{1, 1}});
  claimedElsewhere(1, {ref(1, 1)});
  // The older load's claims are answered late, once the test's clock has
  // moved on by 1.5 s.
  fake.setTimers(clock);
  fake.addFault(fake_backend::Fault::lateAnswer("/rest/v1/forwarder_load", std::chrono::milliseconds(1500)));
  startService();
  const auto older = startLoad({kTimmer});
  // The request has to be on its way before the newer load starts; otherwise there would be no
  // older read to overtake.
  ASSERT_TRUE(waitFor([&] { return !fake.requestsTo("/rest/v1/forwarder_load").empty(); }));
  // The load counts as active before its reads are done, while progress stays empty until then.
  ASSERT_EQ(service->activeLoadId(), older.id);
  EXPECT_FALSE(service->progress()) << "still reading";

  // A marking now belongs to the load being followed, not to none.
  shared_kernel::Position at;
  at.latitude = kOrigin.latitude;
  at.longitude = kOrigin.longitude;
  const auto link = run(service->linkForMarking(at));
  // With one assortment on the load there is nothing to choose between, so the link carries its
  // key and no candidates.
  EXPECT_EQ(link, (services::MarkingLink{older.id, kTimmer, {}}));

  // One second sets the newer load apart in time from the older one, but is short of the 1.5 s
  // that the late answer waits for.
  clock.setUtc(clock.nowUtc().addSeconds(1));
  const auto newer = startLoad({"product:5:1"}, 2);
  ASSERT_TRUE(followed(newer.id));
  clock.advance(std::chrono::milliseconds(1500));
  // Wait for the older load's answer to have landed in the feature.
  ASSERT_TRUE(waitFor([&] { return run(client->forwarding.claimedOnObject(1)).contains(ref(1, 1)); }, 30000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(service->claimed().empty());
  ASSERT_EQ(service->stems()->size(), 1u);
  EXPECT_EQ(service->stems()->front().stem.machineId, 5);
  ASSERT_EQ(service->piles().size(), 1u);
  // A pile's key is made of machine, object and stem number followed by the assortment key: 5, 1,
  // 1 and product:5:1.
  EXPECT_EQ(service->piles().begin()->first, "5:1:1:product:5:1");
}

TEST_F(ServiceTest, AClaimThatCannotBeStoredIsClaimedLater) {
  startService();
  const auto load = startLoad({kTimmer});
  ASSERT_TRUE(followed(load.id));
  // The trigger makes SQLite refuse every insert of a claim, while reads and other tables go on
  // working.
  sql("CREATE TRIGGER refuse_claims BEFORE INSERT ON forwarder_load_log BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  standAt(offset(kOrigin, 5, 0), 11);
  ASSERT_TRUE(waitFor([&] { return logs.count(foundation::Level::warning, "forwarding: could not claim 4 logs into load") == 1; }))
      << logs.dump();
  EXPECT_EQ(logsOf(kTimmer), 0);
  // A refused claim is a warning and not an error, since the service will try it again.
  EXPECT_EQ(logs.count(foundation::Level::error, ""), 0) << logs.dump();

  sql("DROP TRIGGER refuse_claims");
  // One more position is enough for the retry; the standstill doesn't have to begin anew.
  standAt(offset(kOrigin, 5, 0), 1);
  ASSERT_TRUE(waitFor([&] { return logsOf(kTimmer) == 4; })) << logs.dump();
  // Twelve more positions on the same spot would be time enough for another claim. The line count
  // below would grow if one were made.
  standAt(offset(kOrigin, 5, 0), 12);
  EXPECT_EQ(logs.count("logs into load " + load.id), 3) << "one failed claim, one stored, never again";
}

TEST_F(ServiceTest, StoppingStoresTheTrackAndANewFollowMergesStoredAndJournaledPoints) {
  startService();
  const auto load = startLoad({kTimmer});
  ASSERT_TRUE(followed(load.id));
  for (int i = 0; i < 5; ++i) fix(offset(kOrigin, 100 + 5.0 * i, 0));
  // The process ends: nothing saved yet, the journal holds the points.
  service.reset();
  EXPECT_TRUE(run(client->forwarding.getLoadTrack(load.id)).empty());

  startService();
  ASSERT_TRUE(followed(load.id));
  ASSERT_TRUE(waitFor([&] { return service->trackPoints().size() == 5; }));
  // The last point was at 120 m, so this one is 10 m further on and becomes the sixth, after the
  // five from the journal.
  fix(offset(kOrigin, 130, 0));
  EXPECT_EQ(service->trackPoints().size(), 6u);
  run(service->shutDown());
  EXPECT_EQ(run(client->forwarding.getLoadTrack(load.id)).size(), 6u);
  // Once the whole track is stored the journal has done its work and its file is gone.
  EXPECT_FALSE(std::filesystem::exists(services::TrackJournal::fileFor(dir.path(), load.id)));
}
