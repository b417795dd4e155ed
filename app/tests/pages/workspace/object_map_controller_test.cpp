// The object map card's controller over fake sources: what it sends the
// unique-log finder, what it holds, what it shows state for, and what it
// releases in which order.

#include <algorithm>
#include <map>
#include <memory>

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

#include "object_map_fakes.h"
#include "foundation/error_hooks.h"
#include "testing/log_capture.h"
#include "testing/run_task.h"
#include "ui/workspace/forwarding/landing_layers.h"
#include "ui/workspace/card/map_card_controller.h"

namespace object_map_test {
namespace {

using forwarding_test::LogShape;
using forwarding_test::offset;
using services::LayerType;
using services::LogCards;
using ui::workspace::MapCardController;
using ui::workspace::MapCardPhase;

// Every card here is opened for this object. The load test uses 2 as the object a load does not
// share with the card.
constexpr std::int64_t kObject = 1;

// All markings get the same point and the same object, so two lists differ only in their ids and
// their length, which is what the release test varies.
shared_kernel::Marking markingAt(const std::string& id) {
  shared_kernel::Marking m;
  m.id = shared_kernel::MarkingId{id};
  m.harvestObjectId = shared_kernel::HarvestObjectId{kObject};
  m.location = forwarding_test::kOrigin;
  return m;
}

// Fills in latitude and longitude only. Whatever else a fix carries keeps its default, so a test
// must not depend on it.
shared_kernel::Position fixAt(const shared_kernel::LatLng& at) {
  shared_kernel::Position p;
  p.latitude = at.latitude;
  p.longitude = at.longitude;
  return p;
}

// The three diameters come in the order top, middle, butt, then the length. All four share one
// type, so a swapped pair would still compile and only move a value to another field.
services::LogMatchTolerance criteriaRow(std::int64_t top, std::int64_t mid, std::int64_t butt,
                                           std::int64_t length) {
  services::LogMatchTolerance row;
  row.topDiameterTolerance = top;
  row.midDiameterTolerance = mid;
  row.buttDiameterTolerance = butt;
  row.lengthTolerance = length;
  return row;
}

// Each test gets a new fixture, hence untouched sources and an empty log capture. The fixture's
// members outlive the locals of a test body, so a card held there is destroyed before the sources
// and the logger it was given.
class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() {
    // Pile A at the origin (product 1, two stems), pile B 40 m east
    // (product 2, two stems).
    sources.stems = {{placedStem(1, 0, {{1}, {1}}, 0), placedStem(2, 0, {{1}, {1}}, 1),
                      placedStem(3, 40, {{2}, {2}}, 5), placedStem(4, 40, {{2}, {2}}, 6)}};
  }

  // Returns without waiting: the stem read may still be under way, and it moves on only while the
  // test runs the event loop. Tests that need stems or piles at once take the loaded variant
  // instead.
  std::unique_ptr<MapCardController> started() {
    auto c = std::make_unique<MapCardController>(sources, kObject, std::nullopt, logs.logger());
    c->start();
    return c;
  }

  // Started, its stems loaded and its piles estimated.
  std::unique_ptr<MapCardController> loaded() {
    auto c = started();
    // The wait runs the event loop, which the estimate needs to come back, and ends as soon as
    // there is a pile; 30 s is only the limit. EXPECT is used because gtest's ASSERT cannot return
    // from a function that gives a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->estimatedPiles().empty(); }, 30000));
    return c;
  }

  // Machine 3 and object key 12 are those of the placed stems, so stem numbers 1 to 4 mean the
  // fixture's stems and a number such as 99 means none. The position is 5 m off the origin on both
  // axes, which keeps a log's own place apart from that of pile A.
  static services::UniqueLog uniqueLog(std::int64_t stem, std::int64_t logKey, std::int64_t product,
                                       double eyeMargin = 3) {
    services::UniqueLog u;
    u.log.id.logKey = logKey;
    u.log.id.stemId.stemNumber = stem;
    u.log.id.stemId.objectDefinitionId.machineId.id = 3;
    u.log.id.stemId.objectDefinitionId.objectKey = 12;
    u.log.productKey = product;
    u.position = offset(forwarding_test::kOrigin, 5, 5);
    u.eyeMargin = eyeMargin;
    return u;
  }

