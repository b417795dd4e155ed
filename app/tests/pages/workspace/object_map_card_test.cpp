// The object map card as the workspace shows it: over the backend client
// with a real database file seeded with a harvest object, the fake backend
// on 127.0.0.1 and a device position; offscreen, looked at through grab().

#include "../page_test_support.h"
#include <cmath>
#include <memory>

#include <QAbstractButton>
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include "../../services/forwarding/forwarding_fixture.h"
#include "../gps/gps_page_test_support.h"
#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/forest/location_marker.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "forestry_map/tiles/tile_selector.h"
#include "forestry_map/tiles/tile_services.h"
#include "forestry_map/views/forestry_map_view.h"
#include "foundation/preferences.h"
#include "i18n/locale_settings.h"
#include "program/program.h"
#include "object_map_fakes.h"
#include "services/gps/device_position.h"
#include "services/preferences/lightweight_mode.h"
#include "testing/log_capture.h"
#include "ui/workspace/card/layers/frozen_layers.h"
#include "ui/workspace/card/map_buttons.h"
#include "services/preferences/layer_filter_preference.h"
#include "ui/workspace/card/layer_filter/assortment_filter.h"
#include "ui/workspace/card/layer_filter/draggable_sheet.h"
#include "ui/workspace/card/layers/in_view_layers.h"
#include "ui/workspace/card/layer_filter/layer_filter_selector.h"
#include "ui/workspace/card/layer_filter/orthophoto_source.h"
#include "ui/workspace/card/map_card.h"
#include "ui/map/layers/gps_location_marker.h"
#include "ui/pages/gps/current_position_map.h"
#include "ui/pages/gps/current_position_map_install.h"
#include "ui/pages/gps/gps_page_install.h"
#include "ui/pages/gps/gps_settings_page.h"
#include "ui/shell/widgets/gps_indicators.h"
#include "ui/hpr/hpr_grid.h"
#include "ui/workspace/card/layers/estimated_piles_layer.h"
#include "ui/map/layers/forwarder_track_layer.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/map/street_map_note.h"
#include "ui/workspace/card/layers/log_cards_layer.h"
#include "shared_theme/app_spacing.h"
#include "shared_theme/app_theme.h"
#include "ui/workspace/unique_logs/distribution_bar_chart.h"
#include "ui/workspace/unique_logs/distribution_card.h"
#include "ui/workspace/unique_logs/distribution_charts.h"
#include "ui/workspace/unique_logs/distribution_panel.h"
#include "ui/workspace/unique_logs/distribution_settings.h"
#include "ui/workspace/unique_logs/log_cards_button.h"
#include "ui/workspace/unique_logs/log_cards_row.h"
#include "ui/workspace/unique_logs/unique_log_list.h"
#include "ui/workspace/card/layers/unique_logs_distribution_layer.h"
#include "ui/workspace/card/layers/unique_stems_layer.h"

namespace object_map_test {
namespace {

using forwarding_test::kOrigin;
using forwarding_test::offset;
using services::LayerType;
using ui::workspace::EstimatedPilesLayer;
using ui::workspace::MapCard;

// Clicks a menu item as the pointer would.
void clickItem(QMenu* menu, QAction* action) {
  ASSERT_TRUE(menu->isVisible());
  const QRect where = menu->actionGeometry(action);
  ASSERT_FALSE(where.isEmpty());
  QTest::mouseMove(menu, where.center());
  QTest::mouseClick(menu, Qt::LeftButton, {}, where.center());
  QCoreApplication::processEvents();
}

bool isStemRed(const QColor& pixel) {
  return std::abs(pixel.red() - 0xB2) <= 24 && std::abs(pixel.green() - 0x2B) <= 24;
}

class CardTest : public forwarding_test::MirrorTest {
 protected:
  CardTest() {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    addAccount();
    signIn();
    window = std::make_unique<QWidget>();
    window->resize(1045, 640);
    column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    bars = new ui::shell::MessageBars(clock, window.get());
    column->addWidget(bars);
    tileServer.start();
    forestry_map::TileServices::Options options;
    options.hosts = {tileServer.url() + "/osm", tileServer.url() + "/skogsstyrelsen", tileServer.url(),
                     tileServer.url(), tileServer.url()};
    options.diskCache.documentsFolder = [this] { return dir.path() / "tiles"; };
    options.diskCache.clock = &clock;
    tiles = std::make_unique<forestry_map::TileServices>(options);
  }
  ~CardTest() override {
    // The reads under way end before the client goes.
    for (auto* card : window->findChildren<MapCard*>()) {
      const bool settled = QTest::qWaitFor(
          [&] { return card->controller().loadingDone() && card->controller().landingContentReads() == 0; }, 30000);
      if (!settled) ADD_FAILURE();
    }
    window.reset();
    QCoreApplication::processEvents();
    testing_support::runTask(tiles->cachedProviders().create());
  }

  // Harvest object 1: machine object 3:12 with four stems along a line.
  void seedObject() {
    addMachineObject(3, 12, 1);
    addProduct(3, 1, "Timmer");
    for (int i = 0; i < 4; ++i) {
      const auto at = offset(kOrigin, 10.0 * i, 5.0 * i);
      addStem(3, 12, i + 1, at.latitude, at.longitude, {{1, 1}, {2, 1}},
              "2025-03-01T07:0" + std::to_string(i) + ":00.000Z");
    }
  }

  // Object 2 without machines; object 3 with a machine whose stems have no
  // coordinate row.
  void seedEmptyObjects() {
    sql("INSERT INTO harvest_object VALUES (2, 'O2', 'C', 'Empty')");
    addMachineObject(4, 20, 3);
    sql("INSERT INTO stem (machine_id, object_key, stem_number, sub_object_key, species_group_key, stem_key, "
        "harvest_date, processing_category) VALUES (4, 20, 1, NULL, 1, 1, '2025-03-01T07:00:00.000Z', 'normal')");
  }

  MapCard* show(std::int64_t object, std::unique_ptr<ui::workspace::MapCardSources> sources = nullptr,
                MapCard::GroupingDialog dialog = {}, bool compact = false) {
    if (!sources) {
      sources = std::make_unique<ui::workspace::ClientMapCardSources>(services::ObjectMapData(*client), nullptr, &position, preferences);
    }
    auto* card = new MapCard(object, std::nullopt,
                             MapCard::Parts{.sources = std::move(sources),
                                            .tiles = tiles.get(),
                                            .keepTilesAlive = nullptr,
                                            .terrainTilesUrl = {},
                                            .clock = clock,
                                            .timers = clock,
                                            .log = logs.logger(),
                                            .groupingDialog = std::move(dialog)});
    card->setCompact(compact);
    column->insertWidget(0, card, 1);
    window->show();
    QCoreApplication::processEvents();
    return card;
  }

  // The machine at the origin, holding four logs of stems 1-4 lying 5 m
  // north-east of it.
  static void holdFourLogsAtTheOrigin(MapCard& card, FakeSources& fake) {
    fake.setPosition([] {
      shared_kernel::Position p;
      p.latitude = kOrigin.latitude;
      p.longitude = kOrigin.longitude;
      return p;
    }());
    ASSERT_TRUE(card.controller().finder().current().currentLocation);
    for (std::int64_t stem = 1; stem <= 4; ++stem) {
      card.controller().finder().add(services::UniqueLogsHoldEvent{heldLog(stem)});
    }
  }

  // The first log of `stem`, lying 5 m north-east of the origin.
  static services::UniqueLog heldLog(std::int64_t stem) {
    services::UniqueLog u;
    u.log.id.logKey = 1;
    u.log.id.stemId.stemNumber = stem;
    u.log.id.stemId.objectDefinitionId.machineId.id = 3;
    u.log.id.stemId.objectDefinitionId.objectKey = 12;
    u.log.productKey = 1;
    u.position = offset(kOrigin, 5, 5);
    u.eyeMargin = 3;
    return u;
  }

  static bool showsMessage(MapCard* card, const QString& text) {
    return card->message()->isVisible() && card->message()->text() == text;
  }

  fake_tiles::FakeTileServer tileServer;
  std::unique_ptr<forestry_map::TileServices> tiles;
  services::DevicePosition position;
  foundation::MemoryPreferences preferences;
  testing_support::LogCapture logs;
  std::unique_ptr<QWidget> window;
  QVBoxLayout* column = nullptr;
  ui::shell::MessageBars* bars = nullptr;
};

TEST_F(CardTest, AnObjectWithStemsShowsItsMapWithTheStemsDrawn) {
  seedObject();
  auto* card = show(1);
  EXPECT_TRUE(card->spinner()->isVisible() || card->map());
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->map()->isVisible(); }, 30000));
  ASSERT_EQ(card->controller().allStems()->size(), 4u);
  // Every stem lies in view; the stem symbol sits on each.
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map()->camera().hasSize(); }, 30000));
  QCoreApplication::processEvents();
  const QImage shot = card->map()->grab().toImage();
  for (const auto& stem : *card->controller().allStems()) {
    const QPointF at = card->map()->camera().project(stem.position0);
    ASSERT_TRUE(shot.rect().contains(at.toPoint())) << at.x() << "," << at.y();
    const QColor pixel = shot.pixelColor(at.toPoint());
    EXPECT_NEAR(pixel.red(), 0xB2, 24) << stem.stem.stemNumber;
    EXPECT_NEAR(pixel.green(), 0x2B, 24) << stem.stem.stemNumber;
  }
}

