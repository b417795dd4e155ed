// The load review on the map card: the layer's discs (grouped by stop,
// coloured, toggled by a tap), its framing of the load, the bar's totals,
// and the card's review flow against the real forwarding service (no
// piles, one review at a time, disposal, an apply that fails once).
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "../../services/forwarding/stem_builder.h"
#include "forwarding_ui_fixture.h"
#include "testing/manual_clock.h"

using namespace forwarding_ui_test;
using namespace ui::workspace::forwarding;
using forwarding_test::LogShape;
using forwarding_test::stemAt;
using local_db::LogRef;

namespace {

const std::string kOne = "product:3:1";
const std::string kTwo = "product:3:2";

LogRef ref(std::int64_t stem, std::int64_t log) { return {log, 3, 12, stem}; }

// Stem 1 at the origin with a log of each product (two piles at one stop),
// stem 2 100 m east with two logs of product 1 without any diameter.
services::LoadReview::StemList stems() {
  LogShape bare;
  bare.topOb = bare.midOb = bare.buttOb = std::nullopt;
  return std::make_shared<const std::vector<services::Stem>>(std::vector<services::Stem>{
      stemAt(1, 0, {LogShape{1}, LogShape{2}}, 0), stemAt(2, 100, {bare, bare}, 10)});
}

// Logs on the load: stem 1's product-1 log (its pile is taken).
std::unique_ptr<services::LoadReview> review(std::vector<std::string> keys = {kOne, kTwo},
                                             std::unordered_set<LogRef> onLoad = {ref(1, 1)}) {
  return services::LoadReview::of(services::Assortments::ungrouped(), onLoad, onLoad, keys, stems());
}

class ReviewLayerTest : public ::testing::Test {
 protected:
  ReviewLayerTest() : map(clock, clock, forestry_map::Camera(kOrigin, 17)) {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    map.setBackground(kGround);
    map.resize(1045, 640);
    map.show();
    QCoreApplication::processEvents();
  }
  LoadReviewLayer* add(services::LoadReview& r, std::vector<shared_kernel::LatLng> track = {}) {
    return map.add(std::make_unique<LoadReviewLayer>(r, std::move(track),
                                                     std::map<std::string, std::uint32_t>{{kOne, 0xFF1E88E5}}));
  }
  void tapAt(const QPointF& at) {
    clock.advance(1s);
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, map.mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(&map, &event);
    }
  }
  // Paints once and lets the framing after the first frame run.
  void firstFrame() {
    (void)map.grab();
    QCoreApplication::processEvents();
  }

  testing_support::ManualClock clock;
  forestry_map::MapWidget map;
};

}  // namespace

TEST_F(ReviewLayerTest, TwoPilesAtOneStopAreOneMarkerOfTwoDiscsThatTapsToggle) {
  auto r = review();
  LoadReviewBar bar(*r, {}, {});
  LoadReviewLayer* layer = add(*r);
  firstFrame();
  ASSERT_EQ(layer->markers().size(), 2u);
  const auto& stop = layer->markers()[0];
  ASSERT_EQ(stop.discs.size(), 2u);
  EXPECT_EQ(layer->markerBox(stop, map.camera()).size(), QSizeF(88, 44));
  EXPECT_TRUE(stop.discs[0].taken);
  EXPECT_FALSE(stop.discs[1].taken);
  EXPECT_EQ(stop.discs[1].colour, QColor::fromRgba(LoadReviewLayer::kAmber)) << "no colour: amber";
  EXPECT_EQ(stop.discs[0].logCount, 1);
  EXPECT_EQ(bar.summary()->text(), "Piles: 1 · 1 log · ≈ 0.2 m³");
  EXPECT_EQ(bar.hint()->text(),
            "This was counted as loaded. Tap a pile to take it out of the load, or to add one you picked up.");
  EXPECT_EQ(bar.doneButton()->text(), "That is right");

  // Probes: the taken disc is filled with its colour; the other shows the
  // ground darkened under it, in an amber ring.
  const QRectF box = layer->markerBox(stop, map.camera());
  QImage shot = map.grab().toImage();
  EXPECT_EQ(shot.pixelColor(QPointF(box.left() + 10, box.center().y()).toPoint()), QColor(0x1E, 0x88, 0xE5));
  const QColor dimmed = shot.pixelColor(QPointF(box.left() + 44 + 12, box.center().y() - 8).toPoint());
  EXPECT_LT(dimmed.green(), kGround.green());
  const QColor ring = shot.pixelColor(QPointF(box.left() + 44 + 3, box.center().y()).toPoint());
  EXPECT_GT(ring.red(), 150) << ring.name().toStdString();

  // A tap on the second disc adds its pile; another takes it out again.
  tapAt(QPointF(box.left() + 66, box.center().y()));
  EXPECT_TRUE(layer->markers()[0].discs[1].taken);
  EXPECT_EQ(bar.summary()->text(), "Piles: 2 · 2 logs · ≈ 0.4 m³");
  tapAt(QPointF(box.left() + 66, box.center().y()));
  EXPECT_FALSE(layer->markers()[0].discs[1].taken);
  EXPECT_EQ(bar.summary()->text(), "Piles: 1 · 1 log · ≈ 0.2 m³");
  // Taking out the taken one.
  tapAt(QPointF(box.left() + 22, box.center().y()));
  EXPECT_FALSE(layer->markers()[0].discs[0].taken);
  EXPECT_EQ(layer->markers()[0].discs[0].logCount, 1) << "its logs on the load, taken or not";
  EXPECT_EQ(bar.summary()->text(), "Piles: 0 · 0 logs · ≈ 0.0 m³");
}

