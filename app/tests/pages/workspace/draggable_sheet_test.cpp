// The map card's bottom sheet and its grabber, driven with pointer events
// offscreen; the animation runs on a manual clock.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "foundation/preferences.h"
#include "services/preferences/lightweight_mode.h"
#include "testing/manual_clock.h"
#include "ui/workspace/card/layer_filter/draggable_sheet.h"

namespace {

using ui::workspace::DraggableSheet;
using ui::workspace::Grabber;

// Twenty grabbers high, so that the sheet collapsed to its grabber is exactly 1/20 = 0.05 of the
// height.
constexpr int kHeight = Grabber::kHeight * 20;

class DraggableSheetTest : public ::testing::Test {
 protected:
  DraggableSheetTest() {
    // The mode is shared by the whole process, so it is switched off before each test and again in
    // the destructor; one test below turns it on.
    services::LightweightMode::set(false, prefs);
    // Collapsed to its grabber: 0.05 of the height.
    host.resize(400, kHeight);
    // The host owns the sheet, so the fixture never deletes it. The clock is declared before the
    // host and therefore outlives the sheet that runs on it.
    sheet = new DraggableSheet(600, Grabber::kHeight, new QWidget, clock, clock, &host);
    sheet->setGeometry(0, 0, 400, kHeight);
    host.show();
    QCoreApplication::processEvents();
  }
  ~DraggableSheetTest() override { services::LightweightMode::set(false, prefs); }

  // A press on the grabber, a move of `dy` pixels and a release.
  void dragGrabber(double dy) {
    QWidget* grabber = sheet->grabber();
    const QPointF local(grabber->width() / 2.0, 15);
    // Taken once, before the press: the grabber moves along with the sheet, so a position mapped
    // later would already contain part of the drag. The local point stays the same in each event,
    // and the movement shows in the global one.
    const QPointF global = grabber->mapToGlobal(local);
    send(grabber, QEvent::MouseButtonPress, local, global, Qt::LeftButton);
    // Past the slop first, then the rest.
    send(grabber, QEvent::MouseMove, local, global + QPointF(0, dy > 0 ? 5 : -5), Qt::LeftButton);
    send(grabber, QEvent::MouseMove, local, global + QPointF(0, dy), Qt::LeftButton);
    send(grabber, QEvent::MouseButtonRelease, local, global + QPointF(0, dy), Qt::NoButton);
  }
  static void send(QWidget* target, QEvent::Type type, const QPointF& local, const QPointF& global,
                   Qt::MouseButtons buttons) {
    // As Qt reports it, a move has no button of its own and the held ones stand in `buttons`; a
    // release names the button but no longer lists it as held.
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  void tap() {
    QTest::mouseClick(sheet->grabber(), Qt::LeftButton, {}, QPoint(sheet->grabber()->width() / 2, 15));
  }

  foundation::MemoryPreferences prefs;
  testing_support::ManualClock clock;
  QWidget host;
  DraggableSheet* sheet;
};

TEST_F(DraggableSheetTest, DraggingTheGrabberMovesTheSheetWithinItsBounds) {
  EXPECT_DOUBLE_EQ(sheet->collapsedFraction(), 0.05);
  EXPECT_DOUBLE_EQ(sheet->fraction(), 0.05) << "starts collapsed";
  EXPECT_EQ(sheet->body()->geometry(), QRect(0, kHeight - Grabber::kHeight, 400, Grabber::kHeight));
  EXPECT_EQ(sheet->grabber()->geometry(), QRect(0, 0, 400, Grabber::kHeight)) << "the grabber fills it";

  // Up is negative and opens the sheet: 60 / 600 = 0.1 on top of 0.05.
  dragGrabber(-60);
  EXPECT_NEAR(sheet->fraction(), 0.15, 1e-9);
  EXPECT_EQ(sheet->body()->height(), std::lround(0.15 * kHeight));

  dragGrabber(60);
  EXPECT_NEAR(sheet->fraction(), 0.05, 1e-9) << "back to collapsed";
  dragGrabber(100);
  EXPECT_NEAR(sheet->fraction(), 0.05, 1e-9) << "below collapsed: ignored";
  // First up to 0.05 + 30 / 600 = 0.10. The two huge drags must then change nothing: a step past a
  // bound is dropped whole, not shortened to reach the bound.
  sheet->dragBy(-30);
  sheet->dragBy(1e9);
  sheet->dragBy(-1e9);
  EXPECT_NEAR(sheet->fraction(), 0.10, 1e-9) << "beyond either bound: ignored";
  // 0.10 + 480 / 600 = 0.9, still within the bounds.
  sheet->dragBy(-480);
  EXPECT_NEAR(sheet->fraction(), 0.9, 1e-9);
}

TEST_F(DraggableSheetTest, ATapOpensOrClosesOver300MsOrJumpsInLightweightMode) {
  tap();
  ASSERT_TRUE(sheet->isAnimating());
  // Half of the 300 ms. Nothing moves between calls to advance(), so the value in between can be
  // checked.
  clock.advance(std::chrono::milliseconds(150));
  EXPECT_GT(sheet->fraction(), 0.05);
  EXPECT_LT(sheet->fraction(), 0.6);
  EXPECT_NEAR(sheet->fraction(), 0.05 + 0.55 / 2, 0.03) << "ease-in-out: half way at half time";
  // 310 ms in all, just past the end, where the fraction must be exactly the target.
  clock.advance(std::chrono::milliseconds(160));
  EXPECT_DOUBLE_EQ(sheet->fraction(), 0.6);
  EXPECT_FALSE(sheet->isAnimating());

  // Above 0.3 a tap collapses it.
  services::LightweightMode::set(true, prefs);
  tap();
  EXPECT_DOUBLE_EQ(sheet->fraction(), 0.05) << "lightweight: at once";
  EXPECT_FALSE(sheet->isAnimating());
  // The clock is not advanced after either tap, so a jump is the one way to get here.
  tap();
  EXPECT_DOUBLE_EQ(sheet->fraction(), 0.6);
}

TEST_F(DraggableSheetTest, OnlyTheBodyTakesThePointer) {
  sheet->dragBy(-60);
  // The sheet's geometry covers the whole host, so this holds only if the part above the body lets
  // the pointer through.
  EXPECT_EQ(host.childAt(200, 100), nullptr) << "above the sheet the pointer reaches what lies beneath";
  EXPECT_NE(host.childAt(200, kHeight - 5), nullptr);
  const QImage shot = host.grab().toImage();
  const int top = kHeight - sheet->body()->height();
  EXPECT_EQ(shot.pixelColor(200, top + Grabber::kHeight + 20), QColor::fromRgba(0xFF343434)) << "the body";
  // Probed near the left edge, clear of the handle in the middle.
  for (int y : {top + 20, top + Grabber::kHeight - 1}) {
    EXPECT_EQ(shot.pixelColor(5, y), QColor::fromRgba(0xFF151515)) << "the grabber bar at y " << y - top;
  }
  EXPECT_EQ(shot.pixelColor(200, top + 10), QColor(185, 185, 185)) << "the handle";
}

}  // namespace
