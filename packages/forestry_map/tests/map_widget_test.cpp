// The map widget: layers painted bottom to top, controls kept in their
// corners, drags a layer takes, hover, tooltips and cursors from the layers.
#include "forestry_map/map_widget.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "forestry_map/primitives/circle_layer.h"
#include "forestry_map/primitives/painter_layer.h"
#include "forestry_map/trackpad_zoom.h"
#include "testing/manual_clock.h"
#include "testing/paint_counter.h"

namespace {

using namespace std::chrono_literals;
using namespace forestry_map;

const LatLng kCentre{60, 17};

std::unique_ptr<PainterLayer> filled(const QRectF& r, QColor colour) {
  return std::make_unique<PainterLayer>([r, colour](QPainter& p, const Camera&) { p.fillRect(r, colour); });
}

// Takes drags that start in its square, recording where they went; with
// `atOnce`, from the press on.
class HandleLayer : public Layer {
 public:
  explicit HandleLayer(QRectF square, bool atOnce = false) : _square(square), _atOnce(atOnce) {}
  void paint(QPainter&, const Camera&) override {}
  bool hitTest(const QPointF& p, const Camera&) const override { return _atOnce && _square.contains(p); }
  bool takesPressAtOnce(const QPointF&, const Camera&) const override { return _atOnce; }
  bool dragStart(const MapPointerEvent& e, const Camera&) override { return _square.contains(e.position); }
  void dragUpdate(const MapPointerEvent& e, const Camera&) override { updates.push_back(e.position); }
  void dragEnd(const MapPointerEvent& e, const Camera&) override { ended = e.position; }
  void hover(const std::optional<QPointF>& p, const Camera&) override { hovers.push_back(p); }

  std::vector<QPointF> updates;
  std::optional<QPointF> ended;
  std::vector<std::optional<QPointF>> hovers;

 private:
  QRectF _square;
  bool _atOnce;
};

// Green all over, and a black plate on top of every layer.
class PlateLayer : public Layer {
 public:
  explicit PlateLayer(QRectF plate) : _plate(plate) {}
  void paint(QPainter& p, const Camera& c) override { p.fillRect(QRectF(QPointF(), c.viewSize()), Qt::green); }
  void paintOnTop(QPainter& p, const Camera&) override { p.fillRect(_plate, Qt::black); }

 private:
  QRectF _plate;
};

class MapWidgetTest : public ::testing::Test {
 protected:
  MapWidgetTest() : map(clock, clock, Camera(kCentre, 12)) {
    map.resize(400, 300);
    map.show();
  }
  void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, map.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&map, &e);
  }
  QColor pixel(const QPoint& at) { return map.grab().toImage().pixelColor(at); }

  testing_support::ManualClock clock;
  MapWidget map;
};

}  // namespace

TEST_F(MapWidgetTest, LayersPaintBottomToTopAndAnInsertedLayerGoesWhereItIsPut) {
  map.addLayer(filled({0, 0, 100, 100}, Qt::red));
  map.addLayer(filled({50, 50, 100, 100}, Qt::blue));
  EXPECT_EQ(pixel({25, 25}), QColor(Qt::red));
  EXPECT_EQ(pixel({75, 75}), QColor(Qt::blue));
  Layer* under = map.insertLayer(0, filled({0, 0, 200, 200}, Qt::green));
  EXPECT_EQ(pixel({75, 75}), QColor(Qt::blue));
  EXPECT_EQ(pixel({175, 175}), QColor(Qt::green));
  under->setVisible(false);
  EXPECT_EQ(pixel({175, 175}), map.background());
  map.removeLayer(under);
  EXPECT_EQ(map.layers().size(), 2u);
}

