/*
 * Draws one bar per entry as a stacked series of four sets, plain and outlined in two colours; a
 * bar's value stands in one set and is zero in the others. New bars pass through rebuild(), which
 * sets the axis range and ticks, then through updateOutline() for the sets and placeLabels() for
 * the texts. The axis's own labels are off and text items stand in for them, so they must be
 * placed again after a change of range, unit or plot area. Mouse signals of the series end in
 * pressed(), released() and hovered(), which share _held to decide when the tooltip goes.
 */
#include "ui/workspace/unique_logs/distribution_bar_chart.h"

#include <algorithm>
#include <cmath>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include "shared_theme/app_theme.h"
#include "i18n/text_args.h"

namespace ui::workspace {
namespace {

// The colours of the distribution, the same over every map and theme.
const QColor kUnique(0x4C, 0xAF, 0x50);
const QColor kOther(0xF4, 0x43, 0x36);
const QColor kOutline(255, 255, 255, 153);  // white at 60 %
constexpr double kOutlineWidth = 2.0;
const QColor kGrid(255, 255, 255, 40);
const QColor kTooltipFill(0x37, 0x47, 0x4F, 230);

constexpr QPointF kTitleAt(45, 5);
// Room above and below the bars for the outermost value labels.
constexpr double kPlotTop = 9;
constexpr double kPlotBottom = 9;
constexpr double kPlotRight = 4;
constexpr double kLabelGap = 4;
// A rod is one eightieth of the plot's width.
constexpr double kRodsAcross = 80;

// A QBarSet has one pen for all its bars, so outlining a single bar takes a second set of the same
// colour. The order must match the fills in the constructor; setCount is the array length.
enum SetIndex { uniqueSet, otherSet, uniqueOutlined, otherOutlined, setCount };

// A round step that gives at most three labels over `range`.
double stepFor(double range) {
  // The range must be above zero, as the logarithm has no finite value at zero. For a range of 40,
  // raw is 13.3, magnitude 10 and norm 1.33, which rounds up to 2, so the step is 20.
  const double raw = range / 3;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  return (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * magnitude;
}

// The labels of the value axis: at `lo` and every step above it, never at
// the top end `hi`.
std::vector<std::pair<double, QString>> ticksFor(double lo, double hi, double step) {
  std::vector<std::pair<double, QString>> ticks;
  // Written as a negation so that a NaN bound also yields no ticks.
  if (!(hi > lo)) return ticks;
  const int decimals = step >= 1 ? 0 : 1;
  // The quarter step keeps a label from crowding the top end, where the unit stands. From 0 to 43
  // with step 20 the limit is 38: 0 and 20 are labelled, 40 is left out.
  for (double v = lo; v < hi - step / 4; v += step) ticks.emplace_back(v, i18n::decimal(v, decimals));
  return ticks;
}

}  // namespace

// The view takes over the chart, and the chart takes over the series and axes once they are added,
// so none of them is deleted here.
DistributionBarChart::DistributionBarChart(QWidget* parent)
    : QWidget(parent),
      _chart(new QChart),
      _view(new QChartView(_chart, this)),
      _series(new QStackedBarSeries),
      _positions(new QBarCategoryAxis),
      _values(new QValueAxis) {
  setFixedHeight(kHeight);
  setMinimumWidth(kAxisRoom * 2);
  const auto& theme = shared_theme::AppTheme::current();

  _chart->legend()->hide();
  _chart->setMargins(QMargins(0, 0, 0, 0));
  _chart->layout()->setContentsMargins(0, 0, 0, 0);
  _chart->setBackgroundVisible(false);
  _chart->setBackgroundRoundness(0);
  _chart->setAnimationDuration(kAnimationMs);
  _chart->setAnimationEasingCurve(QEasingCurve::Linear);
  setAnimated(!theme.lightweight());

  const QColor fills[setCount] = {kUnique, kOther, kUnique, kOther};
  for (int i = 0; i < setCount; ++i) {
    _sets[i] = new QBarSet(QString());
    _sets[i]->setColor(fills[i]);
    _sets[i]->setPen(i == uniqueOutlined || i == otherOutlined ? QPen(kOutline, kOutlineWidth) : QPen(Qt::NoPen));
    _series->append(_sets[i]);
  }
  _chart->addSeries(_series);

  // Neither the bottom nor any other axis but the left one is labelled.
  _positions->setLabelsVisible(false);
  _positions->setGridLineVisible(false);
  _positions->setLineVisible(false);
  _chart->addAxis(_positions, Qt::AlignBottom);
  _values->setLabelsVisible(false);
  _values->setLineVisible(false);
  _values->setGridLineColor(kGrid);
  _values->setRange(0, 0);
  _chart->addAxis(_values, Qt::AlignLeft);
  // Both axes and the series must be in the chart before they can be attached to each other.
  _series->attachAxis(_positions);
  _series->attachAxis(_values);

  _title = new QGraphicsSimpleTextItem(_chart);
  _title->setFont(theme.textStyle(shared_theme::TextStyle::labelMedium));
  _title->setBrush(Qt::white);
  _title->setPos(kTitleAt);
  _title->setZValue(10);

  _unit = new QGraphicsSimpleTextItem(_chart);
  QFont unitFont = theme.font();
  unitFont.setPointSizeF(10.0);
  _unit->setFont(unitFont);
  _unit->setBrush(Qt::white);
  _unit->setZValue(5);

  _tooltip = new QGraphicsRectItem(_chart);
  _tooltip->setBrush(kTooltipFill);
  _tooltip->setPen(Qt::NoPen);
  // Above the title (10) and the axis labels (5), so the tooltip is not covered by them.
  _tooltip->setZValue(20);
  // As a child of the box, the text moves and hides with it, and its position is relative to the
  // box.
  _tooltipText = new QGraphicsSimpleTextItem(_tooltip);
  QFont tipFont = theme.font();
  tipFont.setBold(true);
  _tooltipText->setFont(tipFont);
  _tooltipText->setBrush(Qt::white);
  _tooltip->hide();

  _view->setRenderHint(QPainter::Antialiasing);
  _view->setFrameShape(QFrame::NoFrame);
  _view->setBackgroundBrush(Qt::NoBrush);
  _view->setStyleSheet(QStringLiteral("background: transparent"));
  _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_view);

