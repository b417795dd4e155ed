/*
 * Drives the router both as a bare route table and inside a full window, where store actions make
 * it navigate. In the window tests an action goes through the fixture's dispatch(), the navigation
 * listeners change the router's path, and the shell shows the page for it. The tests follow that
 * chain from its ends: the path, the visible page, the error page and the captured log.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/shell/error_page.h"
#include "ui/shell/home_shell.h"

namespace shell_test {
namespace {

using app_state::PortConnectionState;

// Both "/" and an empty path fall back to "/connection", while "/ink" is kept as given. An empty
// page builder still makes its route known, so the twelve registrations count in full.
TEST(RouterTable, InitialLocationAndTheTwelveRoutes) {
  EXPECT_EQ(ui::Router::initialLocationFor(QStringLiteral("/")), QStringLiteral("/connection"));
  EXPECT_EQ(ui::Router::initialLocationFor(QString()), QStringLiteral("/connection"));
  EXPECT_EQ(ui::Router::initialLocationFor(QStringLiteral("/ink")), QStringLiteral("/ink"));
  ui::Router router;
  for (const auto& route : programRoutes()) router.setPageBuilder(route, {});
  EXPECT_EQ(router.routes().size(), 12u);
  EXPECT_TRUE(router.isRoute(QStringLiteral("/contractcollection")));
  EXPECT_FALSE(router.isRoute(QStringLiteral("/foo")));
}

class NavigationTest : public ShellFixture {};

TEST_F(NavigationTest, PrinterConnectAndLossMoveTheUserAndWarnOnce) {
  openWindow(ui::Router::initialLocationFor(QStringLiteral("/")));
  EXPECT_EQ(router->path(), QStringLiteral("/connection"));
  EXPECT_EQ(root->shell()->path(), QStringLiteral("/connection"));

  // Leaving "/connection" first lets the later move be seen. The port is opened before the printer
  // connects, and the path is checked after both.
  router->go(QStringLiteral("/quorvane"));
  dispatch(app_state::ConnectionPortConnectionStateAction{PortConnectionState::open});
  dispatch(app_state::PrinterConnectedAction{});
  EXPECT_EQ(router->path(), QStringLiteral("/dashboard"));
  EXPECT_EQ(root->shell()->path(), QStringLiteral("/dashboard"));

  dispatch(app_state::PrinterDisconnectedAction{});
  EXPECT_EQ(router->path(), QStringLiteral("/connection"));
  EXPECT_EQ(log.count(foundation::Level::warning, "Printer Not Connecter ??"), 1) << log.dump();

  // The port closes while the printer was already off: no warning.
  router->go(QStringLiteral("/ink"));
  // The port was still open after the printer was lost, so closing it is a second loss. It moves
  // the user again, but the warning count stays at the 1 from before.
  dispatch(app_state::ConnectionPortConnectionStateAction{PortConnectionState::closed});
  EXPECT_EQ(router->path(), QStringLiteral("/connection"));
  EXPECT_EQ(log.count(foundation::Level::warning, "Printer Not Connecter ??"), 1);
}

TEST_F(NavigationTest, AChangeTouchingNeitherValueDoesNotNavigate) {
  openWindow(QStringLiteral("/ink"));
  // The spy is attached after the window is open, so navigation during opening is not counted.
  QSignalSpy navigations(router.get(), &ui::Router::locationChanged);
  dispatch(app_state::SetMarkingIdAction{"17"});
  dispatch(app_state::ConnectionPortConnectionStateAction{PortConnectionState::tryOpen});
  EXPECT_EQ(navigations.count(), 0);
  EXPECT_EQ(router->path(), QStringLiteral("/ink"));
}

TEST_F(NavigationTest, UnknownPathShowsTheErrorPageWithoutTheShellAndBackLeadsToTheDashboard) {
  openWindow();
  // The query is cut off before the path is shown: "/foo?x=1" appears in the message as "/foo".
  router->go(QStringLiteral("/foo?x=1"));
  settle();
  ASSERT_NE(root->errorPage(), nullptr);
  EXPECT_EQ(root->errorPage()->text(), QStringLiteral("[ /foo ] is under construction or does not exist"));
  EXPECT_FALSE(root->shell()->isVisible());
  EXPECT_EQ(root->errorPage()->backButton()->toolTip(), QStringLiteral("Back"));

  root->errorPage()->backButton()->click();
  settle();
  EXPECT_EQ(router->path(), QStringLiteral("/dashboard"));
  EXPECT_EQ(root->errorPage(), nullptr);
  EXPECT_TRUE(root->shell()->isVisible());
}

TEST_F(NavigationTest, EachNavigationBuildsTheRoutesPageAnew) {
  int built = 0;
  openWindow();
  // The builder is set after openWindow() because that call creates the router. It replaces the
  // empty one for "/ink".
  router->setPageBuilder(QStringLiteral("/ink"), [&built](QWidget* parent) {
    ++built;
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("inkPage"));
    return page;
  });
  EXPECT_EQ(root->shell()->page()->objectName(), QStringLiteral("placeholderPage"));
  router->go(QStringLiteral("/ink"));
  // QPointer turns null when its widget is destroyed. With no settle() between the two calls, the
  // old page must already be gone when the second go() returns, even though the route is the same.
  QPointer<QWidget> first = root->shell()->page();
  router->go(QStringLiteral("/ink"));
  EXPECT_EQ(built, 2);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(root->shell()->page()->objectName(), QStringLiteral("inkPage"));
}

}  // namespace
}  // namespace shell_test
