#include <cstdlib>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "shared_theme/app_theme.h"
#include "shell_fixture.h"
#include "testing/held_memory.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/widgets/app_bar.h"
#include "ui/shell/widgets/heads_up_display.h"
#include "ui/shell/widgets/move_head_multiple.h"
#include "../pages/page_test_support.h"

namespace shell_test {
namespace {

using ui::shell::HeadsUpDisplay;
using ui::shell::MoveHeadMultiple;

class HomeShellTest : public ShellFixture {
 protected:
  template <typename W = QToolButton>
  W* find(const char* name) const {
    return root->shell()->layoutWidget()->findChild<W*>(QString::fromLatin1(name));
  }
  QRect windowBounds() const { return mainWindow->geometry(); }
  // The window's frame is centred on the screen, give or take the frame's
  // margins (the offscreen platform adds them late) and rounding.
  bool centred() const {
    const QPoint offset = mainWindow->frameGeometry().center() - screenArea().center();
    return std::abs(offset.x()) <= 4 && std::abs(offset.y()) <= 4;
  }
  // With nothing saved the window takes the screen's available area: as
  // large as the area, short of it only by the frame's margins (before the
  // first show the frame is not known yet and the window itself fills it).
  bool fillsTheScreen() const {
    const QSize size = windowBounds().size();
    return size.width() <= screenArea().width() && size.height() <= screenArea().height() &&
           size.width() >= screenArea().width() - 40 && size.height() >= screenArea().height() - 80;
  }
};

TEST_F(HomeShellTest, MoveHeadMultipleRunsTheCycleOnceAndIgnoresASecondPress) {
  openWindow();
  dispatch(app_state::PersistenceSetMoveHeadMultipleAction{1000, 3});
  ASSERT_EQ(store->state()->persistenceState->moveHeadCount, 3);
  auto* button = find<MoveHeadMultiple>("moveHeadMultiple");
  ASSERT_NE(button, nullptr);
  seen.clear();
  const auto start = clock.monotonic();
  button->click();
  settle();
  EXPECT_FALSE(button->isEnabled());
  button->click();  // disabled: ignored
  for (int second = 1; second <= 5; ++second) {
    clock.advance(1s);
    settle();
    EXPECT_FALSE(button->isEnabled()) << second;
  }
  clock.advance(1s);
  settle();
  EXPECT_TRUE(button->isEnabled());
  using Moves = std::vector<std::pair<app_state::Int, std::chrono::milliseconds>>;
  EXPECT_EQ(headMoves(start), (Moves{{1, 0ms}, {0, 1000ms}, {1, 2000ms}, {0, 3000ms}, {1, 4000ms}, {0, 5000ms}}));
  clock.advance(5s);
  settle();
  EXPECT_EQ(headMoves(start).size(), 6u);
}

TEST_F(HomeShellTest, LeavingTheLayoutMidCycleSendsTheHeadInOnce) {
  openWindow();
  find<MoveHeadMultiple>("moveHeadMultiple")->click();
  clock.advance(1s);  // out, in
  settle();
  const auto start = clock.monotonic();
  seen.clear();
  dispatch(app_state::AppSetWindowStateAction{true});
  clock.advance(10s);
  settle();
  using Moves = std::vector<std::pair<app_state::Int, std::chrono::milliseconds>>;
  EXPECT_EQ(headMoves(start), (Moves{{0, 0ms}}));
}

// A bar lies in the notice strip at the bottom of the window, whole, under
// the page and beside the side menu, over none of them (the zoom-out button
// of a map at the page's bottom stays free), and neither its coming nor its
// going resizes the page (a map on it would be drawn anew twice at every
// print).
TEST_F(HomeShellTest, AMessageBarLiesBelowThePageWithoutCoveringOrResizingIt) {
  openWindow();
  auto* bars = root->messageBars();
  QWidget* pageArea = find<QWidget>("pageArea");
  ASSERT_NE(pageArea, nullptr);
  const auto inRoot = [this](QWidget* widget) { return QRect(widget->mapTo(root, QPoint()), widget->size()); };
  const QSize page = pageArea->size();
  int resizes = 0;
  struct Counter : QObject {
    int* count;
    explicit Counter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize) ++*count;
      return false;
    }
  } counter(&resizes);
  pageArea->installEventFilter(&counter);
  for (const char* text : {"Printed", "A longer notice that still fits on one line of the window"}) {
    SCOPED_TRACE(text);
    bars->show(ui::shell::MessageBar{QString::fromUtf8(text)});
    settle();
    ASSERT_TRUE(bars->isVisible());
    const QRect bar = inRoot(bars);
    EXPECT_EQ(bar.bottom(), root->rect().bottom());
    EXPECT_EQ(bars->width(), pageArea->width());
    EXPECT_GE(bars->height(), bars->sizeHint().height());
    EXPECT_FALSE(bar.intersects(inRoot(pageArea))) << "over the page";
    EXPECT_FALSE(bar.intersects(inRoot(root->shell()->sideMenu()))) << "over the side menu";
    QWidget* top = root->childAt(bar.center());
    EXPECT_TRUE(top == bars || bars->isAncestorOf(top));
    bars->closeCurrent();
    settle();
    EXPECT_FALSE(bars->isVisible());
  }
  EXPECT_EQ(pageArea->size(), page);
  EXPECT_EQ(resizes, 0);
}