TEST_F(CardTest, TheMapIsTheRoundedViewWithTheCardsLayersAboveTheTilesAndItsMenuSetsTheLocation) {
  seedObject();
  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->map()->isVisible(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
  auto* view = card->mapView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->map(), card->map());
  EXPECT_EQ(view->cornerRadius(), forestry_map::ForestryMapView::kRoundedCornerRadius);
  std::vector<QString> names;
  for (auto* layer : view->hostLayers()) names.push_back(layer->objectName());
  // The stems over the forwarder's tracks and the pile dots.
  EXPECT_EQ(names, (std::vector<QString>{"machineLayers", "forwarderTrackLayer", "pilesLayer", "stemLayers",
                                         "markingsLayer", "distributionLayer", "uniqueStemsLayer", "logCardsLayer",
                                         "locationMarker"}));
  // The tiles lie under the card's layers.
  const auto& all = card->map()->layers();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), static_cast<forestry_map::Layer*>(view->tileLayer()));

  // A click on the menu's row sets the location as the menu's action does.
  const auto here = offset(kOrigin, 12, 3);
  emit card->map()->secondaryTapped(here, card->map()->mapToGlobal(QPoint(10, 10)));
  ASSERT_NE(view->contextMenu(), nullptr);
  auto* action = view->contextMenu()->findChild<QWidgetAction*>(QStringLiteral("setCurrentLocation"));
  ASSERT_NE(action, nullptr);
  ASSERT_NE(action->defaultWidget(), nullptr);
  QTest::mouseClick(action->defaultWidget(), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_TRUE(position.current());
  EXPECT_EQ(position.current()->latitude, here.latitude);
  EXPECT_EQ(position.current()->longitude, here.longitude);
}

TEST_F(CardTest, TheForestLayersFollowTheSwitchesAndTheirData) {
  seedObject();
  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->map()->isVisible(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
  const auto& hosts = card->mapView()->hostLayers();
  ASSERT_EQ(hosts.size(), 9u);
  // Per machine: lines to the stems and the card's track style; then the
  // forwarder tracks and piles; then per machine the stems.
  auto* frozen = qobject_cast<ui::workspace::FrozenLayers*>(hosts[0]);
  ASSERT_NE(frozen, nullptr);
  const auto machine = frozen->layers();
  ASSERT_EQ(machine.size(), 2u);
  auto* frozenStems = qobject_cast<ui::workspace::FrozenLayers*>(hosts[3]);
  ASSERT_NE(frozenStems, nullptr);
  ASSERT_EQ(frozenStems->layers().size(), 1u);
  auto* toStem = qobject_cast<ui::workspace::MachineToStemInViewLayer*>(machine[0]);
  auto* track = qobject_cast<forestry_map::MachineTrackLayer*>(machine[1]);
  auto* stems = qobject_cast<ui::workspace::StemsInViewLayer*>(frozenStems->layers()[0]);
  ASSERT_TRUE(toStem && track && stems);
  EXPECT_EQ(track->style(), forestry_map::MachineTrackStyle::objectMapCard(false));
  EXPECT_EQ(track->points().size(), 4u);
  EXPECT_EQ(stems->stems().size(), 4u);
  auto* forwarderTracks = qobject_cast<ui::ForwarderTrackLayer*>(hosts[1]);
  ASSERT_NE(forwarderTracks, nullptr);
  auto* piles = qobject_cast<ui::workspace::EstimatedPilesLayer*>(hosts[2]);
  ASSERT_NE(piles, nullptr);
  auto* markings = hosts[4];
  ASSERT_EQ(markings->objectName(), "markingsLayer");
  // Piles and forwarder tracks are off by default; the others on.
  EXPECT_FALSE(piles->isVisible());
  EXPECT_FALSE(forwarderTracks->isVisible());
  // The map buttons sit over the map.
  EXPECT_NE(card->map()->findChild<ui::workspace::MapButtons*>(), nullptr);
  EXPECT_TRUE(toStem->isVisible() && track->isVisible() && stems->isVisible() && markings->isVisible());

  auto& switches = card->controller().layerSwitches();
  switches.add({services::LayerType::machineTrack, false, false});
  switches.add({services::LayerType::stems, false, false});
  switches.add({services::LayerType::machineMarkings, false, false});
  switches.add({services::LayerType::estimatedPiles, true, false});
  switches.add({services::LayerType::forwarderTrack, true, false});
  QCoreApplication::processEvents();
  EXPECT_TRUE(forwarderTracks->isVisible());
  EXPECT_FALSE(track->isVisible());
  EXPECT_FALSE(stems->isVisible());
  EXPECT_FALSE(markings->isVisible());
  EXPECT_TRUE(toStem->isVisible());
  EXPECT_TRUE(piles->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->controller().estimatedPiles().empty(); }, 30000));
  QCoreApplication::processEvents();
  EXPECT_EQ(piles->places().size(), EstimatedPilesLayer::placesOf(card->controller().visiblePiles(), {}).size());
  EXPECT_FALSE(piles->places().empty());
}

TEST_F(CardTest, TheStemsStayVisibleOverThePileDots) {
  // The pile dots lie under the stems: with the piles switched on, a stem
  // under a dot still shows its own colour.
  seedObject();
  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->map()->isVisible(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map()->camera().hasSize(); }, 30000));
  card->controller().layerSwitches().add({services::LayerType::estimatedPiles, true, false});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->controller().visiblePiles().empty(); }, 30000));
  QCoreApplication::processEvents();
  const auto& camera = card->map()->camera();
  const QImage shot = card->map()->grab().toImage();
  int covered = 0;
  for (const auto& stem : *card->controller().allStems()) {
    const QPointF at = camera.project(stem.position0);
    for (const auto& pile : card->controller().visiblePiles()) {
      covered += QLineF(at, camera.project(pile.position)).length() < EstimatedPilesLayer::dotSize(camera.zoom()) / 2;
    }
    EXPECT_TRUE(isStemRed(shot.pixelColor(at.toPoint()))) << stem.stem.stemNumber;
  }
  ASSERT_GT(covered, 0) << "no pile dot lies on a stem";
}

// The attribution line stands over every layer of the card: with stems
// and the machine's lines right under it, its plate is drawn over them, at
// the card's three sizes and in both languages. The plate darkens what lies
// under it: no pixel of it is brighter than the plate over white, but its
// text, whose white stays white. (A blank street map: one colour under the
// plate where the card draws nothing.)
TEST_F(CardTest, TheAttributionIsDrawnOverTheStemsAndLinesUnderIt) {
  tileServer.setFault("/osm", fake_tiles::FaultMode::notFound);
  // Three rows of stems, harvested one after another, 1.2 m apart.
  addMachineObject(3, 12, 1);
  addProduct(3, 1, "Timmer");
  for (int i = 0; i < 180; ++i) {
    const auto at = offset(kOrigin, 1.4 * (i / 60 - 1), 1.2 * (i % 60));
    addStem(3, 12, i + 1, at.latitude, at.longitude, {{1, 1}},
            QString::asprintf("2025-03-01T07:%02d:%02d.000Z", i / 60, i % 60).toStdString());
  }
  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->controller().loadingDone(); }, 30000));
  auto* map = card->map();
  auto* tiles = card->mapView()->tileLayer();
  // Plate (0x222222 at alpha 0xAD) over white, and a pixel's brightest channel.
  constexpr int kPlateOverWhite = 0x22 + (255 - 0x22) * (255 - 0xAD) / 255 + 2;
  const auto brightest = [](QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}); };
  const QString dir = page_tests::picturesFolder();
  for (const QSize size : {QSize(1280, 800), QSize(1045, 640), QSize(1024, 768)}) {
    for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
      i18n::LocaleSettings::instance().setLocale(locale);
      window->resize(size);
      ASSERT_TRUE(QTest::qWaitFor([&] { return map->camera().viewSize() == QSizeF(map->size()); }, 30000));
      QCoreApplication::processEvents();
      const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " +
                                i18n::languageCode(locale).toStdString();
      const QRect plate = tiles->attributionBox(map->camera());
      ASSERT_FALSE(plate.isEmpty()) << where;
      const QRect sheetBody = card->sheet()->body()->geometry().translated(card->sheet()->pos());
      EXPECT_LT(plate.bottom(), sheetBody.top()) << where << ": cut by the sheet";
      // The first stem at the plate's left end, its rows along the plate.
      map->controller().moveTo(kOrigin, 18.0);
      const QPointF off = map->camera().project(kOrigin) - QPointF(plate.left() + 4, plate.center().y());
      map->controller().moveTo(map->camera().unproject(QRectF(map->rect()).center() + off));
      const QPoint lastStem = map->camera().project(offset(kOrigin, 0, 1.2 * 59)).toPoint();
      ASSERT_GT(lastStem.x(), plate.right() + 8) << where << ": the rows end under the plate";
      ASSERT_TRUE(QTest::qWaitFor([&] { return isStemRed(map->grab().toImage().pixelColor(lastStem)); }, 30000))
          << where << ": the stems are not drawn";
      // The plate's text where nothing of the card lies under it.
      const auto& hosts = card->mapView()->hostLayers();
      std::vector<bool> shown;
      for (auto* layer : hosts) shown.push_back(layer->isVisible());
      for (auto* layer : hosts) layer->setVisible(false);
      const QImage bare = map->grab().toImage();
      for (std::size_t i = 0; i < hosts.size(); ++i) hosts[i]->setVisible(shown[i]);
      const QImage shot = map->grab().toImage();
      if (!dir.isEmpty()) {
        ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/object_map_card_stems_under_attribution_%1x%2_%3.png")
                                                  .arg(size.width())
                                                  .arg(size.height())
                                                  .arg(i18n::languageCode(locale))));
      }
      // Left of the text: the plate alone. The text's pixels (white over
      // at least a third of them) stay within what the plate lets through
      // of the stems under their uncovered part.
      const QRgb plain = bare.pixel(plate.left() + 2, plate.center().y());
      const auto darkest = [](QRgb p) { return std::min({qRed(p), qGreen(p), qBlue(p)}); };
      int text = 0, bared = 0, covered = 0, textCovered = 0;
      for (int y = plate.top(); y <= plate.bottom(); ++y) {
        for (int x = plate.left(); x <= plate.right(); ++x) {
          const QRgb under = bare.pixel(x, y), over = shot.pixel(x, y);
          if (darkest(under) >= kPlateOverWhite + 40) {
            ++text;
            textCovered += darkest(over) < darkest(under) - 60;
          } else if (under == plain) {  // not the text's edges
            ++bared;
            covered += brightest(over) > kPlateOverWhite;
          }
        }
      }
      EXPECT_GT(text, 20) << where << ": no text on the plate";
      EXPECT_GT(bared, plate.width() * plate.height() / 3) << where << ": no plate";
      EXPECT_EQ(textCovered, 0) << where << ": text pixels covered";
      EXPECT_EQ(covered, 0) << where << ": plate pixels covered";
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

