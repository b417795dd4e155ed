// The forwarding rows on the object map card, against the real forwarding
// service and backend client: the load panel with a load, a landing drawn
// and saved on the card's map, and a review opened by an unload with its
// bar on the card, stacked where the card's layer rows put them; disposing
// the card with a review open answers no.
#include "../page_test_support.h"
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <QApplication>

#include "shared_theme/app_theme.h"

#include "../../services/forwarding/service_fixture.h"
#include "fake_tiles/fake_tile_server.h"
#include "testing/temp_dir.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "forestry_map/tiles/tile_services.h"
#include "forestry_map/views/forestry_map_view.h"
#include "ui/map/street_map_note.h"
#include "foundation/preferences.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "ui/workspace/card/map_card.h"
#include "ui/workspace/card/map_card_forwarding.h"
#include "ui/workspace/forwarding/map_forwarding.h"
#include "ui/map/layers/forwarder_track_layer.h"
#include "ui/workspace/card/map_buttons.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/workspace/card/layer_filter/draggable_sheet.h"
#include "ui/workspace/unique_logs/distribution_panel.h"

namespace {

using namespace std::chrono_literals;
using forwarding_test::kMassa;
using forwarding_test::kOrigin;
using forwarding_test::kTimmer;
using forwarding_test::offset;
using ui::workspace::MapCard;
using ui::workspace::forwarding::MapForwarding;

QCoro::Task<> keep(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) {
  *out = co_await std::move(task);
}

class CardForwardingTest : public forwarding_test::ServiceTest {
 protected:
  CardForwardingTest() {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    window = std::make_unique<QWidget>();
    window->resize(1045, 640);
    column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    bars = new ui::shell::MessageBars(clock, window.get());
    column->addWidget(bars);
  }
  ~CardForwardingTest() override {
    if (card) {
      waitFor([&] {
        return card->controller().loadingDone() && card->controller().landingContentReads() == 0 &&
               (!card->forwarding() || card->forwarding()->rows().flowsUnderWay() == 0);
      });
    }
    window.reset();
    // The card's own reads (claimed logs) end before the client goes: one
    // more read on the database worker comes after them.
    (void)services::landingsFrom(run(client->forwarding.getLandings(1)));
    QCoreApplication::processEvents();
  }

  // Object 1 belongs to organization 9: new landings can be made (and the
  // card syncs landings and groups).
  void joinOrganization() {
    sql("INSERT INTO org_harvest_object (organization_id, harvest_object_id, machine_id, object_key, object_name, "
        "contract_number, object_user_id, start_date, stem_count, log_count) "
        "VALUES (9, 1, 3, 12, 'Object', 'C', 'O', '2025-01-01T00:00:00.000Z', 4, 8)");
  }

  // The card of object 1 (a bare map unless `tiles` are given), its map and
  // rows there.
  void showCard(bool withOrganization = true, forestry_map::TileServices* tiles = nullptr) {
    card = new MapCard(1, std::nullopt,
                       MapCard::Parts{.sources = std::make_unique<ui::workspace::ClientMapCardSources>(
                                          services::ObjectMapData(*client), service.get(), &position, preferences),
                                      .tiles = tiles,
                                      .keepTilesAlive = nullptr,
                                      .terrainTilesUrl = {},
                                      .clock = clock,
                                      .timers = clock,
                                      .log = logs.logger(),
                                      .groupingDialog = {}});
    column->insertWidget(0, card, 1);
    window->show();
    ASSERT_TRUE(waitFor([&] {
      return card->map() && card->forwarding() && card->controller().loadingDone() &&
             card->controller().organizationId().has_value() == withOrganization;
    })) << logs.dump();
    QCoreApplication::processEvents();
  }
  MapForwarding& rows() { return card->forwarding()->rows(); }

  void tapMap(const QPointF& at) {
    auto* map = card->map();
    clock.advance(1s);
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, map->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(map, &event);
    }
    QCoreApplication::processEvents();
  }