TEST_F(MapWidgetTest, ControlsStayInTheirCornersWhenTheMapResizes) {
  auto* topRight = new QPushButton("L");
  topRight->setFixedSize(40, 40);
  auto* bottomLeft = new QPushButton("A");
  bottomLeft->setFixedSize(60, 20);
  map.addControl(topRight, Qt::AlignTop | Qt::AlignRight, QMargins(8, 8, 8, 8));
  map.addControl(bottomLeft, Qt::AlignBottom | Qt::AlignLeft, QMargins(4, 0, 0, 34));
  EXPECT_EQ(topRight->parentWidget(), &map);
  EXPECT_EQ(topRight->geometry(), QRect(400 - 40 - 8, 8, 40, 40));
  EXPECT_EQ(bottomLeft->geometry(), QRect(4, 300 - 20 - 34, 60, 20));
  map.resize(1045, 640);
  EXPECT_EQ(topRight->geometry(), QRect(1045 - 40 - 8, 8, 40, 40));
  EXPECT_EQ(bottomLeft->geometry(), QRect(4, 640 - 20 - 34, 60, 20));
  delete bottomLeft;  // a deleted control is forgotten
  map.resize(500, 400);
  EXPECT_EQ(topRight->geometry(), QRect(500 - 40 - 8, 8, 40, 40));
}

TEST_F(MapWidgetTest, ADragThatALayerTakesLeavesTheMapWhereItIs) {
  auto* handle = map.add(std::make_unique<HandleLayer>(QRectF(100, 100, 20, 20)));
  const Camera before = map.camera();
  mouse(QEvent::MouseButtonPress, {110, 110}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {130, 110}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {160, 140}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {160, 140}, Qt::NoButton);
  EXPECT_TRUE(map.camera() == before);
  EXPECT_EQ(handle->updates, (std::vector<QPointF>{{130, 110}, {160, 140}}));
  EXPECT_EQ(handle->ended, QPointF(160, 140));

  // Outside the square the map moves.
  clock.advance(1s);
  mouse(QEvent::MouseButtonPress, {300, 200}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {320, 200}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {320, 200}, Qt::NoButton);
  EXPECT_FALSE(map.camera() == before);
  EXPECT_EQ(handle->updates.size(), 2u);
}

TEST_F(MapWidgetTest, ALayerThatTakesThePressAtOnceFollowsThePointerInsideTheTapSlop) {
  auto* slow = map.add(std::make_unique<HandleLayer>(QRectF(100, 100, 20, 20)));
  auto* quick = map.add(std::make_unique<HandleLayer>(QRectF(200, 100, 20, 20), true));
  const Camera before = map.camera();
  // 2 px is inside the tap slop: an ordinary layer's drag has not started.
  mouse(QEvent::MouseButtonPress, {110, 110}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {112, 110}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {112, 110}, Qt::NoButton);
  EXPECT_TRUE(slow->updates.empty());

  clock.advance(1s);
  mouse(QEvent::MouseButtonPress, {210, 110}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {212, 110}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {240, 130}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {240, 130}, Qt::NoButton);
  EXPECT_EQ(quick->updates, (std::vector<QPointF>{{212, 110}, {240, 130}}));
  EXPECT_EQ(quick->ended, QPointF(240, 130));
  EXPECT_TRUE(map.camera() == before);
  EXPECT_TRUE(slow->updates.empty());
}

TEST_F(MapWidgetTest, HoverToolTipAndCursorComeFromTheLayerUnderThePointer) {
  auto* handle = map.add(std::make_unique<HandleLayer>(QRectF()));
  auto circles = std::make_unique<CircleLayer>(
      std::vector<CircleMarker>{{kCentre, 12, false, Qt::red, {}, 0, QStringLiteral("Stem 4")}});
  circles->setOnTap([](std::size_t, const MapPointerEvent&) {});
  map.addLayer(std::move(circles));

  mouse(QEvent::MouseMove, {200, 150}, Qt::NoButton);
  EXPECT_EQ(map.cursor().shape(), Qt::PointingHandCursor);
  QHelpEvent help(QEvent::ToolTip, QPoint(200, 150), map.mapToGlobal(QPoint(200, 150)));
  QCoreApplication::sendEvent(&map, &help);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Stem 4"));

  mouse(QEvent::MouseMove, {20, 20}, Qt::NoButton);
  EXPECT_EQ(map.cursor().shape(), Qt::ArrowCursor);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&map, &leave);
  ASSERT_EQ(handle->hovers.size(), 3u);
  EXPECT_EQ(handle->hovers[0], QPointF(200, 150));
  EXPECT_EQ(handle->hovers[2], std::nullopt);
  EXPECT_EQ(map.trackpadZoom().lastHover(), std::nullopt);
}