TEST_F(CardTest, TheGermanPhotoOverASwedishObjectSaysThereIsNoCoverageInTheLanguageChosen) {
  seedObject();
  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->map()->isVisible(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map()->camera().hasSize(); }, 30000));
  auto* tiles = card->mapView()->tileLayer();
  ASSERT_NE(tiles->noCoverageNotice(), nullptr);
  EXPECT_FALSE(tiles->noCoverageNotice()->isVisible()) << "the street map needs no word";
  tiles->chooseBaseType(forestry_map::TileLayerType::germanyOrthophoto);
  QCoreApplication::processEvents();
  ASSERT_TRUE(tiles->noCoverageNotice()->isVisible());
  EXPECT_EQ(tiles->noCoverageNotice()->text(), "No aerial photo covers this place");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  QCoreApplication::processEvents();
  EXPECT_EQ(tiles->noCoverageNotice()->text(), QString::fromUtf8("Inget flygfoto täcker den här platsen"));
  const QRect notice = tiles->noCoverageNotice()->geometry();
  EXPECT_GE(notice.left(), 0);
  EXPECT_LE(notice.right(), card->map()->width());
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// A street map whose tiles cannot be had says so over the card's map, as
// the HPR map does: the same note, in the language chosen, on the map and
// clear of its buttons and of the map's centre, where the machine's
// position disc stands while the map follows it; in the grid's small form
// too. Over an aerial photo or a black map the street map is not what the
// operator sees: the note gives way and comes back with the street map.
TEST_F(CardTest, ABlankStreetMapSaysItCannotBeReached) {
  seedObject();
  tileServer.setFault("/osm", fake_tiles::FaultMode::notFound);
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "full");
    auto* card = show(1, nullptr, {}, compact);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->map()->isVisible(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->mapView()->tileLayer()->streetMapUnreachable(); }, 30000));
    QCoreApplication::processEvents();
    auto* note = card->map()->findChild<QLabel*>(QStringLiteral("streetMapUnreachable"));
    ASSERT_NE(note, nullptr) << "no word over the map";
    ASSERT_TRUE(note->isVisible());
    for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
      i18n::LocaleSettings::instance().setLocale(locale);
      QCoreApplication::processEvents();
      EXPECT_EQ(note->text(), locale == i18n::AppLocale::en ? QString("The street map cannot be reached")
                                                            : QString::fromUtf8("Gatukartan går inte att nå"));
      EXPECT_TRUE(card->map()->rect().contains(note->geometry())) << "on the map";
      const QPoint centre = card->map()->rect().center();
      EXPECT_FALSE(note->geometry().intersects(QRect(centre - QPoint(16, 16), QSize(32, 32)))) << "over the centre";
      // Clear of the controls over the map (but the sheet, which spans it).
      for (auto* control : card->map()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control == note || control->isHidden() || control->geometry().contains(card->map()->rect())) continue;
        EXPECT_FALSE(control->geometry().intersects(note->geometry())) << control->objectName().toStdString();
      }
    }
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    auto* tiles = card->mapView()->tileLayer();
    for (auto base : {forestry_map::TileLayerType::germanyOrthophoto, forestry_map::TileLayerType::black}) {
      tiles->chooseBaseType(base);
      // The photo lies over a street map, which cannot be reached either.
      if (base == forestry_map::TileLayerType::germanyOrthophoto) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return tiles->streetMapUnreachable(); }, 30000));
      }
      QCoreApplication::processEvents();
      EXPECT_FALSE(note->isVisible()) << static_cast<int>(base);
      tiles->chooseBaseType(forestry_map::TileLayerType::openStreetMap);
      ASSERT_TRUE(QTest::qWaitFor([&] { return tiles->streetMapUnreachable(); }, 30000));
      QCoreApplication::processEvents();
      EXPECT_TRUE(note->isVisible()) << "back with the street map";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
    delete card;
    QCoreApplication::processEvents();
  }
}

TEST_F(CardTest, TheCardsMenusSwitchTheLayersOnTheMapAndTheChoicesAreStored) {
  seedObject();
  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->map()->isVisible(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map()->camera().hasSize(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->controller().estimatedPiles().empty(); }, 30000));
  EstimatedPilesLayer* piles = nullptr;
  for (auto* layer : card->mapView()->hostLayers()) {
    if (auto* p = qobject_cast<EstimatedPilesLayer*>(layer)) piles = p;
  }
  ASSERT_NE(piles, nullptr);
  ASSERT_FALSE(piles->isVisible());

  // The right-hand column: the map's tile button, the layer menu right under
  // it, the assortment menu and the log-card mode under that; with the
  // follow and zoom buttons below them, each a glove's target (at least 44
  // pixels square) and none covering another.
  ASSERT_NE(card->layerFilter(), nullptr);
  auto* selector = card->layerFilter()->selector();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->parentWidget(), card->map());
  EXPECT_EQ(selector->geometry().top(), ui::workspace::LayerFilterLayer::kTop);
  EXPECT_EQ(selector->geometry().right(), card->map()->width() - 1 - 8);
  auto* filter = card->assortmentFilter();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->geometry().right(), card->map()->width() - 1 - 8);
  auto* tiles = card->map()->findChild<forestry_map::TileSelector*>();
  ASSERT_NE(tiles, nullptr);
  auto* cards = card->map()->findChild<ui::workspace::LogCardsButton*>();
  ASSERT_NE(cards, nullptr);
  auto* buttons = card->map()->findChild<ui::workspace::MapButtons*>();
  ASSERT_NE(buttons, nullptr);
  const std::pair<const char*, const QWidget*> targets[] = {
      {"tiles", tiles},          {"layers", selector->button()},       {"assortments", filter->button()},
      {"log cards", cards},      {"follow", buttons->followButton()}, {"zoom in", buttons->zoomInButton()},
      {"zoom out", buttons->zoomOutButton()}};
  auto onMap = [&](const QWidget* w) { return QRect(w->mapTo(card->map(), QPoint(0, 0)), w->size()); };
  // Also on a map made short by a banner over the page.
  for (const int height : {640, 400}) {
    window->resize(1045, height);
    QCoreApplication::processEvents();
    for (const auto& [name, target] : targets) {
      EXPECT_TRUE(target->isVisible()) << name;
      EXPECT_GE(target->width(), shared_theme::kMinimumTarget) << name;
      EXPECT_GE(target->height(), shared_theme::kMinimumTarget) << name;
      EXPECT_TRUE(card->map()->rect().contains(onMap(target))) << name << " at " << height;
      for (const auto& [other, second] : targets) {
        if (target == second) continue;
        EXPECT_FALSE(onMap(target).intersects(onMap(second))) << name << " covers " << other << " at " << height;
      }
    }
  }
  window->resize(1045, 640);
  QCoreApplication::processEvents();

  // "Stems" off on the card's menu: the stem symbols are gone from the map.
  const auto stem = card->controller().allStems()->front().position0;
  QImage shot = card->map()->grab().toImage();
  ASSERT_TRUE(isStemRed(shot.pixelColor(card->map()->camera().project(stem).toPoint())));
  QTest::mouseClick(selector->button(), Qt::LeftButton);
  clickItem(selector->menu(), selector->item(LayerType::stems));
  EXPECT_TRUE(selector->menu()->isVisible());
  QCoreApplication::processEvents();
  shot = card->map()->grab().toImage();
  EXPECT_FALSE(isStemRed(shot.pixelColor(card->map()->camera().project(stem).toPoint())));
  selector->menu()->close();

  // An assortment chosen on the card's menu shows the piles of that
  // assortment and the layer menu shows the piles on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->controller().assortments().empty(); }, 30000));
  QCoreApplication::processEvents();
  const auto key = card->controller().assortments().front().key;
  QTest::mouseClick(filter->button(), Qt::LeftButton);
  clickItem(filter->menu(), filter->item(0));
  EXPECT_EQ(card->controller().chosenAssortmentKeys(), std::set<std::string>{key});
  EXPECT_TRUE(piles->isVisible());
  EXPECT_EQ(filter->button()->badge(), "1");
  filter->menu()->close();
  QTest::mouseClick(selector->button(), Qt::LeftButton);
  ASSERT_TRUE(selector->menu()->isVisible());
  EXPECT_TRUE(selector->item(LayerType::estimatedPiles)->isChecked());
  // The piles off again on the menu.
  clickItem(selector->menu(), selector->item(LayerType::estimatedPiles));
  EXPECT_FALSE(piles->isVisible());
  selector->menu()->close();

  // Both choices are the user's and stored.
  const auto stored = services::LayerFilterPreference::current(preferences);
  auto storedValue = [&](LayerType type) -> std::optional<bool> {
    for (const auto& [layer, on] : stored) {
      if (layer == type) return on;
    }
    return std::nullopt;
  };
  EXPECT_EQ(storedValue(LayerType::stems), false);
  EXPECT_EQ(storedValue(LayerType::estimatedPiles), false);
  EXPECT_EQ(card->controller().layerSwitches().userSwitched(),
            (std::set<LayerType>{LayerType::stems, LayerType::estimatedPiles}));
}