  // Where a layer lies in the map's stack (-1: not there).
  int indexOf(const forestry_map::Layer* layer) const {
    const auto layers = card->map()->layers();
    const auto at = std::find(layers.begin(), layers.end(), layer);
    return at == layers.end() ? -1 : static_cast<int>(at - layers.begin());
  }
  const forestry_map::Layer* named(const char* name) const {
    for (auto* layer : card->map()->layers()) {
      if (layer->objectName() == QLatin1String(name)) return layer;
    }
    return nullptr;
  }

  // A narrow map, as beside the marking column, and a load whose one taken
  // pile lies at the north-west corner of its track: framed at the bare
  // insets, the pile would lie under the load panel. `before` runs once the
  // card shows, before the review opens. The review layer once framed.
  ui::workspace::forwarding::LoadReviewLayer* openReviewOfAPileAtTheTracksCorner(
      const std::function<bool()>& before = {}) {
    window->resize(600, 640);
    startService();
    const auto load = startLoad({kTimmer, kMassa});
    if (!followed(load.id)) return nullptr;
    standAt(offset(kOrigin, -8, 0), 11);
    fix(offset(kOrigin, -150, 210));
    if (!waitFor([&] { return logsOf(kTimmer) == 4; })) return nullptr;
    showCard(false);
    if (before && !before()) return nullptr;
    auto* layer = startFramedReview();
    if (!layer || layer->markers().size() != 1 || layer->markers()[0].position != kOrigin) return nullptr;
    return layer;
  }

  // Starts the review of kTimmer's piles on the card, its answer going to
  // `answer`; its layer once framed, or none.
  ui::workspace::forwarding::LoadReviewLayer* startFramedReview(
      std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>()) {
    foundation::startDetached(keep(rows().startReview({kTimmer}), answer), "test");
    auto* layer = rows().reviewLayer();
    if (!layer || !rows().reviewBar() || !waitFor([&] {
          (void)card->map()->grab();
          return layer->framed();
        })) {
      return nullptr;
    }
    QCoreApplication::processEvents();
    return layer;
  }

  // Each visible control's rectangle over the map; the unique-log sheet
  // spans the map and shows its body at the bottom.
  std::vector<std::pair<QString, QRect>> visibleControls() const {
    std::vector<std::pair<QString, QRect>> controls;
    for (auto* child : card->map()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isVisible() || child->isWindow()) continue;
      if (auto* sheet = qobject_cast<ui::workspace::DraggableSheet*>(child)) {
        controls.emplace_back(child->objectName(), sheet->body()->geometry().translated(sheet->pos()));
      } else {
        controls.emplace_back(child->objectName(), child->geometry());
      }
    }
    return controls;
  }

  foundation::MemoryPreferences preferences;
  std::unique_ptr<QWidget> window;
  QVBoxLayout* column = nullptr;
  ui::shell::MessageBars* bars = nullptr;
  MapCard* card = nullptr;
};

TEST_F(CardForwardingTest, ThePanelFollowsTheLoadAndALandingDrawnOnTheCardIsSaved) {
  startService();
  const auto load = startLoad({kTimmer});
  ASSERT_TRUE(followed(load.id));
  joinOrganization();
  showCard();

  auto* panel = rows().panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parentWidget(), card->map());
  EXPECT_TRUE(panel->isVisible());
  ASSERT_NE(panel->unloadButton(), nullptr);
  EXPECT_TRUE(panel->unloadButton()->isVisible());
  ASSERT_EQ(panel->chips().size(), 1u);
  EXPECT_EQ(panel->chips()[0]->text(), "Timmer: 0, ≈ 0.0 m³");

  // Row 3 right over the markings (row 2), which lie over the stems, the
  // forwarder track (row 5) and the piles (row 6).
  const int track = indexOf(named("forwarderTrackLayer"));
  ASSERT_GE(track, 0);
  EXPECT_LT(indexOf(named("pilesLayer")), indexOf(named("stemLayers")));
  EXPECT_LT(indexOf(named("stemLayers")), indexOf(named("markingsLayer")));
  EXPECT_GT(indexOf(rows().landingsLayer()), track);
  EXPECT_EQ(indexOf(rows().landingsLayer()), indexOf(named("markingsLayer")) + 1);

  auto* drawNew = rows().drawNewLandingButton();
  ASSERT_TRUE(drawNew->isVisible());
  QTest::mouseClick(drawNew, Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_NE(rows().drawBar(), nullptr);
  EXPECT_EQ(rows().drawBar()->parentWidget(), card->map());
  EXPECT_FALSE(drawNew->isVisible()) << "hidden while drawing";
  EXPECT_EQ(card->controller().forwardingState().draft(), rows().draft()) << "one draft, in the card's state";
  // Row 4 right over row 3.
  EXPECT_EQ(indexOf(rows().drawLayer()), indexOf(rows().landingsLayer()) + 1);

  for (const QPointF at : {QPointF(380, 180), QPointF(640, 200), QPointF(600, 360)}) tapMap(at);
  ASSERT_EQ(rows().draft()->corners().size(), 3u);
  QTest::mouseClick(rows().drawBar()->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return card->controller().landings().size() == 1; })) << logs.dump();
  const auto& saved = card->controller().landings()[0];
  ASSERT_TRUE(saved.outline);
  EXPECT_EQ(saved.outline->size(), 3u);
  EXPECT_EQ(card->controller().forwardingState().draft(), nullptr);
  EXPECT_TRUE(drawNew->isVisible());
  EXPECT_EQ(rows().landingsLayer()->labelled().size(), 1u) << "the saved landing is on the card's map";
}