// A marker moving over still layers (a fix with the card open): only the
// marker paints again; the layers under and over it come from their kept
// pictures until one of them changes, and are painted again (and kept) with
// the frame after a camera or size change.
TEST_F(MapWidgetTest, WhenOnlyAnUpperLayerChangesTheLayersUnderItAreNotPaintedAgain) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  int underPaints = 0, markerPaints = 0, overPaints = 0;
  QPointF markerAt(100, 100);
  Layer* under = map.addLayer(std::make_unique<PainterLayer>([&](QPainter& p, const Camera&) {
    ++underPaints;
    p.fillRect(QRectF(0, 0, 400, 150), Qt::green);
  }));
  Layer* marker = map.addLayer(std::make_unique<PainterLayer>([&](QPainter& p, const Camera&) {
    ++markerPaints;
    p.fillRect(QRectF(markerAt.x() - 10, markerAt.y() - 10, 20, 20), Qt::red);
  }));
  map.addLayer(std::make_unique<PainterLayer>([&](QPainter&, const Camera&) { ++overPaints; }));
  auto screenPixel = [&](const QPoint& at) {
    return map.screen()->grabWindow(map.winId()).toImage().pixelColor(at);
  };
  map.repaint();
  const int first = underPaints;
  ASSERT_GE(first, 1);

  struct Step {
    const char* what;
    std::function<void()> change;
    int underPaintsAfter;  // beyond `first`
  };
  const std::vector<Step> steps = {
      {"the marker moves (the layers under it are kept now)", [&] { markerAt = {200, 100}; marker->requestRepaint(); }, 1},
      {"it moves again", [&] { markerAt = {300, 100}; marker->requestRepaint(); }, 1},
      {"and again", [&] { markerAt = {300, 200}; marker->requestRepaint(); }, 1},
      {"a layer under it changes", [&] { under->requestRepaint(); }, 2},
      {"the marker moves", [&] { markerAt = {100, 200}; marker->requestRepaint(); }, 3},
      {"the marker moves once more", [&] { markerAt = {150, 200}; marker->requestRepaint(); }, 3},
      {"the camera moves", [&] { map.controller().moveTo(map.camera().unproject({210, 150})); }, 4},
      {"the marker moves", [&] { markerAt = {120, 60}; marker->requestRepaint(); }, 4},
      {"the size changes", [&] { map.resize(420, 300); }, 5},
  };
  int underBefore = underPaints, markerBefore = markerPaints, overBefore = overPaints;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    map.repaint();
    EXPECT_EQ(underPaints, first + step.underPaintsAfter);
    EXPECT_EQ(markerPaints, markerBefore + 1);
    // The layer over the marker is painted only when the pictures are made.
    EXPECT_EQ(overPaints - overBefore, underPaints - underBefore);
    underBefore = underPaints;
    markerBefore = markerPaints;
    overBefore = overPaints;
    // What the screen shows is the whole stack: the marker where it is now,
    // the green under it elsewhere.
    EXPECT_EQ(screenPixel(markerAt.toPoint()), QColor(Qt::red));
    if (markerAt.y() > 40) {
      EXPECT_EQ(screenPixel({5, 5}), QColor(Qt::green));
    }
  }
}