TEST_F(CardTest, DraggingTheSheetUpShowsTheUniqueLogListOverTheControls) {
  seedObject();
  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map(); }, 30000));
  QCoreApplication::processEvents();
  auto* sheet = card->sheet();
  ASSERT_NE(sheet, nullptr);
  auto* list = card->uniqueLogList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(sheet->content(), list);
  // Over the whole map, collapsed to its grabber.
  EXPECT_EQ(sheet->geometry(), card->map()->rect());
  EXPECT_EQ(sheet->body()->height(), ui::workspace::Grabber::kHeight);

  // Dragged up by 300 pixels: half the drag scale more of the map's height.
  const double before = sheet->fraction();
  QWidget* grabber = sheet->grabber();
  const QPointF local(grabber->width() / 2.0, 15);
  const QPointF global = grabber->mapToGlobal(local);
  auto send = [&](QEvent::Type type, const QPointF& to, Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, to, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(grabber, &event);
  };
  send(QEvent::MouseButtonPress, global, Qt::LeftButton);
  send(QEvent::MouseMove, global + QPointF(0, -10), Qt::LeftButton);
  send(QEvent::MouseMove, global + QPointF(0, -300), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, global + QPointF(0, -300), Qt::NoButton);
  QCoreApplication::processEvents();
  EXPECT_NEAR(sheet->fraction(), before + 300.0 / 600, 1e-9);
  EXPECT_FALSE(list->table()->visibleRegion().isEmpty()) << "the list shows";
  EXPECT_EQ(list->height(), 300);
  // Fitted as it came into sight.
  EXPECT_GE(list->table()->horizontalHeader()->sectionSize(ui::workspace::UniqueLogListModel::recognisedByColumn),
            ui::workspace::UniqueLogList::kRecognisedNarrowest);
  // The open sheet takes the pointer over its body; the map's buttons stay
  // over it.
  auto* buttons = card->map()->findChild<ui::workspace::MapButtons*>();
  ASSERT_NE(buttons, nullptr);
  const QPoint atButtons = buttons->geometry().center();
  ASSERT_TRUE(sheet->body()->geometry().contains(atButtons));
  QWidget* top = card->map()->childAt(atButtons);
  EXPECT_TRUE(top && (top == buttons || buttons->isAncestorOf(top)));
  const QPoint inBody = sheet->body()->geometry().bottomLeft() + QPoint(40, -40);
  top = card->map()->childAt(inBody);
  EXPECT_TRUE(top && sheet->isAncestorOf(top));
  // Above the body the map takes the pointer.
  EXPECT_EQ(card->map()->childAt(QPoint(40, sheet->body()->geometry().top() - 20)), nullptr);
}

TEST_F(CardTest, TheCollapsedSheetShowsOnlyItsGrabber) {
  seedObject();
  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map(); }, 30000));
  QCoreApplication::processEvents();
  auto* sheet = card->sheet();
  ASSERT_NE(sheet, nullptr);
  // As high as a gloved finger's target.
  ASSERT_EQ(sheet->body()->height(), 44);
  // The grabber fills the collapsed body; nothing of the list shows under it.
  EXPECT_EQ(sheet->grabber()->geometry(), QRect(0, 0, sheet->body()->width(), 44));
  EXPECT_TRUE(card->uniqueLogList()->visibleRegion().isEmpty());
  // Out of sight, the list is hidden: it lays out nothing at each fix.
  EXPECT_FALSE(card->uniqueLogList()->isVisible());
  const QImage shot = card->map()->grab().toImage();
  for (int y : {card->map()->height() - 20, card->map()->height() - 8, card->map()->height() - 1}) {
    EXPECT_EQ(shot.pixel(card->map()->width() / 4, y), 0xFF151515u) << "the grabber's bar at y " << y;
  }
}

TEST_F(CardTest, TheLocationMarkerFollowsLightweightModeWhileTheCardShows) {
  seedObject();
  services::LightweightMode::set(false, preferences);
  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map(); }, 30000));
  forestry_map::LocationMarker* marker = nullptr;
  for (auto* layer : card->mapView()->hostLayers()) {
    if (layer->objectName() == QStringLiteral("locationMarker")) marker = qobject_cast<forestry_map::LocationMarker*>(layer);
  }
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(marker->plain());
  services::LightweightMode::set(true, preferences);
  EXPECT_TRUE(marker->plain()) << "lightweight: plain rings";
  services::LightweightMode::set(false, preferences);
  EXPECT_FALSE(marker->plain());
}

TEST_F(CardTest, TurningTheDistributionOnShowsItsLayerAndPanelFedByTheCardsDistribution) {
  auto sources = std::make_unique<FakeSources>();
  sources->stems = {{placedStem(1, 0, {{1}, {1}}, 0), placedStem(2, 4, {{2}, {2}}, 1),
                     placedStem(3, 8, {{1}, {2}}, 2)}};
  sources->layerSwitches = {{LayerType::uniqueLogsDistribution, false}};
  auto* card = show(1, std::move(sources));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map(); }, 30000));
  auto& distribution = card->controller().distribution();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !distribution.current().results.empty(); }, 30000));
  QCoreApplication::processEvents();
  auto* layer = card->distributionLayer();
  auto* panel = card->distributionPanel();
  ASSERT_TRUE(layer && panel);
  // Row 7: above the markings (which lie over the stems and the piles),
  // under the unique stems.
  const auto& hosts = card->mapView()->hostLayers();
  const auto at = std::find(hosts.begin(), hosts.end(), static_cast<forestry_map::Layer*>(layer));
  ASSERT_NE(at, hosts.end());
  EXPECT_EQ((*std::prev(at))->objectName(), "markingsLayer");
  EXPECT_EQ((*std::next(at))->objectName(), "uniqueStemsLayer");
  EXPECT_FALSE(layer->isVisible());
  EXPECT_FALSE(panel->isVisible());

  // On through the card's layer menu.
  auto* selector = card->layerFilter()->selector();
  QTest::mouseClick(selector->button(), Qt::LeftButton);
  clickItem(selector->menu(), selector->item(LayerType::uniqueLogsDistribution));
  selector->menu()->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(layer->isVisible());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->geometry().topLeft(), QPoint(8, 8));
  // The layer draws the holder's results above its threshold at close zoom:
  // with a threshold below every ratio, all of them.
  auto settings = distribution.current().settings;
  settings.uniqueLogsThreshold = -1;
  distribution.add(services::UniqueLogDistributionSettingsChangedEvent{settings});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !distribution.current().computing && !distribution.current().results.empty(); }, 30000));
  QCoreApplication::processEvents();
  const auto& camera = card->map()->camera();
  const forestry_map::Camera close(card->controller().allStems()->front().position0, 19, 0, camera.viewSize());
  EXPECT_EQ(layer->drawn(close).size(), distribution.current().results.size());

  // A selected location reaches the panel; off hides both again.
  const auto picked = distribution.current().results.front().location;
  card->controller().selectDistributionLocation(picked);
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->selectedLocation(), picked);
  card->controller().layerSwitches().add({LayerType::uniqueLogsDistribution, false, false});
  QCoreApplication::processEvents();
  EXPECT_FALSE(layer->isVisible());
  EXPECT_FALSE(panel->isVisible());
}

