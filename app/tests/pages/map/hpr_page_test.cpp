// The HPR page over the real backend client and a real database file: the
// grid of object map cells, virtualised, and the map tab with its track on
// a pin tap, with street-map tiles from the fake tile server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QWidgetAction>

#include "../../../../packages/quorvane_api/tests/harvest_detail_seed.h"
#include "../workspace/workspace_fixture.h"
#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/forest/harvest_objects_layer.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_services.h"
#include "local_db/dao/organization_dao.h"
#include "program/program.h"
#include "quorvane_api/quorvane_client.h"
#include "services/gps/device_position.h"
#include "ui/workspace/card/map_card.h"
#include "ui/hpr/hpr_grid.h"
#include "ui/hpr/hpr_list_view.h"
#include "ui/hpr/hpr_page.h"
#include "ui/hpr/hpr_page_install.h"
#include "ui/map/hpr_terrain_tiles.h"
#include "ui/models/harvest_object_rows_model.h"
#include "ui/workspace/workspace_services.h"

namespace workspace_test {
namespace {

using forestry_map::LatLng;
using forestry_map::TileServices;
using local_db::OrgHarvestObjectCompanion;
using shared_kernel::DateTime;
using ui::HprGrid;
using ui::HprListView;
using ui::HprPage;

// The track points of a machine object seeded with `detailPage`: stem n at
// 62 + n·1e-5 N, 17 E.
std::vector<LatLng> seededTrack(std::int64_t stems) {
  // Stems count from 1, so seededTrack(3) is 62.00001, 62.00002 and 62.00003 N. Tests compare
  // whole vectors, so the number and order of the points count as well as their values.
  std::vector<LatLng> points;
  for (std::int64_t stem = 1; stem <= stems; ++stem) points.push_back({62.0 + static_cast<double>(stem) * 1e-5, 17.0});
  return points;
}

// Adds map tiles to the workspace fixture: a local tile server and tile services that ask only
// that server. The helpers fill two separate sources: list() the organization's object list, which
// gives the pins, and mirrorStems() the mirrored harvest objects with their stems, which give the
// list entries and the tracks.
class HprPageTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    // The server starts first because its url() goes into the hosts below.
    server.start();
    TileServices::Options options;
    // The street map has its own path prefix, so a test can make "/osm" fail while the other hosts
    // keep answering.
    options.hosts = {server.url() + "/osm", server.url() + "/skogsstyrelsen", server.url(), server.url(),
                     server.url()};
    // The tile cache goes under the test's own directory, so nothing cached by one run answers for
    // another.
    options.diskCache.documentsFolder = [this] { return dir.path() / "tiles"; };
    options.diskCache.clock = &clock;
    tiles = std::make_unique<TileServices>(options);
  }
  void TearDown() override {
    // The window goes before the tiles, since the map views placed in it refer to *tiles. The
    // events left over from closing it are delivered next, while the tile services still exist.
    window.reset();
    QCoreApplication::processEvents();
    testing_support::runTask(tiles->cachedProviders().create());
  }

  // Mirrors machine objects `machine`:4 with `stems` stems each.
  void mirrorStems(const std::map<std::int64_t, std::int64_t>& stemsByMachine) {
    // The handler stays registered after this method returns, so it holds its own copy of the map.
    // It answers by the machine in the request: {17, 5} gives harvest object 170, key 4, with five
    // stems. at() throws for a machine that is not in the map, so a test must name each machine it
    // syncs.
    fake.onRpc("get_org_object_detail", [stemsByMachine](const fake_backend::RpcRequest& request) {
      const auto machine = request.params.at("p_machine_id").get<std::int64_t>();
      return quorvane_api_test::detailPage(machine, 4, machine * 10, 1, stemsByMachine.at(machine), 1, nullptr);
    });
    std::vector<quorvane_api::PublicHarvestObject> objects;
    for (const auto& [machine, stems] : stemsByMachine) {
      quorvane_api::PublicHarvestObject object;
      // The same machine * 10 as in the handler's answer; the two have to agree for the synced
      // detail to belong to the object asked for.
      object.harvestObjectId = machine * 10;
      object.machineId = machine;
      object.objectKey = 4;
      object.logCount = -1;
      objects.push_back(object);
    }
    run(client->organization.syncObjectDetail(objects));
  }