TEST_F(CardForwardingTest, AnUnloadsReviewShowsOnTheCardAndDisposingTheCardAnswersNo) {
  startService();
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  // Without an organization: no sync outlives the card.
  showCard(false);

  auto answer = std::make_shared<std::optional<bool>>();
  foundation::startDetached(keep(rows().startReview({kTimmer}), answer), "test");
  ASSERT_NE(card->controller().review(), nullptr) << "the review is in the card's state";
  ASSERT_NE(rows().reviewBar(), nullptr);
  EXPECT_EQ(rows().reviewBar()->parentWidget(), card->map());
  EXPECT_TRUE(rows().reviewBar()->isVisible());
  // Row 12 over the location marker (row 10).
  EXPECT_GT(indexOf(rows().reviewLayer()), indexOf(named("locationMarker")));
  EXPECT_FALSE(named("pilesLayer")->isVisible()) << "no estimated piles while reviewing";
  EXPECT_FALSE(*answer);

  // The landing-content reads end before the card (and then the client) go.
  ASSERT_TRUE(waitFor([&] {
    return card->controller().landingContentReads() == 0 && rows().flowsUnderWay() == 0;
  }));
  delete card;
  card = nullptr;
  EXPECT_EQ(*answer, std::optional<bool>(false));
}

TEST_F(CardForwardingTest, TheReviewFramesItsPilesClearOfThePanelAndItsBarKeepsOffTheZoomButtons) {
  auto* layer = openReviewOfAPileAtTheTracksCorner();
  ASSERT_NE(layer, nullptr);
  auto* buttons = card->map()->findChild<ui::workspace::MapButtons*>();
  ASSERT_NE(buttons, nullptr);
  // The load panel steps aside while the review is open.
  EXPECT_FALSE(rows().panel()->isVisible());
  const QRect panel = rows().panel()->isVisible() ? rows().panel()->geometry() : QRect();
  const QRect bar = rows().reviewBar()->geometry();
  EXPECT_FALSE(bar.intersects(buttons->geometry())) << "the bar covers the zoom buttons";
  EXPECT_TRUE(card->map()->rect().contains(bar));
  for (const auto& marker : layer->markers()) {
    const QRectF box = layer->markerBox(marker, card->map()->camera());
    EXPECT_TRUE(QRectF(card->map()->rect()).contains(box));
    EXPECT_FALSE(box.intersects(panel)) << "a pile under the load panel";
    EXPECT_FALSE(box.intersects(bar)) << "a pile under the bar";
    EXPECT_FALSE(box.intersects(buttons->geometry())) << "a pile under the map buttons";
    EXPECT_EQ(card->map()->layerAt(box.center()), layer) << "the pile takes the tap";
  }
  ASSERT_TRUE(waitFor([&] { return card->controller().landingContentReads() == 0 && rows().flowsUnderWay() == 0; }));
}