// The first tap on a distribution location gives the panel its height at
// once: the charts card stands under the settings card, not over it, and
// the panel ends above the sheet, its charts whole or scrolled; so too with
// the settings opened. The charts' axes name their units and each slider's
// handle is a glove's target.
TEST_F(CardTest, TheDistributionPanelTakesItsHeightOnTheFirstTapAndItsChartsFitOrScroll) {
  auto sources = std::make_unique<FakeSources>();
  sources->stems = {{placedStem(1, 0, {{1, 520, 250, 330, 410}, {1, 340, 180, 240, 290}}, 0),
                     placedStem(2, 4, {{2, 430, 200, 260, 320}, {2, 310, 190, 240, 300}}, 1),
                     placedStem(3, 8, {{1, 460, 210, 270, 350}, {2, 372, 190, 250, 290}}, 2)}};
  sources->layerSwitches = {{LayerType::uniqueLogsDistribution, true}};
  auto* card = show(1, std::move(sources));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map(); }, 30000));
  auto& distribution = card->controller().distribution();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !distribution.current().results.empty(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->distributionPanel() && card->distributionPanel()->isVisible(); },
                              30000));
  auto* panel = card->distributionPanel();
  panel->charts()->setAnimated(false);
  auto* map = card->map();
  const int sheetTop = card->sheet()->body()->geometry().translated(card->sheet()->pos()).top();
  auto inMap = [map](QWidget* widget) { return QRect(widget->mapTo(map, QPoint(0, 0)), widget->size()); };
  auto expectLaidOut = [&](const char* when) {
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    ASSERT_TRUE(panel->chartsShown()) << when;
    const QRect settings = inMap(panel->settings()->card());
    const QRect charts = inMap(panel->charts()->card());
    EXPECT_GE(charts.top(), settings.bottom()) << when << ": the charts card over the settings card";
    EXPECT_LT(inMap(panel).bottom(), sheetTop) << when << ": the panel runs under the sheet";
    EXPECT_LE(charts.bottom(), inMap(panel).bottom()) << when << ": the charts card cut at the panel's edge";
    // Every chart whole in the card, or the card scrolls to it.
    auto* scroll = panel->charts()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GE(scroll->viewport()->height(), ui::workspace::DistributionBarChart::kHeight) << when;
    const bool whole = scroll->widget()->height() <= scroll->viewport()->height();
    EXPECT_TRUE(whole || scroll->verticalScrollBar()->maximum() > 0) << when;
    EXPECT_LE(inMap(scroll).bottom(), charts.bottom()) << when;
  };

  // The first tap: no other change of the map follows.
  const auto picked = distribution.current().results.front().location;
  card->controller().selectDistributionLocation(picked);
  expectLaidOut("first tap");
  EXPECT_GE(panel->height(), panel->settings()->height() + ui::workspace::DistributionBarChart::kHeight * 4)
      << "room for the four charts";
  panel->settings()->card()->setExpanded(true);
  expectLaidOut("settings opened");
  panel->settings()->card()->setExpanded(false);
  expectLaidOut("settings closed");

  // The axes name their units: metres for the lengths, centimetres for the
  // diameters.
  const QString units[] = {"m", "cm", "cm", "cm"};
  for (int i = 0; i < ui::workspace::DistributionCharts::chartCount; ++i) {
    auto* chart = panel->charts()->chart(static_cast<ui::workspace::DistributionCharts::Chart>(i));
    QStringList shown;
    for (auto* item : chart->chart()->scene()->items()) {
      if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item); text && text->isVisible()) {
        shown << text->text();
      }
    }
    EXPECT_TRUE(shown.contains(units[i])) << chart->title().toStdString() << ": " << shown.join('|').toStdString();
  }

  // Each slider's handle: a glove's target.
  for (int i = 0; i < ui::workspace::UniqueLogDistributionSettings::settingCount; ++i) {
    QSlider* slider = panel->settings()->slider(static_cast<ui::workspace::UniqueLogDistributionSettings::Setting>(i))->slider();
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_All;
    option.orientation = slider->orientation();
    if (option.orientation == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    EXPECT_GE(handle.width(), shared_theme::kMinimumTarget) << i;
    EXPECT_GE(handle.height(), shared_theme::kMinimumTarget) << i;
  }
}

// The note over a blank street map stands clear of the distribution panel
// at the top left and of every other control over the map, in the card's
// sizes at 1045 x 640 and on a 1024 x 768 screen, in both languages.
TEST_F(CardTest, AStreetMapNoteLeavesTheDistributionPanelReadable) {
  // The program's theme and font, as the operator sees them.
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  tileServer.setFault("/osm", fake_tiles::FaultMode::notFound);
  auto sources = std::make_unique<FakeSources>();
  sources->stems = {{placedStem(1, 0, {{1, 520, 250, 330, 410}, {1, 340, 180, 240, 290}}, 0),
                     placedStem(2, 4, {{2, 430, 200, 260, 320}, {2, 310, 190, 240, 300}}, 1)}};
  sources->layerSwitches = {{LayerType::uniqueLogsDistribution, true}};
  auto* card = show(1, std::move(sources));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map(); }, 30000));
  auto& distribution = card->controller().distribution();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !distribution.current().results.empty(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->distributionPanel() && card->distributionPanel()->isVisible(); },
                              30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->mapView()->tileLayer()->streetMapUnreachable(); }, 30000));
  card->controller().selectDistributionLocation(distribution.current().results.front().location);
  auto* note = card->streetMapNote();
  ASSERT_NE(note, nullptr);
  for (const QSize size : {QSize(575, 587), QSize(554, 715), QSize(1045, 640)}) {
    window->resize(size);
    for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
      i18n::LocaleSettings::instance().setLocale(locale);
      for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
      const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " +
                                i18n::languageCode(locale).toStdString();
      ASSERT_TRUE(note->isVisible()) << where;
      EXPECT_TRUE(card->map()->rect().contains(note->geometry())) << where;
      for (auto* control : card->map()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control == note || control->isHidden() || control->geometry().contains(card->map()->rect())) continue;
        EXPECT_FALSE(control->geometry().intersects(note->geometry()))
            << where << ": over " << control->objectName().toStdString();
      }
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// The card's map as the workspace shows it at 1045 x 640 and on a 1024 x 768
// screen, in English and Swedish, with the street map unreachable: the
// distribution panel after the first tap (settings closed and opened) and
// four log cards by their piles, to look at:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='CardTest.PanelCardsAndNoteScreenshots'.
TEST_F(CardTest, PanelCardsAndNoteScreenshots) {
  // Checked as a person checks the pictures; kept with BRANNOC_PAGE_SHOTS set.
  const QString dir = page_tests::picturesFolder();
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  tileServer.setFault("/osm", fake_tiles::FaultMode::notFound);
  auto sources = std::make_unique<FakeSources>();
  sources->stems = {{placedStem(1, 0, {{1, 520, 250, 330, 410}, {1, 340, 180, 240, 290}}, 0),
                     placedStem(2, 0, {{1, 430, 200, 260, 320}, {1, 310, 190, 240, 300}}, 1),
                     placedStem(3, 40, {{2, 460, 210, 270, 350}, {2, 372, 190, 250, 290}}, 5),
                     placedStem(4, 40, {{2, 400, 200, 250, 300}, {2, 380, 180, 230, 280}}, 6)}};
  sources->layerSwitches = {{LayerType::uniqueLogsDistribution, true}};
  auto* fake = sources.get();
  auto* card = show(1, std::move(sources));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map(); }, 30000));
  auto& distribution = card->controller().distribution();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !distribution.current().results.empty(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->distributionPanel() && card->distributionPanel()->isVisible(); },
                              30000));
  auto* panel = card->distributionPanel();
  panel->charts()->setAnimated(false);
  const QSize sizes[] = {{575, 587}, {554, 715}};
  auto save = [&](const QString& name) {
    for (const QSize size : sizes) {
      window->resize(size);
      for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
      const QString shot = name + QLatin1Char('_') +
                           i18n::languageCode(i18n::LocaleSettings::instance().currentLocale()) + QLatin1Char('_') +
                           QString::number(size.width());
      page_tests::expectGoodPicture(*window, shot.toStdString());
      if (!dir.isEmpty()) {
        ASSERT_TRUE(window->grab().save(dir + QLatin1Char('/') + shot + QStringLiteral(".png")));
      }
    }
  };
  card->controller().selectDistributionLocation(distribution.current().results.front().location);
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    save(QStringLiteral("map_card_distribution"));
    panel->settings()->card()->setExpanded(true);
    save(QStringLiteral("map_card_distribution_settings"));
    panel->settings()->card()->setExpanded(false);
  }
  card->controller().layerSwitches().add({LayerType::uniqueLogsDistribution, false, false});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->controller().estimatedPiles().empty(); }, 30000));
  fake->setPosition([] {
    shared_kernel::Position p;
    p.latitude = kOrigin.latitude;
    p.longitude = kOrigin.longitude;
    return p;
  }());
  card->chooseLogCards(services::LogCards::fourAtPiles);
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    save(QStringLiteral("map_card_log_cards"));
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