  // Listed objects: (harvest object id, machine, latitude or none).
  void list(const std::vector<std::tuple<std::int64_t, std::int64_t, std::optional<double>>>& rows) {
    std::vector<OrgHarvestObjectCompanion> companions;
    for (const auto& [id, machine, latitude] : rows) {
      companions.push_back(OrgHarvestObjectCompanion::insert(
          {.organizationId = 1, .harvestObjectId = id, .machineId = machine, .objectKey = 4,
           .objectName = "Object " + std::to_string(id) + "/" + std::to_string(machine), .contractNumber = "K",
           .objectUserId = "U" + std::to_string(id), .machineName = std::nullopt,
           .startDate = DateTime::utc(2024, 1, 1), .stemCount = 1, .logCount = 1, .latitude = latitude,
           .longitude = latitude ? std::optional<double>(17.0) : std::nullopt}));
    }
    run(local().organizationDao().replaceOrgHarvestObjects(std::move(companions), 1));
  }

  // With `shown` false the view gets no parent and the caller must own it; otherwise it is placed
  // in the test's window. Either way it returns after the object list has loaded.
  HprListView* mapTab(bool shown = true) {
    auto* view = new HprListView({.organization = harvestMirror,
                                  .map = forestry_map::MapViewServices{*tiles, clock, clock},
                                  .terrainTilesUrl = ui::terrainTilesUrl(fake.url()),
                                  .onSetCurrentLocation = {}});
    QSignalSpy loaded(view, &HprListView::objectsLoaded);
    if (shown) place(view);
    // The count is checked first because wait() only sees signals still to come: a load that ended
    // during place() would otherwise run into the timeout. EXPECT is used since ASSERT cannot
    // stand in a function that returns a value.
    EXPECT_TRUE(loaded.count() > 0 || loaded.wait(30000));
    return view;
  }

  // Declared before the tiles, so that it is destroyed after the services that ask it for tiles.
  fake_tiles::FakeTileServer server;
  std::unique_ptr<TileServices> tiles;
};

TEST_F(HprPageTest, TerrainTilesLieUnderTheBackendsPublicStorage) {
  EXPECT_EQ(ui::terrainTilesUrl("http://127.0.0.1:9"), "http://127.0.0.1:9/storage/v1/object/public/terrain");
}

// The view is never shown, so its map has no laid-out size to fit the pins into. The pins lie at
// 62.5 and 63.5 N, 17 E: a fitted camera would also have latitude 63, and it is the longitude, 15
// and not 17, that tells the start view apart.
TEST_F(HprPageTest, ObjectsArrivingBeforeLayoutLeaveTheStartViewAndDrawThePins) {
  list({{170, 17, 62.5}, {180, 18, 63.5}, {190, 19, std::nullopt}});
  std::unique_ptr<HprListView> view(mapTab(false));
  ASSERT_EQ(view->objects().size(), 3u);
  const auto& camera = view->mapView()->map()->camera();
  EXPECT_EQ(camera.centre(), (LatLng{63.0, 15.0}));
  EXPECT_EQ(camera.zoom(), 5);
  ASSERT_NE(view->mapView()->harvestObjectsLayer(), nullptr);
  EXPECT_EQ(view->mapView()->harvestObjectsLayer()->objects().size(), 2u) << "an object without a position is left off";
  // list() fills the organization's list only; it takes mirrorStems() to give this model rows, as
  // in the next test.
  EXPECT_EQ(view->objectList()->model()->rowCount(), 0) << "the list follows the mirror's harvest objects, none yet";
}

