// The load panel and its dialogs on the map card, against the real
// forwarding service and feature: starting a load, the chips of the load,
// the unload flow with its review and landing choice, the landing choices
// themselves, and what the driver sees when the store refuses a write.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "forwarding_ui_fixture.h"
#include "shared_kernel/geo_distance.h"
#include "testing/run_task.h"

using namespace forwarding_ui_test;
using namespace ui::workspace::forwarding;

namespace {

// Drives the load panel by clicking its real buttons and dialogs, then checks both what the panel
// shows and what the store holds. The first test calls the landing functions directly on
// hand-built data; the others share a fixture with a service, a client, a card and a manual clock.
// The service is started first, and a load made with startLoad must be followed before the panel
// can act on it. Writes finish later than the click that causes them, so results are awaited with
// waitFor before they are compared.
services::Landing landingAt(const std::string& id, const shared_kernel::LatLng& at, int minute,
                                std::optional<std::string> name = std::nullopt) {
  services::Landing landing;
  landing.id = id;
  landing.latitude = at.latitude;
  landing.longitude = at.longitude;
  landing.name = std::move(name);
  landing.createdAt = shared_kernel::DateTime::utc(2025, 3, 1, 8, minute);
  return landing;
}

// Keeps the order of the list, so one comparison checks both which landings passed the filter and
// how they were sorted.
std::vector<std::string> idsOf(const std::vector<NearbyLanding>& landings) {
  std::vector<std::string> ids;
  for (const auto& l : landings) ids.push_back(l.landing.id);
  return ids;
}

}  // namespace

TEST(NearbyLandings, NumberedByAgeFilteredTo150MetresAndSortedByDistance) {
  // The locale is one setting for the whole process, so it is fixed here rather than taken from
  // whichever test ran before.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  // Created A, B, C; handed over out of order.
  const auto a = landingAt("A", offset(kOrigin, 100, 0), 1, "Timmer");
  const auto b = landingAt("B", offset(kOrigin, 60, 0), 2);
  const auto c = landingAt("C", offset(kOrigin, 10, 0), 3);
  const auto far = landingAt("far", offset(kOrigin, 150.1, 0), 4);
  const auto edge = landingAt("edge", offset(kOrigin, 149.99, 0), 5);
  // Neither in age order nor in distance order, so an expected order below can only come from
  // sorting.
  const std::vector<services::Landing> all{far, c, a, edge, b};
  // Guards the test data: the two landings must lie on either side of 150 m by the distance
  // function as well, or the filter check below would prove nothing.
  ASSERT_GT(shared_kernel::flatDistance(kOrigin, {far.latitude, far.longitude}), 150.0);
  ASSERT_LE(shared_kernel::flatDistance(kOrigin, {edge.latitude, edge.longitude}), 150.0);

  const auto near = nearbyLandings(all, kOrigin, landingLabel());
  // The distances are 10, 60, 100 and 149.99 m; the landing at 150.1 m is dropped.
  EXPECT_EQ(idsOf(near), (std::vector<std::string>{"C", "B", "A", "edge"}));
  EXPECT_EQ(near[0].label, "Landing 3") << "numbers follow creation over all landings";
  EXPECT_EQ(near[2].label, "Landing 1 · Timmer");
  // The dropped landing was created fourth and still uses up number 4. A landing therefore keeps
  // its number wherever the forwarder stands.
  EXPECT_EQ(near[3].label, "Landing 5");

  // Without a position there is nothing to measure from: no landing is filtered out, the order
  // falls back to creation time, and the title carries no metres.
  const auto everywhere = nearbyLandings(all, std::nullopt, landingLabel());
  EXPECT_EQ(idsOf(everywhere), (std::vector<std::string>{"A", "B", "C", "far", "edge"}));
  for (const auto& l : everywhere) EXPECT_FALSE(l.distanceMetres);
  EXPECT_EQ(landingChoiceTitle(everywhere[1]), "Landing 2");

  // Metres are rounded to the nearest whole number with a half going up: 12.5 gives 13 and 12.49
  // gives 12.
  NearbyLanding half{b, "Landing 2", 12.5};
  EXPECT_EQ(landingChoiceTitle(half), "Landing 2 · 13 m");
  half.distanceMetres = 12.49;
  EXPECT_EQ(landingChoiceTitle(half), "Landing 2 · 12 m");

  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(landingLabel()(4, std::string("Massa")), "Avlägg 4 · Massa");
  // Put back so that the Swedish texts do not leak into later tests in the same process.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

TEST_F(ForwardingUiTest, NewLoadNeedsAnOrganizationAndStartsTheTickedAssortmentsInTickOrder) {
  startService();
  // A card without an organization: the button is there but disabled until one is set below.
  makeCard(std::nullopt);
  LoadPanel* panel = card->panel();
  ASSERT_NE(panel->newLoadButton(), nullptr);
  EXPECT_EQ(panel->newLoadButton()->text(), "New load");
  EXPECT_FALSE(panel->newLoadButton()->isEnabled());

  card->setOrganizationId(9);
  std::vector<std::vector<std::string>> started;
  card->setLoadStarted([&](std::vector<std::string> keys) { started.push_back(std::move(keys)); });

  // Cancelled: nothing is written.
  click(panel->newLoadButton());
  auto* dialog = shownDialog<StartLoadDialog>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->rows().size(), 2u);
  EXPECT_TRUE(dialog->rows()[0]->text().startsWith("Timmer\n4 logs"));
  EXPECT_FALSE(dialog->startButton()->isEnabled());
  dialog->rows()[1]->click();
  EXPECT_TRUE(dialog->startButton()->isEnabled());
  click(dialog->cancelButton());
  // The cancelled dialog must be gone before the next one opens, or shownDialog could hand back
  // the old one.
  ASSERT_TRUE(waitFor([&] { return !anyDialogShown<StartLoadDialog>(); }));
  // Lets pending events run first, so that a write wrongly started by the cancel would have a
  // chance to show up in the checks that follow.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(run(client->forwarding.getLastUnloadedLoad()));
  EXPECT_FALSE(service->progress());
  EXPECT_TRUE(started.empty());

  click(panel->newLoadButton());
  dialog = shownDialog<StartLoadDialog>();
  ASSERT_NE(dialog, nullptr);
  // Ticking appends and unticking removes: Massa, then Massa and Timmer, then Timmer alone, then
  // Timmer and Massa. The stored keys must have that last order.
  dialog->rows()[1]->click();
  dialog->rows()[0]->click();
  dialog->rows()[1]->click();  // off
  dialog->rows()[1]->click();  // on again: now after Timmer
  click(dialog->startButton());
  ASSERT_TRUE(waitFor([&] { return service->progress().has_value(); })) << logs.dump();
  EXPECT_EQ(service->progress()->load.assortmentKeys, (std::vector<std::string>{kTimmer, kMassa}));
  EXPECT_EQ(service->progress()->load.organizationId, 9);
  // Awaited separately from the progress, as the callback need not have run when the service first
  // reports the load. A count of one also shows that the cancelled round reported nothing.
  ASSERT_TRUE(waitFor([&] { return started.size() == 1; }));
  EXPECT_EQ(started[0], (std::vector<std::string>{kTimmer, kMassa}));
}