TEST_F(CardForwardingTest, TheReviewFramesItsPilesClearOfEveryControlOverTheMap) {
  // The distribution panel under the load panel is made after the card's
  // other controls: it steps aside for the review, and the framing clears
  // what stays, the buttons down the right edge among them.
  auto* layer = openReviewOfAPileAtTheTracksCorner([&] {
    card->controller().layerSwitches().add({services::LayerType::uniqueLogsDistribution, true, false});
    return waitFor([&] { return card->distributionPanel() && card->distributionPanel()->isVisible(); });
  });
  ASSERT_NE(layer, nullptr);
  const auto controls = visibleControls();
  EXPECT_FALSE(card->distributionPanel()->isVisible());
  for (const auto& marker : layer->markers()) {
    const QRectF box = layer->markerBox(marker, card->map()->camera());
    EXPECT_TRUE(QRectF(card->map()->rect()).contains(box));
    for (const auto& [name, at] : controls) EXPECT_FALSE(box.intersects(at)) << "a pile under " << name.toStdString();
  }
  ASSERT_TRUE(waitFor([&] { return card->controller().landingContentReads() == 0 && rows().flowsUnderWay() == 0; }));
}

TEST_F(CardForwardingTest, OnAShortMapThePanelsStepAsideForTheReviewAndEveryPileCanBeTapped) {
  // A map of about 550 x 310, as on a 1024 x 768 screen with the proposal
  // banner above the page, with the distribution panel under the load panel.
  auto* layer = openReviewOfAPileAtTheTracksCorner([&] {
    card->controller().layerSwitches().add({services::LayerType::uniqueLogsDistribution, true, false});
    if (!waitFor([&] { return card->distributionPanel() && card->distributionPanel()->isVisible(); })) return false;
    const QSize over = card->map()->size() - QSize(550, 310);
    window->resize(window->size() - over);
    return waitFor([&] { return card->map()->size() == QSize(550, 310); });
  });
  ASSERT_NE(layer, nullptr);
  auto* panel = rows().panel();
  auto* distribution = card->distributionPanel();
  // Both panels step aside while the review is open.
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(distribution->isVisible());
  // The bar's hint is shown whole, on the lines it needs in the room
  // beside the map buttons.
  const auto* hint = rows().reviewBar()->hint();
  EXPECT_EQ(hint->text().toStdString(), i18n::t("forwarding.reviewHint").toStdString());
  EXPECT_LE(hint->heightForWidth(hint->width()), hint->height());
  const auto controls = visibleControls();
  for (const auto& marker : layer->markers()) {
    const QRectF box = layer->markerBox(marker, card->map()->camera());
    EXPECT_TRUE(QRectF(card->map()->rect()).contains(box));
    for (const auto& [name, at] : controls) EXPECT_FALSE(box.intersects(at)) << "a pile under " << name.toStdString();
    ASSERT_EQ(card->map()->layerAt(box.center()), layer) << "the pile takes the tap";
    EXPECT_EQ(card->map()->childAt(box.center().toPoint()), nullptr) << "no control takes the tap";
    const auto* pile = marker.discs.at(0).pile;
    const bool taken = card->controller().review()->isTaken(*pile);
    tapMap(box.center());
    EXPECT_NE(card->controller().review()->isTaken(*pile), taken) << "a tap toggles the pile";
  }
  // Ended, the review gives the panels back.
  QTest::mouseClick(rows().reviewBar()->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !card->controller().review(); }));
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(distribution->isVisible());
  EXPECT_GT(distribution->geometry().top(), panel->geometry().bottom()) << "under the load panel as before";
  ASSERT_TRUE(waitFor([&] { return card->controller().landingContentReads() == 0 && rows().flowsUnderWay() == 0; }));
}