// The notice strip's close button shows only a cross: it is named for a
// screen reader, as its tool tip says, in the program's language.
TEST_F(HomeShellTest, TheNoticeStripsCloseButtonIsNamedInBothLanguages) {
  openWindow();
  auto* bars = root->messageBars();
  bars->show(ui::shell::MessageBar{QStringLiteral("Printed")});
  settle();
  ASSERT_TRUE(bars->isVisible());
  auto& locale = i18n::LocaleSettings::instance();
  for (const auto& [language, close] : {std::pair{i18n::AppLocale::en, "Close the notice"},
                                        std::pair{i18n::AppLocale::sv, "Stäng meddelandet"}}) {
    SCOPED_TRACE(i18n::languageCode(language).toStdString());
    locale.setLocale(language);
    QCoreApplication::processEvents();
    const auto names = page_tests::expectTextlessButtonsNamed(*bars);
    EXPECT_EQ(names.values(QStringLiteral("closeMessage")).join(QLatin1Char('|')).toStdString(), close);
  }
  locale.setLocale(i18n::AppLocale::en);
  bars->closeCurrent();
}

// On the cab's 1280 x 800 screen with nothing saved the normal window
// takes the screen (a 1045 x 640 window would leave a third of it unused).
TEST_F(HomeShellTest, FirstRunWindowsAndTheMiniViewAtTheTopCentre) {
  openWindow();
  EXPECT_TRUE(fillsTheScreen()) << windowBounds().width() << "x" << windowBounds().height();
  EXPECT_TRUE(centred()) << windowBounds().x() << "," << windowBounds().y();
  EXPECT_EQ(mainWindow->minimumSize(), QSize(900, 600));
  EXPECT_FALSE(mainWindow->windowFlags().testFlag(Qt::FramelessWindowHint));

  find("miniViewButton")->click();
  settle();
  ASSERT_TRUE(root->shell()->minimized());
  ASSERT_NE(qobject_cast<HeadsUpDisplay*>(root->shell()->layoutWidget()), nullptr);
  EXPECT_EQ(windowBounds().size(), QSize(380, 55));
  const QRect frame = mainWindow->frameGeometry();
  EXPECT_EQ(frame.top(), screenArea().top());
  EXPECT_LE(std::abs(frame.center().x() - screenArea().center().x()), 2) << frame.x();
  EXPECT_TRUE(mainWindow->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(mainWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(mainWindow->isVisible());

  // Expanding without saved normal bounds: the screen, centred, title bar.
  dispatch(app_state::AppSetWindowStateAction{false});
  EXPECT_TRUE(fillsTheScreen()) << windowBounds().width() << "x" << windowBounds().height();
  EXPECT_TRUE(centred()) << windowBounds().x() << "," << windowBounds().y();
  EXPECT_FALSE(mainWindow->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_FALSE(mainWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(HomeShellTest, OnA1024By768ScreenTheNormalLayoutStaysOnTheScreen) {
  screen.area = QRect(0, 0, 1024, 768);
  preferences.setString("windowBoundsNormal", "700.0,400.0,1200.0,900.0");
  openWindow();
  // Before the first show the frame is not known yet: the window itself fits.
  EXPECT_EQ(windowBounds().size(), QSize(1024, 768));
  EXPECT_EQ(mainWindow->frameGeometry().topLeft(), QPoint(0, 0));

  // Back from the mini view the frame is known and stays on the screen too.
  dispatch(app_state::AppSetWindowStateAction{true});
  dispatch(app_state::AppSetWindowStateAction{false});
  const QRect frame = mainWindow->frameGeometry();
  EXPECT_TRUE(screenArea().contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                            << frame.height();
  EXPECT_GE(frame.width(), 1020);
  EXPECT_GE(frame.height(), 764);
}

TEST_F(HomeShellTest, BoundsAreSavedPerLayoutOnceTheWindowIsStill) {
  openWindow();
  dispatch(app_state::AppSetWindowStateAction{true});
  clock.advance(1s);  // the set-up's own steps are no move by the user
  settle();
  for (int step = 1; step <= 5; ++step) {  // a drag: many moves
    mainWindow->move(screenArea().left() + 10 * step, screenArea().top() + 20);
    settle();
    clock.advance(100ms);
  }
  EXPECT_FALSE(preferences.getString("windowBoundsMinimized"));
  clock.advance(400ms);
  settle();
  const QRect moved = windowBounds();
  ASSERT_TRUE(preferences.getString("windowBoundsMinimized"));
  EXPECT_FALSE(preferences.getString("windowBoundsNormal"));

  dispatch(app_state::AppSetWindowStateAction{false});
  EXPECT_TRUE(fillsTheScreen()) << windowBounds().width() << "x" << windowBounds().height();
  dispatch(app_state::AppSetWindowStateAction{true});
  EXPECT_EQ(windowBounds(), moved);  // back where the user left it

  dispatch(app_state::AppSetWindowStateAction{false});
  clock.advance(1s);
  settle();
  mainWindow->resize(1200, 700);
  settle();
  clock.advance(500ms);
  settle();
  EXPECT_EQ(services::WindowBoundsPersistence::parseBounds(preferences.getString("windowBoundsNormal")),
            QRectF(platformWindow.bounds()));
  router->go(QStringLiteral("/ink"));  // each navigation sets the window up again
  EXPECT_EQ(windowBounds().size(), QSize(1200, 700));
}

TEST_F(HomeShellTest, AppBarControlsFollowThePrinter) {
  openWindow();
  auto* restart = find("restartButton");
  auto* power = find("powerPlaneButton");
  auto* radiator = find("radiatorButton");
  auto* moveHead = find("moveHeadButton");
  auto* home = find("headHomeIndicator");
  EXPECT_FALSE(restart->isEnabled());
  EXPECT_FALSE(power->isEnabled());
  EXPECT_TRUE(radiator->isEnabled());
  EXPECT_TRUE(moveHead->isEnabled());
  EXPECT_EQ(home->toolTip(), QStringLiteral("out"));
  EXPECT_EQ(radiator->toolTip(), QStringLiteral("Activate Radiator"));

  dispatch(app_state::PrinterConnectedAction{});
  dispatch(app_state::PrinterHeadHomeAction{1});
  EXPECT_TRUE(restart->isEnabled());
  EXPECT_TRUE(power->isEnabled());
  EXPECT_EQ(home->toolTip(), QStringLiteral("home"));
  seen.clear();
  home->click();
  radiator->click();
  moveHead->click();
  power->click();
  restart->click();
  settle();
  EXPECT_EQ(seen.size(), 4u);  // the head-home indicator does nothing
  EXPECT_EQ(std::get<app_state::PrinterRadiatorActiveAction>(seen.at(0).action).value, 1);
  EXPECT_EQ(std::get<app_state::PrinterMoveHeadInOutAction>(seen.at(1).action).value, 1);
  EXPECT_TRUE(std::get<app_state::PrinterPowerPlaneSetStateAction>(seen.at(2).action).value);
  EXPECT_TRUE(std::holds_alternative<app_state::PrinterResetAction>(seen.at(3).action));
  EXPECT_EQ(moveHead->toolTip(), QStringLiteral("Move head in"));
  EXPECT_EQ(radiator->toolTip(), QStringLiteral("Deactivate Radiator"));
}

TEST_F(HomeShellTest, TheHeadGoingOutAndHomeAtEveryPrintHoldsNoMoreMemoryInTheAppBar) {
  openWindow();
  auto* home = find("headHomeIndicator");
  auto* moveHead = find<MoveHeadMultiple>("moveHeadMultiple");
  QImage image(home->size(), QImage::Format_ARGB32_Premultiplied);
  int print = 0;
  const long long growth = testing_support::heldGrowthOver(200, [&] {
    ++print;
    seen.clear();  // what this fixture records
    dispatch(app_state::PrinterHeadHomeAction{print % 2});
    dispatch(app_state::PrinterMoveHeadInOutAction{print % 2});
    home->render(&image);
    moveHead->QWidget::render(&image);
  });
  EXPECT_LT(growth, 32 * 1024);
}

// The GPS indicators' slot is the bar's first place, before the log button,
// whether the GPS feature fills it or not.
TEST_F(HomeShellTest, TheGpsIndicatorsHoldTheAppBarsFirstPlace) {
  auto indicators = [](QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("gpsFix"));
    return w;
  };
  for (bool given : {false, true}) {
    ui::shell::AppBar bar(*store, clock, given ? std::function<QWidget*(QWidget*)>(indicators) : nullptr, {});
    auto* row = bar.widget()->layout();
    ASSERT_NE(row, nullptr);
    std::vector<QString> order;
    for (int i = 0; i < row->count(); ++i) {
      if (QWidget* w = row->itemAt(i)->widget()) order.push_back(w->objectName());
    }
    ASSERT_GE(order.size(), 2u) << given;
    EXPECT_EQ(order.at(0), QStringLiteral("gpsIndicatorsSlot")) << given;
    EXPECT_EQ(order.at(1), QStringLiteral("logButton")) << given;
    auto* slot = bar.findChild<QWidget*>(QStringLiteral("gpsIndicatorsSlot"));
    EXPECT_EQ(slot->findChild<QWidget*>(QStringLiteral("gpsFix")) != nullptr, given);
  }
}

TEST_F(HomeShellTest, MiniViewShowsTheMarkingAndFlashesFromItsSecondBuild) {
  openWindow();
  dispatch(app_state::SetMarkingContractorAction{"Skog AB"});
  dispatch(app_state::AppSetWindowStateAction{true});
  auto* hud = qobject_cast<HeadsUpDisplay*>(root->shell()->layoutWidget());
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->contractor(), QStringLiteral("Skog AB"));
  EXPECT_EQ(hud->builds(), 1);
  EXPECT_FALSE(hud->sweeping());
  dispatch(app_state::SetMarkingIdAction{"42"});
  EXPECT_EQ(hud->id(), QStringLiteral("42"));
  EXPECT_EQ(hud->builds(), 2);
  EXPECT_TRUE(hud->sweeping());
  dispatch(app_state::SetFontAction{2});  // not the marking: no build
  EXPECT_EQ(hud->builds(), 2);

  seen.clear();
  hud->findChild<QToolButton*>(QStringLiteral("expandButton"))->click();
  settle();
  EXPECT_EQ(countSeen<app_state::AppExpandToNormalAction>(), 1);
}

}  // namespace
}  // namespace shell_test

namespace shell_test {
namespace {

// The normal shell and the mini view, checked as a person checks the
// pictures; with BRANNOC_PAGE_SHOTS set they are kept there.
TEST_F(HomeShellTest, Screenshots) {
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  openWindow(QStringLiteral("/dashboard"));
  dispatch(app_state::PrinterConnectedAction{});
  dispatch(app_state::PrinterHeadHomeAction{1});
  dispatch(app_state::SetMarkingContractorAction{"Skog AB"});
  dispatch(app_state::SetMarkingIdAction{"1042"});
  dispatch(app_state::PrintCompletedAction{"Skog AB", "1042", std::nullopt, shared_kernel::DateTime::nowLocal()});
  settle();
  page_tests::checkAndKeepPicture(*mainWindow, QStringLiteral("shell_normal"));
  dispatch(app_state::AppSetWindowStateAction{true});
  settle();
  page_tests::checkAndKeepPicture(*mainWindow, QStringLiteral("shell_mini"));
}

// Every button of the app bar and the side menu that shows only an icon is
// named for a screen reader (and a test) as its tooltip says, in the
// program's language.
TEST_F(HomeShellTest, IconOnlyButtonsHaveTranslatedAccessibleNames) {
  openWindow();
  auto& locale = i18n::LocaleSettings::instance();
  for (auto language : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    locale.setLocale(language);
    QCoreApplication::processEvents();
    int named = 0;
    for (QAbstractButton* button : root->shell()->layoutWidget()->findChildren<QAbstractButton*>()) {
      if (!button->text().isEmpty() || button->icon().isNull()) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
      ASSERT_NE(accessible, nullptr);
      const QString name = accessible->text(QAccessible::Name);
      EXPECT_FALSE(name.isEmpty()) << button->objectName().toStdString();
      EXPECT_EQ(name, button->toolTip()) << button->objectName().toStdString();
      ++named;
    }
    EXPECT_GE(named, 7);
  }
  EXPECT_EQ(find("restartButton")->accessibleName(), QString("Starta om systemet"));
  locale.setLocale(i18n::AppLocale::en);
  EXPECT_EQ(find("restartButton")->accessibleName(), i18n::t("printer.restart"));
}

// The head's indicator and the two buttons that move the head are each
// named for what they are, in the program's language: the indicator's
// state, the single move and the repeated one apart.
TEST_F(HomeShellTest, TheHeadIndicatorAndBothHeadButtonsHaveTheirOwnNamesInEachLanguage) {
  openWindow();
  auto& locale = i18n::LocaleSettings::instance();
  const struct {
    i18n::AppLocale language;
    const char* out;
    const char* home;
    const char* moveOut;
    const char* moveRepeatedly;
  } cases[] = {
      {i18n::AppLocale::en, "out", "home", "Move Head out", "Run head out and in several times"},
      {i18n::AppLocale::sv, "ute", "hemma", "Kör ut huvudet", "Kör ut och in huvudet flera gånger"},
  };
  const auto name = [](QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(i18n::languageCode(c.language).toStdString());
    locale.setLocale(c.language);
    dispatch(app_state::PrinterHeadHomeAction{0});
    QCoreApplication::processEvents();
    EXPECT_EQ(name(find("headHomeIndicator")), QString::fromUtf8(c.out));
    dispatch(app_state::PrinterHeadHomeAction{1});
    QCoreApplication::processEvents();
    EXPECT_EQ(name(find("headHomeIndicator")), QString::fromUtf8(c.home));
    EXPECT_EQ(name(find("moveHeadButton")), QString::fromUtf8(c.moveOut));
    EXPECT_EQ(name(find<MoveHeadMultiple>("moveHeadMultiple")), QString::fromUtf8(c.moveRepeatedly));
  }
  locale.setLocale(i18n::AppLocale::en);
}

}  // namespace
}  // namespace shell_test
