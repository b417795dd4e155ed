// The unique-log sheet under a map with the unique-stems layer, in English
// and Swedish at the window's and the map's sizes, checked as a person checks
// its pictures; with BRANNOC_PAGE_SHOTS set the pictures are kept there:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='UniqueLogSheetScreenshots.*'.
#include "../pages/page_test_support.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include "forestry_map/map_widget.h"
#include "i18n/locale_settings.h"
#include "shared_theme/app_theme.h"
#include "testing/manual_clock.h"
#include "testing/synthetic_stems.h"
#include "ui/workspace/unique_logs/findability.h"
#include "ui/workspace/unique_logs/unique_log_list.h"
#include "ui/workspace/card/layers/unique_stems_layer.h"

namespace {

shared_kernel::Position positionAt(const shared_kernel::LatLng& point) {
  shared_kernel::Position p;
  p.latitude = point.latitude;
  p.longitude = point.longitude;
  return p;
}

}  // namespace

TEST(UniqueLogSheetScreenshots, SheetWithListAndGaugeUnderTheMap) {
  const QString dir = page_tests::picturesFolder();
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);

  // Two stops of five stems, three species, the default synthetic logs;
  // some of them without a butt diameter. The piles lie 8 m west of each
  // stop.
  testing_support::StemGrid grid;
  grid.stops = 2;
  grid.stopsPerRow = 2;
  grid.stopSpacingMetres = 6;
  grid.stemsPerStop = 5;
  grid.logsPerStem = 3;
  grid.logOf = [](int stem, int log) {
    auto l = testing_support::defaultLog(stem, log);
    l.productKey = 1 + log % 2;
    l.length = 380 + 20 * ((stem * 3 + log) % 6);
    if ((stem + log) % 5 == 0) l.buttOb.reset();
    return l;
  };
  services::UniqueLogsBloc finder;
  finder.add(services::UniqueLogsLoadedEvent{testing_support::buildStems(grid), std::nullopt, std::nullopt});
  const auto here = testing_support::offsetMetres(testing_support::stopPosition(grid, 0), -4, 3);
  finder.add(services::UniqueLogsAddPositionEvent{positionAt(here)});
  const auto pileOf = [&](const services::UniqueLog& log) -> std::optional<shared_kernel::LatLng> {
    if (log.log.id.stemId.stemNumber % 4 == 0) return std::nullopt;
    return testing_support::offsetMetres(testing_support::stopPosition(grid, (log.log.id.stemId.stemNumber - 1) / 5),
                                         2, -8);
  };

  // The whole window's width, and the map's in the workspace at 1045 × 640
  // and on a 1024 × 768 screen.
  for (const QSize size : {QSize(1045, 640), QSize(575, 587), QSize(554, 715)})
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    testing_support::ManualClock clock;
    QWidget card;
    card.resize(size);
    auto* column = new QVBoxLayout(&card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* map = new forestry_map::MapWidget(clock, clock, forestry_map::Camera(here, 20.5), &card);
    map->setBackground(QColor(0x3a, 0x44, 0x30));
    auto* layer = map->add(std::make_unique<ui::workspace::UniqueStemsLayer>());
    std::vector<ui::workspace::UniqueStem> stems;
    for (const auto& log : finder.current().uniqueLogs) {
      const bool numbered = stems.size() == 1;
      stems.push_back({log, log.position, ui::workspace::findabilityColor(log), pileOf(log), numbered});
    }
    layer->setStems(finder.current().currentLocation, std::move(stems));
    column->addWidget(map, 1);
    auto* sheet = new ui::workspace::UniqueLogList(finder, pileOf, &card);
    sheet->setFixedHeight(300);
    column->addWidget(sheet);
    card.show();
    QCoreApplication::processEvents();
    ASSERT_GT(sheet->model()->rowCount(), 4);
    const QString name = QStringLiteral("unique_log_sheet_") + i18n::languageCode(locale) +
                         QStringLiteral("_%1").arg(size.width());
    page_tests::expectGoodPicture(card, name.toStdString());
    if (!dir.isEmpty()) {
      ASSERT_TRUE(card.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}
