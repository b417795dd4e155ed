// The HPR page's Grid (its cells real object map cards) and Map tabs in
// English and Swedish at 1045 x 640 and 1024 x 768 (the Map tab also with its
// street map unreachable), checked as a person checks their pictures; with
// BRANNOC_PAGE_SHOTS set the pictures are kept there:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='HprPageScreenshots*'.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "../../../../packages/quorvane_api/tests/harvest_detail_seed.h"
#include "../workspace/workspace_fixture.h"
#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/tile_services.h"
#include "local_db/dao/organization_dao.h"
#include "shared_theme/app_theme.h"
#include "ui/workspace/card/map_card.h"
#include "ui/workspace/card/map_card_sources.h"
#include "ui/hpr/hpr_page.h"
#include "ui/map/hpr_terrain_tiles.h"

namespace workspace_test {
namespace {

using forestry_map::TileServices;
using local_db::OrgHarvestObjectCompanion;
using shared_kernel::DateTime;

class HprPageScreenshots : public WorkspaceTest {
 protected:
  // The theme and its font are applied before any widget exists, so that the whole page is laid
  // out and drawn with them.
  void SetUp() override {
    shots = page_tests::picturesFolder();
    shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
        .apply(*qApp);
    // The server has to run before the options are filled in, since they are built from its
    // address.
    server.start();
    TileServices::Options options;
    // The street map has a path of its own, /osm, so a fault set on that path leaves the other
    // tile sources working.
    options.hosts = {server.url() + "/osm", server.url() + "/skogsstyrelsen", server.url(), server.url(),
                     server.url()};
    options.diskCache.documentsFolder = [this] { return dir.path() / "tiles"; };
    options.diskCache.clock = &clock;
    tiles = std::make_unique<TileServices>(options);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and then there are no tiles to wind up.
    // Otherwise the window goes first, and the provider creation is run to its end while the
    // tiles, the server and the folder still exist.
    if (!tiles) return;
    window.reset();
    QCoreApplication::processEvents();
    testing_support::runTask(tiles->cachedProviders().create());
  }

  // Each size gets 20 rounds of 50 ms, one second on the test clock, so that timers and layout
  // come to rest before the picture is checked. The check is made even when no folder is set. A
  // name is built like hpr_grid, the language code, then 1045x640.
  void shoot(const QString& name) {
    for (const QSize size : {QSize(1045, 640), QSize(1024, 768)}) {
      window->resize(size);
      for (int i = 0; i < 20; ++i) {
        clock.advance(std::chrono::milliseconds(50));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      }
      const QString shot = name + QLatin1Char('_') + suffix + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
      page_tests::expectGoodPicture(*window, shot.toStdString());
      if (shots.isEmpty()) continue;
      ASSERT_TRUE(window->grab().save(shots + QLatin1Char('/') + shot + QStringLiteral(".png")));
    }
  }