TEST_F(HprPageTest, APinTapDrawsTheTrackOfTheFirstObjectWithThatIdAndTheLastTapWins) {
  // The stem counts differ so that a track's length tells whose it is: for a tap on 170, machine
  // 17 gives five points, while the second row with that id, machine 18's, would give one.
  mirrorStems({{17, 5}, {18, 1}, {19, 3}});
  // 170 twice: the first in the loaded list is machine 17's.
  list({{170, 17, 62.5}, {170, 18, 62.6}, {190, 19, 62.7}});
  auto* view = mapTab();
  // Showing a track moves the camera, so the tap waits until the map has given the controller its
  // camera.
  ASSERT_TRUE(waitFor([&] { return view->controller().cameraController() != nullptr; }));
  ASSERT_EQ(view->objects().front().machineId, 17);
  EXPECT_EQ(view->objectList()->model()->rowCount(), 3) << "one entry per mirrored harvest object";

  QSignalSpy shown(view, &HprListView::trackShown);
  view->controller().setSelectedHarvestObjectId(170);
  ASSERT_TRUE(shown.wait(30000));
  EXPECT_EQ(view->controller().machineTrack(), seededTrack(5));

  // Two taps in quick succession: only the second lands.
  shown.clear();
  view->controller().setSelectedHarvestObjectId(170);
  // No events are handled between the two taps, so the second comes before the first one's track
  // can have been shown.
  view->controller().setSelectedHarvestObjectId(190);
  ASSERT_TRUE(shown.wait(30000));
  // Gives a late result of the first tap the chance to arrive, so that the count of one below
  // means it was dropped and not merely slow.
  QCoreApplication::processEvents();
  ASSERT_TRUE(waitFor([&] { return view->controller().machineTrack() == seededTrack(3); }));
  ASSERT_EQ(shown.count(), 1);
  // The signal's first argument is the harvest object id the track belongs to.
  EXPECT_EQ(shown.front().front().toLongLong(), 190);

  // An id nobody has: nothing changes.
  view->controller().setSelectedHarvestObjectId(999);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->controller().machineTrack(), seededTrack(3));
}

// A single point has no extent to fit a zoom to, so a fixed zoom applies. The pin is at 62.6 N but
// the stem at 62 + 1e-5 N, so the centre shows that the camera went to the track and not to the
// pin.
TEST_F(HprPageTest, AOneStemObjectIsCentredAtZoom15) {
  mirrorStems({{18, 1}});
  list({{180, 18, 62.6}});
  auto* view = mapTab();
  ASSERT_TRUE(waitFor([&] { return view->controller().cameraController() != nullptr; }));
  QSignalSpy shown(view, &HprListView::trackShown);
  view->controller().setSelectedHarvestObjectId(180);
  ASSERT_TRUE(shown.wait(30000));
  // The camera is waited for separately, since trackShown alone does not say that the map has
  // moved.
  ASSERT_TRUE(waitFor([&] { return view->mapView()->map()->camera().zoom() == 15; }));
  const auto centre = view->mapView()->map()->camera().centre();
  EXPECT_NEAR(centre.latitude, 62.00001, 1e-9);
  EXPECT_NEAR(centre.longitude, 17.0, 1e-9);
}

