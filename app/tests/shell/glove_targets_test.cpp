// Controls a gloved finger hits in a moving cab: with the program's theme,
// icon buttons, chips, menu rows, tabs and check boxes are at least 44 px
// (9 mm on the cab screen), and a map menu opened near the window's edge
// stays inside the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "shared_theme/app_theme.h"
#include "ui/map/layer_filter/map_menu_button.h"

namespace {

using shared_theme::kMinimumTarget;

// Puts the program's theme on the whole application for each test, since the minimum sizes are
// checked as the theme sets them.
class GloveTargetsTest : public ::testing::Test {
 protected:
  GloveTargetsTest() {
    shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
        .apply(*qApp);
  }
  // The style sheet belongs to the shared application object and would otherwise stay on for later
  // tests.
  ~GloveTargetsTest() override { qApp->setStyleSheet(QString()); }
};

TEST_F(GloveTargetsTest, ButtonsChipsTabsAndCheckBoxesAreBigEnough) {
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  auto* icon = new QToolButton(&window);
  // A 16 px icon is far below the target, so the button's size has to come from the theme.
  icon->setIconSize(QSize(16, 16));
  icon->setAutoRaise(true);
  auto* chip = new QPushButton(QStringLiteral("Spruce  ✕"), &window);
  // Set before the window is shown, because a style sheet reads such a property when the widget is
  // first polished.
  chip->setProperty("role", "chip");
  auto* tabs = new QTabBar(&window);
  tabs->addTab(QStringLiteral("Cloud"));
  tabs->addTab(QStringLiteral("Disk"));
  auto* check = new QCheckBox(QStringLiteral("Spruce"), &window);
  for (QWidget* w : std::initializer_list<QWidget*>{icon, chip, tabs, check}) row->addWidget(w);
  window.show();
  // Lets the layout and the styles settle before sizes are read.
  QApplication::processEvents();
  EXPECT_GE(icon->width(), kMinimumTarget);
  EXPECT_GE(icon->height(), kMinimumTarget);
  EXPECT_GE(chip->height(), kMinimumTarget);
  // Measures the tab itself, the part that is hit, and not the bar around it.
  EXPECT_GE(tabs->tabRect(0).height(), kMinimumTarget);
  EXPECT_GE(check->height(), kMinimumTarget);
}

TEST_F(GloveTargetsTest, MenuRowsAreBigEnoughAndAMapMenuStaysInsideTheWindow) {
  QWidget window;
  window.setGeometry(100, 100, 600, 400);
  QMenu menu;
  for (const char* name : {"All assortments", "Spruce saw logs", "Pine pulp", "Birch"}) {
    menu.addAction(QString::fromUtf8(name))->setCheckable(true);
  }
  auto* button = new ui::workspace::MapMenuButton(ui::workspace::MapButtonIcon::category, &menu, &window);
  // In the 600 x 400 window this puts the button at 556, 340, which leaves 4 px to its right and
  // 20 px below. A menu simply dropped under it would run out of the window.
  button->setGeometry(window.width() - 44, window.height() - 60, 40, 40);
  window.show();
  QApplication::processEvents();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
  for (QAction* action : menu.actions()) EXPECT_GE(menu.actionGeometry(action).height(), kMinimumTarget);
  // Both are top-level widgets, so both rectangles are in screen coordinates and can be compared
  // directly.
  EXPECT_TRUE(window.geometry().contains(menu.geometry()))
      << menu.geometry().x() << "," << menu.geometry().y() << " " << menu.width() << "x" << menu.height();
  menu.close();
}

}  // namespace
