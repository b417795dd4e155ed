// The distribution charts of one location and the panel that shows them:
// the bars of each measure, the axis, a touched log outlined in every
// chart, the tooltip; the panel against the real distribution holder; and
// the pictures of the panel in both languages.
#include "../pages/page_test_support.h"
#include "ui/workspace/unique_logs/distribution_charts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QEasingCurve>
#include <QPainter>
#include <QTest>

#include "../services/forwarding/stem_builder.h"
#include "held_workers.h"
#include "i18n/locale_settings.h"
#include "shared_theme/app_theme.h"
#include "ui/workspace/unique_logs/distribution_card.h"
#include "ui/workspace/unique_logs/distribution_panel.h"
#include "ui/workspace/unique_logs/distribution_settings.h"

using forwarding_test::LogShape;
using forwarding_test::logOf;
using services::UniqueLogsForLocation;
using ui::workspace::DistributionBar;
using ui::workspace::DistributionBarChart;
using ui::workspace::DistributionCharts;

namespace {

services::HarvestedLog logWith(std::int64_t key, std::int64_t length, std::optional<std::int64_t> butt,
                          std::optional<std::int64_t> mid, std::optional<std::int64_t> top) {
  LogShape shape;
  shape.length = length;
  shape.buttOb = butt;
  shape.midOb = mid;
  shape.topOb = top;
  return logOf(3, 12, 100 + key, 1, shape);
}

// Two unique logs and three others; the others' first is the shortest log
// and has no mid diameter.
UniqueLogsForLocation sampleLocation() {
  UniqueLogsForLocation location;
  location.unique = {logWith(1, 520, 410, 330, 250), logWith(2, 340, 290, 240, 180)};
  location.others = {logWith(3, 310, 300, std::nullopt, 190), logWith(4, 430, 320, 260, 200),
                     logWith(5, 430, 350, 270, 210)};
  location.ratio = 0.4;
  return location;
}

std::vector<int> entriesOf(const std::vector<DistributionBar>& bars) {
  std::vector<int> entries;
  for (const auto& bar : bars) entries.push_back(bar.entryIndex);
  return entries;
}

// A bar's place in the card, which draws the dark ground under the charts.
QRect inCard(const DistributionCharts& charts, const DistributionBarChart& chart, int position) {
  const QRectF bar = chart.barRect(position);
  return QRectF(chart.mapTo(&charts, bar.topLeft().toPoint()), bar.size()).toAlignedRect();
}

// The pixel at the middle of a bar: its fill colour.
QColor fillOf(DistributionCharts& charts, const DistributionBarChart& chart, int position) {
  return charts.grab().toImage().pixelColor(inCard(charts, chart, position).center());
}

// The light pixels on a 2-px ring around a bar: the outline lies there;
// grid lines cross it the same with and without one.
int lightAround(DistributionCharts& charts, const DistributionBarChart& chart, int position) {
  const QRect bar = inCard(charts, chart, position);
  const QRect ring = bar.adjusted(-2, -2, 2, 0);
  const QImage image = charts.grab().toImage();
  int light = 0;
  for (int y = ring.top(); y <= ring.bottom(); ++y) {
    for (int x = ring.left(); x <= ring.right(); ++x) {
      if (!bar.contains(x, y) && image.valid(x, y) && qGray(image.pixel(x, y)) > 120) ++light;
    }
  }
  return light;
}

class DistributionChartsTest : public ::testing::Test {
 protected:
  DistributionChartsTest() {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    charts.setAnimated(false);
    charts.resize(300, 420);
    charts.show();
  }

  DistributionCharts charts;
};

}  // namespace