TEST_F(CardForwardingTest, UnderTheProposalBannerTheMachineItsLandingsFlagAndTheReviewHintStayInSight) {
  // The map the card gets in the program's window at 1024 x 768 with the
  // setting-proposal banner above the page (the workspace column at its
  // left), as measured on the running program, with the distribution panel
  // under the load panel.
  const QSize underBanner(551, 404);
  startService();
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  standAt(offset(kOrigin, -8, 0), 11);
  ASSERT_TRUE(waitFor([&] { return logsOf(kTimmer) == 4; })) << logs.dump();
  joinOrganization();
  const auto corner = offset(kOrigin, -60, 80);
  const auto made = run(client->forwarding.createLanding(
      1, 9,
      {{corner.latitude, corner.longitude},
       {offset(corner, 0, 20).latitude, offset(corner, 0, 20).longitude},
       {offset(corner, 20, 10).latitude, offset(corner, 20, 10).longitude}}));
  const shared_kernel::LatLng landingAt{made.latitude, made.longitude};
  // The machine stands at the landing.
  fix(landingAt);

  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    SCOPED_TRACE(i18n::languageCode(locale).toStdString());
    i18n::LocaleSettings::instance().setLocale(locale);
    window->resize(1024, 768);
    showCard();
    card->controller().layerSwitches().add({services::LayerType::uniqueLogsDistribution, true, false});
    ASSERT_TRUE(waitFor([&] { return card->distributionPanel() && card->distributionPanel()->isVisible(); }));
    window->resize(window->size() - (card->map()->size() - underBanner));
    ASSERT_TRUE(waitFor([&] { return card->map()->size() == underBanner; }));
    // A new card reads its landings after its first load is done.
    ASSERT_TRUE(waitFor([&] { return card->controller().landings().size() == 1u; }));
    const auto landing = card->controller().landings()[0];
    auto* buttons = card->map()->findChild<ui::workspace::MapButtons*>();
    ASSERT_NE(buttons, nullptr);

    // The machine's point and the landing's flag lie in the map, under no
    // control.
    const auto inSight = [&](const char* when) {
      QCoreApplication::processEvents();
      const auto& camera = card->map()->camera();
      const QPointF machine = camera.project(landingAt);
      const QRectF flag = rows().landingsLayer()->flagBox(landing, camera);
      EXPECT_TRUE(QRectF(card->map()->rect()).contains(flag)) << when;
      EXPECT_TRUE(QRectF(card->map()->rect()).contains(machine)) << when;
      for (const auto& [name, at] : visibleControls()) {
        EXPECT_FALSE(QRectF(at).contains(machine)) << when << ": the machine under " << name.toStdString();
        EXPECT_FALSE(QRectF(at).intersects(flag)) << when << ": the flag under " << name.toStdString();
      }
    };
    QTest::mouseClick(buttons->followButton(), Qt::LeftButton);
    ASSERT_TRUE(buttons->following());
    fix(landingAt);
    inSight("following the machine");
    QTest::mouseClick(buttons->followButton(), Qt::LeftButton);
    ASSERT_FALSE(buttons->following());

    // The unload's review: the bar's hint is shown whole.
    auto answer = std::make_shared<std::optional<bool>>();
    ASSERT_NE(startFramedReview(answer), nullptr);
    const auto* bar = rows().reviewBar();
    const auto* hint = bar->hint();
    EXPECT_EQ(hint->text().toStdString(), i18n::t("forwarding.reviewHint").toStdString()) << "the hint is cut";
    EXPECT_LE(hint->heightForWidth(hint->width()), hint->height()) << "the hint's lines are cut";
    EXPECT_TRUE(QRect(QPoint(0, 0), bar->size()).contains(hint->geometry()));
    EXPECT_TRUE(card->map()->rect().contains(bar->geometry()));
    EXPECT_FALSE(bar->geometry().intersects(buttons->geometry())) << "the bar covers the zoom buttons";
    // Ended, the review gives the panels back, clear of the machine and
    // the flag.
    QTest::mouseClick(bar->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !card->controller().review(); }));
    ASSERT_TRUE(waitFor([&] { return rows().panel()->isVisible() && card->distributionPanel()->isVisible(); }));
    inSight("after the review");

    ASSERT_TRUE(waitFor([&] {
      return card->controller().landingContentReads() == 0 && rows().flowsUnderWay() == 0 &&
             card->controller().loadingDone();
    }));
    delete card;
    card = nullptr;
    EXPECT_EQ(*answer, std::optional<bool>(false));
  }
}