TEST_F(ForwardingUiTest, AnObjectWithoutAssortmentsCannotStartALoad) {
  startService();
  makeCard();
  // The button stays usable with no assortments; it is the dialog that explains why nothing can be
  // started.
  card->setAssortments({});
  click(card->panel()->newLoadButton());
  auto* dialog = shownDialog<StartLoadDialog>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->emptyLine(), nullptr);
  EXPECT_EQ(dialog->emptyLine()->text(), "No logs synced for this object yet");
  EXPECT_TRUE(dialog->rows().empty());
  EXPECT_FALSE(dialog->startButton()->isEnabled());
  click(dialog->cancelButton());
}

TEST_F(ForwardingUiTest, OneAssortmentOnBoardGoesStraightToTheReviewAndTheUnloadDialog) {
  startService();
  const auto load = startLoad({kTimmer});
  ASSERT_TRUE(followed(load.id));
  makeCard();
  LoadPanel* panel = card->panel();
  ASSERT_EQ(panel->chips().size(), 1u);
  QToolButton* chip = panel->chips()[0];
  EXPECT_EQ(chip->text(), "Timmer: 0, ≈ 0.0 m³");
  EXPECT_EQ(chip->toolTip(), "Tap the assortment you are marking in right now");
  EXPECT_TRUE(chip->isChecked());
  QTest::mouseClick(chip, Qt::LeftButton);
  QCoreApplication::processEvents();
  // The chip is read from the panel again, so the check holds even if the tap made the panel
  // rebuild its chips.
  EXPECT_TRUE(panel->chips()[0]->isChecked()) << "the only assortment cannot be tapped off";
  // A sole assortment is shown as checked without being stored as the driver's choice.
  EXPECT_FALSE(service->chosenAssortment());

  const auto here = offset(kOrigin, 20, 0);
  setPosition(here);
  click(panel->unloadButton());
  // No drop-which dialog: the review of pile A opens on the card.
  ASSERT_TRUE(waitFor([&] { return card->reviewBar() != nullptr; }));
  EXPECT_FALSE(anyDialogShown<DropWhichDialog>());
  click(card->reviewBar()->doneButton());
  auto* dialog = shownDialog<UnloadDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->noLandingsLine()->text(), "No landings nearby");
  ASSERT_TRUE(dialog->newLandingRow()->isEnabled());
  // The landing goes where the forwarder stood when the dialog opened.
  setPosition(offset(kOrigin, 90, 0));
  click(dialog->newLandingRow());
  // Timmer was all there was on board, so putting it down ends the load and the service has no
  // progress left.
  ASSERT_TRUE(waitFor([&] { return !service->progress(); })) << logs.dump();
  const auto landings = services::landingsFrom(run(client->forwarding.getLandings(1)));
  ASSERT_EQ(landings.size(), 1u);
  // The position from 20 m north is expected, not the later one at 90 m. Reading the position at
  // the click instead would fail here.
  EXPECT_DOUBLE_EQ(landings[0].latitude, here.latitude);
  EXPECT_DOUBLE_EQ(landings[0].longitude, here.longitude);
  EXPECT_EQ(landings[0].name, std::optional<std::string>("Timmer"));
  ASSERT_TRUE(waitFor([&] { return panel->newLoadButton() != nullptr; }));
}

