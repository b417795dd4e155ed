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

TEST(GlobalHotKeys, WithoutAnX11DisplayOnlyTheApplicationsOwnKeys) {
  auto keys = GlobalHotKeys::create();  // the tests run offscreen
  EXPECT_FALSE(keys->isSystemWide());
  keys->unregisterAll();
}

}  // namespace
}  // namespace platform