TEST_F(CardForwardingTest, APointAppendedToTheActiveLoadAppearsOnTheCardsMap) {
  startService();
  const auto load = startLoad({kTimmer});
  ASSERT_TRUE(followed(load.id));
  showCard(false);
  card->controller().layerSwitches().add({services::LayerType::forwarderTrack, true, false});
  auto* track = dynamic_cast<const ui::ForwarderTrackLayer*>(named("forwarderTrackLayer"));
  ASSERT_NE(track, nullptr);
  EXPECT_TRUE(track->isVisible());

  fix(kOrigin);
  const auto ahead = offset(kOrigin, 0, 30);
  fix(ahead);
  ASSERT_TRUE(waitFor([&] { return service->trackPoints().size() >= 2; })) << logs.dump();
  ASSERT_TRUE(waitFor([&] { return !track->lines().empty(); }));
  const auto& live = track->lines().back().points;
  ASSERT_EQ(live.size(), service->trackPoints().size());
  EXPECT_NEAR(live.back().latitude, ahead.latitude, 1e-9);
  EXPECT_NEAR(live.back().longitude, ahead.longitude, 1e-9);

  // Later fixes reach the line as the points they add to the track.
  for (int i = 2; i <= 6; ++i) fix(offset(kOrigin, 0, 30.0 * i));
  ASSERT_TRUE(waitFor([&] { return service->trackPoints().size() >= 7; })) << logs.dump();
  EXPECT_EQ(track->lines().back().points, service->trackPoints().toVector());

  // The reads end before the card goes.
  ASSERT_TRUE(waitFor([&] { return card->controller().landingContentReads() == 0 && rows().flowsUnderWay() == 0; }));
}

// The note over a street map that cannot be reached, on the card with a
// load in its panel, the distribution panel under it and the machine's
// position: it covers no control, no panel (their headers among them), not
// the attribution line and not the map's centre, where the position disc
// stands while the map follows the machine. The maps of the card at 1280 x
// 800, 1045 x 640 and 1024 x 768, and with the proposal banner over the
// page at 1280 x 800 and 1024 x 768, in both languages.
TEST_F(CardForwardingTest, TheStreetMapNoteCoversNoControlPanelOrThePositionDisc) {
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  testing_support::TempDir tileDir;
  fake_tiles::FakeTileServer tileServer;
  tileServer.start();
  tileServer.setFault("/osm", fake_tiles::FaultMode::notFound);
  forestry_map::TileServices::Options options;
  options.hosts = {tileServer.url() + "/osm", tileServer.url(), tileServer.url(), tileServer.url(), tileServer.url()};
  options.diskCache.documentsFolder = [&] { return tileDir.path() / "tiles"; };
  options.diskCache.clock = &clock;
  auto tiles = std::make_unique<forestry_map::TileServices>(options);

  startService();
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  standAt(offset(kOrigin, -8, 0), 11);
  fix(offset(kOrigin, -60, 80));
  ASSERT_TRUE(waitFor([&] { return logsOf(kTimmer) == 4; })) << logs.dump();
  showCard(false, tiles.get());
  card->controller().layerSwitches().add({services::LayerType::uniqueLogsDistribution, true, false});
  ASSERT_TRUE(waitFor([&] { return card->distributionPanel() && card->distributionPanel()->isVisible(); }));
  ASSERT_TRUE(waitFor([&] { return card->mapView()->tileLayer()->streetMapUnreachable(); }));
  auto* note = card->streetMapNote();
  ASSERT_NE(note, nullptr);
  ASSERT_TRUE(rows().panel()->isVisible());

  const QString dir = page_tests::picturesFolder();
  for (const QSize size : {QSize(810, 747), QSize(575, 587), QSize(554, 715), QSize(810, 342), QSize(550, 310)}) {
    for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
      i18n::LocaleSettings::instance().setLocale(locale);
      const QSize over = card->map()->size() - size;
      window->resize(window->size() - over);
      ASSERT_TRUE(waitFor([&] { return card->map()->size() == size; }));
      for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
      const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " +
                                i18n::languageCode(locale).toStdString();
      if (!dir.isEmpty()) {
        ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/object_map_card_note_%1x%2_%3.png")
                                                  .arg(size.width())
                                                  .arg(size.height())
                                                  .arg(i18n::languageCode(locale))));
      }
      // Where the map has room beside its panels and buttons, the note shows.
      if (size.height() > 400) {
        EXPECT_TRUE(note->isVisible()) << where;
      }
      if (!note->isVisible()) continue;
      const QRect at = note->geometry();
      EXPECT_TRUE(card->map()->rect().contains(at)) << where;
      for (const auto& [name, control] : visibleControls()) {
        if (control == at || control.contains(card->map()->rect())) continue;
        EXPECT_FALSE(control.intersects(at)) << where << ": over " << name.toStdString();
      }
      const QPoint centre = card->map()->rect().center();
      EXPECT_FALSE(at.intersects(QRect(centre - QPoint(16, 16), QSize(32, 32)))) << where << ": over the centre";
      const QRect attribution = card->mapView()->tileLayer()->attributionBox(card->map()->camera());
      EXPECT_FALSE(attribution.isEmpty()) << where;
      EXPECT_FALSE(at.intersects(attribution)) << where << ": over the attribution line";
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  ASSERT_TRUE(waitFor([&] { return card->controller().landingContentReads() == 0 && rows().flowsUnderWay() == 0; }));
  delete card;
  card = nullptr;
  testing_support::runTask(tiles->cachedProviders().create());
}