TEST_F(HprPageTest, TheGridKeepsLiveCardsOnlyForTheCellsInViewAndOneRow) {
  std::vector<MirroredObject> objects;
  for (int i = 1; i <= 200; ++i) {
    MirroredObject object{i, "U" + std::to_string(i), "C", "Object " + std::to_string(i), {}};
    // Only the second object has sub-objects, so the first two cells cover both cases: a card
    // asked for without a sub-object, and one asked for with the first of two, 21.
    if (i == 2) object.subObjects = {{21, "S21", "Sub A"}, {22, "S22", "Sub B"}};
    objects.push_back(object);
  }
  mirror(objects);

  // A QPointer turns null when its widget is destroyed, so counting those that are not null gives
  // the cards still alive.
  std::vector<QPointer<QWidget>> made;
  std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> asked;
  auto* grid = new HprGrid(harvestMirror,
                           [&](shared_kernel::HarvestObjectId id, std::optional<shared_kernel::HarvestSubObjectId> sub,
                               QWidget* parent) -> QWidget* {
                             asked.emplace_back(id.id, sub ? std::optional(sub->id) : std::nullopt);
                             auto* card = new QWidget(parent);
                             made.push_back(card);
                             return card;
                           },
                           logs.logger());
  QSignalSpy listed(grid, &HprGrid::listed);
  place(grid);
  ASSERT_TRUE(listed.count() > 0 || listed.wait(30000));
  ASSERT_EQ(grid->objects().size(), 200u);
  EXPECT_EQ(logs.count("hpr: 200 harvest objects"), 1);
  EXPECT_EQ(grid->columns(), 3) << "cells at most 500 pixels wide";
  ASSERT_NE(grid->cellAt(0), nullptr);
  EXPECT_EQ(grid->cellAt(0)->height(), 200);
  // QRect::right() is the last pixel inside the rectangle, left + width - 1, so one more is where
  // a touching neighbour begins.
  EXPECT_EQ(grid->cellAt(1)->geometry().left(), grid->cellAt(0)->geometry().right() + 1) << "no spacing";
  EXPECT_EQ(asked[0], (std::pair<std::int64_t, std::optional<std::int64_t>>{1, std::nullopt}));
  EXPECT_EQ(asked[1], (std::pair<std::int64_t, std::optional<std::int64_t>>{2, 21})) << "the first sub-object";

  auto liveCards = [&] {
    return std::count_if(made.begin(), made.end(), [](const QPointer<QWidget>& c) { return !c.isNull(); });
  };
  QScrollBar* bar = grid->verticalScrollBar();
  // 137 does not divide the row height of 200, so the view cuts the rows at changing offsets: 0,
  // 137, 74, 11 and so on.
  for (int top = 0; top <= bar->maximum(); top += 137) {
    bar->setValue(top);
    const auto live = grid->liveIndexes();
    ASSERT_LE(static_cast<int>(live.size()), grid->visibleCellCount() + grid->columns()) << "at " << top;
    // No events are handled between the scroll and this count, so a card must be gone when
    // setValue() returns; one left to deleteLater() would still be counted.
    ASSERT_EQ(liveCards(), static_cast<long>(live.size())) << "cards scrolled away are disposed, at " << top;
  }
  // The steps of 137 may end short of the maximum, and the last row has to be in view for cell 199
  // to exist.
  bar->setValue(bar->maximum());
  EXPECT_NE(grid->cellAt(199), nullptr) << "the last cell";
  EXPECT_EQ(grid->cellAt(0), nullptr);
  // Shows that the scrolling really made new cards, without which the limits above would hold
  // trivially. These plain widgets are replaced for each new object, unlike the map cards tested
  // further down.
  EXPECT_GT(made.size(), 30u);
}