// A fix with a load active changes layers low and high in the stack (the
// load's track under the stems, the marker over them): the unchanged
// layers under, between and over the changing ones come from kept pictures,
// and the frame laid from them is the full paint, pixel for pixel.
TEST_F(MapWidgetTest, TheUnchangedLayersAroundTheChangingOnesComeFromKeptPictures) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  std::string painted;
  QPointF trackTo(60, 60), markerAt(100, 100);
  QColor groundColour = Qt::green, overColour(0, 0, 255, 128);
  // Layer `name` draws with `draw` round the centre's screen point; no
  // anti-aliasing and no overlaps inside a layer, so the layers laid over
  // one another in a kept picture give exactly the pixels of a full paint.
  auto layer = [&](char name, std::function<void(QPainter&, const QPointF&)> draw) {
    return map.addLayer(std::make_unique<PainterLayer>([&painted, name, draw](QPainter& p, const Camera& c) {
      painted += name;
      draw(p, c.project(kCentre));
    }));
  };
  Layer* ground = layer('0', [&](QPainter& p, const QPointF& c) {
    p.fillRect(QRectF(c.x() - 200, c.y() - 150, 400, 150), groundColour);
  });
  Layer* track = layer('1', [&](QPainter& p, const QPointF& c) {
    p.setPen(QPen(QColor(255, 235, 59, 200), 7));
    p.drawLine(c, c + trackTo);
  });
  layer('2', [](QPainter& p, const QPointF& c) {  // the stems: translucent dots
    for (int i = 0; i < 40; ++i) {
      p.fillRect(QRectF(c.x() - 180 + 9 * i, c.y() - 40 + (i % 7) * 11, 6, 6), QColor(160, 0, 0, 150));
    }
  });
  Layer* marker = layer('3', [&](QPainter& p, const QPointF&) {
    p.fillRect(QRectF(markerAt - QPointF(10, 10), QSizeF(20, 20)), Qt::red);
  });
  Layer* over = layer('4', [&](QPainter& p, const QPointF& c) {
    p.fillRect(QRectF(c.x() + 50, c.y() - 100, 80, 40), overColour);
  });
  map.repaint();

  auto moveBoth = [&] {
    trackTo += QPointF(4, 3);
    markerAt += QPointF(5, 2);
    track->requestRepaint();
    marker->requestRepaint();
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* painted;  // the layers painted for the frame, bottom to top
  };
  const std::vector<Step> steps = {
      {"the track and the marker move: the pictures are made", moveBoth, "01234"},
      {"they move again", moveBoth, "13"},
      {"and again", moveBoth, "13"},
      {"only the marker moves", [&] { markerAt += QPointF(-3, 6); marker->requestRepaint(); }, "13"},
      {"the camera moves: the pictures are made again",
       [&] { map.controller().moveTo(map.camera().unproject({215, 160})); }, "01234"},
      {"the track and the marker move", moveBoth, "13"},
      {"the size changes", [&] { map.resize(420, 310); }, "01234"},
      {"the track and the marker move", moveBoth, "13"},
      {"a layer over them changes", [&] { overColour = QColor(0, 128, 255, 90); over->requestRepaint(); }, "01234"},
      {"it changes again", [&] { overColour = QColor(0, 0, 128, 200); over->requestRepaint(); }, "4"},
      {"the track and the marker move", moveBoth, "01234"},
      {"and again", moveBoth, "13"},
      {"the ground changes", [&] { groundColour = Qt::darkGreen; ground->requestRepaint(); }, "01234"},
      {"the track and the marker move", moveBoth, "01234"},
      {"and again", moveBoth, "13"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    painted.clear();
    map.repaint();
    EXPECT_EQ(painted, step.painted);
    const QImage shown = map.screen()->grabWindow(map.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = map.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == full);
    EXPECT_EQ(shown.pixelColor(markerAt.toPoint()), QColor(Qt::red));
  }
}