// The street map's attribution line stands whole above the collapsed sheet
// and nothing over the map covers it: not the log cards along the bottom,
// the load and distribution panels, the map buttons or the street-map
// note. The maps of the card at 1280 x 800, 1045 x 640 and 1024 x 768, and
// with the proposal banner over the page at 1280 x 800 and 1024 x 768, in
// both languages.
TEST_F(CardForwardingTest, TheAttributionStandsWholeAboveTheCollapsedSheetAndUncovered) {
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  testing_support::TempDir tileDir;
  fake_tiles::FakeTileServer tileServer;
  tileServer.start();
  // A blank street map brings its note, which keeps to the map's bottom
  // left where no other place is free.
  tileServer.setFault("/osm", fake_tiles::FaultMode::notFound);
  forestry_map::TileServices::Options options;
  options.hosts = {tileServer.url() + "/osm", tileServer.url(), tileServer.url(), tileServer.url(), tileServer.url()};
  options.diskCache.documentsFolder = [&] { return tileDir.path() / "tiles"; };
  options.diskCache.clock = &clock;
  auto tiles = std::make_unique<forestry_map::TileServices>(options);

  startService();
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  standAt(offset(kOrigin, -8, 0), 11);
  fix(offset(kOrigin, -60, 80));
  ASSERT_TRUE(waitFor([&] { return logsOf(kTimmer) == 4; })) << logs.dump();
  showCard(false, tiles.get());
  card->controller().layerSwitches().add({services::LayerType::uniqueLogsDistribution, true, false});
  ASSERT_TRUE(waitFor([&] { return card->distributionPanel() && card->distributionPanel()->isVisible(); }));
  // Four logs held at the machine's place fill the row of log cards along
  // the bottom.
  card->controller().layerSwitches().add({services::LayerType::uniqueLogs, true, false});
  card->chooseLogCards(services::LogCards::fourAtBottom);
  for (std::int64_t stem = 1; stem <= 4; ++stem) {
    services::UniqueLog held;
    held.log.id.logKey = 1;
    held.log.id.stemId.stemNumber = stem;
    held.position = offset(kOrigin, 5, 5);
    held.eyeMargin = 3;
    card->controller().finder().add(services::UniqueLogsHoldEvent{held});
  }
  auto* row = card->map()->findChild<QWidget*>(QStringLiteral("logCardsRow"));
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(waitFor([&] { return row->isVisible(); }));
  ASSERT_TRUE(waitFor([&] { return card->mapView()->tileLayer()->streetMapUnreachable(); }));
  auto* sheet = card->sheet();
  ASSERT_NE(sheet, nullptr);

  const QString dir = page_tests::picturesFolder();
  for (const QSize size : {QSize(810, 747), QSize(575, 587), QSize(554, 715), QSize(810, 342), QSize(550, 310)}) {
    for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
      i18n::LocaleSettings::instance().setLocale(locale);
      const QSize over = card->map()->size() - size;
      window->resize(window->size() - over);
      ASSERT_TRUE(waitFor([&] { return card->map()->size() == size; }));
      for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
      const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " +
                                i18n::languageCode(locale).toStdString();
      if (!dir.isEmpty()) {
        ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/object_map_card_attribution_%1x%2_%3.png")
                                                  .arg(size.width())
                                                  .arg(size.height())
                                                  .arg(i18n::languageCode(locale))));
      }
      const QRect attribution = card->mapView()->tileLayer()->attributionBox(card->map()->camera());
      ASSERT_FALSE(attribution.isEmpty()) << where;
      EXPECT_TRUE(card->map()->rect().contains(attribution)) << where;
      const QRect sheetBody = sheet->body()->geometry().translated(sheet->pos());
      EXPECT_EQ(sheetBody.height(), ui::workspace::Grabber::kHeight) << where << ": the sheet is collapsed";
      EXPECT_LT(attribution.bottom(), sheetBody.top()) << where << ": cut by the sheet";
      for (const auto& [name, control] : visibleControls()) {
        // What spans the whole map lets the map through.
        if (control.contains(card->map()->rect())) continue;
        EXPECT_FALSE(control.intersects(attribution)) << where << ": under " << name.toStdString();
      }
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  ASSERT_TRUE(waitFor([&] { return card->controller().landingContentReads() == 0 && rows().flowsUnderWay() == 0; }));
  delete card;
  card = nullptr;
  testing_support::runTask(tiles->cachedProviders().create());
}

}  // namespace

