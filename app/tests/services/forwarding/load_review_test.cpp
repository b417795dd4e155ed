// The load review: which piles a load took, toggled by the driver, and its
// application to the active load through the real forwarding feature.
#include <gtest/gtest.h>

#include "service_fixture.h"

using forwarding_test::kMassa;
using forwarding_test::kOrigin;
using forwarding_test::kTimmer;
using forwarding_test::LogShape;
using forwarding_test::offset;
using forwarding_test::ServiceTest;
using forwarding_test::stemAt;
using local_db::LogRef;
using services::LoadReview;

namespace {

// LogRef takes the log key first and the stem number last, the reverse of this function's
// arguments: ref(3, 1) is log 1 of stem 3 on machine object 3:12.
LogRef ref(std::int64_t stem, std::int64_t log) { return {log, 3, 12, stem}; }

// Three stops of product 1, two logs each: stems 1, 2 and 3, 50 m apart.
std::shared_ptr<const std::vector<services::Stem>> threeStops() {
  // The 50 m between stems keeps each one a stop of its own, so every stem can form its own pile.
  return std::make_shared<const std::vector<services::Stem>>(std::vector<services::Stem>{
      stemAt(1, 0, {{}, {}}, 0), stemAt(2, 50, {{}, {}}, 5), stemAt(3, 100, {{}, {}}, 10)});
}

}  // namespace

TEST(LoadReview, PilesTakenToggledClaimedAndReleased) {
  const auto stems = threeStops();
  const std::vector<std::string> keys{"product:3:1"};
  // Stop 1: one log on this load, one free. Stop 2: both logs on another
  // load. Stop 3: both free.
  auto review = LoadReview::of(services::Assortments::ungrouped(), {ref(1, 1)}, {ref(1, 1), ref(2, 1), ref(2, 2)},
                               keys, stems);
  // Stop 2 has no log that this load holds or could take, so three stops leave two piles.
  ASSERT_EQ(review->piles().size(), 2u);
  const auto& mixed = review->piles()[0];
  const auto& free = review->piles()[1];
  EXPECT_EQ(mixed.id, "3:12:1:product:3:1");
  EXPECT_EQ(free.id, "3:12:3:product:3:1");
  // One log on the load is enough to make the whole pile taken, even with its other log still
  // free.
  EXPECT_TRUE(review->isTaken(mixed));
  EXPECT_FALSE(review->isTaken(free));
  // A taken pile doesn't claim its free log by itself. ref(1, 2) stays out until the driver
  // toggles something, and logCount below counts one log, not two.
  EXPECT_TRUE(review->toClaim().empty());
  EXPECT_TRUE(review->toRelease().empty());
  EXPECT_EQ(review->pileCount(), 1);
  EXPECT_EQ(review->logCount(), 1);

  int told = 0;
  QObject::connect(review.get(), &LoadReview::changed, [&] { ++told; });
  review->toggle(free);
  EXPECT_EQ(told, 1);
  // Switching on an untaken pile claims its free logs, each with the key of the pile's assortment.
  EXPECT_EQ(review->toClaim(), (std::map<LogRef, std::optional<std::string>>{{ref(3, 1), "product:3:1"},
                                                                           {ref(3, 2), "product:3:1"}}));
  EXPECT_TRUE(review->toRelease().empty());
  review->toggle(mixed);
  EXPECT_EQ(review->toRelease(), std::set<LogRef>{ref(1, 1)}) << "only its logs on the load";
  // A second toggle takes the first one back. With the mixed pile also off, nothing is taken and
  // all three totals are zero.
  review->toggle(free);
  EXPECT_EQ(review->pileCount(), 0);
  EXPECT_EQ(review->logCount(), 0);
  EXPECT_EQ(review->volumeM3(), 0.0);

  // A key that matches no product gives a review without piles, not a null pointer.
  EXPECT_TRUE(LoadReview::of(services::Assortments::ungrouped(), {}, {}, {"product:9:9"}, stems)->piles().empty());
}

TEST_F(ServiceTest, ApplyingAReviewClaimsFreeLogsAndReleasesSwitchedOffOnes) {
  startService();
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  // Pile A is on the load; pile B is free.
  standAt(offset(kOrigin, 3, 0), 11);
  ASSERT_TRUE(waitFor([&] { return logsOf(kTimmer) == 4; }));

  auto unchanged = service->review({kTimmer, kMassa});
  ASSERT_EQ(unchanged->piles().size(), 2u);
  // The claim of pile A has logged lines of its own, so the log is emptied before the count.
  logs.clear();
  run(service->applyReview(*unchanged));
  EXPECT_EQ(logs.count("review of load"), 0) << "no toggles: nothing done or logged";

  auto review = service->review({kTimmer, kMassa});
  const auto& a = review->piles()[0];
  const auto& b = review->piles()[1];
  ASSERT_EQ(a.pile.assortment.key, kTimmer);
  review->toggle(a);
  review->toggle(b);
  // One log of pile B is claimed by another load after the review was built.
  sql("INSERT INTO forwarder_load (id, organization_id, harvest_object_id, assortment_keys, started_at, unloaded_at) "
      "VALUES ('other-load', 9, 1, '[]', '2025-01-01T00:00:00.000Z', '2025-01-01T01:00:00.000Z')");
  run(client->forwarding.claimLogs("other-load", {{ref(3, 1), kMassa}}));
  // The service learns of the new claim here, but the review keeps the state it was built from.
  // Applying it has to compare the two.
  run(service->refreshClaimed(1));
  ASSERT_TRUE(service->claimed().contains(ref(3, 1)));

  run(service->applyReview(*review));
  // Pile A gives back its 4 logs. Pile B has 4 as well, but ref(3, 1) went to the other load in
  // the meantime, so 3 are put in.
  EXPECT_EQ(logs.count("forwarding: review of load " + load.id + " takes out 4 logs and puts in 3"), 1) << logs.dump();
  ASSERT_TRUE(waitFor([&] { return logsOf(kTimmer) == 0 && logsOf(kMassa) == 3; }));
  EXPECT_FALSE(service->claimed().contains(ref(1, 1)));
  EXPECT_TRUE(service->claimed().contains(ref(4, 2)));
}