TEST_F(CardTest, AnOrthophotoCoverageFromTheBackendGivesTheCardsMapTheOrthophotoLayer) {
  seedObject();
  fake.table("orthophoto_coverage")
      .push_back({{"west", 11.0},
                  {"south", 55.0},
                  {"east", 24.0},
                  {"north", 69.0},
                  {"min_zoom", 10},
                  {"max_zoom", 19},
                  {"captured_on", "2023-06-01T00:00:00+00:00"}});
  ui::workspace::OrthophotoSource source(client->orthophoto);
  auto* card = show(1, std::make_unique<ui::workspace::ClientMapCardSources>(
                           services::ObjectMapData(*client), nullptr, &position, preferences,
                           ui::workspace::ClientMapCardSources::orthophotoOf(source)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->controller().loadingDone(); }, 30000));
  // The card's refresh reads the coverage; the map turns to the photo.
  ASSERT_TRUE(QTest::qWaitFor([&] { return source.current() != nullptr; }, 30000));
  auto* tiles = card->mapView()->tileLayer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tiles->baseType() == forestry_map::TileLayerType::swedenOrthophoto; },
                              30000));
  // The photo layer comes with the shared tile cache, which may open later.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tiles->swedenLayer() != nullptr; }, 30000));
  ASSERT_NE(tiles->selector(), nullptr);
  EXPECT_TRUE(tiles->selector()->state().swedenOrthophotoAvailable);
  EXPECT_EQ(source.readsStarted(), 1);
}

TEST_F(CardTest, WithTheBackendUnreachableTheOrthophotoStaysNoneAndTheCardShowsItsMap) {
  // A backend address on 127.0.0.1 where nothing listens: a port taken and
  // given back.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  run(client->dispose());
  client.reset();
  remote_db::BackendClient::Options options;
  options.requestTimeout = std::chrono::seconds(5);
  options.refreshCheckInterval = std::chrono::milliseconds(0);
  remote_db::BackendClient unreachable(
      remote_db::BackendConfig("http://127.0.0.1:" + std::to_string(port), fake.key()), clock, options, &network);
  client = makeClient(unreachable);
  seedObject();

  ui::workspace::OrthophotoSource source(client->orthophoto);
  auto* card = show(1, std::make_unique<ui::workspace::ClientMapCardSources>(
                           services::ObjectMapData(*client), nullptr, &position, preferences,
                           ui::workspace::ClientMapCardSources::orthophotoOf(source)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->map()->isVisible(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
  // The card's refresh tried the backend; one more refresh awaited here has
  // ended (shared with the card's or after it): nothing sealed, so none.
  EXPECT_GE(source.readsStarted(), 1);
  run(source.refresh());
  EXPECT_EQ(source.current(), nullptr);
  EXPECT_NE(card->mapView()->tileLayer()->baseType(), forestry_map::TileLayerType::swedenOrthophoto);
  // The map with its stems.
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map()->camera().hasSize(); }, 30000));
  QCoreApplication::processEvents();
  const QImage shot = card->map()->grab().toImage();
  for (const auto& stem : *card->controller().allStems()) {
    EXPECT_TRUE(isStemRed(shot.pixelColor(card->map()->camera().project(stem.position0).toPoint())))
        << stem.stem.stemNumber;
  }
  // The card goes before the client it reads.
  delete card;
  QCoreApplication::processEvents();
  run(client->dispose());
  client.reset();
}

// A cell of the HPR grid: the compact card under the object's name bar. Its
// four log cards, with their piles right under the bar, keep off the bar
// and off one another (a card that shares another's rectangle is shown on
// it).
TEST_F(CardTest, InAGridCellTheLogCardsKeepOffTheNameBarAndOffOneAnother) {
  auto sources = std::make_unique<FakeSources>();
  sources->stems = {{placedStem(1, 0, {{1}, {1}}, 0), placedStem(2, 0, {{1}, {1}}, 1),
                     placedStem(3, 40, {{2}, {2}}, 5), placedStem(4, 40, {{2}, {2}}, 6)}};
  auto* fake = sources.get();
  auto* card = new MapCard(1, std::nullopt,
                           MapCard::Parts{.sources = std::move(sources),
                                          .tiles = tiles.get(),
                                          .keepTilesAlive = nullptr,
                                          .terrainTilesUrl = {},
                                          .clock = clock,
                                          .timers = clock,
                                          .log = logs.logger(),
                                          .groupingDialog = {}});
  card->setCompact(true);
  auto* cell = new ui::HprGridCell(QStringLiteral("Norra skiftet 12"), card);
  cell->setFixedSize(348, 200);
  column->insertWidget(0, cell, 1);
  window->show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->controller().estimatedPiles().empty(); }, 30000));
  ASSERT_NO_FATAL_FAILURE(holdFourLogsAtTheOrigin(*card, *fake));
  card->chooseLogCards(services::LogCards::fourAtPiles);
  QCoreApplication::processEvents();
  ui::workspace::LogCardsLayer* layer = nullptr;
  for (auto* host : card->mapView()->hostLayers()) {
    if (auto* l = qobject_cast<ui::workspace::LogCardsLayer*>(host)) layer = l;
  }
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return layer->inputs().logs.size() >= 2; }, 30000));
  forestry_map::MapWidget* map = card->map();
  auto* bar = cell->findChild<QLabel*>(QStringLiteral("hprCellBar"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  const QRectF barInMap(map->mapFrom(cell, bar->geometry().topLeft()), QSizeF(bar->size()));
  // The first card's pile right under the bar, the machine below it.
  for (const double below : {4.0, 30.0}) {
    const QPointF target(map->width() / 2.0, barInMap.bottom() + below);
    const auto camera = map->camera();
    map->controller().setCamera(camera.withCentre(
        camera.unproject(QPointF(map->width(), map->height()) / 2 + (layer->placed(camera).at(0).anchor - target))));
    QCoreApplication::processEvents();
    const auto cards = layer->placed(map->camera());
    for (std::size_t i = 0; i < cards.size(); ++i) {
      EXPECT_TRUE(QRectF(map->rect()).contains(cards[i].rect)) << "card " << i;
      EXPECT_FALSE(cards[i].rect.intersects(barInMap)) << "card " << i << " under the name bar";
      for (std::size_t j = 0; j < i; ++j) {
        if (cards[i].rect != cards[j].rect) {
          EXPECT_FALSE(cards[i].rect.intersects(cards[j].rect)) << "cards " << j << " and " << i;
        }
      }
    }
    // To look at: BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='CardTest.InAGridCell*'.
    if (const QString dir = qEnvironmentVariable("BRANNOC_PAGE_SHOTS"); !dir.isEmpty()) {
      QDir().mkpath(dir);
      for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
        i18n::LocaleSettings::instance().setLocale(locale);
        for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
        ASSERT_TRUE(cell->grab().save(dir + QStringLiteral("/hpr_cell_log_cards_") + i18n::languageCode(locale) +
                                      QStringLiteral("_%1.png").arg(below)));
      }
      i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
}

TEST_F(CardTest, LogCardsShowByModeAndTheHeldLogsCardReleasesItWithoutMovingTheMap) {
  auto sources = std::make_unique<FakeSources>();
  sources->stems = {{placedStem(1, 0, {{1}, {1}}, 0), placedStem(2, 0, {{1}, {1}}, 1),
                     placedStem(3, 40, {{2}, {2}}, 5), placedStem(4, 40, {{2}, {2}}, 6)}};
  auto* fake = sources.get();
  auto* card = show(1, std::move(sources));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->controller().estimatedPiles().empty(); }, 30000));
  ASSERT_NO_FATAL_FAILURE(holdFourLogsAtTheOrigin(*card, *fake));
  ASSERT_TRUE(card->controller().finder().current().held);
  ui::workspace::LogCardsLayer* layer = nullptr;
  ui::workspace::UniqueStemsLayer* uniqueStems = nullptr;
  for (auto* host : card->mapView()->hostLayers()) {
    if (auto* l = qobject_cast<ui::workspace::LogCardsLayer*>(host)) layer = l;
    if (auto* l = qobject_cast<ui::workspace::UniqueStemsLayer*>(host)) uniqueStems = l;
  }
  // The unique stems from the finder's location to its logs.
  ASSERT_NE(uniqueStems, nullptr);
  EXPECT_TRUE(uniqueStems->isVisible());
  EXPECT_EQ(uniqueStems->location(), card->controller().finder().current().currentLocation);
  EXPECT_EQ(uniqueStems->stems().size(), card->controller().finder().current().uniqueLogs.size());
  ASSERT_NE(layer, nullptr);
  auto* row = card->findChild<ui::workspace::LogCardsRow*>(QStringLiteral("logCardsRow"));
  ASSERT_NE(row, nullptr);

  card->chooseLogCards(services::LogCards::twoAtPiles);
  QCoreApplication::processEvents();
  EXPECT_TRUE(layer->isVisible());
  EXPECT_EQ(layer->inputs().logs.size(), 2u);
  EXPECT_FALSE(row->isVisible());

  // With the piles under the map's buttons, or at its corners, the cards stay
  // inside the map and clear of its buttons and panels.
  forestry_map::MapWidget* map = card->map();
  auto* sheet = card->sheet();
  ASSERT_NE(sheet, nullptr);
  auto* buttons = map->findChild<QWidget*>(QStringLiteral("logCardsButton"));
  ASSERT_NE(buttons, nullptr);
  std::vector<std::pair<QString, QRect>> controls{
      {QStringLiteral("sheet"), sheet->body()->geometry().translated(sheet->pos())}};
  for (QWidget* child : map->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != sheet && child->isVisible()) controls.emplace_back(child->objectName(), child->geometry());
  }
  for (const QPointF target : {QPointF(buttons->geometry().center()), QPointF(10, 10),
                               QPointF(map->width() - 10.0, 10), QPointF(10, map->height() - 10.0)}) {
    const auto camera = map->camera();
    map->controller().setCamera(camera.withCentre(camera.unproject(QPointF(map->width(), map->height()) / 2 +
                                                                   (layer->placed(camera).at(0).anchor - target))));
    ASSERT_NEAR(layer->placed(map->camera()).at(0).anchor.x(), target.x(), 1.0);
    for (const auto& placed : layer->placed(map->camera())) {
      EXPECT_TRUE(QRectF(map->rect()).contains(placed.rect)) << target.x() << "," << target.y();
      for (const auto& [name, rect] : controls) {
        EXPECT_FALSE(placed.rect.intersects(QRectF(rect)))
            << name.toStdString() << " under a card, pile at " << target.x() << "," << target.y();
      }
    }
  }

  card->chooseLogCards(services::LogCards::fourAtBottom);
  QCoreApplication::processEvents();
  EXPECT_FALSE(layer->isVisible());
  ASSERT_TRUE(row->isVisible());
  const auto cards = row->cards();
  ASSERT_EQ(cards.size(), 4u);
  // The held log goes first; tapping its card releases it, the map stays.
  const auto centre = card->map()->camera().centre();
  QTest::mouseClick(cards[0], Qt::LeftButton, {}, cards[0]->rect().center());
  QCoreApplication::processEvents();
  EXPECT_FALSE(card->controller().finder().current().held);
  EXPECT_EQ(card->map()->camera().centre(), centre);
  // A card's metres to its pile are from the location the cards stand for:
  // the finder moves on while new cards' pictures are drawn, and the cards
  // painted meanwhile must look as they were announced.
  card->chooseLogCards(services::LogCards::twoAtPiles);
  card->controller().finder().add(services::UniqueLogsHoldEvent{heldLog(1)});  // its stem's pile holds it
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !layer->inputs().logs.empty() && layer->inputs().logs.front().log.id == heldLog(1).log.id; }, 30000));
  {
    const auto inputs = layer->inputs();
    const auto metres = inputs.metresToPile(inputs.logs.front());
    ASSERT_TRUE(metres);
    shared_kernel::Position away;
    const auto east = offset(kOrigin, 0, 30);
    away.latitude = east.latitude;
    away.longitude = east.longitude;
    card->controller().finder().add(services::UniqueLogsAddPositionEvent{away});
    ASSERT_EQ(card->controller().finder().current().currentLocation, east);
    EXPECT_EQ(inputs.metresToPile(inputs.logs.front()), metres);
  }
}