TEST_F(HprPageTest, ScrollingReusesABoundedSetOfCellsThatShowTheirOwnObjects) {
  std::vector<MirroredObject> objects;
  for (int i = 1; i <= 300; ++i) objects.push_back({i, "U" + std::to_string(i), "C", "Object " + std::to_string(i), {}});
  mirror(objects);
  // Each card made, with the object it was made for.
  std::map<const QWidget*, std::int64_t> cardObject;
  auto* grid = new HprGrid(harvestMirror,
                           [&](shared_kernel::HarvestObjectId id, std::optional<shared_kernel::HarvestSubObjectId>,
                               QWidget* parent) -> QWidget* {
                             auto* card = new QWidget(parent);
                             // Assigned and not inserted, so a new card at the address of a
                             // destroyed one takes over the entry with its own object.
                             cardObject[card] = id.id;
                             return card;
                           },
                           logs.logger());
  QSignalSpy listed(grid, &HprGrid::listed);
  place(grid);
  ASSERT_TRUE(listed.count() > 0 || listed.wait(30000));
  ASSERT_EQ(grid->objects().size(), 300u);

  // Every cell met while scrolling down and back up, held to see that none
  // of them goes.
  std::vector<QPointer<ui::HprGridCell>> met;
  // The cells in view plus two rows: a wider limit than for live cells, as it also covers cells
  // held for reuse.
  const int bound = grid->visibleCellCount() + 2 * grid->columns();
  QScrollBar* bar = grid->verticalScrollBar();
  std::vector<int> tops;
  // Down in steps of 48 and up in steps of 75, so the way back meets the rows at other offsets.
  // The maximum is left to the second loop, which starts there.
  for (int top = 0; top < bar->maximum(); top += 48) tops.push_back(top);
  for (int top = bar->maximum(); top > 0; top -= 75) tops.push_back(top);
  for (const int top : tops) {
    bar->setValue(top);
    for (const int index : grid->liveIndexes()) {
      auto* cell = grid->cellAt(index);
      ASSERT_NE(cell, nullptr);
      if (std::find(met.begin(), met.end(), cell) == met.end()) met.emplace_back(cell);
      const auto& object = grid->objects()[static_cast<std::size_t>(index)].harvestObject;
      ASSERT_TRUE(cell->isVisible()) << "at " << top;
      // These names are short enough to stand whole in the bar; a longer one would be cut and end
      // in an ellipsis, so it could not be compared like this.
      ASSERT_EQ(cell->bar()->text().toStdString(), object.objectName) << "at " << top;
      ASSERT_TRUE(cell->bar()->isVisible());
      ASSERT_EQ(cardObject.at(cell->card()), object.id) << "the card of the cell's own object, at " << top;
      ASSERT_EQ(cell->card()->parentWidget(), cell);
      const int row = index / grid->columns();
      // Cells are placed in viewport coordinates. Index 7 in three columns is row 2, and with
      // cells 200 high and the bar at 48 its top is 2 * 200 - 48 = 352.
      ASSERT_EQ(cell->geometry().top(), row * HprGrid::kCellHeight - top);
    }
    // Counts the viewport's direct children, which takes in hidden cells that liveIndexes() does
    // not report.
    ASSERT_LE(grid->viewport()->findChildren<ui::HprGridCell*>(Qt::FindDirectChildrenOnly).size(), bound)
        << "cells held, at " << top;
  }
  EXPECT_GT(cardObject.size(), 250u) << "the scroll passed every object";
  // The limit holds for the whole way down and up, not just at one position: were cells replaced
  // while scrolling, the set met would grow past it.
  EXPECT_LE(static_cast<int>(met.size()), bound);
  for (const auto& cell : met) EXPECT_FALSE(cell.isNull()) << "a cell scrolled away is kept for reuse";
}

TEST_F(HprPageTest, ScrollingHandsTheCellsMapCardsTheirNewObjectsInPlace) {
  std::vector<MirroredObject> objects;
  for (int i = 1; i <= 60; ++i) objects.push_back({i, "U" + std::to_string(i), "C", "Object " + std::to_string(i), {}});
  mirror(objects);
  // Counts calls of the factory. With real map cards a cell should keep its card and give it the
  // next object, so the count has to stay near the number of cells, not of objects.
  int made = 0;
  auto* grid = new HprGrid(
      harvestMirror,
      [&](shared_kernel::HarvestObjectId id, std::optional<shared_kernel::HarvestSubObjectId> sub,
          QWidget* parent) -> QWidget* {
        ++made;
        return new ui::workspace::MapCard(
            id.id, sub ? std::optional(sub->id) : std::nullopt,
            ui::workspace::MapCard::Parts{
                .sources = std::make_unique<ui::workspace::ClientMapCardSources>(services::ObjectMapData(*client), nullptr, nullptr, preferences),
                .tiles = nullptr,
                .keepTilesAlive = nullptr,
                .terrainTilesUrl = {},
                .clock = clock,
                .timers = clock,
                .log = logs.logger(),
                .groupingDialog = {}},
            parent);
      },
      logs.logger());
  QSignalSpy listed(grid, &HprGrid::listed);
  place(grid);
  ASSERT_TRUE(listed.count() > 0 || listed.wait(30000));
  const int bound = grid->visibleCellCount() + 2 * grid->columns();
  QScrollBar* bar = grid->verticalScrollBar();
  std::vector<int> tops;
  for (int top = 0; top < bar->maximum(); top += 137) tops.push_back(top);
  // A step of 211 is more than one row of 200, so each full step upwards brings at least one other
  // row into view.
  for (int top = bar->maximum(); top >= 0; top -= 211) tops.push_back(top);
  for (const int top : tops) {
    bar->setValue(top);
    for (const int index : grid->liveIndexes()) {
      auto* card = qobject_cast<ui::workspace::MapCard*>(grid->cellAt(index)->card());
      ASSERT_NE(card, nullptr);
      // A reused card must have changed to the object of the cell's present index; a stale id here
      // would mean another object's map under this cell's name.
      EXPECT_EQ(card->controller().harvestObjectId(), grid->objects()[static_cast<std::size_t>(index)].harvestObject.id)
          << "at " << top;
      EXPECT_TRUE(card->controller().isShown()) << "at " << top;
    }
  }
  EXPECT_LE(made, bound) << "cards are handed the objects scrolled in, not made anew";
  // The cards' reads end before the client goes.
  for (auto* card : grid->findChildren<ui::workspace::MapCard*>()) {
    if (card->controller().isShown()) {
      // waitFor keeps handling events, which the reads need in order to finish.
      EXPECT_TRUE(waitFor([&] { return card->controller().loadingDone(); }));
    }
  }
}

