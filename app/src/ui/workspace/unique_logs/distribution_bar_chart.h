#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QWidget>

class QChart;
class QChartView;
class QBarCategoryAxis;
class QBarSet;
class QValueAxis;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QStackedBarSeries;

namespace ui::workspace {

// One bar of a distribution chart: the value, whether its log is unique,
// and the entry index that names the log in every chart of a location.
struct DistributionBar {
  double value = 0;
  bool unique = false;
  int entryIndex = 0;

  friend bool operator==(const DistributionBar&, const DistributionBar&) = default;
};

// An 80-high bar chart of one measure of a location's logs: a bar per log
// at its position (the vector's index), green for unique logs and red for
// the others, the selected entry's bar outlined in white. The value axis
// runs from 0.95 times the smallest to 1.05 times the largest value (0 to 0
// without bars), labelled on the left; its top end names the unit instead
// of a value. A touch on a bar shows its value (rounded to the unit's
// decimals) with the unit and reports its entry index. Changes of the bars
// animate linearly in 150 ms.
class DistributionBarChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 80;
  static constexpr int kAnimationMs = 150;
  static constexpr int kAxisRoom = 40;

  explicit DistributionBarChart(QWidget* parent = nullptr);
  ~DistributionBarChart() override;

  void setTitle(const QString& title);
  QString title() const;

  // The unit of the values ("m", "cm"), shown at the top end of the value
  // axis and after the value of a touched bar, which shows `decimals`
  // decimals.
  void setUnit(const QString& unit, int decimals);
  QString unit() const;

  void setBars(std::vector<DistributionBar> bars);
  const std::vector<DistributionBar>& bars() const { return _bars; }

  // Outlines the bar of this entry (none: no outline).
  void setSelected(std::optional<int> entryIndex);
  std::optional<int> selected() const { return _selected; }
  // The bar position drawn with the outline: none when no entry is
  // selected or the selected entry has no bar in this chart.
  std::optional<int> outlinedPosition() const;

  // Off in lightweight mode; on by default.
  void setAnimated(bool animated);

  // The value axis's range.
  std::pair<double, double> axisRange() const;
  // The values on the value axis, bottom up (the top end has the unit).
  QStringList axisLabels() const;

  // Where the bar at `position` is drawn, in this widget's coordinates.
  QRectF barRect(int position) const;

  // The tooltip of the bar last touched; empty when none shows.
  QString tooltipText() const;

  QChart* chart() const { return _chart; }
  QChartView* view() const { return _view; }

 signals:
  // A touch of any kind on a bar: the bar's entry index.
  void entryTouched(int entryIndex);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void updateOutline();
  void placeLabels();
  void pressed(int position);
  void released(int position);
  void hovered(int position, bool entered);
  void showTooltip(int position);
  void hideTooltip();

  std::vector<DistributionBar> _bars;
  std::optional<int> _selected;
  // The bar held down: its selection waits for the release, since the
  // outline moves the bar to another set and a moved bar loses the touch.
  std::optional<int> _held;
  QChart* _chart;
  QChartView* _view;
  QStackedBarSeries* _series;
  // Unique and other bars, and the same two outlined: a position holds
  // its value in exactly one of them.
  QBarSet* _sets[4];
  QBarCategoryAxis* _positions;
  QValueAxis* _values;
  // The value labels, bottom up, drawn by the chart's own text items so
  // that the top end stays empty.
  std::vector<std::pair<double, QString>> _ticks;
  std::vector<QGraphicsSimpleTextItem*> _labels;
  QGraphicsSimpleTextItem* _title;
  QGraphicsSimpleTextItem* _unit;
  int _decimals = 0;
  QGraphicsRectItem* _tooltip;
  QGraphicsSimpleTextItem* _tooltipText;
};

}  // namespace ui::workspace