  FakeSources sources;
  testing_support::LogCapture logs;
};

// The list lengths run 1, 1, 0, 2 from an empty start. Only the steps 0 to 1 and 0 to 2 grow, and
// only those two release the held log.
TEST_F(ControllerTest, OnlyALongerMarkingsListReleasesTheHeldLog) {
  auto c = loaded();
  auto& finder = c->finder();
  finder.add(services::UniqueLogsHoldEvent{uniqueLog(1, 1, 1)});
  ASSERT_TRUE(finder.current().held);

  // The first list with a marking counts against the empty list.
  sources.markings({markingAt("m1")});
  EXPECT_FALSE(finder.current().held);
  EXPECT_EQ(c->markings().size(), 1u);
  EXPECT_EQ(c->markings().data(), sources.handedMarkings->data()) << "the list handed is kept, not a copy";

  // The first release left nothing held, so a log is held again; without it the next two lists
  // would have nothing to release and prove nothing.
  finder.add(services::UniqueLogsHoldEvent{uniqueLog(1, 1, 1)});
  sources.markings({markingAt("m2")});  // same length
  EXPECT_TRUE(finder.current().held);
  sources.markings({});  // shorter
  EXPECT_TRUE(finder.current().held);
  EXPECT_TRUE(c->markings().empty());
  sources.markings({markingAt("m1"), markingAt("m2")});
  EXPECT_FALSE(finder.current().held);
}

TEST_F(ControllerTest, TolerancesAreTheLargestOfTheOrganizationsCriteria) {
  struct Case {
    std::optional<std::int64_t> organization;
    std::vector<services::LogMatchTolerance> rows;
    std::optional<std::int64_t> diameter;
    std::optional<std::int64_t> length;
  };
  // In the first case the diameter 30 is the middle value of the first row and the length 7 comes
  // from the second row, so each maximum is taken over all rows and, for diameters, over all three
  // columns. The last case has a row but no organization, and the row must not count.
  const std::vector<Case> cases = {
      {7, {criteriaRow(10, 30, 20, 4), criteriaRow(25, 5, 5, 7)}, 30, 7},
      {7, {}, std::nullopt, std::nullopt},
      {std::nullopt, {criteriaRow(10, 30, 20, 4)}, std::nullopt, std::nullopt},
  };
  for (const auto& k : cases) {
    sources.organization = k.organization;
    sources.criteriaRows = k.rows;
    // A new card per case, started after the fields are set, because the card reads them while it
    // loads.
    auto c = started();
    // Waiting for the stems to reach the finder shows the load got that far. The count is 4 for
    // the fixture's four stems, not 8 for their logs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->finder().current().allLogs->size() == 4; }, 30000));
    EXPECT_EQ(c->diameterTolerance(), k.diameter);
    EXPECT_EQ(c->lengthTolerance(), k.length);
    // The finder keeps its own defaults (30 mm, 5 cm) without criteria.
    EXPECT_EQ(c->finder().current().diameterTolerance, k.diameter.value_or(30));
    EXPECT_EQ(c->finder().current().lengthTolerance, k.length.value_or(5));
    EXPECT_EQ(c->organizationId(), k.organization);
  }
}

// The same load is sent three ways: for object 2, for this card's object, and gone. The change
// callback carries no data, so the field must be set before each call for the card to find the new
// state.
TEST_F(ControllerTest, OnlyALoadOfThisObjectGivesTheFinderLoadKeys) {
  auto c = loaded();
  services::LoadProgress load;
  load.load.id = "load-1";
  load.load.harvestObjectId = 2;
  load.load.assortmentKeys = {"product:3:1"};
  sources.load = load;
  sources.progressChanged();
  EXPECT_TRUE(c->finder().current().loadAssortments.empty());

  sources.load->load.harvestObjectId = kObject;
  sources.progressChanged();
  EXPECT_EQ(c->finder().current().loadAssortments, std::set<std::string>{"product:3:1"});
  sources.load.reset();
  sources.progressChanged();
  EXPECT_TRUE(c->finder().current().loadAssortments.empty());
}

// Distances are east of the origin: 0 is sent, 2 is too close, 4 is sent and becomes the new
// reference.
TEST_F(ControllerTest, PositionsCloserThanThreeMetresAreNotForwarded) {
  auto c = loaded();
  sources.setPosition(fixAt(forwarding_test::kOrigin));
  EXPECT_EQ(c->lastForwardedPosition(), forwarding_test::kOrigin);
  sources.setPosition(fixAt(offset(forwarding_test::kOrigin, 2, 0)));
  EXPECT_EQ(c->lastForwardedPosition(), forwarding_test::kOrigin);
  const auto four = offset(forwarding_test::kOrigin, 4, 0);
  sources.setPosition(fixAt(four));
  EXPECT_EQ(c->lastForwardedPosition(), four);

  // Nothing while paused; then measured against the last one sent.
  c->finder().add(services::UniqueLogsPositionTrackingPausedEvent{true});
  // 20 m is far enough to be sent, so only the pause can hold it back. It must not become the
  // reference either, which the next fix shows.
  sources.setPosition(fixAt(offset(forwarding_test::kOrigin, 20, 0)));
  EXPECT_EQ(c->lastForwardedPosition(), four);
  c->finder().add(services::UniqueLogsPositionTrackingPausedEvent{false});
  // 6 m is 2 m from the last one sent at 4, so it stays back. Measured against the skipped 20 it
  // would be 14 m away and go through.
  sources.setPosition(fixAt(offset(forwarding_test::kOrigin, 6, 0)));
  EXPECT_EQ(c->lastForwardedPosition(), four);
  // 7.5 m is 3.5 m from 4 and is sent. Against the unsent fix at 6 it would be only 1.5 m away, so
  // the reference is the last one sent, not the last one received.
  sources.setPosition(fixAt(offset(forwarding_test::kOrigin, 7.5, 0)));
  EXPECT_EQ(c->lastForwardedPosition(), offset(forwarding_test::kOrigin, 7.5, 0));
}

// Each block starts its own card and lets it go at the closing brace, so the next block can change
// the sources for a new load. Waiting for any phase but loading, rather than for the expected one,
// lets a wrong end phase fail the check at once instead of running into the time limit.
TEST_F(ControllerTest, LoadingEndsInAPhaseTheCardCanShow) {
  {
    sources.stems = {};  // no machines
    auto c = started();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->phase() != MapCardPhase::loading; }, 30000));
    EXPECT_EQ(c->phase(), MapCardPhase::loaded);
    EXPECT_FALSE(c->hasStemCoordinates());
  }
  {
    // The plain builder is used in place of placedStem, which would add the coordinate row this
    // case must lack.
    auto stem = forwarding_test::stemAt(1, 0, {{1}});  // no coordinate row
    sources.stems = {{stem}};
    auto c = started();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->phase() != MapCardPhase::loading; }, 30000));
    EXPECT_FALSE(c->hasStemCoordinates());
  }
  {
    // The failure is thrown before any stems are returned, so the stem left over from the block
    // above does not matter.
    sources.stemFailure = "disk I/O error";
    auto c = started();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->phase() != MapCardPhase::loading; }, 30000));
    EXPECT_EQ(c->phase(), MapCardPhase::failed);
    EXPECT_EQ(logs.count("map card: "), 1) << logs.dump();
    EXPECT_EQ(logs.count("disk I/O error"), 1) << logs.dump();
    // Nothing was sent on.
    EXPECT_TRUE(c->finder().current().allLogs->empty());
  }
}