// The Map tab's street map: served, answered 404, or on a port nobody
// listens on. A blank map says that the street map cannot be reached.
TEST_F(HprPageTest, ABlankStreetMapSaysItCannotBeReached) {
  // `fault` is what the server answers for street tiles, none meaning that it serves them;
  // `refused` replaces the host by a closed port; `noted` is whether the note is expected.
  struct Case {
    const char* name;
    std::optional<fake_tiles::FaultMode> fault;
    bool refused;
    bool noted;
  };
  const Case cases[] = {{"served", std::nullopt, false, false},
                        {"404", fake_tiles::FaultMode::notFound, false, true},
                        {"refused", std::nullopt, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one server, so a fault set for the case before would otherwise still apply.
    server.clearFaults();
    if (c.fault) server.setFault("/osm", *c.fault);
    std::string streetHost = server.url() + "/osm";
    if (c.refused) {
      // Listening without naming a port takes a free one. Its number is read before close(), after
      // which serverPort() gives 0, and connections to it are then refused.
      QTcpServer closed;
      ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
      streetHost = "http://127.0.0.1:" + std::to_string(closed.serverPort());
      closed.close();
    }
    TileServices::Options options;
    options.hosts = {streetHost, server.url() + "/skogsstyrelsen", server.url(), server.url(), server.url()};
    // Each case has its own cache folder: tiles stored by the "served" case could otherwise fill
    // the map in the failing ones and keep the note away.
    options.diskCache.documentsFolder = [this, &c] { return dir.path() / (std::string("tiles-") + c.name); };
    options.diskCache.clock = &clock;
    TileServices own(options);
    {
      // The view lives in an inner block because it refers to `own` and has to be gone before
      // those services are.
      auto view = std::make_unique<HprListView>(HprListView::Parts{
          .organization = harvestMirror,
          .map = forestry_map::MapViewServices{own, clock, clock},
          .terrainTilesUrl = ui::terrainTilesUrl(fake.url()),
          .onSetCurrentLocation = {}});
      view->resize(1045, 600);
      view->show();
      auto* note = view->findChild<QLabel*>("streetMapUnreachable");
      ASSERT_NE(note, nullptr);
      // Until the street map's first tile came or failed.
      auto* tiles = view->mapView()->tileLayer();
      ASSERT_TRUE(waitFor([&] {
        const auto layers = tiles->children();
        auto* street = layers.empty() ? nullptr : qobject_cast<forestry_map::TileLayer*>(layers.front());
        // More tiles requested than still loading means that at least one has ended, well or
        // badly: six requested with six loading waits on, with five loading it passes. While there
        // are no layers yet, the null check makes it try again.
        return street && street->requested().size() > static_cast<std::size_t>(street->loading());
      }, 30000));
      QCoreApplication::processEvents();
      if (c.noted) {
        ASSERT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(), "The street map cannot be reached");
        EXPECT_TRUE(view->mapView()->map()->rect().contains(note->geometry())) << "on the map";
        // The note has to change language while it is showing. The locale is shared by the whole
        // process, so it is set back for the next case; the check between is an EXPECT, which lets
        // a failure still reach the reset.
        i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
        EXPECT_EQ(note->text(), "Gatukartan går inte att nå");
        i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
      } else {
        EXPECT_FALSE(note->isVisible());
      }
    }
    // The same order as in TearDown: first the view, then its leftover events, then the tile
    // cache.
    QCoreApplication::processEvents();
    testing_support::runTask(own.cachedProviders().create());
  }
}

