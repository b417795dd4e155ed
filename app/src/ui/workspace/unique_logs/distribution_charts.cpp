/*
 * Numbers a location's logs once, derives from them one sorted bar list per measure, and shows the
 * lists in four charts stacked in a scrolled card. The entry index ties the charts together: each
 * chart sorts its bars by its own measure and may lack a log, so a touch comes back as an index,
 * goes through select and is passed on to every chart. The measures, titles, units and charts are
 * all read by the same position, so their order must stay that of the Chart enum.
 */
#include "ui/workspace/unique_logs/distribution_charts.h"

#include <algorithm>

#include <QScrollArea>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/workspace/unique_logs/distribution_card.h"

namespace ui::workspace {
namespace {

// A diameter (millimetres) in centimetres.
std::optional<double> centimetres(const std::optional<std::int64_t>& millimetres) {
  // A log without this diameter gets no bar, rather than a bar at 0. A diameter of 253 mm gives
  // 25.3.
  if (!millimetres) return std::nullopt;
  return static_cast<double>(*millimetres) / 10.0;
}

// The lengths (centimetres) in metres, the diameters in centimetres: the
// units the operator reads a log in.
const DistributionMeasure kMeasures[DistributionCharts::chartCount] = {
    [](const services::HarvestedLog& log) -> std::optional<double> { return static_cast<double>(log.length) / 100.0; },
    [](const services::HarvestedLog& log) { return centimetres(log.buttOb); },
    [](const services::HarvestedLog& log) { return centimetres(log.midOb); },
    [](const services::HarvestedLog& log) { return centimetres(log.topOb); },
};

// Text keys, not texts: relabel looks them up again for the language in use.
const char* const kTitles[DistributionCharts::chartCount] = {"log.length", "log.butt", "log.mid", "log.top"};

// Each chart's unit and the decimals of a touched bar's value.
struct Unit {
  const char* symbol;
  int decimals;
};
// The decimals touch only the shown text; the bars are sorted and drawn by the full value.
const Unit kUnits[DistributionCharts::chartCount] = {{"m", 1}, {"cm", 0}, {"cm", 0}, {"cm", 0}};

}  // namespace

std::vector<DistributionEntry> distributionEntries(const services::UniqueLogsForLocation& location) {
  std::vector<DistributionEntry> entries;
  entries.reserve(location.unique.size() + location.others.size());
  // One counter runs through both loops, so no index is used twice: two unique logs get 0 and 1,
  // three others 2, 3 and 4.
  int index = 0;
  for (const auto& log : location.unique) entries.push_back({log, true, index++});
  for (const auto& log : location.others) entries.push_back({log, false, index++});
  return entries;
}

std::vector<DistributionBar> distributionBars(const std::vector<DistributionEntry>& entries,
                                              const DistributionMeasure& measure) {
  std::vector<DistributionBar> bars;
  for (const auto& entry : entries) {
    // The test is for a missing measure, so a measured 0 still makes a bar. The bar keeps the
    // entry's index, since sorting changes its position.
    if (const auto value = measure(entry.log)) bars.push_back({*value, entry.unique, entry.index});
  }
  // Values 30, 25, 30 of entries 0, 1, 2 come out in the order 1, 0, 2.
  std::stable_sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.value < b.value; });
  return bars;
}

DistributionCharts::DistributionCharts(QWidget* parent) : QWidget(parent), _scroll(new QScrollArea) {
  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  for (int i = 0; i < chartCount; ++i) {
    auto* chart = new DistributionBarChart(content);
    chart->setUnit(QString::fromLatin1(kUnits[i].symbol), kUnits[i].decimals);
    // The touched chart only reports; its own outline also comes from select, like that of the
    // others.
    connect(chart, &DistributionBarChart::entryTouched, this, [this](int index) { select(index); });
    column->addWidget(chart);
    _charts[static_cast<std::size_t>(i)] = chart;
  }
  column->addStretch(1);
  // The scroll area takes ownership of the content, and with it of the charts.
  _scroll->setWidget(content);
  _scroll->setWidgetResizable(true);
  // The card's dark ground shows through the scrolled charts.
  content->setAutoFillBackground(false);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setAttribute(Qt::WA_TranslucentBackground);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  // All four charts when there is room; less, scrolled, when the panel is
  // short.
  _scroll->setMinimumHeight(DistributionBarChart::kHeight);
  _scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

  _card = new DistributionCard(_scroll, true, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_card);
  i18n::relabelOnLanguageChange(this, [this] { relabel(); });
}

void DistributionCharts::relabel() {
  _card->setTitle(i18n::t("uniqueLog.distribution"));
  for (int i = 0; i < chartCount; ++i) _charts[static_cast<std::size_t>(i)]->setTitle(i18n::t(kTitles[i]));
}

void DistributionCharts::setLocation(const services::UniqueLogsForLocation& location) {
  _entries = distributionEntries(location);
  for (int i = 0; i < chartCount; ++i) {
    auto* chart = _charts[static_cast<std::size_t>(i)];
    // New bars go in before the selection is applied again. The selection is an index, not a log:
    // a kept 3 now means entry 3 of this location.
    chart->setBars(distributionBars(_entries, kMeasures[i]));
    chart->setSelected(_selected);
  }
}

void DistributionCharts::select(std::optional<int> entryIndex) {
  _selected = entryIndex;
  // A chart whose bars lack this entry gets the index too, and shows no outline.
  for (auto* chart : _charts) chart->setSelected(entryIndex);
}

void DistributionCharts::setAnimated(bool animated) {
  for (auto* chart : _charts) chart->setAnimated(animated);
}

}  // namespace ui::workspace
