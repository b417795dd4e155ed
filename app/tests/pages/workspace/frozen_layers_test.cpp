// Frozen layers on a real offscreen map widget: the still picture in
// lightweight mode after 400 ms of an unchanged camera (manual clock), what
// is drawn (a counting layer and pixel probes on grab()), and where pointer
// events go.
#include <gtest/gtest.h>

#include <chrono>

#include <QSignalSpy>
#include <QTest>

#include "forestry_map/map_widget.h"
#include "foundation/preferences.h"
#include "services/preferences/lightweight_mode.h"
#include "testing/manual_clock.h"
#include "ui/workspace/card/layers/frozen_layers.h"

namespace {

using namespace std::chrono_literals;
using forestry_map::Camera;
using forestry_map::LatLng;
using forestry_map::MapPointerEvent;
using ui::workspace::FrozenLayers;

// Puts one counting square inside FrozenLayers on a map and steps the clock by hand to see when a
// still picture takes over from the live layer. The picture and the live square look alike in a
// pixel probe, so the tests tell them apart by the paint count. The order matters: lightweight
// mode goes on first, then a frame is painted, which starts the wait, and only then does the clock
// advance. Any later change of view, data or stack needs a new frame before another picture can
// come.
constexpr QRgb kSquare = 0xFFD02020;

// A costly layer stand-in: a red 40 px square around a map point; counts its
// paints and the taps it takes.
class SquareLayer : public forestry_map::Layer {
 public:
  explicit SquareLayer(LatLng at) : _at(at) {}
  void paint(QPainter& painter, const Camera& camera) override {
    ++paints;
    painter.fillRect(box(camera), QColor::fromRgba(kSquare));
  }
  bool hitTest(const QPointF& position, const Camera& camera) const override {
    return box(camera).contains(position);
  }
  // Returning true claims the tap, and the map then does not report it as its own; a miss is
  // neither counted nor claimed.
  bool tap(const MapPointerEvent& event, const Camera& camera) override {
    if (!hitTest(event.position, camera)) return false;
    ++taps;
    return true;
  }
  // The size is in screen pixels at any zoom. With the centre projected to (300, 200) the box runs
  // from 280 to 320 across and 180 to 220 down.
  QRectF box(const Camera& camera) const {
    const QPointF c = camera.project(_at);
    return QRectF(c.x() - 20, c.y() - 20, 40, 40);
  }
  int paints = 0;
  int taps = 0;

 private:
  LatLng _at;
};

class FrozenLayersTest : public ::testing::Test {
 protected:
  FrozenLayersTest() : map(clock, clock, Camera(kCentre, 14)) {
    map.resize(600, 400);
    std::vector<std::unique_ptr<forestry_map::Layer>> stack;
    auto square = std::make_unique<SquareLayer>(kCentre);
    // The raw pointer is kept before the layer is moved away: the stack, then FrozenLayers, then
    // the map own it, and the fixture only looks on.
    layer = square.get();
    stack.push_back(std::move(square));
    frozen = map.add(std::make_unique<FrozenLayers>(std::move(stack), clock));
    map.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&map));
  }
  // The mode is set through a static call and outlasts the fixture, so it is turned off for the
  // next test.
  ~FrozenLayersTest() override { services::LightweightMode::set(false, preferences); }

  QImage frame() { return map.grab().toImage(); }
  // Paints a whole frame before reading the pixel, so each call counts as one paint while the
  // layer is live. The projected point is scaled to device pixels: at a ratio of 2, (300, 200) is
  // read at (600, 400).
  QRgb pixelAtSquare() {
    const QImage image = frame();
    const QPointF c = map.camera().project(kCentre) * image.devicePixelRatio();
    return image.pixel(c.toPoint());
  }
  void click(const QPointF& at) {
    QTest::mouseClick(&map, Qt::LeftButton, {}, at.toPoint());
    clock.advance(1s);  // no double tap
  }

  static constexpr LatLng kCentre{62.3, 17.3};
  // Declared before the map so that it is destroyed after it; the map and the frozen layers both
  // work with this clock.
  testing_support::ManualClock clock;
  foundation::MemoryPreferences preferences;
  forestry_map::MapWidget map;
  SquareLayer* layer = nullptr;
  FrozenLayers* frozen = nullptr;
};

}  // namespace

TEST_F(FrozenLayersTest, OutsideLightweightModeTheLayersAreAlwaysLive) {
  frame();
  clock.advance(2s);
  frame();
  EXPECT_FALSE(frozen->isTimerPending());
  EXPECT_TRUE(frozen->picture().isNull());
  const int before = layer->paints;
  EXPECT_EQ(pixelAtSquare(), kSquare);
  EXPECT_EQ(layer->paints, before + 1);
}

