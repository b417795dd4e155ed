/*
 * Checks how the window service drives an attached widget and how a start size is fitted to a
 * screen. The service works on the widget given to attach() and throws before that; size and flag
 * changes are read back from both. fitWindowToArea needs no window, so its rules are checked as a
 * table of numbers. The last test covers hot keys without an X11 display.
 */
#include <QKeySequence>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/global_hot_keys.h"
#include "platform/window_service.h"

namespace platform {
namespace {

TEST(WindowService, WithoutAWindowEveryCallFails) {
  WindowService service;
  EXPECT_THROW(service.ensureInitialized(), std::runtime_error);
  EXPECT_THROW(service.show(), std::runtime_error);
  EXPECT_THROW(service.waitUntilReadyToShow({}, {}), std::runtime_error);
}

TEST(WindowService, FlagsSizesAndMoveSignals) {
  QWidget window;
  WindowService service;
  service.attach(&window);
  service.waitUntilReadyToShow({.size = QSize(1000, 700), .center = false, .skipTaskbar = false,
                                .titleBarHidden = false},
                               {});
  service.show();
  EXPECT_EQ(window.size(), QSize(1000, 700));

  service.setAlwaysOnTop(true);
  EXPECT_TRUE(service.isAlwaysOnTop());
  EXPECT_TRUE(window.isVisible());  // a flag change keeps a shown window shown
  service.setTitleBarHidden(true);
  EXPECT_TRUE(service.isTitleBarHidden());
  service.setAlwaysOnTop(false);
  service.setTitleBarHidden(false);
  EXPECT_FALSE(service.isAlwaysOnTop());
  EXPECT_FALSE(service.isTitleBarHidden());

  // The spies start here, so the signals they count come from the two calls below and not from
  // showing the window. One change may be told more than once, hence at least one.
  QSignalSpy moved(&service, &WindowService::moved);
  QSignalSpy resized(&service, &WindowService::resized);
  service.setPosition(QPoint(30, 40));
  service.setSize(QSize(950, 650));
  EXPECT_GE(moved.count(), 1);
  EXPECT_GE(resized.count(), 1);
  EXPECT_EQ(window.pos(), QPoint(30, 40));

  service.setBounds(QRect(10, 20, 960, 640));
  EXPECT_EQ(service.bounds(), QRect(10, 20, 960, 640));
}

// Screens of the cab and of desktops, with bounds saved or not: the window
// never exceeds the available area and lies inside it; the minimum yields
// to a screen smaller than itself.
TEST(WindowService, TheWindowFitsTheAvailableArea) {
  const QSize defaultSize(1045, 640);
  const QSize minimum(900, 600);
  const QRect small(0, 0, 1024, 768);
  const QRect laptop(0, 0, 1280, 800);
  const QRect desktop(0, 0, 1920, 1080);
  const QRect tiny(0, 0, 800, 600);
  // Right edge 40 + 950 = 990 and bottom 30 + 650 = 680, so it fits even the 1024 x 768 area and
  // comes back unchanged there.
  const QRect fitting(40, 30, 950, 650);
  const QRect tooLarge(10, 10, 2500, 1500);
  // Starts right of the four areas it is paired with and partly above them, so both coordinates
  // have to be pulled in.
  const QRect offScreen(3000, -400, 1000, 700);
  const std::optional<QRect> none;
  struct Case {
    QRect area;
    std::optional<QRect> saved;
    FittedWindow expected;
  };
  // Without saved bounds the default size is cut to the area and centred: on 1280 x 800, x = (1280
  // - 1045) / 2 = 117 and y = (800 - 640) / 2 = 80. Saved bounds keep their place as far as they
  // fit: the off-screen one on 1024 x 768 moves to x = 1024 - 1000 = 24 and y = 0. For the area at
  // 1920,40 the same sums are added to its origin, giving 1920 + 117 = 2037 and 40 + 60 = 100.
  const Case cases[] = {
      {small, none, {QRect(0, 64, 1024, 640), minimum}},
      {small, fitting, {fitting, minimum}},
      {small, tooLarge, {small, minimum}},
      {small, offScreen, {QRect(24, 0, 1000, 700), minimum}},
      {laptop, none, {QRect(117, 80, 1045, 640), minimum}},
      {laptop, fitting, {fitting, minimum}},
      {laptop, tooLarge, {laptop, minimum}},
      {laptop, offScreen, {QRect(280, 0, 1000, 700), minimum}},
      {desktop, none, {QRect(437, 220, 1045, 640), minimum}},
      {desktop, fitting, {fitting, minimum}},
      {desktop, tooLarge, {desktop, minimum}},
      {desktop, offScreen, {QRect(920, 0, 1000, 700), minimum}},
      {tiny, none, {tiny, QSize(800, 600)}},
      {tiny, fitting, {tiny, QSize(800, 600)}},
      {tiny, tooLarge, {tiny, QSize(800, 600)}},
      {tiny, offScreen, {tiny, QSize(800, 600)}},
      // Smaller than the minimum: grown to it. An area away from the origin
      // (a second screen, a panel on the left) keeps the window inside it.
      {laptop, QRect(5, 5, 300, 200), {QRect(5, 5, 900, 600), minimum}},
      {QRect(1920, 40, 1280, 760), none, {QRect(2037, 100, 1045, 640), minimum}},
      {QRect(1920, 40, 1280, 760), fitting, {QRect(1920, 40, 950, 650), minimum}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << c.area.width() << "x" << c.area.height() << " saved "
                                    << (c.saved ? c.saved->width() : 0) << "x" << (c.saved ? c.saved->height() : 0));
    // The returned minimum counts as well: on the 800 x 600 area it shrinks to that size, since a
    // minimum of 900 x 600 would push the window past the edge.
    const FittedWindow fitted = fitWindowToArea(c.saved, defaultSize, minimum, c.area);
    EXPECT_EQ(fitted.bounds, c.expected.bounds);
    EXPECT_EQ(fitted.minimum, c.expected.minimum);
  }
}

TEST(GlobalHotKeys, WithoutAnX11DisplayOnlyTheApplicationsOwnKeys) {
  auto keys = GlobalHotKeys::create();  // the tests run offscreen
  EXPECT_FALSE(keys->isSystemWide());
  keys->unregisterAll();
}

}  // namespace
}  // namespace platform
