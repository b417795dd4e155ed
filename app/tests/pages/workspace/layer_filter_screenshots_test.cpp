// The map card's layer menu and assortment menu, open over a map with stems,
// piles and a forwarder track, in English and Swedish at 1045 x 640, checked
// as a person checks the picture: each menu opens inside the window, its
// entries are not cut, and a checked entry is drawn checked. With
// BRANNOC_PAGE_SHOTS set the pictures are kept there to look at:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='LayerFilterScreenshots*'.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "forestry_map/map_widget.h"
#include "../page_test_support.h"
#include "i18n/locale_settings.h"
#include "shared_theme/app_theme.h"
#include "testing/manual_clock.h"
#include "ui/workspace/card/layer_filter/assortment_filter.h"
#include "ui/workspace/card/layer_filter/draggable_sheet.h"
#include "ui/workspace/card/layers/in_view_layers.h"
#include "ui/workspace/card/layer_filter/layer_filter_selector.h"
#include "ui/workspace/card/layers/estimated_piles_layer.h"
#include "ui/map/layers/forwarder_track_layer.h"

namespace {

using forestry_map::LatLng;

// Builds a map card with layers, filter controls and a sheet once per language, then opens its two
// menus one after the other. shoot() checks the open menu's place and the width of its entries,
// and saves a picture only if a directory is set, so the checks run either way.
// expectCheckedEntriesDrawnChecked() toggles entries in the open menu and compares how they look.
// The suffix must be set before either helper runs, as it names the pictures and the failure
// messages.
class LayerFilterScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = qEnvironmentVariable("BRANNOC_PAGE_SHOTS");
    if (!dir.isEmpty()) QDir().mkpath(dir);
    // The theme and its font decide the text widths that are measured, so they are applied before
    // any widget is built.
    shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
        .apply(*qApp);
  }

  // The window with the open popup drawn where it shows.
  void shoot(QWidget& window, QMenu* menu, const QString& name) {
    // Handling one event can post another, such as a layout after a show, so the queue is worked
    // through several times.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const std::string shotName = (name + QLatin1Char('_') + suffix).toStdString();
    if (menu) {
      EXPECT_TRUE(menu->isVisible()) << shotName << ": the menu did not open";
      // A popup menu is a window of its own with its geometry in screen coordinates, so the
      // window's rectangle is moved to the screen before the two are compared.
      const QRect inWindow(window.mapToGlobal(QPoint(0, 0)), window.size());
      EXPECT_TRUE(inWindow.contains(menu->geometry())) << shotName << ": the menu opens past the window's edge";
      for (QAction* action : menu->actions()) {
        // Rows drawn by a widget of their own are checked as widgets are.
        if (action->isSeparator() || !action->isVisible() || qobject_cast<QWidgetAction*>(action)) continue;
        EXPECT_FALSE(action->text().trimmed().isEmpty()) << shotName;
        const int room = menu->actionGeometry(action).width();
        EXPECT_LE(menu->fontMetrics().horizontalAdvance(action->text()), room)
            << shotName << ": the entry \"" << action->text().toStdString() << "\" is cut";
      }
    }
    if (dir.isEmpty()) return;
    QPixmap shot = window.grab();
    // grab() draws the window and its children but not a separate popup, so the menu is painted
    // into the picture at its own position.
    if (menu && menu->isVisible()) {
      QPainter painter(&shot);
      painter.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
    }
    // The language ends the name, for example map_layer_menu_sv.png, so the two rounds do not
    // overwrite each other.
    ASSERT_TRUE(shot.save(dir + QLatin1Char('/') + name + QLatin1Char('_') + suffix + QStringLiteral(".png")));
  }

  // A checkable entry looks different checked and unchecked.
  void expectCheckedEntriesDrawnChecked(QMenu& menu) {
    for (QAction* action : menu.actions()) {
      if (!action->isCheckable() || !action->isVisible()) continue;
      const QRect row = menu.actionGeometry(action);
      const bool was = action->isChecked();
      const QImage before = menu.grab(row).toImage();
      // Set on the action rather than clicked, so the menu stays open for the second picture. The
      // old state is put back afterwards.
      action->setChecked(!was);
      QCoreApplication::processEvents();
      const QImage after = menu.grab(row).toImage();
      action->setChecked(was);
      QCoreApplication::processEvents();
      // Slightly more than half a percent has to differ: in a row of 200 by 30 pixels that is over
      // 30 of 6000, about what a small check mark changes.
      EXPECT_GT(page_tests::differingShare(before, after), 0.005)
          << suffix.toStdString() << ": \"" << action->text().toStdString() << "\" looks the same checked and not";
    }
  }

  QString dir;
  QString suffix;
};