TEST_F(MapWidgetTest, AFrameOnTheScreenIsShownAgainUntilSomethingDrawnChanges) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  int paints = 0;
  QColor colour = Qt::red;
  Layer* layer = map.addLayer(std::make_unique<PainterLayer>([&](QPainter& p, const Camera& camera) {
    ++paints;
    const QPointF c = camera.project(kCentre);
    p.fillRect(QRectF(c.x() - 20, c.y() - 20, 40, 40), colour);
  }));
  // The window's pixels as the screen shows them.
  auto screenPixel = [&](const QPoint& at) {
    return map.screen()->grabWindow(map.winId()).toImage().pixelColor(at);
  };
  map.repaint();
  const int first = paints;
  ASSERT_GE(first, 1);
  map.repaint();
  map.repaint();
  EXPECT_EQ(paints, first);
  EXPECT_GE(map.framesReused(), 2);
  EXPECT_EQ(screenPixel({200, 150}), QColor(Qt::red));
  EXPECT_EQ(screenPixel({10, 10}), map.background());

  // Each change paints the layers again: the layer's own, the camera's, the
  // size's, the background's.
  colour = Qt::blue;
  layer->requestRepaint();
  map.repaint();
  EXPECT_EQ(paints, first + 1);
  EXPECT_EQ(screenPixel({200, 150}), QColor(Qt::blue));
  map.controller().moveTo(map.camera().unproject({260, 150}));
  map.repaint();
  EXPECT_EQ(paints, first + 2);
  EXPECT_EQ(screenPixel({200, 150}), map.background());
  EXPECT_EQ(screenPixel({140, 150}), QColor(Qt::blue));
  map.resize(420, 300);
  map.repaint();
  EXPECT_EQ(paints, first + 3);
  map.setBackground(Qt::white);
  map.repaint();
  EXPECT_EQ(paints, first + 4);
  EXPECT_EQ(screenPixel({10, 10}), QColor(Qt::white));

  // A grab paints the layers afresh.
  EXPECT_EQ(pixel({140, 150}), QColor(Qt::blue));
  EXPECT_EQ(paints, first + 5);
}