TEST_F(ControllerTest, PilesLeaveOutClaimedLogsAndOnlyTheNewestEstimateLands) {
  auto c = loaded();
  // Both piles start with two stems of two logs, so index 0 gives 4 whichever pile comes first.
  ASSERT_EQ(c->estimatedPiles().size(), 2u);
  EXPECT_EQ(c->estimatedPiles()[0].assortment.logCount, 4);

  // Two changes of the claimed set, one right after the other: each
  // estimate either lands before the next is asked for or is dropped; the
  // newest always lands last.
  int dropped = 0;
  int landed = 0;
  // The counters are connected after the first estimate has landed, so they see only the two asked
  // for below, and each of those adds one to exactly one of them.
  QObject::connect(c.get(), &MapCardController::pileEstimateDropped, [&] { ++dropped; });
  QObject::connect(c.get(), &MapCardController::pilesChanged, [&] { ++landed; });
  // A claimed log is named by stem, machine, object key and log key. This first set would leave 3
  // of pile A's 4 logs.
  sources.claimedLogs = {{1, 3, 12, 1}};
  sources.claimedChanged();
  // Two logs of stem 1 and one of stem 2 leave 4 - 3 = 1 in pile A. A result of 3 would mean the
  // older estimate had landed last.
  sources.claimedLogs = {{1, 3, 12, 1}, {2, 3, 12, 1}, {1, 3, 12, 2}};
  sources.claimedChanged();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dropped + landed == 2; }, 30000)) << dropped << " " << landed;
  const auto* a = &c->estimatedPiles()[0];
  // The pile is looked up by key, since the changed log counts may change the order of the piles.
  if (a->assortment.key != "product:3:1") a = &c->estimatedPiles()[1];
  EXPECT_EQ(a->assortment.logCount, 1);
}