  // Touches of every kind on a bar report it; the tooltip shows while the
  // bar is held or hovered.
  connect(_series, &QStackedBarSeries::pressed, this, [this](int index, QBarSet*) { pressed(index); });
  // Release, click and double click all lead to released(), so one click can report the same bar
  // more than once; receivers must accept repeats.
  connect(_series, &QStackedBarSeries::released, this, [this](int index, QBarSet*) { released(index); });
  connect(_series, &QStackedBarSeries::clicked, this, [this](int index, QBarSet*) { released(index); });
  connect(_series, &QStackedBarSeries::doubleClicked, this, [this](int index, QBarSet*) { released(index); });
  connect(_series, &QStackedBarSeries::hovered, this,
          [this](bool status, int index, QBarSet*) { hovered(index, status); });
  rebuild();
}

DistributionBarChart::~DistributionBarChart() = default;

void DistributionBarChart::setTitle(const QString& title) { _title->setText(title); }
QString DistributionBarChart::title() const { return _title->text(); }

// The decimals apply to the tooltip only; the axis labels take theirs from the step. A negative
// count is treated as zero. The labels are placed again because the unit's height decides whether
// the topmost one is shown.
void DistributionBarChart::setUnit(const QString& unit, int decimals) {
  _unit->setText(unit);
  _decimals = std::max(0, decimals);
  placeLabels();
}
QString DistributionBarChart::unit() const { return _unit->text(); }

void DistributionBarChart::setAnimated(bool animated) {
  _chart->setAnimationOptions(animated ? QChart::SeriesAnimations : QChart::NoAnimation);
}

void DistributionBarChart::setBars(std::vector<DistributionBar> bars) {
  // Equal bars change nothing, so a held bar and its tooltip survive a repeated update.
  if (bars == _bars) return;
  _bars = std::move(bars);
  // The held position and the tooltip refer to the old bars and may not fit the new ones.
  _held.reset();
  hideTooltip();
  rebuild();
}

// Takes an entry index, not a position in the chart. Range and labels stay as they are, so only
// the outline is redone.
void DistributionBarChart::setSelected(std::optional<int> entryIndex) {
  if (entryIndex == _selected) return;
  _selected = entryIndex;
  updateOutline();
}

// Finds the first bar carrying the selected entry. An entry that is not among the bars outlines
// nothing but stays selected, so a later setBars() that contains it brings the outline back.
std::optional<int> DistributionBarChart::outlinedPosition() const {
  if (!_selected) return std::nullopt;
  for (std::size_t p = 0; p < _bars.size(); ++p) {
    if (_bars[p].entryIndex == *_selected) return static_cast<int>(p);
  }
  return std::nullopt;
}

void DistributionBarChart::rebuild() {
  const int count = static_cast<int>(_bars.size());
  QStringList categories;
  // The category names are never shown, but QBarCategoryAxis drops duplicates, so the position
  // serves as a unique name.
  for (int p = 0; p < count; ++p) categories << QString::number(p);
  _positions->setCategories(categories);
  // The width is a share of one category, which is itself 1/count of the plot. With 20 bars the
  // share is 0.25, and a quarter of 1/20 is 1/80. From 80 bars on it stays at 1 and the bars
  // touch.
  _series->setBarWidth(std::min(1.0, count / kRodsAcross));

  double lo = 0;
  double hi = 0;
  if (count > 0) {
    const auto [smallest, largest] = std::minmax_element(
        _bars.begin(), _bars.end(), [](const auto& a, const auto& b) { return a.value < b.value; });
    // Values from 20 to 50 give an axis from 19 to 52.5. A single bar of 20 still gets a range, 19
    // to 21; no bars, or only zeros, give none and take the else branch below.
    lo = 0.95 * smallest->value;
    hi = 1.05 * largest->value;
  }
  _values->setRange(lo, hi);
  if (hi > lo) {
    const double step = stepFor(hi - lo);
    _values->setTickType(QValueAxis::TicksDynamic);
    // Anchor and interval are those used by ticksFor(), so the grid lines run through the labels.
    _values->setTickAnchor(lo);
    _values->setTickInterval(step);
    _ticks = ticksFor(lo, hi, step);
  } else {
    _values->setTickType(QValueAxis::TicksFixed);
    _values->setTickCount(2);
    _ticks.clear();
  }
  // The labels are placed after the range is set, because mapToPosition() depends on it.
  updateOutline();
  placeLabels();
}

void DistributionBarChart::updateOutline() {
  const int count = static_cast<int>(_bars.size());
  const auto outlined = outlinedPosition();
  QList<qreal> values[setCount];
  for (auto& list : values) list.fill(0.0, count);
  for (int p = 0; p < count; ++p) {
    const auto& bar = _bars[static_cast<std::size_t>(p)];
    // An empty optional equals no position, so without a selection no bar is marked.
    const bool marked = outlined == p;
    const int set = bar.unique ? (marked ? uniqueOutlined : uniqueSet) : (marked ? otherOutlined : otherSet);
    // The other three sets keep zero here and add no height to the stack.
    values[set][p] = bar.value;
  }
  for (int i = 0; i < setCount; ++i) {
    QBarSet* set = _sets[i];
    if (set->count() == count) {
      for (int p = 0; p < count; ++p) {
        // Only differing values are written. Moving the outline between two bars of the same
        // colour touches four: the plain and the outlined set at both positions.
        if (set->at(p) != values[i][p]) set->replace(p, values[i][p]);
      }
    } else {
      // With another number of bars the old values no longer match the positions, so the set is
      // emptied and filled anew.
      set->remove(0, set->count());
      set->append(values[i]);
    }
  }
}

void DistributionBarChart::placeLabels() {
  // The unit at the axis's top end, where no value stands.
  const QRectF unitBox = _unit->boundingRect();
  _unit->setPos(kAxisRoom - kLabelGap - unitBox.width(), kPlotTop - unitBox.height() / 2);
  // Without a unit the limit lies just above the chart's top edge, so the topmost value label has
  // no unit to make way for.
  const double unitBottom = _unit->text().isEmpty() ? -1.0 : _unit->pos().y() + unitBox.height();
  // Label items are only ever added; surplus ones are hidden below and used again when more ticks
  // come.
  while (_labels.size() < _ticks.size()) {
    auto* label = new QGraphicsSimpleTextItem(_chart);
    QFont font = shared_theme::AppTheme::current().font();
    font.setPointSizeF(10.0);
    label->setFont(font);
    label->setBrush(Qt::white);
    label->setZValue(5);
    _labels.push_back(label);
  }
  for (std::size_t i = 0; i < _labels.size(); ++i) {
    auto* label = _labels[i];
    if (i >= _ticks.size()) {
      label->hide();
      continue;
    }
    label->setText(_ticks[i].second);
    const QRectF box = label->boundingRect();
    const double y = _chart->mapToPosition(QPointF(0, _ticks[i].first), _series).y();
    label->setPos(kAxisRoom - kLabelGap - box.width(), y - box.height() / 2);
    // A value right under the top end would run into the unit.
    label->setVisible(y - box.height() / 2 >= unitBottom);
  }
}

std::pair<double, double> DistributionBarChart::axisRange() const { return {_values->min(), _values->max()}; }

QStringList DistributionBarChart::axisLabels() const {
  QStringList labels;
  for (const auto& tick : _ticks) labels << tick.second;
  return labels;
}

// Gives the bar's rectangle in this widget's coordinates, going from chart to scene to view. A
// position outside the bars gives an empty rectangle.
QRectF DistributionBarChart::barRect(int position) const {
  if (position < 0 || position >= static_cast<int>(_bars.size())) return {};
  const double value = _bars[static_cast<std::size_t>(position)].value;
  const QPointF top = _chart->mapToPosition(QPointF(position, value), _series);
  // The foot is the lower end of the axis, not zero, as the axis starts just below the smallest
  // value.
  const QPointF base = _chart->mapToPosition(QPointF(position, _values->min()), _series);
  const double width = _chart->plotArea().width() / static_cast<double>(_bars.size()) * _series->barWidth();
  const QRectF inChart(top.x() - width / 2, top.y(), width, base.y() - top.y());
  const QRectF inScene = _chart->mapRectToScene(inChart);
  const QPolygonF inView = _view->mapFromScene(inScene);
  return inView.boundingRect().translated(_view->mapTo(this, QPoint(0, 0)));
}

void DistributionBarChart::pressed(int position) {
  if (position < 0 || position >= static_cast<int>(_bars.size())) return;
  // While this is set, hovered() neither hides the tooltip nor reports an entry.
  _held = position;
  showTooltip(position);
}

void DistributionBarChart::released(int position) {
  if (position < 0 || position >= static_cast<int>(_bars.size())) return;
  // Hold and tooltip are cleared before the emit, so a receiver that calls setBars() or
  // setSelected() finds the press already over.
  _held.reset();
  hideTooltip();
  emit entryTouched(_bars[static_cast<std::size_t>(position)].entryIndex);
}

void DistributionBarChart::hovered(int position, bool entered) {
  if (position < 0 || position >= static_cast<int>(_bars.size())) return;
  if (!entered) {
    // Leaving a bar that is held down keeps the tooltip until the release.
    if (!_held) hideTooltip();
    return;
  }
  showTooltip(position);
  // A bar held down is reported when it is let go.
  if (!_held) emit entryTouched(_bars[static_cast<std::size_t>(position)].entryIndex);
}

// Relies on the callers having checked the position.
void DistributionBarChart::showTooltip(int position) {
  const double value = _bars[static_cast<std::size_t>(position)].value;
  const QString figure = i18n::decimal(value, _decimals);
  _tooltipText->setText(unit().isEmpty() ? figure : figure + QLatin1Char(' ') + unit());
  const QRectF text = _tooltipText->boundingRect();
  const QRectF box(0, 0, text.width() + 12, text.height() + 4);
  _tooltip->setRect(box);
  _tooltipText->setPos((box.width() - text.width()) / 2, (box.height() - text.height()) / 2);
  // Centred over the bar's top, kept inside the chart.
  const QPointF top = _chart->mapToPosition(QPointF(position, value), _series);
  const QRectF area = _chart->rect();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow. In a chart from 0 to 300, a box 60 wide over x 290 would start at 260 and is moved
  // to 240; a box wider than the chart starts at the left edge.
  const double x = std::clamp(top.x() - box.width() / 2, area.left(), std::max(area.left(), area.right() - box.width()));
  const double y = std::clamp(top.y() - box.height() - 2, area.top(), std::max(area.top(), area.bottom() - box.height()));
  _tooltip->setPos(x, y);
  _tooltip->show();
}

void DistributionBarChart::hideTooltip() { _tooltip->hide(); }

QString DistributionBarChart::tooltipText() const { return _tooltip->isVisible() ? _tooltipText->text() : QString(); }

void DistributionBarChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The value labels get 40 on the left; the bars take the rest.
  _chart->setPlotArea(QRectF(kAxisRoom, kPlotTop, std::max(1.0, width() - kAxisRoom - kPlotRight),
                             std::max(1.0, kHeight - kPlotTop - kPlotBottom)));
  // The label positions come from the plot area, so they have to follow each resize.
  placeLabels();
}

}  // namespace ui::workspace
