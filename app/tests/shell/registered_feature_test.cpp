/*
 * Checks that a page, a drawer entry and strips registered with a Program end up in a real shell
 * window. The test registers them in a deliberately mixed order, hands the program's drawer and
 * strips to the shared fixture's openWindow(), then installs the page factories in the router that
 * call created. From there it reads the widget tree by object name and clicks the new entry to
 * follow the path from menu to router to page.
 */
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <gtest/gtest.h>

#include "program/program.h"
#include "shell_fixture.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/shell_strips.h"
#include "ui/shell/widgets/side_menu.h"

namespace shell_test {
namespace {

// The object name is the key by which findChild() and the page check find the widget later. The
// parent owns it.
QWidget* named(const char* name, QWidget* parent) {
  auto* widget = new QLabel(QString::fromLatin1(name), parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The returned factory keeps the bare pointer, so `name` must outlive it; the string literals
// passed here do.
program::WidgetFactory makes(const char* name) {
  return [name](QWidget* parent) { return named(name, parent); };
}

class RegisteredFeatureTest : public ShellFixture {
 protected:
  // Opens the shell over what `program` registered, as start-up does.
  void openOver(const program::Program& program) {
    // openWindow() must come first because it creates the router. The loop then adds "/feature",
    // which is not among programRoutes().
    openWindow(QStringLiteral("/dashboard"), program.drawer(), program.shellStrips());
    for (const auto& [route, page] : program.routes()) router->setPageBuilder(route, page);
  }
};

// A feature's page, drawer entry and strips, registered through the program,
// reach the shell: the entry at its place opens the page, and each strip
// stands after the one it names, whatever order they were registered in.
TEST_F(RegisteredFeatureTest, APageEntryAndStripsTakeTheirPlacesInTheShell) {
  program::Program program;
  program.addPage("/dashboard", {}, program::DrawerEntry{.textId = "nav.dashboard"});
  program.addPage("/support", {}, program::DrawerEntry{.textId = "nav.support"});
  program.addPage("/settings", {}, program::DrawerEntry{.textId = "nav.settings", .dividerAbove = true});
  // The feature.
  program.addPage("/feature", makes("featurePage"),
                  program::DrawerEntry{.textId = "settings.gps",
                                       .icon = ui::shell::shellIconOf(ui::shell::IconKind::map),
                                       .after = "/dashboard"});
  // "second" names "first" before that strip exists, so a place has to be resolved after
  // registration, not during it.
  program.addShellStrip("second", makes("secondStrip"), "first");
  program.addShellStrip("first", makes("firstStrip"), ui::shell::kAppBar);
  program.addShellStrip("inBar", makes("inBarStrip"), ui::shell::kAppBarStart);
  openOver(program);

  auto* menu = root->shell()->sideMenu();
  std::vector<QString> entries;
  // findChildren() walks the object tree, so this compares the order of the buttons as children,
  // not their positions on screen.
  for (auto* button : menu->findChildren<QToolButton*>()) entries.push_back(button->objectName());
  EXPECT_EQ(entries, (std::vector<QString>{"entry/dashboard", "entry/feature", "entry/support", "entry/settings"}));
  QToolButton* entry = menu->entry(QStringLiteral("/feature"));
  EXPECT_EQ(entry->text(), QStringLiteral("GPS"));
  EXPECT_FALSE(entry->icon().isNull());
  entry->click();
  settle();
  EXPECT_EQ(router->path(), QStringLiteral("/feature"));
  EXPECT_EQ(root->shell()->page()->objectName(), QStringLiteral("featurePage"));
  EXPECT_EQ(menu->selectedRoutes(), std::vector<QString>{QStringLiteral("/feature")});

  auto* layout = root->shell()->layoutWidget();
  auto* first = layout->findChild<QWidget*>(QStringLiteral("firstStrip"));
  auto* second = layout->findChild<QWidget*>(QStringLiteral("secondStrip"));
  ASSERT_TRUE(first && second);
  // A shared parent is what makes the two indexOf() calls on one layout comparable; a widget
  // missing from that layout would give -1.
  ASSERT_EQ(first->parentWidget(), second->parentWidget());
  QLayout* column = first->parentWidget()->layout();
  EXPECT_EQ(column->indexOf(first), 0) << "first below the app bar";
  EXPECT_EQ(column->indexOf(second), 1);
  auto* slot = layout->findChild<QWidget*>(QStringLiteral("gpsIndicatorsSlot"));
  ASSERT_NE(slot, nullptr);
  EXPECT_NE(slot->findChild<QWidget*>(QStringLiteral("inBarStrip")), nullptr);
}

}  // namespace
}  // namespace shell_test