TEST_F(ControllerTest, PileMarksAndFlagsFollowTheChosenKeys) {
  auto c = loaded();
  std::string a, b;
  // Sorts the two pile keys by assortment: product 1 goes to a, the other to b.
  for (const auto& pile : c->estimatedPiles()) (pile.assortment.key == "product:3:1" ? a : b) = pile.key();
  // The finder's first four logs lie in piles A, A, B and none.
  const std::vector<services::UniqueLog> four = {uniqueLog(1, 1, 1, 3), uniqueLog(2, 1, 1, 1.5),
                                                 uniqueLog(3, 1, 2, 0.5), uniqueLog(99, 1, 1)};
  // A pile's mark carries the place, counted from 1, of the first log in the list that lies in it.
  // Pile A has logs 1 and 2 and gets 1; pile B gets 3; stem 99 belongs to no pile and adds no
  // mark.
  const auto marks = c->pileMarks(four);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks.at(a), (ui::workspace::PileMark{1, QColor::fromRgba(0xFF29BC2E)}));
  EXPECT_EQ(marks.at(b), (ui::workspace::PileMark{3, QColor::fromRgba(0xFF8A8A8A)}));

  // Flags only while the piles are on.
  EXPECT_EQ(c->uniqueStemFlags(four), (std::vector<bool>{false, false, false, false}));
  c->layerSwitches().add({LayerType::estimatedPiles, true, false});
  // Only the first log of each pile is flagged: log 2 shares pile A with log 1, and log 4 has no
  // pile.
  EXPECT_EQ(c->uniqueStemFlags(four), (std::vector<bool>{true, false, true, false}));

  EXPECT_EQ(c->visiblePiles().size(), 2u);
  // With only product 2 chosen pile A is hidden, so its flag goes as well while pile B keeps its
  // own.
  c->chooseAssortments({"product:3:2"});
  ASSERT_EQ(c->visiblePiles().size(), 1u);
  EXPECT_EQ(c->visiblePiles()[0].key(), b);
  EXPECT_EQ(c->uniqueStemFlags(four), (std::vector<bool>{false, false, true, false}));
}