TEST_F(ReviewLayerTest, FarOutUntakenPilesMakeWayForTheCountedOnes) {
  // The untaken stop 100 m east overlaps the taken one at zoom 12: it is
  // left out there (drawn and tapped are only the markers shown); closer in
  // both show.
  auto r = review();
  LoadReviewLayer* layer = add(*r);
  ASSERT_EQ(layer->markers().size(), 2u);
  map.controller().setCamera(forestry_map::Camera(kOrigin, 12, 0, QSizeF(1045, 640)));
  const auto far = map.camera();
  ASSERT_TRUE(layer->markerBox(layer->markers()[0], far).intersects(layer->markerBox(layer->markers()[1], far)));
  EXPECT_EQ(layer->shownMarkers(far), std::vector<std::size_t>{0});
  map.controller().setCamera(forestry_map::Camera(kOrigin, 17, 0, QSizeF(1045, 640)));
  EXPECT_EQ(layer->shownMarkers(map.camera()), (std::vector<std::size_t>{0, 1}));
}

TEST_F(ReviewLayerTest, CountedPilesThatWouldOverlapShareOneMarkerOfWholeDiscs) {
  // `count` taken piles `spacing` metres apart along a line; the camera is
  // centred on them (shifted `edge` px so that their middle lies that far
  // from the left edge) at each zoom in turn: joined, their discs make one
  // block in pile order, centred on the piles' middle unless the map's edge
  // pushes it in; apart, each disc lies on its pile.
  struct Step {
    double zoom;
    bool joined;
  };
  struct Case {
    const char* name;
    int count;
    double spacing;
    int width;
    double edge;  // 0: the piles' middle at the view's centre
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"eight piles ~12 px apart, zoomed in to 50 px apart and out again", 8, 7, 1045, 0,
       {{15, true}, {19, false}, {15, true}}},
      {"two piles far apart", 2, 300, 1045, 0, {{15, false}}},
      {"twelve piles on a map four discs wide: rows", 12, 7, 200, 0, {{15, true}}},
      {"eight piles 20 px from the map's left edge", 8, 7, 1045, 20, {{15, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    map.clearLayers();
    map.resize(c.width, 640);
    QCoreApplication::processEvents();
    std::vector<services::Stem> list;
    std::unordered_set<LogRef> onLoad;
    for (int i = 0; i < c.count; ++i) {
      list.push_back(stemAt(i + 1, i * c.spacing, {LogShape{1}}, i * 10));
      onLoad.insert(ref(i + 1, 1));
    }
    auto r = services::LoadReview::of(services::Assortments::ungrouped(), onLoad, onLoad, {kOne},
                                      std::make_shared<const std::vector<services::Stem>>(std::move(list)));
    ASSERT_EQ(r->pileCount(), c.count);
    LoadReviewLayer* layer = add(*r);
    ASSERT_EQ(layer->markers().size(), static_cast<std::size_t>(c.count));
    const auto middle = offset(kOrigin, 0, c.spacing * (c.count - 1) / 2);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.zoom);
      forestry_map::Camera camera(middle, step.zoom, 0, QSizeF(c.width, 640));
      if (c.edge > 0) camera = camera.withCentre(camera.unproject(QPointF(c.width - c.edge, 320)));
      map.controller().setCamera(camera);
      const auto& markers = layer->markers();
      ASSERT_EQ(layer->shownMarkers(map.camera()).size(), markers.size()) << "every counted pile shows";
      std::vector<QRectF> boxes;
      QRectF block;
      QPointF mean;
      for (std::size_t i = 0; i < markers.size(); ++i) {
        const QRectF box = layer->markerBox(markers[i], map.camera());
        const QPointF at = map.camera().project(markers[i].position);
        EXPECT_EQ(box.size(), QSizeF(44, 44));
        EXPECT_TRUE(QRectF(map.rect()).contains(box)) << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(box.intersects(boxes[j])) << j << " hides " << i;
        if (!step.joined) {
          EXPECT_NEAR(box.center().x(), at.x(), 0.01) << i;
          EXPECT_NEAR(box.center().y(), at.y(), 0.01) << i;
        } else if (i > 0) {
          const QRectF& before = boxes.back();
          EXPECT_TRUE(box.top() > before.top() || (box.top() == before.top() && box.left() > before.left()))
              << "pile order, row by row";
        }
        boxes.push_back(box);
        block |= box;
        mean += at / static_cast<double>(markers.size());
      }
      if (step.joined) {
        EXPECT_LE(block.width(), c.width);
        if (c.edge > 0) {
          EXPECT_EQ(block.left(), 0) << "pushed in from the edge";
        } else {
          EXPECT_NEAR(block.center().x(), mean.x(), 0.01);
          EXPECT_NEAR(block.center().y(), mean.y(), 0.01);
        }
      }
      // A tap on each disc toggles its pile and no other.
      for (std::size_t i = 0; i < markers.size(); ++i) {
        const auto* pile = markers[i].discs[0].pile;
        tapAt(layer->markerBox(markers[i], map.camera()).center());
        for (const auto& other : r->piles()) EXPECT_EQ(r->isTaken(other), &other != pile) << i;
        r->toggle(*pile);
      }
    }
  }
}