// A layer that says where it changed (the marker's old and new box, the
// track's new piece) gets only that area painted again: its painter is
// clipped there and a control elsewhere over the map is not painted again;
// a layer that does not say where, and a camera change, repaint the whole
// view. The screen is the full paint, pixel for pixel, after every step.
TEST_F(MapWidgetTest, ALayerThatSaysWhereItChangedRepaintsOnlyThatArea) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  // A control in the top right corner, far from the changes; counts its paints.
  auto* control = new QPushButton(QStringLiteral("+"));
  control->setFixedSize(40, 40);
  testing_support::PaintCounter controlPaints(*control);
  map.addControl(control, Qt::AlignTop | Qt::AlignRight, QMargins(8, 8, 8, 8));

  std::vector<QPointF> trackPoints{{0, 0}, {40, 30}};  // from the centre's screen point
  QPointF markerAt(100, 100);
  QRectF markerClip;  // the marker's painter clip at its last paint (null: none)
  map.addLayer(filled(QRectF(0, 0, 400, 200), Qt::green));
  Layer* track = map.addLayer(std::make_unique<PainterLayer>([&](QPainter& p, const Camera& c) {
    p.translate(c.project(kCentre));
    p.setPen(QPen(QColor(255, 235, 59, 200), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(trackPoints.data(), static_cast<int>(trackPoints.size()));
  }));
  map.addLayer(std::make_unique<PainterLayer>([](QPainter& p, const Camera&) {  // translucent dots
    for (int i = 0; i < 40; ++i) p.fillRect(QRectF(20 + 9 * i, 110 + (i % 7) * 11, 6, 6), QColor(160, 0, 0, 150));
  }));
  Layer* marker = map.addLayer(std::make_unique<PainterLayer>([&](QPainter& p, const Camera&) {
    markerClip = p.hasClipping() ? p.clipBoundingRect() : QRectF();
    p.fillRect(QRectF(markerAt - QPointF(10, 10), QSizeF(20, 20)), Qt::red);
  }));
  map.addLayer(filled(QRectF(250, 30, 80, 40), QColor(0, 0, 255, 128)));
  auto markerBox = [&] { return QRectF(markerAt - QPointF(10, 10), QSizeF(20, 20)); };
  auto moveMarker = [&](QPointF by, bool sayWhere) {
    return [&, by, sayWhere] {
      const QRectF was = markerBox();
      markerAt += by;
      if (sayWhere) marker->requestRepaint(was | markerBox());
      else marker->requestRepaint();
    };
  };
  auto growTrack = [&] {
    const QPointF end = map.camera().project(kCentre) + trackPoints.back();
    trackPoints.push_back(trackPoints.back() + QPointF(6, 4));
    track->requestRepaint(QRectF(end, end + QPointF(6, 4)).adjusted(-5, -5, 5, 5));
  };
  map.repaint();

  struct Step {
    const char* what;
    std::function<void()> change;
    bool whole;  // the whole view painted again
  };
  const std::vector<Step> steps = {
      {"the marker and the track change first: the pictures are made", [&] {
         moveMarker({5, 2}, true)();
         growTrack();
       }, true},
      {"the marker moves", moveMarker({5, 2}, true), false},
      {"the track grows", growTrack, false},
      {"both", [&] {
         moveMarker({-3, 6}, true)();
         growTrack();
       }, false},
      {"the marker moves without saying where", moveMarker({4, 4}, false), true},
      {"the marker moves", moveMarker({5, -2}, true), false},
      {"the camera moves", [&] { map.controller().moveTo(map.camera().unproject({210, 160})); }, true},
      {"the marker moves", moveMarker({2, 2}, true), false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const QRectF markerWas = markerBox();
    const int controlBefore = controlPaints.paints();
    step.change();
    QCoreApplication::processEvents();  // the update the change asked for
    EXPECT_EQ(controlPaints.paints() > controlBefore, step.whole);
    if (step.whole) {
      EXPECT_TRUE(markerClip.isNull() || markerClip.contains(QRectF(map.rect())));
    } else {
      // The clip holds the marker's old and new box and little else.
      ASSERT_FALSE(markerClip.isNull());
      EXPECT_TRUE(markerClip.contains(markerWas | markerBox()) || !markerClip.intersects(markerBox()));
      EXPECT_LT(markerClip.width() * markerClip.height(), 400 * 300 / 4);
    }
    const QImage shown = map.screen()->grabWindow(map.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = map.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == full);
    EXPECT_EQ(shown.pixelColor(markerAt.toPoint()), QColor(Qt::red));
  }
}

// What a layer draws on top stands over every layer, those added after it
// too: in a grab and on the screen, also while a layer over it repaints only
// where it changed (the frame laid from kept pictures there).
TEST_F(MapWidgetTest, WhatALayerDrawsOnTopStandsOverTheLayersAddedAfterIt) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  const QRectF plate(10, 250, 120, 20);
  map.addLayer(std::make_unique<PlateLayer>(plate));
  QPointF dotAt(200, 100);
  const auto dotBox = [&] { return QRectF(dotAt - QPointF(5, 5), QSizeF(10, 10)); };
  Layer* dot = map.addLayer(
      std::make_unique<PainterLayer>([&](QPainter& p, const Camera&) { p.fillRect(dotBox(), Qt::red); }));
  map.addLayer(filled(QRectF(0, 0, 400, 300), QColor(0, 0, 255, 60)));  // a wash over all
  map.repaint();
  // The dot moves into the plate, along it and out, saying where.
  for (const QPointF to : {QPointF(60, 260), QPointF(100, 262), QPointF(200, 260), QPointF(120, 255)}) {
    SCOPED_TRACE(to.x());
    const QRectF was = dotBox();
    dotAt = to;
    dot->requestRepaint(was | dotBox());
    QCoreApplication::processEvents();
    const QImage shown = map.screen()->grabWindow(map.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = map.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == full);
    EXPECT_EQ(full.pixelColor(dotAt.toPoint()) == QColor(Qt::black), plate.contains(dotAt));
    EXPECT_EQ(full.pixelColor(plate.center().toPoint()), QColor(Qt::black));
  }
}