TEST_F(LayerFilterScreenshots, BothMenusOpenInEnglishAndSwedish) {
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    // Set before the widgets are built, so that they are created with the texts of this language.
    i18n::LocaleSettings::instance().setLocale(locale);
    suffix = i18n::languageCode(locale);
    // Declared before the window and so destroyed after it, because the map and the sheet inside
    // the window are given this clock.
    testing_support::ManualClock clock;
    QWidget window;
    window.resize(1045, 640);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    const LatLng centre{62.3, 17.3};
    auto* map = new forestry_map::MapWidget(clock, clock, forestry_map::Camera(centre, 17), &window);
    map->setBackground(QColor(0x6b, 0x7d, 0x5c));
    column->addWidget(map);

    std::vector<LatLng> stems;
    // Ten steps of latitude by six of longitude around the centre: i % 10 - 5 runs from -5 to 4
    // and i / 10 - 3 from -3 to 2, so the first stem is at 62.2994, 17.2988.
    for (int i = 0; i < 60; ++i) stems.push_back({62.3 + (i % 10 - 5) * 0.00012, 17.3 + (i / 10 - 3) * 0.0004});
    map->add(std::make_unique<ui::workspace::StemsInViewLayer>(stems));
    map->add(std::make_unique<ui::ForwarderTrackLayer>(std::vector<ui::ForwarderTrackLayer::Track>{
        {{62.2994, 17.2985}, {62.2998, 17.2995}, {62.3001, 17.3005}, {62.3004, 17.3018}}}));
    std::vector<services::EstimatedPile> piles;
    for (int i = 0; i < 3; ++i) {
      services::EstimatedPile pile;
      pile.position = {62.2996 + i * 0.0004, 17.2992 + i * 0.0011};
      pile.assortment = {"g" + std::to_string(i), "Timmer", 20 + i, 3.5};
      piles.push_back(pile);
    }
    // Marks are looked up by the pile's key, so the key is taken from the pile itself; only the
    // middle pile gets one.
    ui::workspace::PileMarks marks{{piles[1].key(), ui::workspace::PileMark{1, QColor(0x4c, 0xaf, 0x50)}}};
    map->add(std::make_unique<ui::workspace::EstimatedPilesLayer>(piles, marks));

    ui::workspace::LayerFilterBloc bloc;
    auto* layers = map->add(std::make_unique<ui::workspace::LayerFilterLayer>(bloc));
    std::vector<services::Assortment> offered;
    // The third assortment has no name, so the menu also has to deal with an entry that has only a
    // key and a count.
    for (const auto& [key, name, logs] : std::vector<std::tuple<std::string, std::optional<std::string>, int>>{
             {"g1", "Timmer", 412}, {"g2", "Massaved", 268}, {"p:1:7", std::nullopt, 9}}) {
      services::Assortment a;
      a.key = key;
      a.name = name;
      a.logCount = logs;
      offered.push_back(a);
    }
    auto* filter = new ui::workspace::AssortmentFilter(offered, {"g2"}, {}, {});
    map->addControl(filter, Qt::AlignLeft | Qt::AlignTop, QMargins(8, 8, 0, 0));

    auto* sheetContent = new QLabel(QStringLiteral("…"));
    auto* sheet = new ui::workspace::DraggableSheet(600, 30, sheetContent, clock, clock, map);
    window.show();
    // The sheet is in no layout and is sized by hand. This comes after show(), when the map has
    // been given its size.
    sheet->setGeometry(map->rect());
    sheet->show();
    QCoreApplication::processEvents();

    layers->selector()->button()->toggleMenu();
    shoot(window, layers->selector()->menu(), "map_layer_menu");
    expectCheckedEntriesDrawnChecked(*layers->selector()->menu());
    // Closed before the other menu opens, so that only one popup is up at a time.
    layers->selector()->menu()->close();
    filter->button()->toggleMenu();
    shoot(window, filter->menu(), "map_assortment_menu");
    filter->menu()->close();
  }
  // The locale is shared by the whole process, so later tests need English back. A failed ASSERT
  // in shoot() ends only that helper, so this line is still reached.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