  QString shots;
  QString suffix;
  fake_tiles::FakeTileServer server;
  // Declared after the server, so it is destroyed before the server its addresses point to.
  std::unique_ptr<TileServices> tiles;
};

TEST_F(HprPageScreenshots, GridAndMapTabsInEnglishAndSwedish) {
  // Must be in place before the sync below, which asks for the details. The object id is ten times
  // the machine id, as in the rows made further down: machine 17 has object 170.
  fake.onRpc("get_org_object_detail", [](const fake_backend::RpcRequest& request) {
    const auto machine = request.params.at("p_machine_id").get<std::int64_t>();
    return quorvane_api_test::detailPage(machine, 4, machine * 10, 1, 40, 1, nullptr);
  });
  std::vector<quorvane_api::PublicHarvestObject> synced;
  std::vector<OrgHarvestObjectCompanion> listed;
  const std::vector<std::string> names{"Norrskogen etapp 2", "Åsen gallring", "Storholmen slutavverkning med ett långt namn",
                                       "Myrberget", "Tallmon", "Björkliden", "Granbacken", "Sjövik"};
  // Eight objects with ids 170 to 240. Each lies 0.0015 degrees north of the one before, while the
  // longitude cycles through 17.000, 17.004 and 17.008, so the markers spread over three columns
  // instead of one line.
  for (std::int64_t i = 0; i < 8; ++i) {
    quorvane_api::PublicHarvestObject object;
    object.harvestObjectId = (17 + i) * 10;
    object.machineId = 17 + i;
    object.objectKey = 4;
    object.logCount = -1;
    synced.push_back(object);
    listed.push_back(OrgHarvestObjectCompanion::insert(
        {.organizationId = 1, .harvestObjectId = (17 + i) * 10, .machineId = 17 + i, .objectKey = 4,
         .objectName = names[static_cast<std::size_t>(i)], .contractNumber = "K-" + std::to_string(2290 + i),
         .objectUserId = std::to_string(44100 + i), .machineName = std::nullopt, .startDate = DateTime::utc(2024, 1, 1),
         .stemCount = 40, .logCount = 40, .latitude = 62.0 + static_cast<double>(i) * 0.0015,
         .longitude = 17.0 + static_cast<double>(i % 3) * 0.004}));
  }
  run(client->organization.syncObjectDetail(synced));
  run(local().organizationDao().replaceOrgHarvestObjects(std::move(listed), 1));
  // Runs after the sync, because an UPDATE changes just the rows that are already there.
  sql("UPDATE harvest_object SET object_name = 'Objekt ' || id;");

  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    suffix = i18n::languageCode(locale);
    auto* page = new ui::HprPage({.organization = harvestMirror,
                                  .tiles = tiles.get(),
                                  .keepTilesAlive = {},
                                  .terrainTilesUrl = ui::terrainTilesUrl(fake.url()),
                                  .mapCard =
                                      [this](shared_kernel::HarvestObjectId id,
                                             std::optional<shared_kernel::HarvestSubObjectId> sub,
                                             QWidget* parent) -> QWidget* {
                                    // The card gets the parent it is handed, so it is deleted
                                    // together with the page at the end of the round.
                                    return new ui::workspace::MapCard(
                                        id.id, sub ? std::optional(sub->id) : std::nullopt,
                                        ui::workspace::MapCard::Parts{
                                            .sources = std::make_unique<ui::workspace::ClientMapCardSources>(
                                                services::ObjectMapData(*client), nullptr, nullptr, preferences),
                                            .tiles = tiles.get(),
                                            .keepTilesAlive = nullptr,
                                            .terrainTilesUrl = {},
                                            .clock = clock,
                                            .timers = clock,
                                            .log = logs.logger(),
                                            .groupingDialog = {}},
                                        parent);
                                  },
                                  .onSetCurrentLocation = {},
                                  .clock = clock,
                                  .timers = clock,
                                  .log = logs.logger()});
    // The spy is set before the page is placed, so a listing that finishes during place() is
    // counted as well.
    QSignalSpy listedSpy(page->grid(), &ui::HprGrid::listed);
    place(page);
    ASSERT_TRUE(listedSpy.count() > 0 || listedSpy.wait(30000));
    for (auto* card : page->findChildren<ui::workspace::MapCard*>()) {
      // Cards that are not shown are left out of the wait, so the test does not depend on them
      // loading.
      if (card->controller().isShown()) {
        ASSERT_TRUE(waitFor([&] { return card->controller().loadingDone(); }, 30000));
      }
    }
    shoot("hpr_grid");

    // The street map unreachable: the map says so.
    server.setFault("/osm", fake_tiles::FaultMode::notFound);
    // The fault is set before the tab opens, so the map's first street tiles already fail and the
    // note has a reason to appear.
    page->showMapTab();
    auto* view = page->listView();
    ASSERT_NE(view, nullptr);
    QSignalSpy loaded(view, &ui::HprListView::objectsLoaded);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(30000));
    [&] { QTRY_VERIFY(view->controller().cameraController() != nullptr); }();
    // The failed tiles come back over loopback: on a loaded machine that
    // takes longer than Qt's usual wait.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(view->tilesNote()->isVisible(), 30000); }();
    shoot("hpr_map_unreachable");
    server.clearFaults();
    view->controller().setHarvestObjects(ui::HprListView::mapObjects(view->objects()));
    QSignalSpy shown(view, &ui::HprListView::trackShown);
    // 180 is the second object, (17 + 1) * 10. The spy is in place before the selection, and the
    // picture waits until the view reports the track as shown.
    view->controller().setSelectedHarvestObjectId(180);
    ASSERT_TRUE(shown.wait(30000));
    // Let the tiles come in.
    for (int i = 0; i < 20; ++i) {
      clock.advance(std::chrono::milliseconds(50));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    shoot("hpr_map");
    // The next language starts from a new page, built after its locale is set.
    delete page;
  }
  // The locale outlives this test, so it is put back to English for those that run after it in the
  // same process.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
}  // namespace workspace_test
