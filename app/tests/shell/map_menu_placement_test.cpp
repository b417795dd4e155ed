// A map menu opened near the window's edge stays inside the window, its rows
// tall enough for a gloved finger in the program's theme. (The program's own
// controls are measured where its screens are checked: the assembly test and
// the picture tests.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "shared_theme/app_theme.h"
#include "ui/map/map_menu_button.h"

namespace {

using shared_theme::kMinimumTarget;

class MapMenuPlacementTest : public ::testing::Test {
 protected:
  MapMenuPlacementTest() {
    shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
        .apply(*qApp);
  }
  ~MapMenuPlacementTest() override { qApp->setStyleSheet(QString()); }
};

TEST_F(MapMenuPlacementTest, OpenedNearTheEdgeStaysInsideTheWindow) {
  QWidget window;
  window.setGeometry(100, 100, 600, 400);
  QMenu menu;
  for (const char* name : {"All assortments", "Spruce saw logs", "Pine pulp", "Birch"}) {
    menu.addAction(QString::fromUtf8(name))->setCheckable(true);
  }
  auto* button = new ui::MapMenuButton(ui::MapButtonIcon::category, &menu, &window);
  button->setGeometry(window.width() - 44, window.height() - 60, 40, 40);
  window.show();
  QApplication::processEvents();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 30000));
  for (QAction* action : menu.actions()) EXPECT_GE(menu.actionGeometry(action).height(), kMinimumTarget);
  EXPECT_TRUE(window.geometry().contains(menu.geometry()))
      << menu.geometry().x() << "," << menu.geometry().y() << " " << menu.width() << "x" << menu.height();
  menu.close();
}

}  // namespace