TEST(DistributionEntries, UniqueLogsFirstThenTheOthersAndBarsAscendingPerMeasure) {
  const auto entries = ui::workspace::distributionEntries(sampleLocation());
  ASSERT_EQ(entries.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(entries[static_cast<std::size_t>(i)].index, i);
    EXPECT_EQ(entries[static_cast<std::size_t>(i)].unique, i < 2);
  }
  EXPECT_EQ(entries[2].log, sampleLocation().others[0]);

  const auto length = ui::workspace::distributionBars(entries, [](const services::HarvestedLog& log) {
    return std::optional<double>(static_cast<double>(log.length));
  });
  // 310, 340, 430, 430, 520: the two of 430 keep their entry order.
  EXPECT_EQ(entriesOf(length), (std::vector<int>{2, 1, 3, 4, 0}));
  EXPECT_EQ(length[0], (DistributionBar{310, false, 2}));
  EXPECT_EQ(length[1], (DistributionBar{340, true, 1}));
  const auto mid = ui::workspace::distributionBars(entries, [](const services::HarvestedLog& log) -> std::optional<double> {
    if (!log.midOb) return std::nullopt;
    return static_cast<double>(*log.midOb);
  });
  EXPECT_EQ(entriesOf(mid), (std::vector<int>{1, 3, 4, 0})) << "a log without a mid diameter has no bar";
}

TEST_F(DistributionChartsTest, FourChartsWithTheValueAxisFromJustBelowTheSmallestToJustAboveTheLargest) {
  charts.setLocation(sampleLocation());
  EXPECT_EQ(charts.card()->title(), QStringLiteral("Distribution"));
  EXPECT_TRUE(charts.card()->isExpanded()) << "open at first";
  const QString titles[] = {"Length", "Butt", "Mid", "Top"};
  const std::vector<int> order[] = {{2, 1, 3, 4, 0}, {1, 2, 3, 4, 0}, {1, 3, 4, 0}, {1, 2, 3, 4, 0}};
  // Lengths in metres, diameters in centimetres.
  const std::pair<double, double> ranges[] = {
      {0.95 * 3.10, 1.05 * 5.20}, {0.95 * 29, 1.05 * 41}, {0.95 * 24, 1.05 * 33}, {0.95 * 18, 1.05 * 25}};
  const QString units[] = {"m", "cm", "cm", "cm"};
  // From 2.95 m by 1 m to 5.46 m; 27.6 cm by 10 cm to 43.1 cm; 22.8 cm by
  // 5 cm to 34.7 cm; 17.1 cm by 5 cm to 26.3 cm.
  const QStringList axisLabels[] = {{"3", "4", "5"}, {"28", "38"}, {"23", "28", "33"}, {"17", "22"}};
  for (int i = 0; i < DistributionCharts::chartCount; ++i) {
    auto* chart = charts.chart(static_cast<DistributionCharts::Chart>(i));
    EXPECT_EQ(chart->title(), titles[i]);
    EXPECT_EQ(chart->unit(), units[i]);
    EXPECT_EQ(chart->height(), 80);
    EXPECT_EQ(entriesOf(chart->bars()), order[i]) << titles[i].toStdString();
    const auto [lo, hi] = chart->axisRange();
    EXPECT_NEAR(lo, ranges[i].first, 1e-9);
    EXPECT_NEAR(hi, ranges[i].second, 1e-9);
    // The bottom end is labelled with a value, then every round step below
    // the top end, which names the unit instead. (The lengths' top end,
    // 5.46 m, rounds to the "5" that stands at 4.95 m: the labels are
    // compared whole.)
    const QStringList labels = chart->axisLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.front(), QString::number(ranges[i].first, 'f', 0));
    EXPECT_EQ(labels, axisLabels[i]) << titles[i].toStdString();
    EXPECT_LE(labels.size(), 3);
  }

  // Green for a unique log, red for the others.
  auto* length = charts.chart(DistributionCharts::length);
  const QColor other = fillOf(charts, *length, 0);
  const QColor unique = fillOf(charts, *length, 1);
  EXPECT_GT(other.red(), other.green() + 80) << "red bar";
  EXPECT_GT(unique.green(), unique.red() + 60) << "green bar";
  EXPECT_GT(length->barRect(4).height(), length->barRect(0).height()) << "as high as its value";

  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(charts.card()->title(), QStringLiteral("Fördelning"));
  EXPECT_EQ(charts.chart(DistributionCharts::butt)->title(), QStringLiteral("Rotdiameter"));
  EXPECT_EQ(charts.chart(DistributionCharts::top)->title(), QStringLiteral("Toppdiameter"));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