TEST_F(ForwardingUiTest, TwoOnBoardAskWhichIsPutDownAndAnExistingLandingGetsNoPosition) {
  startService();
  // The landing is drawn as a triangle 10 to 20 m east of the origin, well within 150 m of the
  // position set later, so it will be offered.
  const auto existing = run(client->forwarding.createLanding(
      1, 9, {{offset(kOrigin, 0, 10).latitude, offset(kOrigin, 0, 10).longitude},
             {offset(kOrigin, 0, 20).latitude, offset(kOrigin, 0, 20).longitude},
             {offset(kOrigin, 10, 15).latitude, offset(kOrigin, 10, 15).longitude}}));
  clock.advance(1s);
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  makeCard();
  LoadPanel* panel = card->panel();
  ASSERT_EQ(panel->chips().size(), 2u);
  // With two on board neither is assumed; a tap chooses one and a second tap on the same chip
  // clears the choice.
  EXPECT_FALSE(panel->chips()[0]->isChecked());
  QTest::mouseClick(panel->chips()[1], Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return service->chosenAssortment() == std::optional<std::string>(kMassa); }));
  ASSERT_EQ(panel->chips().size(), 2u);
  EXPECT_TRUE(panel->chips()[1]->isChecked());
  QTest::mouseClick(panel->chips()[1], Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !service->chosenAssortment(); }));

  setPosition(offset(kOrigin, 5, 5));
  // Every step can be cancelled without a change: the drop-which dialog,
  // the review, and the unload dialog.
  for (const std::string step : {"which", "review", "landing"}) {
    SCOPED_TRACE(step);
    click(panel->unloadButton());
    auto* which = shownDialog<DropWhichDialog>();
    ASSERT_NE(which, nullptr);
    ASSERT_EQ(which->rows().size(), 2u);
    EXPECT_EQ(which->rows()[1]->text(), "Massa");
    // Nothing is ticked when the dialog opens, so a choice made in a cancelled pass is not carried
    // over.
    EXPECT_FALSE(which->nextButton()->isEnabled());
    which->rows()[1]->click();
    if (step == "which") {
      click(which->cancelButton());
      continue;
    }
    click(which->nextButton());
    ASSERT_TRUE(waitFor([&] { return card->reviewBar() != nullptr; }));
    if (step == "review") {
      click(card->reviewBar()->cancelButton());
      continue;
    }
    click(card->reviewBar()->doneButton());
    auto* unload = shownDialog<UnloadDialog>();
    ASSERT_NE(unload, nullptr);
    click(unload->cancelButton());
  }
  // The last pass leaves its dialog closing; it has to be gone before the real run looks for a new
  // one.
  ASSERT_TRUE(waitFor([&] { return !anyDialogShown<UnloadDialog>(); }));
  EXPECT_TRUE(run(client->forwarding.getDrops(load.id)).empty());

  click(panel->unloadButton());
  auto* which = shownDialog<DropWhichDialog>();
  ASSERT_NE(which, nullptr);
  which->rows()[1]->click();
  click(which->nextButton());
  ASSERT_TRUE(waitFor([&] { return card->reviewBar() != nullptr; }));
  click(card->reviewBar()->doneButton());
  auto* unload = shownDialog<UnloadDialog>();
  ASSERT_NE(unload, nullptr);
  ASSERT_EQ(unload->landingRows().size(), 1u);
  EXPECT_TRUE(unload->landingRows()[0]->text().startsWith("Landing 1 · ")) << unload->landingRows()[0]->text().toStdString();
  click(unload->landingRows()[0]);
  ASSERT_TRUE(waitFor([&] { return run(client->forwarding.getDrops(load.id)).contains(kMassa); })) << logs.dump();
  EXPECT_EQ(run(client->forwarding.getDrops(load.id)).at(kMassa).landingId, existing.id);
  const auto landings = services::landingsFrom(run(client->forwarding.getLandings(1)));
  ASSERT_EQ(landings.size(), 1u) << "no new landing";
  // Reusing a landing leaves its stored latitude as it was, although the forwarder stands
  // elsewhere.
  EXPECT_EQ(landings[0].latitude, existing.latitude);

  ASSERT_TRUE(waitFor([&] { return panel->downLines().size() == 1; }));
  EXPECT_EQ(panel->downLines()[0]->text(), "Massa: put down");
  EXPECT_TRUE(panel->downLines()[0]->font().strikeOut());
  ASSERT_EQ(panel->chips().size(), 1u);
  EXPECT_TRUE(panel->chips()[0]->isChecked()) << "the one left on board";
}

