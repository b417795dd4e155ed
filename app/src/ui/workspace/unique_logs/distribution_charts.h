#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "services/unique_logs/unique_log_distribution.h"
#include "ui/workspace/unique_logs/distribution_bar_chart.h"

class QScrollArea;

namespace ui::workspace {

class DistributionCard;

// A log of a location with the index that names it in every chart: the
// unique logs first (0 … u − 1, in the unique list's order), then the other
// markable logs (u …, in the others list's order).
struct DistributionEntry {
  services::HarvestedLog log;
  bool unique = false;
  int index = 0;

  friend bool operator==(const DistributionEntry&, const DistributionEntry&) = default;
};

std::vector<DistributionEntry> distributionEntries(const services::UniqueLogsForLocation& location);

// The measure a chart shows; none when the log lacks it.
using DistributionMeasure = std::function<std::optional<double>(const services::HarvestedLog&)>;

// The bars of one chart: the entries whose log has the measure, ascending
// by it (entries of equal value keep their order).
std::vector<DistributionBar> distributionBars(const std::vector<DistributionEntry>& entries,
                                              const DistributionMeasure& measure);

// The distribution charts card: four bar charts of a location's logs
// (length, butt, mid and top), one log selected across all four. A touch on
// a bar in any chart selects its log; every chart outlines that log's bar.
// The selection stays while the card lives, also when it is given another
// location.
class DistributionCharts : public QWidget {
  Q_OBJECT

 public:
  enum Chart { length, butt, mid, top, chartCount };

  explicit DistributionCharts(QWidget* parent = nullptr);

  void setLocation(const services::UniqueLogsForLocation& location);
  const std::vector<DistributionEntry>& entries() const { return _entries; }

  std::optional<int> selected() const { return _selected; }
  void select(std::optional<int> entryIndex);

  void setAnimated(bool animated);

  DistributionCard* card() const { return _card; }
  DistributionBarChart* chart(Chart which) const { return _charts[which]; }

 private:
  void relabel();

  DistributionCard* _card;
  QScrollArea* _scroll;
  std::array<DistributionBarChart*, chartCount> _charts{};
  std::vector<DistributionEntry> _entries;
  std::optional<int> _selected;
};

}  // namespace ui::workspace