TEST_F(ReviewLayerTest, JoinedDiscsAreFramedClearOfTheControls) {
  // Eight taken piles 7 m apart at the north-west corner of a long track:
  // framed, they lie a few pixels apart and share a block wider than a
  // pile's own disc; the block stays clear of a panel at the top left and
  // of buttons down the right edge all the same.
  std::vector<services::Stem> list;
  std::unordered_set<LogRef> onLoad;
  for (int i = 0; i < 8; ++i) {
    list.push_back(stemAt(i + 1, i * 7, {LogShape{1}}, i * 10));
    onLoad.insert(ref(i + 1, 1));
  }
  auto r = services::LoadReview::of(services::Assortments::ungrouped(), onLoad, onLoad, {kOne},
                                    std::make_shared<const std::vector<services::Stem>>(std::move(list)));
  const std::vector<QRectF> controls{{0, 0, 360, 230}, {985, 0, 60, 640}};
  LoadReviewLayer* layer = add(*r, {kOrigin, offset(kOrigin, -300, 400)});
  layer->setKeepClear([&] { return controls; });
  firstFrame();
  ASSERT_TRUE(layer->framed());
  ASSERT_EQ(layer->shownMarkers(map.camera()).size(), 8u);
  QRectF block;
  for (const auto& marker : layer->markers()) block |= layer->markerBox(marker, map.camera());
  EXPECT_GT(block.width(), 44 * 4) << "joined";
  EXPECT_TRUE(QRectF(map.rect()).contains(block));
  for (const QRectF& control : controls) EXPECT_FALSE(block.intersects(control)) << "discs under a control";
}

TEST_F(ReviewLayerTest, NoKnownDiameterCountsNoVolume) {
  auto r = review({kOne}, {ref(2, 1), ref(2, 2)});
  LoadReviewBar bar(*r, {}, {});
  ASSERT_EQ(r->pileCount(), 1);
  EXPECT_EQ(bar.summary()->text(), "Piles: 1 · 2 logs · ≈ 0.0 m³");
}