// The HPR grid's form: the map and its layers with nothing to press over
// it, and one line with the names of the active load's assortments on
// board, a neutral mark while the object's groups are still being read.
TEST_F(CardTest, TheCompactCardHasNoControlsAndNamesTheLoadOnceTheNamesAreKnown) {
  auto sources = std::make_unique<FakeSources>();
  auto* fake = sources.get();
  fake->stems = {{placedStem(1, 0, {{1}, {1}}, 0), placedStem(2, 4, {{2}, {2}}, 1)}};
  fake->products = {{3, 1, "Timmer", 2}, {3, 2, "Massa", 2}};
  services::LoadProgress load;
  load.load.harvestObjectId = 1;
  load.assortments = {{"product:3:1", 2, 0.5, std::nullopt}, {"g1", 2, 0.4, std::nullopt},
                      {"product:3:9", 1, 0.1, std::string("landing-1")}};
  fake->load = load;
  auto* card = show(1, std::move(sources), {}, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map() && card->map()->isVisible(); }, 30000));
  QCoreApplication::processEvents();
  EXPECT_EQ(card->layerFilter(), nullptr);
  EXPECT_EQ(card->assortmentFilter(), nullptr);
  EXPECT_EQ(card->sheet(), nullptr);
  EXPECT_EQ(card->distributionLayer(), nullptr);
  for (auto* control : card->findChildren<QAbstractButton*>()) {
    EXPECT_FALSE(control->isVisible()) << control->objectName().toStdString();
  }
  for (auto* selector : card->findChildren<forestry_map::TileSelector*>()) EXPECT_FALSE(selector->isVisible());

  auto* line = card->loadLine();
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->text(), QStringLiteral("Load: \u2026")) << "not a wrong word while the groups are read";
  fake->groups({{"g1", "Massaved", {{3, 2}}}});
  EXPECT_EQ(line->text(), "Load: Timmer, Massaved") << "the load's assortments on board";
  EXPECT_TRUE(card->map()->rect().contains(line->geometry()));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(line->text(), "Lass: Timmer, Massaved");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);

  // Another object's load: no line.
  load.load.harvestObjectId = 7;
  fake->load = load;
  fake->progressChanged();
  EXPECT_FALSE(line->isVisible());
}

// A card handed another object in place (the HPR grid reusing a cell):
// the compact card keeps its map and draws the new object; the full card
// builds its map and controls again for it.
TEST_F(CardTest, ACardHandedAnotherObjectDrawsThatObject) {
  seedObject();
  addMachineObject(5, 30, 2);
  addProduct(5, 1, "Massa");
  for (int i = 0; i < 2; ++i) {
    const auto at = offset(kOrigin, 300.0 + 10.0 * i, 0);
    addStem(5, 30, i + 1, at.latitude, at.longitude, {{1, 1}}, "2025-03-01T08:0" + std::to_string(i) + ":00.000Z");
  }
  for (const bool compact : {true, false}) {
    SCOPED_TRACE(compact ? "compact" : "full");
    auto* card = show(1, nullptr, {}, compact);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map() && card->map()->isVisible(); }, 30000));
    auto* map = card->map();
    const auto* first = &card->controller();

    card->showObject(2, std::nullopt);
    EXPECT_TRUE(card->spinner()->isVisible()) << "until the new object's stems are read";
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone() && card->map() && card->map()->isVisible(); }, 30000));
    EXPECT_EQ(card->controller().harvestObjectId(), 2);
    EXPECT_EQ(card->controller().allStems()->size(), 2u);
    if (compact) {
      EXPECT_EQ(card->map(), map) << "the compact card keeps its map";
    } else {
      EXPECT_NE(card->layerFilter(), nullptr) << "the full card's controls are there again";
    }
    // One set of the card's layers, fitted to the new stems.
    std::vector<QString> names;
    for (auto* layer : card->mapView()->hostLayers()) names.push_back(layer->objectName());
    EXPECT_EQ(std::count(names.begin(), names.end(), "machineLayers"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (const auto& stem : *card->controller().allStems()) {
        if (!card->map()->rect().contains(card->map()->camera().project(stem.position0).toPoint())) return false;
      }
      return true;
    }, 30000));

    // The same object again changes nothing.
    const auto* second = &card->controller();
    EXPECT_NE(second, first);
    card->showObject(2, std::nullopt);
    EXPECT_EQ(&card->controller(), second);
    delete card;
  }
}

TEST_F(CardTest, WithoutMachinesOrCoordinatesItSaysNoStemsFound) {
  // Object 2 has no machine at all; object 3 a machine without coordinates.
  seedEmptyObjects();
  for (std::int64_t object : {2, 3}) {
    auto* card = show(object);
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsMessage(card, QStringLiteral("No stems found")); }, 30000))
        << object;
    EXPECT_EQ(card->map(), nullptr);
    // The reads under way end before the card goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
    delete card;
  }
}

TEST_F(CardTest, AFailingStemReadShowsAShortTextAndIsLogged) {
  auto sources = std::make_unique<FakeSources>();
  sources->stemFailure = "database disk image is malformed";
  auto* card = show(1, std::move(sources));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return showsMessage(card, QStringLiteral("The stems of this object could not be read")); }, 30000));
  EXPECT_EQ(logs.count("map card: "), 1) << logs.dump();
  // The reason goes to the log, not on screen.
  EXPECT_FALSE(card->message()->text().contains(QStringLiteral("malformed")));
}

TEST_F(CardTest, AFailingGroupSaveShowsItsReasonInARedBar) {
  auto sources = std::make_unique<FakeSources>();
  sources->stems = {{placedStem(1, 0, {{1}})}};
  sources->organization = 7;
  sources->saveFailure = "constraint failed";
  auto* fake = sources.get();
  int asked = 0;
  auto* card = show(1, std::move(sources),
                    [&asked](QWidget*, std::vector<services::AssortmentGroup> groups,
                             std::vector<services::ObjectProduct>)
                        -> QCoro::Task<std::optional<std::vector<services::AssortmentGroup>>> {
                      ++asked;
                      groups.push_back({"g1", "Group", {{3, 1}}});
                      co_return groups;
                    });
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().organizationId().has_value(); }, 30000));
  testing_support::runTask(card->editGroups());
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(bars->current());
  EXPECT_EQ(bars->current()->kind, ui::shell::MessageKind::error);
  EXPECT_TRUE(bars->current()->text.startsWith(QStringLiteral("The assortment groups could not be saved: ")));

  // Saved when the store takes it; no bar.
  bars->removeAll();
  fake->saveFailure.reset();
  testing_support::runTask(card->editGroups());
  EXPECT_EQ(fake->saved.size(), 1u);
  EXPECT_FALSE(bars->current());
}

