/*
 * Drives the shell window through store actions, route changes and button clicks, then checks what
 * the side menu, the message bars and the log viewer show. The window tests share one fixture,
 * which turns a simulated print into an action with its own completion time. Notices run on the
 * fixture's clock, so a test moves that clock by exact milliseconds instead of waiting. Each
 * window test calls openWindow first, before it touches the menu or the bars.
 */
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/widgets/log_viewer.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/shell/widgets/side_menu.h"

namespace shell_test {
namespace {

using shared_kernel::DateTime;
using ui::shell::MessageBars;
using ui::shell::MessageKind;
using ui::shell::SideMenu;

class DrawerTest : public ShellFixture {
 protected:
  SideMenu* menu() const { return root->shell()->sideMenu(); }
  MessageBars* bars() const { return root->messageBars(); }
  void print(std::string row1, std::string row2, std::optional<std::string> error) {
    // A notice comes only when the completion time changes, so each call moves it on by one
    // second. Without this a second print with the same time would show nothing. The first call
    // sends 09:00:01, the next 09:00:02.
    completedAt = completedAt.addSeconds(1);
    dispatch(app_state::PrintCompletedAction{std::move(row1), std::move(row2), std::move(error), completedAt});
  }
  DateTime completedAt = DateTime::local(2026, 12, 14, 9);
};

TEST_F(DrawerTest, EntriesAreSelectedByTheCurrentPathAndNavigate) {
  openWindow(QStringLiteral("/quorvane"));
  EXPECT_EQ(menu()->selectedRoutes(), std::vector<QString>{QStringLiteral("/quorvane")});
  router->go(QStringLiteral("/gps"));
  // This route selects no entry, and the entry selected before must be let go.
  EXPECT_TRUE(menu()->selectedRoutes().empty());
  menu()->entry(QStringLiteral("/settings"))->click();
  EXPECT_EQ(router->path(), QStringLiteral("/settings"));
  EXPECT_EQ(menu()->selectedRoutes(), std::vector<QString>{QStringLiteral("/settings")});
  EXPECT_EQ(menu()->entry(QStringLiteral("/dashboard"))->text(), QStringLiteral("Dashboard"));
}

TEST_F(DrawerTest, AShortMenuKeepsItsEntriesAndFootApartAndWhole) {
  // As under the setting proposals' banner on a 640-px screen: about 390 px
  // for the menu.
  openWindow(QStringLiteral("/quorvane"));
  // The second 640 checks that the menu recovers from being squeezed: the logo, which may give way
  // at 390, has to be back.
  for (const int height : {640, 390, 640}) {
    mainWindow->setFixedSize(1045, height);
    settle();
    ASSERT_LE(menu()->height(), height);
    if (height == 640) {
      EXPECT_TRUE(menu()->findChild<QWidget*>(QStringLiteral("logo"))->isVisible()) << "room for it";
    }
    // Only direct children are compared: their geometry is in the menu's own coordinates, and a
    // nested widget would always count as lying over its parent. Hidden ones are left out because
    // they may keep an old geometry.
    std::vector<QWidget*> shown;
    for (auto* child : menu()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisible()) shown.push_back(child);
    }
    for (const QString route : {"/dashboard", "/quorvane", "/hpr", "/support", "/settings"}) {
      EXPECT_TRUE(menu()->entry(route)->isVisible()) << route.toStdString();
    }
    for (auto* child : shown) {
      EXPECT_TRUE(menu()->rect().contains(child->geometry())) << child->objectName().toStdString() << " at " << height;
      for (auto* other : shown) {
        if (other == child) continue;
        EXPECT_FALSE(child->geometry().intersects(other->geometry()))
            << child->objectName().toStdString() << " over " << other->objectName().toStdString() << " at " << height;
      }
    }
  }
}

TEST_F(DrawerTest, FootShowsBuildAndFirmware) {
  openWindow();
  EXPECT_EQ(menu()->printerVersionText(), QStringLiteral("Printer v.-"));
  auto system = std::make_shared<app_state::SystemState>();
  system->buildNumber = "26121401";
  dispatch(app_state::SystemInformationAction{system});
  // A module that reports no firmware number leaves the dash in place; only a real number, such as
  // 2801 below, replaces it.
  dispatch(app_state::ConnectionModuleFirmwareReadAction{communication::ModuleFirmware{std::nullopt}});
  EXPECT_EQ(menu()->appVersionText(), QStringLiteral("App v.26121401"));
  EXPECT_EQ(menu()->printerVersionText(), QStringLiteral("Printer v.-"));
  dispatch(app_state::ConnectionModuleFirmwareReadAction{communication::ModuleFirmware{2801}});
  EXPECT_EQ(menu()->printerVersionText(), QStringLiteral("Printer v.2801"));
}

TEST_F(DrawerTest, PrintNoticesOneAtATimeInOrder) {
  openWindow(QStringLiteral("/dashboard"));
  EXPECT_FALSE(bars()->current());

  // Two prints in a row: the second notice replaces the first.
  print("A", "1", std::nullopt);
  print("A", "2", std::nullopt);
  ASSERT_TRUE(bars()->current());
  EXPECT_EQ(bars()->current()->text, QStringLiteral("Print Completed A : 2"));
  EXPECT_EQ(bars()->queued(), 0u);

  // A failed print right after: the green notice keeps its 2 s, then the red one.
  clock.advance(500ms);
  // 500 ms of the green notice's time are gone here. Another 1499 ms bring it to 1999 ms, still
  // showing, and the last 1 ms reaches 2000 ms and lets the waiting red notice in.
  print("A", "3", std::string("module_not_responding"));
  EXPECT_EQ(bars()->current()->kind, MessageKind::success);
  clock.advance(1499ms);
  EXPECT_EQ(bars()->current()->kind, MessageKind::success);
  clock.advance(1ms);
  settle();
  ASSERT_TRUE(bars()->current());
  EXPECT_EQ(bars()->current()->text, QStringLiteral("Print Error: The printer module does not answer."));
  EXPECT_EQ(bars()->current()->kind, MessageKind::error);
  EXPECT_TRUE(bars()->isVisible());
  // Nothing waits behind the error, so closing it hides the whole bar.
  bars()->closeButton()->click();
  EXPECT_FALSE(bars()->current());
  EXPECT_FALSE(bars()->isVisible());

  // Changes that leave completedAt alone show nothing.
  dispatch(app_state::SetMarkingIdAction{"99"});
  EXPECT_FALSE(bars()->current());
}

// A failed print is told in the operator's language by its failure's code,
// whatever the failure said in its own words.
TEST_F(DrawerTest, APrintFailureReadsInTheOperatorsLanguage) {
  openWindow(QStringLiteral("/dashboard"));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  // Each code goes in as the print's error. Where shown is null, as for db.closed, only the prefix
  // and the absence of the raw code are checked; the other rows must match the whole text. The
  // last row is a sentence instead of a code and gets the same general text as unknown.
  const struct {
    const char* code;
    const char* shown;
  } cases[] = {
      {"module_not_responding", "Utskriftsfel: Skrivarmodulen svarar inte."},
      {"module_busy", "Utskriftsfel: Skrivarmodulen är upptagen. Försök igen om en stund."},
      {"link_closed", "Utskriftsfel: Anslutningen till skrivarmodulen är stängd."},
      {"backend.state", "Utskriftsfel: Det går inte att göra just nu."},
      {"db.closed", nullptr},
      {"print.no_harvest_object", "Utskriftsfel: Inget skördat objekt valt"},
      {"unknown", "Utskriftsfel: Något gick fel."},
      {"cannot record a marking while signed out", "Utskriftsfel: Något gick fel."},
  };
  for (const auto& c : cases) {
    // Emptied first, so that the notice read below belongs to this code and not to the case
    // before.
    bars()->removeAll();
    print("A", "1", std::string(c.code));
    settle();
    ASSERT_TRUE(bars()->current()) << c.code;
    const QString shown = bars()->current()->text;
    if (c.shown) {
      EXPECT_EQ(shown.toStdString(), c.shown) << c.code;
    }
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Utskriftsfel: "))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QString::fromLatin1(c.code))) << shown.toStdString();
  }
  // The locale settings are one shared instance that outlives this test, so English is put back.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

TEST_F(DrawerTest, NoticeTimesOut) {
  openWindow(QStringLiteral("/dashboard"));
  print("B", "7", std::string("jam"));
  // An error stays long enough to be read.
  clock.advance(ui::shell::MessageBar::kErrorDuration - 1ms);
  // The limit is exact: the notice still shows 1 ms before kErrorDuration and is gone when the
  // full time is reached.
  EXPECT_TRUE(bars()->current());
  clock.advance(1ms);
  EXPECT_FALSE(bars()->current());
}

TEST(LogTime, FormsWithAndWithoutMicroseconds) {
  EXPECT_EQ(ui::shell::formatLogTime(DateTime::local(2024, 3, 5, 7, 8, 9, 123, 456)),
            QStringLiteral("2024-03-05 07:08:09.123456"));
  // With no microseconds the fraction stops at three digits.
  EXPECT_EQ(ui::shell::formatLogTime(DateTime::local(2024, 3, 5, 7, 8, 9, 123)),
            QStringLiteral("2024-03-05 07:08:09.123"));
  // Any microseconds bring the six-digit form, padded with zeros: 0 ms and 5 µs give .000005.
  EXPECT_EQ(ui::shell::formatLogTime(DateTime::local(2024, 12, 31, 23, 59, 59, 0, 5)),
            QStringLiteral("2024-12-31 23:59:59.000005"));
}

TEST_F(DrawerTest, LogViewerListsOldestFirstOpenedAtTheNewestAndFollows) {
  openWindow();
  for (int i = 0; i < 60; ++i) {
    // i runs from 0 to 59, so the seconds rise together with the texts and the expected order is
    // plain.
    store->dispatch(app_state::LogAddEntryAction{"Skog", std::to_string(i), DateTime::local(2026, 12, 14, 9, 0, i % 60)});
  }
  settle();
  root->shell()->layoutWidget()->findChild<QToolButton*>(QStringLiteral("logButton"))->click();
  settle();
  auto* viewer = mainWindow->findChild<ui::shell::LogViewer*>();
  ASSERT_NE(viewer, nullptr);
  auto* table = viewer->table();
  ASSERT_EQ(table->model()->rowCount(), 61);  // "Init" first
  // Row 0 holds the entry that was there before the loop, so text 0 is in row 1 and text 59 in row
  // 60.
  EXPECT_EQ(table->model()->index(1, 2).data().toString(), QStringLiteral("0"));
  EXPECT_EQ(table->model()->index(60, 2).data().toString(), QStringLiteral("59"));
  EXPECT_EQ(table->model()->index(60, 1).data().toString(), QStringLiteral("Skog"));
  EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
  EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
  // The viewer is still open, so the new entry must reach its model live: 61 rows become 62.
  dispatch(app_state::LogAddEntryAction{"Skog", "60", DateTime::local(2026, 12, 14, 9, 1)});
  EXPECT_EQ(table->model()->rowCount(), 62);
  viewer->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
  settle();
  // Processing events here does not reliably carry out a deleteLater, so deferred deletes are sent
  // by hand before the viewer is looked for again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(mainWindow->findChild<ui::shell::LogViewer*>(), nullptr);
}

}  // namespace
}  // namespace shell_test