TEST_F(ForwardingUiTest, UnloadedDoesNothingWhenEverythingIsDownAndWithoutAPositionNoNewLanding) {
  startService();
  const auto load = startLoad({kTimmer});
  ASSERT_TRUE(followed(load.id));
  makeCard();
  // Only this copy is marked as put down. The service's own load is untouched, which the second
  // half of the test relies on.
  services::LoadProgress down = *service->progress();
  down.assortments[0].landingId = "somewhere";
  // Runs the task to its end, so the checks that nothing opened cannot pass merely because it was
  // still under way.
  testing_support::runTask(card->panel()->unload(down));
  EXPECT_FALSE(anyDialogShown<DropWhichDialog>());
  EXPECT_FALSE(anyDialogShown<UnloadDialog>());
  EXPECT_EQ(card->reviewBar(), nullptr);

  // No position: every landing is offered, and no new one.
  click(card->panel()->unloadButton());
  ASSERT_TRUE(waitFor([&] { return card->reviewBar() != nullptr; }));
  click(card->reviewBar()->doneButton());
  auto* unload = shownDialog<UnloadDialog>();
  ASSERT_NE(unload, nullptr);
  EXPECT_FALSE(unload->newLandingRow()->isEnabled());
  ASSERT_NE(unload->noPositionLine(), nullptr);
  EXPECT_EQ(unload->noPositionLine()->text(), "No GPS position - a new landing cannot be made");
  click(unload->cancelButton());
}

TEST_F(ForwardingUiTest, AStoreThatRefusesShowsTheReasonInRedAndKeepsTheLoad) {
  startService();
  makeCard();
  std::vector<std::vector<std::string>> started;
  card->setLoadStarted([&](std::vector<std::string> keys) { started.push_back(std::move(keys)); });
  // The trigger makes SQLite abort each insert of a load, which gives a real write failure while
  // reads keep working.
  sql("CREATE TRIGGER refuse_loads BEFORE INSERT ON forwarder_load BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  click(card->panel()->newLoadButton());
  auto* dialog = shownDialog<StartLoadDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->rows()[0]->click();
  click(dialog->startButton());
  ASSERT_TRUE(waitFor([&] { return !shownMessage().isEmpty(); })) << logs.dump();
  EXPECT_TRUE(shownError());
  EXPECT_TRUE(shownMessage().startsWith("Could not start the load: ")) << shownMessage().toStdString();
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(logs.count(foundation::Level::error, "forwarding: starting a load failed"), 1) << logs.dump();
  // Must go before startLoad below, which inserts into the same table.
  sql("DROP TRIGGER refuse_loads");
  // Clears the first message; otherwise the later wait for a message would be met at once by the
  // old one.
  bars->removeAll();

  const auto load = startLoad({kTimmer});
  ASSERT_TRUE(followed(load.id));
  setPosition(offset(kOrigin, 20, 0));
  // Created only after the load exists, and on the table of drops, so it is the recording of the
  // unload that fails.
  sql("CREATE TRIGGER refuse_drops BEFORE INSERT ON forwarder_load_drop BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  click(card->panel()->unloadButton());
  ASSERT_TRUE(waitFor([&] { return card->reviewBar() != nullptr; }));
  click(card->reviewBar()->doneButton());
  auto* unload = shownDialog<UnloadDialog>();
  ASSERT_NE(unload, nullptr);
  click(unload->newLandingRow());
  ASSERT_TRUE(waitFor([&] { return !shownMessage().isEmpty(); })) << logs.dump();
  EXPECT_TRUE(shownError());
  EXPECT_TRUE(shownMessage().startsWith("Could not record the unload: ")) << shownMessage().toStdString();
  EXPECT_TRUE(run(client->forwarding.getDrops(load.id)).empty());
  ASSERT_TRUE(service->progress());
  // The failed write must not change the service's view either: Timmer is still counted as on
  // board and the load stays open.
  EXPECT_EQ(service->progress()->onBoard().size(), 1u) << "still on board";
}