// The card with a load in its panel, then with a landing being drawn, then
// with an unload's review (a pile taken), in English and Swedish at 1045x640
// and 1024x768, checked as a person checks their pictures; with
// BRANNOC_PAGE_SHOTS set the pictures are kept there:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='CardForwardingTest.Screenshots'.
TEST_F(CardForwardingTest, Screenshots) {
  // The program's theme, as in the cab: its menus and buttons.
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  const QString dir = page_tests::picturesFolder();
  const auto shoot = [&](const QString& name) {
    page_tests::expectGoodPicture(*window, name.toStdString());
    if (!dir.isEmpty()) {
      ASSERT_TRUE(window->grab().save(dir + QLatin1Char('/') + name));
    }
  };
  startService();
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  standAt(offset(kOrigin, -8, 0), 11);
  fix(offset(kOrigin, -60, 80));
  ASSERT_TRUE(waitFor([&] { return logsOf(kTimmer) == 4; })) << logs.dump();
  joinOrganization();
  for (const QSize size : {QSize(1045, 640), QSize(1024, 768)})
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    window->resize(size);
    i18n::LocaleSettings::instance().setLocale(locale);
    const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()) +
                           (locale == i18n::AppLocale::en ? QStringLiteral("_en.png") : QStringLiteral("_sv.png"));
    showCard();
    shoot(QStringLiteral("object_map_card_load") + suffix);

    QTest::mouseClick(rows().drawNewLandingButton(), Qt::LeftButton);
    for (const QPointF at : {QPointF(380, 180), QPointF(640, 200), QPointF(600, 360)}) tapMap(at);
    ASSERT_NE(rows().drawBar(), nullptr);
    shoot(QStringLiteral("object_map_card_drawing") + suffix);
    QTest::mouseClick(rows().drawBar()->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();

    auto answer = std::make_shared<std::optional<bool>>();
    ASSERT_NE(startFramedReview(answer), nullptr);
    shoot(QStringLiteral("object_map_card_review") + suffix);

    ASSERT_TRUE(waitFor([&] {
      return card->controller().landingContentReads() == 0 && rows().flowsUnderWay() == 0 &&
             card->controller().loadingDone();
    }));
    delete card;
    card = nullptr;
    EXPECT_EQ(*answer, std::optional<bool>(false));
  }
}