TEST_F(CardTest, SetAsCurrentLocationMovesTheMarkerAndFeedsTheFinderUnlessPaused) {
  seedObject();
  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->map()->isVisible(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map()->camera().hasSize(); }, 30000));
  // The position is followed once loading is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));

  auto setHere = [&](const shared_kernel::LatLng& point) {
    emit card->map()->secondaryTapped(point, card->map()->mapToGlobal(QPoint(10, 10)));
    auto* menu = card->findChild<QMenu*>(QStringLiteral("mapCardMenu"));
    ASSERT_NE(menu, nullptr);
    auto* action = menu->findChild<QAction*>(QStringLiteral("setCurrentLocation"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Set as current location"));
    action->trigger();
    menu->close();
    QCoreApplication::processEvents();
  };

  const auto here = offset(kOrigin, 15, 7);
  setHere(here);
  ASSERT_TRUE(position.current());
  EXPECT_EQ(position.current()->latitude, here.latitude);
  EXPECT_EQ(position.current()->hdop, 0);
  EXPECT_EQ(card->controller().lastForwardedPosition(), here);
  EXPECT_EQ(card->controller().finder().current().currentLocation, here);
  // The marker is drawn there.
  const QImage shot = card->map()->grab().toImage();
  const QColor pixel = shot.pixelColor(card->map()->camera().project(here).toPoint());
  EXPECT_GT(pixel.blue(), 150);
  EXPECT_LT(pixel.red(), 100);

  card->controller().finder().add(services::UniqueLogsPositionTrackingPausedEvent{true});
  const auto there = offset(kOrigin, 30, 0);
  setHere(there);
  EXPECT_EQ(position.current()->latitude, there.latitude);
  EXPECT_EQ(card->controller().lastForwardedPosition(), here);
}

// One device position for every map: a position set by hand on the card
// shows on the card's location marker and on the GPS page's map and fix
// indicator, made by the program's own install functions.
TEST_F(CardTest, APositionSetByHandShowsOnTheCardAndOnTheGpsPage) {
  const std::string programData = (dir.path() / "program-data").string();
  setenv("ProgramData", programData.c_str(), 1);
  seedObject();
  // The GPS component over no receiver: it connects nothing by itself.
  gps_page_tests::GpsRig rig;
  rig.start();
  program::Program program;
  program.provide(*rig.gps);
  program.provide(position);
  program.provide(*tiles);
  ui::installGpsPage(program);
  ui::installCurrentPositionMap(program);
  program::WidgetFactory gpsPage;
  for (const auto& [path, factory] : program.routes()) {
    if (path == QStringLiteral("/gps")) gpsPage = factory;
  }
  program::WidgetFactory indicators;
  for (const auto& strip : program.shellStrips()) {
    if (strip.name == QStringLiteral("gpsIndicators")) indicators = strip.factory;
  }
  ASSERT_TRUE(gpsPage && indicators);
  QWidget gpsWindow;
  auto* page = qobject_cast<ui::GpsSettingsPage*>(gpsPage(&gpsWindow));
  ASSERT_NE(page, nullptr);
  auto* gpsMap = page->mapPlace()->findChild<ui::CurrentPositionMap*>();
  ASSERT_NE(gpsMap, nullptr);
  auto* fix = indicators(&gpsWindow)->findChild<ui::shell::GpsFixIndicator*>();
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(fix->tone(), ui::shell::GpsIndicatorTone::red) << "no position yet";
  EXPECT_FALSE(gpsMap->marker()->point().has_value());

  auto* card = show(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->map() && card->map()->isVisible(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
  emit card->map()->secondaryTapped(offset(kOrigin, 12, 4), card->map()->mapToGlobal(QPoint(10, 10)));
  auto* menu = card->findChild<QMenu*>(QStringLiteral("mapCardMenu"));
  ASSERT_NE(menu, nullptr);
  auto* action = menu->findChild<QAction*>(QStringLiteral("setCurrentLocation"));
  ASSERT_NE(action, nullptr);
  action->trigger();
  menu->close();
  QCoreApplication::processEvents();

  const auto here = offset(kOrigin, 12, 4);
  forestry_map::LocationMarker* cardMarker = nullptr;
  for (auto* layer : card->mapView()->hostLayers()) {
    if (layer->objectName() == QStringLiteral("locationMarker")) {
      cardMarker = qobject_cast<forestry_map::LocationMarker*>(layer);
    }
  }
  ASSERT_NE(cardMarker, nullptr);
  EXPECT_EQ(cardMarker->position(), here);
  EXPECT_EQ(gpsMap->marker()->point(), here) << "the GPS page's map shows the same position";
  EXPECT_EQ(fix->tone(), ui::shell::GpsIndicatorTone::green) << "and its fix indicator has one";
  unsetenv("ProgramData");
}

// The card with stems, track, markings and piles, its sheet and menus, and
// its two messages, in English and Swedish at 1045x640 and 1024x768, checked
// as a person checks their pictures; with BRANNOC_PAGE_SHOTS set the
// pictures are kept there:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='CardTest.Screenshots'.
TEST_F(CardTest, Screenshots) {
  // The program's theme, as in the cab: its menus and buttons.
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  const QString dir = page_tests::picturesFolder();
  // The window at both sizes, `menus` (open over it) checked too.
  const auto check = [&](const std::string& name, const std::vector<QMenu*>& menus = {}) {
    for (const QSize size : {QSize(1024, 768), QSize(1045, 640)}) {
      window->resize(size);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      page_tests::expectGoodPicture(*window, name + "_" + std::to_string(size.width()), menus);
    }
  };
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    const QString suffix = locale == i18n::AppLocale::en ? QStringLiteral("en") : QStringLiteral("sv");
    auto sources = std::make_unique<FakeSources>();
    ui::workspace::MapCardStems stems(1);
    for (int i = 0; i < 40; ++i) {
      const double east = 4.0 * i, north = 12.0 * std::sin(i / 5.0);
      stems[0].push_back(placedStem(i + 1, east, {{1 + i % 2}, {2}}, i / 3, north));
    }
    sources->stems = stems;
    sources->layerSwitches = {{services::LayerType::estimatedPiles, true}};
    auto* fake = sources.get();
    auto* card = show(1, std::move(sources));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->controller().estimatedPiles().empty(); }, 30000));
    std::vector<shared_kernel::Marking> markings;
    for (int i : {5, 17, 30}) {
      shared_kernel::Marking m;
      m.id = shared_kernel::MarkingId{std::to_string(i)};
      m.location = offset(kOrigin, 12.0 * std::sin(i / 5.0) + 6, 4.0 * i);
      markings.push_back(m);
    }
    fake->markings(markings);
    fake->setPosition([&] {
      shared_kernel::Position p;
      const auto at = offset(kOrigin, -8, 60);
      p.latitude = at.latitude;
      p.longitude = at.longitude;
      return p;
    }());
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->map()->camera().zoom() > 15; }, 30000));
    check("object_map_card_" + suffix.toStdString());
    if (!dir.isEmpty()) {
      ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/object_map_card_") + suffix + QStringLiteral(".png")));
    }

    // The sheet open with the unique-log list; then each menu open over the
    // card (a menu is its own window: drawn onto the card's picture).
    auto shoot = [&](QMenu* menu, const QString& name) {
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      check((name + QLatin1Char('_') + suffix).toStdString(), menu ? std::vector<QMenu*>{menu} : std::vector<QMenu*>{});
      if (dir.isEmpty()) return;
      QPixmap shot = window->grab();
      if (menu && menu->isVisible()) {
        QPainter painter(&shot);
        painter.drawPixmap(window->mapFromGlobal(menu->pos()), menu->grab());
      }
      ASSERT_TRUE(shot.save(dir + QStringLiteral("/object_map_card_") + name + QLatin1Char('_') + suffix +
                            QStringLiteral(".png")));
    };
    card->sheet()->dragBy(-250);
    shoot(nullptr, QStringLiteral("sheet"));
    card->sheet()->dragBy(250);
    auto* selector = card->layerFilter()->selector();
    selector->button()->toggleMenu();
    shoot(selector->menu(), QStringLiteral("layer_menu"));
    selector->menu()->close();
    auto* filter = card->assortmentFilter();
    filter->button()->toggleMenu();
    shoot(filter->menu(), QStringLiteral("assortment_menu"));
    filter->menu()->close();
    delete card;

    auto empty = std::make_unique<FakeSources>();
    card = show(1, std::move(empty));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->controller().loadingDone(); }, 30000));
    check("object_map_card_empty_" + suffix.toStdString());
    if (!dir.isEmpty()) {
      ASSERT_TRUE(
          window->grab().save(dir + QStringLiteral("/object_map_card_empty_") + suffix + QStringLiteral(".png")));
    }
    delete card;
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
}  // namespace object_map_test