// Choosing keys does two things at once: it turns the pile layer on and records the switch as the
// user's, which is what keeps a later restore from undoing it.
TEST_F(ControllerTest, ChoosingAssortmentsSwitchesThePilesOnAsTheUser) {
  sources.products = {{3, 1, "Timmer", 4}, {3, 2, "Massa", 4}};
  auto c = loaded();
  c->chooseAssortments({"product:3:1", "product:3:2"});
  EXPECT_TRUE(c->layerSwitches().isOn(LayerType::estimatedPiles));
  EXPECT_TRUE(c->layerSwitches().userSwitched().contains(LayerType::estimatedPiles));
  // A group change drops the keys that are no longer an assortment.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sources.groups != nullptr; }, 30000));
  // The new group takes in product 2 of machine 3, so that product no longer stands as an
  // assortment of its own and its chosen key goes. Product 1 is in no group and stays chosen.
  sources.groups({{"g1", "Group", {{3, 2}}}});
  EXPECT_EQ(c->chosenAssortmentKeys(), std::set<std::string>{"product:3:1"});
}

TEST_F(ControllerTest, AssortmentNamesAreReadLocallyWithoutWaitingForTheStems) {
  sources.products = {{3, 1, "Timmer", 4}, {3, 2, "Massa", 4}};
  auto gate = std::make_unique<QAction>();
  // The gate holds the stem read open, so whatever the card knows before the trigger cannot have
  // come from the stems.
  sources.stemGate = gate.get();
  auto c = started();
  auto names = [&] {
    std::map<std::string, std::string> out;
    for (const auto& a : c->assortments()) out[a.key] = a.name.value_or("?");
    return out;
  };
  // The stems are still being read: the products and the groups are there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sources.groups != nullptr && !c->assortments().empty(); }, 30000));
  EXPECT_EQ(c->phase(), MapCardPhase::loading);
  EXPECT_FALSE(c->assortmentsKnown()) << "the groups are not read yet";
  sources.groups({{"g1", "Massaved", {{3, 2}}}});
  EXPECT_TRUE(c->assortmentsKnown());
  // Product 2 is listed under its group's name only, so there are two entries for two products and
  // one group, not three.
  EXPECT_EQ(names(), (std::map<std::string, std::string>{{"product:3:1", "Timmer"}, {"g1", "Massaved"}}));

  gate->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->loadingDone(); }, 30000));
  EXPECT_EQ(c->phase(), MapCardPhase::loaded);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c->estimatedPiles().empty(); }, 30000));
  const auto& piles = c->estimatedPiles();
  const auto grouped = std::find_if(piles.begin(), piles.end(), [](const auto& p) { return p.assortment.key == "g1"; });
  ASSERT_NE(grouped, piles.end()) << "the first estimate already knows the groups";
  EXPECT_EQ(grouped->assortment.name, "Massaved");
}