TEST_F(FrozenLayersTest, AfterFourHundredStillMillisecondsThePictureReplacesTheLayers) {
  services::LightweightMode::set(true, preferences);
  frame();
  EXPECT_TRUE(frozen->isTimerPending());
  // Steps to one millisecond short of the limit and then onto it, which pins the wait at exactly
  // 400 ms.
  clock.advance(399ms);
  EXPECT_TRUE(frozen->picture().isNull());
  clock.advance(1ms);
  ASSERT_FALSE(frozen->picture().isNull());
  EXPECT_EQ(frozen->picture().devicePixelRatio(), map.devicePixelRatioF());
  EXPECT_EQ(frozen->picture().size(), (map.camera().viewSize() * map.devicePixelRatioF()).toSize());
  EXPECT_EQ(frozen->pictureCamera(), map.camera());
  EXPECT_TRUE(frozen->showsPicture());

  // Still frames draw the picture: the square shows, the layer is not asked.
  const int paints = layer->paints;
  EXPECT_EQ(pixelAtSquare(), kSquare);
  EXPECT_EQ(pixelAtSquare(), kSquare);
  EXPECT_EQ(layer->paints, paints);

  // Leaving lightweight mode drops the picture.
  services::LightweightMode::set(false, preferences);
  EXPECT_TRUE(frozen->picture().isNull());
  EXPECT_EQ(pixelAtSquare(), kSquare);
  EXPECT_EQ(layer->paints, paints + 1);
}

TEST_F(FrozenLayersTest, WhileTheMapMovesTheLayersAreLiveAndAPictureOfAnOlderViewIsNeverShown) {
  services::LightweightMode::set(true, preferences);
  frame();
  clock.advance(300ms);
  // Each frame of a pan reschedules the picture.
  for (int i = 1; i <= 3; ++i) {
    // Moves the centre 10, 20 and then 30 pixels from wherever it is, 60 in all. Each 300 ms gap
    // is shorter than the wait, so no picture comes although 1200 ms pass in total.
    map.controller().moveTo(map.camera().unproject({300.0 + 10 * i, 200}));
    frame();
    clock.advance(300ms);
    EXPECT_TRUE(frozen->picture().isNull()) << i;
  }
  const int generation = frozen->generation();
  // The last frame was 300 ms ago, so 100 ms more completes its wait. Taking the picture leaves
  // the generation as it was; the move to another view further down raises it.
  clock.advance(100ms);
  ASSERT_FALSE(frozen->picture().isNull());
  EXPECT_EQ(frozen->generation(), generation);
  EXPECT_EQ(*frozen->pictureCamera(), map.camera());

  // The next move shows the live layers at once, not the old picture.
  map.controller().moveTo(map.camera().unproject({250, 150}));
  const int paints = layer->paints;
  // The probe projects the square afresh, so it follows the move: after the pan the square is near
  // (240, 200), and now near (290, 250), still in view.
  EXPECT_EQ(pixelAtSquare(), kSquare);
  EXPECT_EQ(layer->paints, paints + 1);
  EXPECT_TRUE(frozen->picture().isNull());
  EXPECT_GT(frozen->generation(), generation);
}

TEST_F(FrozenLayersTest, ANewStackOrChangedDataDropsThePicture) {
  services::LightweightMode::set(true, preferences);
  frame();
  clock.advance(400ms);
  ASSERT_FALSE(frozen->picture().isNull());

  layer->requestRepaint();  // its data changed
  // Checked with no frame in between: the repaint request alone must drop the picture.
  EXPECT_TRUE(frozen->picture().isNull());
  frame();
  clock.advance(400ms);
  ASSERT_FALSE(frozen->picture().isNull());

  std::vector<std::unique_ptr<forestry_map::Layer>> stack;
  auto moved = std::make_unique<SquareLayer>(LatLng{62.3002, 17.3002});
  SquareLayer* next = moved.get();
  stack.push_back(std::move(moved));
  frozen->setLayers(std::move(stack));
  // The old square left the stack with setLayers, so the fixture's pointer must follow the new
  // one.
  layer = next;
  EXPECT_TRUE(frozen->picture().isNull());
  // The new square lies only a few pixels from kCentre at this zoom, well within its half width of
  // 20, so the same probe still hits it.
  EXPECT_EQ(pixelAtSquare(), kSquare);
  EXPECT_EQ(next->paints, 1);
}

TEST_F(FrozenLayersTest, TapsGoToTheLayersWhenLiveAndToTheMapWhileThePictureShows) {
  QSignalSpy mapTaps(&map, &forestry_map::MapWidget::tapped);
  const QPointF square = map.camera().project(kCentre);
  click(square);
  EXPECT_EQ(layer->taps, 1);
  EXPECT_EQ(mapTaps.size(), 0);

  services::LightweightMode::set(true, preferences);
  frame();
  clock.advance(400ms);
  ASSERT_TRUE(frozen->showsPicture());
  click(square);
  EXPECT_EQ(layer->taps, 1);
  ASSERT_EQ(mapTaps.size(), 1);
  EXPECT_EQ(map.layerAt(square), nullptr);
}

TEST_F(FrozenLayersTest, LeavingTheMapCancelsTheTimerAndFreesThePicture) {
  services::LightweightMode::set(true, preferences);
  frame();
  ASSERT_TRUE(frozen->isTimerPending());
  // The test now owns the layers, and frozen stays valid for as long as taken holds them.
  auto taken = map.takeLayer(frozen);
  EXPECT_FALSE(frozen->isTimerPending());
  clock.advance(1s);
  EXPECT_TRUE(frozen->picture().isNull());

  map.addLayer(std::move(taken));
  frame();
  clock.advance(400ms);
  ASSERT_FALSE(frozen->picture().isNull());
  taken = map.takeLayer(frozen);
  EXPECT_TRUE(frozen->picture().isNull());
  EXPECT_FALSE(frozen->pictureCamera());
}