TEST_F(DistributionChartsTest, LogsWithoutATopDiameterLeaveTheTopChartEmptyWithTheAxisAtZero) {
  UniqueLogsForLocation location;
  location.unique = {logWith(1, 400, 300, 250, std::nullopt)};
  location.others = {logWith(2, 410, 310, 260, std::nullopt)};
  charts.setLocation(location);
  auto* top = charts.chart(DistributionCharts::top);
  EXPECT_TRUE(top->bars().empty());
  EXPECT_EQ(top->axisRange(), (std::pair<double, double>{0, 0}));
  EXPECT_TRUE(top->axisLabels().isEmpty());
  EXPECT_EQ(charts.chart(DistributionCharts::butt)->bars().size(), 2u);
  // Drawn without a bar and without trouble.
  EXPECT_FALSE(top->grab().isNull());
}

TEST_F(DistributionChartsTest, TappingARedLengthBarOutlinesThatLogInEveryChartWhereItHasABar) {
  charts.setLocation(sampleLocation());
  auto* length = charts.chart(DistributionCharts::length);
  // Before any tap nothing is outlined.
  for (int i = 0; i < DistributionCharts::chartCount; ++i) {
    EXPECT_FALSE(charts.chart(static_cast<DistributionCharts::Chart>(i))->outlinedPosition());
  }
  auto* butt = charts.chart(DistributionCharts::butt);
  const int unlitLength = lightAround(charts, *length, 0);
  const int unlitButt = lightAround(charts, *butt, 1);
  const int unlitNeighbour = lightAround(charts, *butt, 2);

  // The shortest log: red, entry 2, without a mid diameter.
  const QPoint bar = length->barRect(0).center().toPoint();
  QWidget* viewport = length->view()->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, viewport->mapFrom(length, bar));
  EXPECT_EQ(length->tooltipText(), QStringLiteral("3.1 m")) << "the value while the bar is held";
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, viewport->mapFrom(length, bar));

  EXPECT_EQ(charts.selected(), 2);
  EXPECT_EQ(length->outlinedPosition(), 0);
  EXPECT_EQ(butt->outlinedPosition(), 1) << "butt 300: second";
  EXPECT_EQ(charts.chart(DistributionCharts::mid)->outlinedPosition(), std::nullopt) << "no mid diameter";
  EXPECT_EQ(charts.chart(DistributionCharts::top)->outlinedPosition(), 1) << "top 190: second";
  // The outline is drawn around that bar and no other.
  EXPECT_GT(lightAround(charts, *length, 0), unlitLength + 10);
  EXPECT_GT(lightAround(charts, *butt, 1), unlitButt + 10);
  EXPECT_EQ(lightAround(charts, *butt, 2), unlitNeighbour) << "only that bar";

  // The selection stays when the card is given another location: the
  // same index marks that location's entry.
  UniqueLogsForLocation next = sampleLocation();
  next.others = {logWith(5, 430, 350, 270, 210), logWith(4, 430, 320, 260, 200),
                 logWith(3, 310, 300, std::nullopt, 190)};
  charts.setLocation(next);
  EXPECT_EQ(charts.selected(), 2);
  EXPECT_EQ(length->outlinedPosition(), 2) << "entry 2 is now the first log of 430";
}

TEST_F(DistributionChartsTest, BarsAnimateLinearlyIn150Milliseconds) {
  DistributionBarChart chart;
  EXPECT_EQ(chart.chart()->animationOptions(), QChart::SeriesAnimations);
  EXPECT_EQ(chart.chart()->animationDuration(), 150);
  EXPECT_EQ(chart.chart()->animationEasingCurve().type(), QEasingCurve::Linear);
}

// ---------------------------------------------------------------- the panel

namespace {

using forwarding_test::stemAt;

services::DistributionStems panelStems() {
  auto shape = [](std::int64_t length, std::int64_t butt) {
    LogShape s;
    s.length = length;
    s.buttOb = butt;
    s.midOb = butt - 60;
    s.topOb = butt - 120;
    return s;
  };
  // Around the second stem: a pair of twins of 430 and a pair of 370 that
  // differ by less than the tolerances; the rest tell apart.
  return {stemAt(1, 0, {shape(520, 410), shape(430, 320), shape(370, 280)}),
          stemAt(2, 3, {shape(340, 290), shape(280, 240)}, 2),
          stemAt(3, 6, {shape(310, 300), shape(430, 320), shape(460, 350), shape(372, 290), shape(250, 200)}, 4)};
}

bool settle(services::UniqueLogDistributionBloc& bloc) {
  return QTest::qWaitFor([&] { return !bloc.current().computing; }, 30000);
}

}  // namespace