// The local database closes (the program ends on a stop signal, the
// database is replaced) while the card reads its stems: the card stops
// before the close, so that what it would read next (the object's
// organization, the claimed logs) is never asked of the closed database,
// and nothing is handed on as an uncaught failure. A card started on the
// closed database reads nothing at all.
TEST_F(ControllerTest, ACardStopsBeforeItsDatabaseClosesAndReadsNothingFromTheClosedDatabase) {
  // Failures are collected through the global hook, whose former value is put back below so that
  // later tests do not report into this local list.
  std::vector<std::string> uncaught;
  const foundation::ErrorHook before = foundation::asyncErrorHook();
  foundation::setAsyncErrorHook([&uncaught](std::exception_ptr error, const std::string&) {
    uncaught.push_back(foundation::errorText(error));
    return true;
  });
  auto gate = std::make_unique<QAction>();
  sources.stemGate = gate.get();
  auto c = started();
  // Makes sure the read is still held at the gate; had it ended already, closing the database
  // would interrupt nothing.
  ASSERT_EQ(c->phase(), MapCardPhase::loading);
  sources.closeDatabase();
  // The read under way was issued before the close and ends as usual.
  gate->trigger();
  // What the trigger resumed and what it posted has run.
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  EXPECT_TRUE(c->isDisposed());
  // The closing is reported to this card while it starts, as the database is already closed. Any
  // guarded read it made would be added to the list checked below.
  auto later = started();
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  foundation::setAsyncErrorHook(before);
  EXPECT_TRUE(sources.readsAfterClose.empty()) << ::testing::PrintToString(sources.readsAfterClose);
  EXPECT_TRUE(uncaught.empty()) << ::testing::PrintToString(uncaught);
  EXPECT_EQ(logs.count(foundation::Level::error, "map card"), 0) << logs.dump();
}

TEST_F(ControllerTest, LogCardModesPickTheCardsOfEachPlace) {
  auto c = loaded();
  // The finder needs a current location before the held logs below can build up its list.
  sources.setPosition(fixAt(forwarding_test::kOrigin));
  ASSERT_TRUE(c->finder().current().currentLocation);
  // Five logs in the finder's list (each one held goes first).
  for (std::int64_t stem = 1; stem <= 5; ++stem) c->finder().add(services::UniqueLogsHoldEvent{uniqueLog(stem, 1, 1)});
  // Five logs are more than the largest mode shows, so a count of 4 comes from the mode and not
  // from a short list.
  ASSERT_GE(c->finder().current().uniqueLogs.size(), 5u);

  struct Case {
    LogCards mode;
    std::size_t atPiles;
    std::size_t inRow;
  };
  for (const auto& k : {Case{LogCards::off, 0, 0}, Case{LogCards::twoAtPiles, 2, 0},
                        Case{LogCards::fourAtPiles, 4, 0}, Case{LogCards::fourAtBottom, 0, 4}}) {
    c->chooseLogCards(k.mode);
    EXPECT_EQ(c->cardsAtPiles().size(), k.atPiles) << services::logCardsName(k.mode);
    EXPECT_EQ(c->cardsInRow().size(), k.inRow) << services::logCardsName(k.mode);
  }
  // The choice is stored and beats a later restore.
  EXPECT_EQ(sources.logCards, LogCards::fourAtBottom);
  EXPECT_TRUE(c->logCardsChosenByUser());
}

// The first tap holds the log and gives a place for the camera; the second releases it and gives
// none, so the camera stays where it is.
TEST_F(ControllerTest, TappingTheHeldLogsCardReleasesItAndLeavesTheCamera) {
  auto c = loaded();
  const auto log = uniqueLog(1, 1, 1);
  const auto target = c->tapCard(log);
  ASSERT_TRUE(target);
  // Its pile's position (pile A at the origin), not its own.
  EXPECT_NEAR(target->latitude, forwarding_test::kOrigin.latitude, 1e-9);
  // The tolerance of 1e-9 degrees is about 0.1 mm, while the log's own position lies 5 m away, so
  // the check above cannot mix up the two.
  EXPECT_TRUE(c->finder().current().held);
  EXPECT_FALSE(c->tapCard(log));
  EXPECT_FALSE(c->finder().current().held);
}

TEST_F(ControllerTest, RestoredLayerSwitchesAreStoredButNeverBeatTheUser) {
  // One layer differs in each direction, on and off, so the checks cover both values.
  sources.layerSwitches = {{LayerType::estimatedPiles, true}, {LayerType::stems, false}};
  auto c = started();
  EXPECT_TRUE(c->layerSwitches().isOn(LayerType::estimatedPiles));
  EXPECT_FALSE(c->layerSwitches().isOn(LayerType::stems));
  // Every restored state was written, the defaults were not.
  ASSERT_EQ(sources.storedSwitches.size(), 2u);
  // The last field marks a restored switch. The user's "off" comes first and the restored "on"
  // after it, and the layer must stay off.
  c->layerSwitches().add({LayerType::estimatedPiles, false, false});
  c->layerSwitches().add({LayerType::estimatedPiles, true, true});
  EXPECT_FALSE(c->layerSwitches().isOn(LayerType::estimatedPiles));
}