TEST_F(ReviewLayerTest, TheLayerFramesTheLoadOnceAfterItsFirstFrame) {
  const auto east = offset(kOrigin, 0, 100);
  const auto north = offset(kOrigin, 300, 0);
  struct Case {
    const char* name;
    std::unordered_set<LogRef> onLoad;
    std::vector<shared_kernel::LatLng> track;
    std::optional<shared_kernel::LatLng> centre;  // none: not moved
  };
  const std::vector<Case> cases{
      {"nothing taken, no track", {}, {}, std::nullopt},
      {"one taken pile, no track", {ref(2, 1)}, {}, east},
      {"a track of one point", {}, {north}, north},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    map.clearLayers();
    map.controller().moveTo(offset(kOrigin, -500, -500), 15);
    const forestry_map::Camera before = map.camera();
    auto r = review({kOne}, c.onLoad);
    LoadReviewLayer* layer = add(*r, c.track);
    firstFrame();
    EXPECT_TRUE(layer->framed());
    if (!c.centre) {
      EXPECT_EQ(map.camera(), before);
      continue;
    }
    EXPECT_NEAR(map.camera().centre().latitude, c.centre->latitude, 1e-9);
    EXPECT_NEAR(map.camera().centre().longitude, c.centre->longitude, 1e-9);
    EXPECT_EQ(map.camera().zoom(), 15) << "the zoom is kept";
  }

  // A track with a taken pile: all of it in view above the bar, the zoom
  // at most 19; a later toggle does not move the map.
  map.clearLayers();
  map.controller().moveTo(offset(kOrigin, -500, -500), 12);
  auto r = review({kOne}, {ref(2, 1)});
  const std::vector<shared_kernel::LatLng> track{offset(kOrigin, 0, 60), offset(kOrigin, 10, 80)};
  EXPECT_EQ(LoadReviewLayer::boundsOf(*r, track)->east, east.longitude);
  add(*r, track);
  firstFrame();
  EXPECT_LE(map.camera().zoom(), 19);
  for (const auto& p : {track[0], track[1], east}) {
    const QPointF at = map.camera().project(p);
    EXPECT_GE(at.x(), 56 - 0.5);
    EXPECT_LE(at.x(), 1045 - 56 + 0.5);
    EXPECT_GE(at.y(), 96 - 0.5);
    EXPECT_LE(at.y(), 640 - 190 + 0.5);
  }
  const forestry_map::Camera framed = map.camera();
  r->toggle(r->piles()[0]);
  firstFrame();
  EXPECT_EQ(map.camera(), framed);
  EXPECT_FALSE(LoadReviewLayer::boundsOf(*review({kOne}, {}), {}));
}

namespace {

QCoro::Task<> keep(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) {
  *out = co_await std::move(task);
}

}  // namespace

TEST_F(ForwardingUiTest, TheCardsReviewAnswersTheUnloadOnceAndOnlyOneIsOpen) {
  startService();
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  makeCard();

  // Keys without a pile: yes at once, nothing shown.
  auto none = std::make_shared<std::optional<bool>>();
  foundation::startDetached(keep(card->startReview({"product:9:9"}), none), "test");
  EXPECT_EQ(*none, std::optional<bool>(true));
  EXPECT_EQ(card->reviewBar(), nullptr);

  QSignalSpy reviewing(card.get(), &MapForwarding::reviewChanged);
  auto first = std::make_shared<std::optional<bool>>();
  foundation::startDetached(keep(card->startReview({kTimmer}), first), "test");
  ASSERT_NE(card->reviewBar(), nullptr);
  ASSERT_NE(card->reviewLayer(), nullptr);
  EXPECT_FALSE(*first);
  auto second = std::make_shared<std::optional<bool>>();
  foundation::startDetached(keep(card->startReview({kMassa}), second), "test");
  EXPECT_EQ(*first, std::optional<bool>(false)) << "a new review ends the open one";
  EXPECT_FALSE(*second);
  ASSERT_NE(card->review(), nullptr);
  EXPECT_EQ(card->review()->piles()[0].pile.assortment.key, kMassa);
  EXPECT_EQ(reviewing.count(), 3);  // open, close, open

  // Disposing the card answers no.
  card.reset();
  EXPECT_EQ(*second, std::optional<bool>(false));
}

TEST_F(ForwardingUiTest, AReviewWhoseApplyFailsStaysOpenForAnotherTry) {
  startService();
  const auto load = startLoad({kMassa});
  ASSERT_TRUE(followed(load.id));
  makeCard();
  auto answer = std::make_shared<std::optional<bool>>();
  foundation::startDetached(keep(card->startReview({kMassa}), answer), "test");
  ASSERT_NE(card->review(), nullptr);
  auto& pile = card->review()->piles()[0];
  EXPECT_FALSE(card->review()->isTaken(pile)) << "nothing of it on the load yet";
  card->review()->toggle(pile);

  sql("CREATE TRIGGER refuse_claims BEFORE INSERT ON forwarder_load_log BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  click(card->reviewBar()->doneButton());
  ASSERT_TRUE(waitFor([&] { return !shownMessage().isEmpty(); })) << logs.dump();
  EXPECT_TRUE(shownError());
  EXPECT_TRUE(shownMessage().startsWith("Could not save the checked load: ")) << shownMessage().toStdString();
  EXPECT_FALSE(*answer);
  ASSERT_NE(card->reviewBar(), nullptr);
  EXPECT_TRUE(card->review()->isTaken(card->review()->piles()[0]));

  sql("DROP TRIGGER refuse_claims");
  click(card->reviewBar()->doneButton());
  ASSERT_TRUE(waitFor([&] { return answer->has_value(); })) << logs.dump();
  EXPECT_EQ(*answer, std::optional<bool>(true));
  EXPECT_EQ(card->reviewBar(), nullptr);
  EXPECT_EQ(logsOf(kMassa), 4) << "the pile's logs are on the load now";
}