TEST_F(HprPageTest, TheGridFollowsTheMirrorAndNamesEachCell) {
  mirror({{1, "U1", "C", "A very long object name that cannot fit into the bar of one cell at all, no", {}}});
  // Without a card factory the cells still have their name bars, which are all this test looks at.
  auto* grid = new HprGrid(harvestMirror, {}, logs.logger());
  QSignalSpy listed(grid, &HprGrid::listed);
  EXPECT_TRUE(grid->isLoading());
  place(grid);
  ASSERT_TRUE(listed.count() > 0 || listed.wait(30000));
  ASSERT_NE(grid->cellAt(0), nullptr);
  EXPECT_TRUE(grid->cellAt(0)->bar()->text().endsWith(QChar(0x2026))) << "cut off with an ellipsis";

  // A harvest sync adds an object.
  listed.clear();
  // Adds harvest object 170 to the mirror. It takes index 1, after object 1, and its name comes
  // from the seeded detail page.
  mirrorStems({{17, 1}});
  ASSERT_TRUE(listed.wait(30000));
  EXPECT_EQ(grid->objects().size(), 2u);
  ASSERT_NE(grid->cellAt(1), nullptr);
  EXPECT_EQ(grid->cellAt(1)->bar()->text(), "Object 170");
}

TEST_F(HprPageTest, TheInstalledPageTabsAndSetsTheCurrentLocationFromTheMap) {
  program::Program program;
  // The page's services are provided before it is installed. `position` is a local object, so the
  // test can read what the page wrote to it.
  program.provide(*client);
  program.provide(*tiles);
  services::DevicePosition position;
  program.provide(position);
  program.provide(harvestMirror);
  ui::installHprPage(program);
  QWidget* made = nullptr;
  for (const auto& [path, factory] : program.routes()) {
    // `made` stays null when no route has this path, which the assertion below catches.
    if (path == "/hpr") made = factory(nullptr);
  }
  ASSERT_NE(made, nullptr);
  auto* page = qobject_cast<HprPage*>(made);
  ASSERT_NE(page, nullptr);
  place(page);
  EXPECT_EQ(page->tabs()->tabText(0), "Grid");
  EXPECT_EQ(page->tabs()->tabText(1), "Map");
  EXPECT_EQ(page->listView(), nullptr) << "the map is made when its tab shows";
  page->showMapTab();
  ASSERT_NE(page->listView(), nullptr);

  // The coordinates and the screen point are given separately, so the location set below must come
  // from the first, not from where the menu opened.
  page->listView()->mapView()->openContextMenu({61.5, 16.25}, page->mapToGlobal(QPoint(500, 300)));
  QMenu* menu = page->listView()->mapView()->contextMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_GE(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions().at(1)->text(), "Set as current location");
  // The entries are rows that take a click.
  QWidget* row = static_cast<QWidgetAction*>(menu->actions().at(1))->defaultWidget();
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_TRUE(position.current().has_value());
  EXPECT_EQ(position.current()->latitude, 61.5);
  EXPECT_EQ(position.current()->longitude, 16.25);
  EXPECT_EQ(position.current()->hdop, 0);
  // The stamp comes from the test's clock and not the system's, so it can be compared exactly.
  EXPECT_EQ(position.current()->timeStampInUtc, clock.nowUtc());

  // The tabs of the page already showing are renamed in place. English is set back afterwards, as
  // the locale outlives the test.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(page->tabs()->tabText(0), "Tabell");
  EXPECT_EQ(page->tabs()->tabText(1), "Karta");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
}  // namespace workspace_test