TEST_F(ControllerTest, DisposalReleasesInOrderAndAnswersAnOpenReviewFalse) {
  sources.organization = 7;
  // Builds a review from the given assortment keys over the fixture's stems, with no assortments
  // or other input. A key that matches no stem gives a review without piles.
  sources.makeReview = [this](const std::vector<std::string>& keys) {
    services::Assortments none;
    auto stems = std::make_shared<const std::vector<services::Stem>>(sources.stems[0]);
    return services::LoadReview::of(none, {}, {}, keys, stems);
  };
  auto c = loaded();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sources.landings != nullptr; }, 30000));

  // A review with no pile answers true at once and opens nothing.
  auto& state = c->forwardingState();
  auto none = state.openReview(sources.review({"product:9:9"}));
  ASSERT_TRUE(none->done());
  EXPECT_TRUE(none->take());
  EXPECT_EQ(c->review(), nullptr);

  // Key 1 matches pile A, so this review stays open and its answer unsettled until the card is
  // disposed.
  auto answer = state.openReview(sources.review({"product:3:1"}));
  ASSERT_NE(c->review(), nullptr);
  ASSERT_FALSE(answer->done());
  // The notes go into the same log as the handles' own, which makes the order between objects,
  // answers and handles comparable.
  QObject::connect(c->review(), &QObject::destroyed, [&] { sources.calls.push_back("review gone"); });
  answer->whenSettled([&] { sources.calls.push_back(answer->take() ? "answered true" : "answered false"); });
  auto& draft = state.openDraft(std::nullopt);
  QObject::connect(&draft, &QObject::destroyed, [&] { sources.calls.push_back("draft gone"); });

  // Drops what starting and loading logged, such as refreshes, so that only the disposal is
  // compared.
  sources.calls.clear();
  c->dispose();
  // The review is destroyed before its answer settles, and the claimed and progress handles go
  // last. The track handle is a plain object that logs nothing, so its release cannot be seen
  // here.
  const CallLog expected = {"orthophoto off", "position off",  "markings off",   "groups off",
                            "landings off",   "load tracks off", "draft gone",   "review gone",
                            "answered false", "claimed off",   "progress off"};
  EXPECT_EQ(sources.calls, expected);

  // Nothing changes after disposal.
  const auto before = c->markings().size();
  EXPECT_FALSE(c->isShown());
  // A second disposal must do no harm and leave what the card holds as it was.
  c->dispose();
  EXPECT_EQ(c->markings().size(), before);
}

TEST_F(ControllerTest, LandingContentsKeepWhatWasHeldWhenAReadFails) {
  auto c = loaded();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sources.landings != nullptr; }, 30000));
  sources.summaries = {services::LandingSummary{"L1", {services::LandingAssortment{"product:3:1", std::nullopt, 3, 0, 0}}}};
  // Even an empty list of landings makes the card read the summary again, and that read is what
  // brings in L1.
  sources.landings({});
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->landingContents().contains("L1"); }, 30000));
  EXPECT_FALSE(c->landingContentsFailed());

  sources.summaryFails = true;
  // Runs the read to its end, so the flag is settled when checked. The failure shows only in the
  // flag: it neither leaves the task nor empties the contents held from the read before.
  testing_support::runTask(c->loadLandingContents());
  EXPECT_TRUE(c->landingContentsFailed());
  EXPECT_TRUE(c->landingContents().contains("L1"));
}

}  // namespace
}  // namespace object_map_test