TEST(DistributionPanel, ShowsTheChartsOfTheLocationAtExactlyTheSelectedPosition) {
  services::UniqueLogDistributionBloc bloc;
  ui::workspace::DistributionPanel panel(bloc);
  panel.resize(300, 600);
  panel.show();
  EXPECT_TRUE(panel.settings()->isVisible());
  EXPECT_FALSE(panel.chartsShown()) << "nothing selected";

  const auto stems = panelStems();
  bloc.add(services::UniqueLogDistributionLoadedEvent{stems});
  ASSERT_TRUE(settle(bloc));
  ASSERT_EQ(bloc.current().results.size(), 3u);
  const auto& chosen = bloc.current().results[1];

  panel.setSelectedLocation(shared_kernel::LatLng{chosen.location.latitude + 1e-9, chosen.location.longitude});
  EXPECT_FALSE(panel.chartsShown()) << "near is not the same position";
  panel.setSelectedLocation(chosen.location);
  ASSERT_TRUE(panel.chartsShown());
  EXPECT_EQ(panel.charts()->entries(), ui::workspace::distributionEntries(chosen));
  panel.charts()->select(1);

  // While the distribution recomputes it holds no locations: the panel
  // shows only the settings, and the charts come back without a selection.
  ui_test::HeldWorkers held;
  bloc.add(services::UniqueLogDistributionSettingsChangedEvent{bloc.current().settings.copyWith({.radius = 20})});
  EXPECT_TRUE(bloc.current().computing);
  EXPECT_FALSE(panel.chartsShown());
  held.release();
  ASSERT_TRUE(settle(bloc));
  ASSERT_TRUE(panel.chartsShown());
  EXPECT_EQ(panel.charts()->selected(), std::nullopt);
  EXPECT_EQ(panel.charts()->entries(), ui::workspace::distributionEntries(bloc.current().results[1]));

  panel.setSelectedLocation(std::nullopt);
  EXPECT_FALSE(panel.chartsShown());
}

// The panel over the map area at the program's window size, checked as a
// person checks its pictures; with BRANNOC_PAGE_SHOTS set they are kept:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='DistributionPanel.Screenshots'.
TEST(DistributionPanel, Screenshots) {
  const QString dir = page_tests::picturesFolder();
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  services::UniqueLogDistributionBloc bloc;
  bloc.add(services::UniqueLogDistributionLoadedEvent{panelStems()});
  ASSERT_TRUE(settle(bloc));
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    // A map-coloured area of the window's size with the panel at its top left.
    QWidget map;
    map.resize(1045, 640);
    map.setAutoFillBackground(true);
    QPalette ground = map.palette();
    ground.setColor(QPalette::Window, QColor(0x4A, 0x5D, 0x3A));
    map.setPalette(ground);
    auto* panel = new ui::workspace::DistributionPanel(bloc, &map);
    panel->charts()->setAnimated(false);
    panel->settings()->card()->setExpanded(true);
    panel->setSelectedLocation(bloc.current().results[1].location);
    // The first of the others: a red bar, outlined in every chart.
    panel->charts()->select(static_cast<int>(bloc.current().results[1].unique.size()));
    panel->setGeometry(8, 8, 300, 624);
    map.show();
    for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
    const QString open = QStringLiteral("distribution_panel_") + i18n::languageCode(locale) + QStringLiteral("_1045");
    page_tests::expectGoodPicture(map, open.toStdString());
    if (!dir.isEmpty()) {
      ASSERT_TRUE(map.grab().save(dir + QLatin1Char('/') + open + QStringLiteral(".png")));
    }
    // The charts alone, with the settings closed.
    panel->settings()->card()->setExpanded(false);
    // The layouts settle over a few turns: content, card, panel.
    for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
    const QString closed =
        QStringLiteral("distribution_panel_closed_") + i18n::languageCode(locale) + QStringLiteral("_1045");
    page_tests::expectGoodPicture(map, closed.toStdString());
    if (!dir.isEmpty()) {
      ASSERT_TRUE(map.grab().save(dir + QLatin1Char('/') + closed + QStringLiteral(".png")));
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}