TEST_F(ServiceTest, ClaimsFailingAfterStoredReleasesFollowTheStoreAndASecondApplyCompletesThem) {
  startService();
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  standAt(offset(kOrigin, 3, 0), 11);
  ASSERT_TRUE(waitFor([&] { return logsOf(kTimmer) == 4; }));

  auto review = service->review({kTimmer, kMassa});
  review->toggle(review->piles()[0]);
  review->toggle(review->piles()[1]);
  // The trigger refuses inserts and not deletes, so the releases can be stored before the claims
  // fail.
  sql("CREATE TRIGGER refuse_claims BEFORE INSERT ON forwarder_load_log BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  // The failure reaches the caller instead of being logged and dropped, so whoever applies a
  // review has to handle it.
  EXPECT_ANY_THROW(run(service->applyReview(*review)));
  // The releases are stored and the service says so.
  EXPECT_EQ(logsOf(kTimmer), 0);
  EXPECT_EQ(logsOf(kMassa), 0);
  EXPECT_TRUE(service->claimed().empty());

  sql("DROP TRIGGER refuse_claims");
  logs.clear();
  // The same review can be applied again: its releases are already stored, so 0 logs go out and
  // the 4 refused ones go in.
  run(service->applyReview(*review));
  EXPECT_EQ(logs.count("takes out 0 logs and puts in 4"), 1) << logs.dump();
  ASSERT_TRUE(waitFor([&] { return logsOf(kMassa) == 4; }));
  EXPECT_EQ(logsOf(kTimmer), 0);
}

TEST_F(ServiceTest, TheQuestionShowsEachCandidateFiveSecondsAndTakesAPress) {
  startService();
  std::vector<std::optional<services::AssortmentQuestion>> shown;
  QObject::connect(service.get(), &services::ForwardingService::questionChanged,
                   [&](const auto& question) { shown.push_back(question); });
  // With no question shown a press is not taken, and the caller can tell by the false.
  EXPECT_FALSE(service->answerAssortment());

  service->askAssortment({"A", "B", "C"}, 1, "m-1");
  clock.advance(std::chrono::seconds(15));
  // Four signals: A at 0 s, B at 5 s, C at 10 s and the empty question at 15 s. An unanswered
  // question ends by itself after the last candidate.
  ASSERT_EQ(shown.size(), 4u) << "15 s in all";
  EXPECT_EQ(shown[2]->assortmentKey(), "C");
  EXPECT_FALSE(shown[3]);

  // A press at second 7 confirms the second candidate and prints nothing.
  const auto marking = run(client->controlMeasurement.recordMarking({.organizationId = 9,
                                                                     .harvestObjectId = shared_kernel::HarvestObjectId{1},
                                                                     .markingRow1 = "OBJ",
                                                                     .markingRow2 = "ABC",
                                                                     .location = {62.0, 17.0},
                                                                     .markingInitiatedAt = clock.nowLocal()}));
  service->askAssortment({kTimmer, kMassa, "C"}, 1, marking.id);
  clock.advance(std::chrono::seconds(7));
  // The second candidate is shown from second 5 to second 10, so second 7 falls within its turn.
  EXPECT_EQ(service->question()->assortmentKey(), kMassa);
  EXPECT_TRUE(service->answerAssortment());
  EXPECT_FALSE(service->question());
  // The press returns before the key is stored, so the row is read again until it holds the
  // confirmed assortment.
  ASSERT_TRUE(waitFor([&] {
    const auto rows = run(local().database().run([id = marking.id](local_db::Session& s) {
      return s.select("SELECT assortment_key FROM harvest_object_unique_printer_mark WHERE id = ?", {id});
    }));
    return !rows.empty() && local_db::readText(rows[0].at(std::size_t{0})) == kMassa;
  })) << logs.dump();

  // One candidate clears a shown question.
  service->askAssortment({"A", "B"}, 1, "m-2");
  ASSERT_TRUE(service->question());
  // A single candidate leaves nothing to ask. The call still replaces the question that was
  // showing, so the driver can't answer for the earlier marking.
  service->askAssortment({"A"}, 1, "m-3");
  EXPECT_FALSE(service->question());
  // Ten seconds cover both turns of the replaced question, so a timer left over from it would show
  // up here.
  clock.advance(std::chrono::seconds(10));
  EXPECT_FALSE(service->question());
}
