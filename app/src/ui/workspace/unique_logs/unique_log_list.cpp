/*
 * Shows the finder's unique logs in a table, with a position-tracking switch and a gauge at its
 * side. States come in through the finder's settled signal to showState, which fills the model and
 * refits the columns and rows if the model calls for it. Taps go the other way: a header or switch
 * tap adds an event to the finder, and the rows change when a new state comes back. Fitting is put
 * off while the list is hidden and made up for in showEvent.
 */
#include "ui/workspace/unique_logs/unique_log_list.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "shared_theme/app_theme.h"
#include "shared_theme/switch_button.h"
#include "ui/workspace/unique_logs/standout_label.h"

namespace ui::workspace {

namespace {

// The theme's switch at 70 % of its size.
class SmallSwitch : public shared_theme::SwitchButton {
 public:
  static constexpr double kScale = 0.7;

  using SwitchButton::SwitchButton;

  // The track is small; the switch a glove hits is not.
  QSize sizeHint() const override {
    // The drawn track with its margin, scaled and rounded up, then widened to the minimum target;
    // paintEvent still draws the small track inside it.
    return QSize(static_cast<int>(std::ceil((kTrackWidth + 4) * kScale)),
                 static_cast<int>(std::ceil((kTrackHeight + 4) * kScale)))
        .expandedTo(QSize(shared_theme::kMinimumTarget, shared_theme::kMinimumTarget));
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& c = shared_theme::AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = kTrackWidth * kScale, h = kTrackHeight * kScale;
    // The track sits at the left edge and is centred in height. Half a pixel comes off each side
    // because the pen straddles the rectangle's edge.
    const QRectF track = QRectF(2 * kScale, (height() - h) / 2, w, h).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    QColor fill = on ? c.primary : c.surfaceContainerHighest;
    QColor line = on ? c.primary : c.outline;
    QColor knob = on ? c.onPrimary : c.outline;
    if (!isEnabled()) {
      // The three colours are copies, so fading them leaves the theme's own untouched.
      for (QColor* colour : {&fill, &line, &knob}) colour->setAlphaF(colour->alphaF() * 0.38f);
    }
    painter.setPen(QPen(line, 1.5 * kScale));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob leaves an equal margin on its three near sides: 3 * 0.7 = 2.1 when on, 5 * 0.7 =
    // 3.5 when off. The diameter gives up twice that margin and x starts from it, so the two lines
    // must change together.
    const double diameter = on ? track.height() - 6 * kScale : track.height() - 10 * kScale;
    const double x = on ? track.right() - 3 * kScale - diameter : track.left() + 5 * kScale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(knob);
    painter.drawEllipse(QRectF(x, track.center().y() - diameter / 2, diameter, diameter));
  }
};

// The "Recognised by" cell: the log's silhouette in its findability colour,
// then what sets it apart.
class StandoutCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cast needs the list's own model directly on the view. With another model, such as a
    // proxy, or a row without a log, the standard cell is drawn.
    const auto* model = qobject_cast<const UniqueLogListModel*>(index.model());
    const services::UniqueLog* log = model ? model->logAt(index.row()) : nullptr;
    if (!log) return QStyledItemDelegate::paint(painter, option, index);
    StandoutLabel::paintCell(*painter, option.rect, *log, option.font, option.palette);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class measures the text alone, and the silhouette with its two gaps is added as
    // paintCell lays them out. fitColumns gets this width through sizeHintForColumn.
    const QSize text = textSize(option, index);
    return {StandoutLabel::kBefore + StandoutLabel::kSilhouetteWidth + StandoutLabel::kAfter + text.width(),
            std::max(StandoutLabel::kSilhouetteHeight, text.height())};
  }

 private:
  // The list is fitted to this column whenever its rows change, and the
  // same few texts come again and again: each is measured once per font.
  QSize textSize(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (option.font != _measuredFont) {
      _measured.clear();
      _measuredFont = option.font;
    }
    // The text alone can be the key because the table has word wrap off, so the size does not
    // depend on the column's width.
    const QString key = index.data(Qt::DisplayRole).toString();
    if (const auto it = _measured.constFind(key); it != _measured.cend()) return *it;
    // A full cache is emptied whole rather than entry by entry; the texts in use are simply
    // measured again.
    if (_measured.size() >= kMeasuredMost) _measured.clear();
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    _measured.insert(key, size);
    return size;
  }

  static constexpr qsizetype kMeasuredMost = 512;
  // The texts measured in the font last asked for.
  mutable QFont _measuredFont;
  mutable QHash<QString, QSize> _measured;
};

// The titles' header. Its size hint depends on the titles, the font, the
// style and the sort indicator, never on the sections' widths; the table
// asks for it at every layout, and Qt forgets it whenever a section is
// resized, which the fitted column is at nearly every fix. It is kept
// until one of those changes.
class TitlesHeader : public QHeaderView {
 public:
  explicit TitlesHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // The header's hint allows for the sort indicator, so a moved indicator voids the kept one.
    connect(this, &QHeaderView::sortIndicatorChanged, this, [this] { forget(); });
  }

  void setModel(QAbstractItemModel* model) override {
    if (model == this->model()) return;
    // Only this header's own watches of the old model go (the view's stay
    // with QHeaderView).
    for (const auto& watch : _watches) disconnect(watch);
    _watches.clear();
    QHeaderView::setModel(model);
    // Comes after the base class has taken the new model, so a hint kept during the change is
    // dropped too.
    forget();
    if (!model) return;
    const auto forgetting = [this] { forget(); };
    // These signals can alter the titles or their number. The connections are kept so that the
    // next setModel can end just these.
    _watches = {connect(model, &QAbstractItemModel::headerDataChanged, this, forgetting),
                connect(model, &QAbstractItemModel::columnsInserted, this, forgetting),
                connect(model, &QAbstractItemModel::columnsRemoved, this, forgetting),
                connect(model, &QAbstractItemModel::modelReset, this, forgetting)};
  }

  QSize sizeHint() const override {
    // Filled on first request and kept across section resizes; forget() empties it.
    if (!_hint) _hint = QHeaderView::sizeHint();
    return *_hint;
  }

 protected:
  void changeEvent(QEvent* event) override {
    switch (event->type()) {
      case QEvent::FontChange:
      case QEvent::StyleChange:
      case QEvent::LanguageChange:
      // Forgotten before the base class handles the event, so a hint it asks for is already
      // measured anew.
      case QEvent::PaletteChange: forget(); break;
      default: break;
    }
    QHeaderView::changeEvent(event);
  }

 private:
  void forget() { _hint.reset(); }

  mutable std::optional<QSize> _hint;
  std::vector<QMetaObject::Connection> _watches;
};

}  // namespace

UniqueLogList::UniqueLogList(services::UniqueLogsBloc& finder, UniqueLogPileLookup pileOf, QWidget* parent)
    : QWidget(parent), _finder(&finder) {
  setObjectName(QStringLiteral("uniqueLogList"));
  _model = new UniqueLogListModel(std::move(pileOf), this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  _table = new QTableView(this);
  // The header goes in before the model, because the table's setModel passes the model on to the
  // header it has then; the header fetched further down is also this one.
  _table->setHorizontalHeader(new TitlesHeader(_table));
  _table->setObjectName(QStringLiteral("uniqueLogTable"));
  _table->setModel(_model);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->setSelectionMode(QAbstractItemView::NoSelection);
  _table->setFocusPolicy(Qt::NoFocus);
  _table->setWordWrap(false);
  _table->verticalHeader()->hide();
  // Rows a glove can hit, tall enough for "Recognised by" on two lines.
  _table->verticalHeader()->setMinimumSectionSize(shared_theme::kMinimumTarget);
  _table->verticalHeader()->setDefaultSectionSize(shared_theme::kMinimumTarget);
  QHeaderView* header = _table->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setHighlightSections(false);
  // The figures take what their titles need, within bounds (a long title
  // is cut); "Recognised by" is fitted to the table's width.
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setTextElideMode(Qt::ElideRight);
  for (int visual = 0; visual < UniqueLogListModel::columnCount_; ++visual) {
    // Moves just the place on screen: sorting, resizing and the delegate go on using the model's
    // column numbers. The current place is looked up each time because earlier moves shift the
    // rest: with the order 2, 0, 1 the first move puts column 2 in front and pushes 0 and 1 one
    // place on.
    header->moveSection(header->visualIndex(kColumnOrder[visual]), visual);
  }
  _table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The viewport is watched rather than the table, since its width is what the columns share and
  // it also changes when a vertical scroll bar comes or goes.
  _table->viewport()->installEventFilter(this);
  // The indicator is a mark and no more: the table's own sorting is not switched on, and the order
  // comes from the finder.
  header->setSortIndicator(_sortColumn, Qt::DescendingOrder);
  // A view does not own its delegate, so the table is made its parent.
  _table->setItemDelegateForColumn(UniqueLogListModel::recognisedByColumn, new StandoutCellDelegate(_table));
  connect(header, &QHeaderView::sectionClicked, this, &UniqueLogList::headerTapped);
  row->addWidget(_table, 1);

  auto* side = new QWidget(this);
  side->setObjectName(QStringLiteral("uniqueLogSide"));
  side->setFixedWidth(kSideWidth);
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(8);
  auto* trackRow = new QHBoxLayout;
  trackRow->setSpacing(6);
  _trackLabel = new QLabel(side);
  _trackLabel->setObjectName(QStringLiteral("trackPositionLabel"));
  _trackLabel->setWordWrap(true);
  _track = new SmallSwitch(side);
  _track->setObjectName(QStringLiteral("trackPositionSwitch"));
  // clicked comes from a tap and not from setChecked, so showing a state cannot send an event back
  // to the finder.
  connect(_track, &QAbstractButton::clicked, this, &UniqueLogList::trackToggled);
  trackRow->addWidget(_trackLabel, 1);
  trackRow->addWidget(_track, 0, Qt::AlignVCenter);
  column->addLayout(trackRow);
  _gauge = new GaugeBar(side);
  _gauge->setObjectName(QStringLiteral("uniqueLogGauge"));
  column->addWidget(_gauge, 0, Qt::AlignHCenter);
  _caption = new QLabel(side);
  _caption->setObjectName(QStringLiteral("uniqueLogCaption"));
  _caption->setAlignment(Qt::AlignHCenter);
  column->addWidget(_caption);
  column->addStretch(1);
  row->addWidget(side);

  i18n::relabelOnLanguageChange(this, [this] { relabel(); });
  connect(&finder, &services::UniqueLogsBloc::settled, this,
          [this](const services::UniqueLogsState& state) { showState(state); });
  // The signal tells of later states; the present one is shown straight away.
  showState(finder.current());
}

UniqueLogList::~UniqueLogList() = default;

void UniqueLogList::relabel() {
  _trackLabel->setText(i18n::t("map.trackPosition"));
  _caption->setText(i18n::t("uniqueLog.title"));
  // The model takes the new language first, as the widths below are measured from its titles.
  _model->relabel();
  QHeaderView* header = _table->horizontalHeader();
  const QFontMetrics metrics(header->font());
  for (int column = 0; column < UniqueLogListModel::columnCount_; ++column) {
    if (column == UniqueLogListModel::recognisedByColumn) continue;
    const QString title = _model->headerData(column, Qt::Horizontal).toString();
    // The title with its padding, held between the two bounds; these widths depend on the title
    // and not on the rows' figures.
    header->resizeSection(column, std::clamp(metrics.horizontalAdvance(title) + kTitlePadding, kNarrowest, kWidest));
  }
  fitColumns();
}

void UniqueLogList::fitColumns() {
  using M = UniqueLogListModel;
  // Rows that come and go out of sight cost no layout.
  if (!isVisible()) {
    // Remembered for showEvent, which then does the fitting once, however many changes came in
    // between.
    _fitWhenShown = true;
    return;
  }
  _fitWhenShown = false;
  QHeaderView* header = _table->horizontalHeader();
  const QString title = _model->headerData(M::recognisedByColumn, Qt::Horizontal).toString();
  // Title and font rarely change while rows often do, so the title's width is measured again just
  // when one of them differs.
  if (title != _title || header->font() != _titleFont) {
    _title = title;
    _titleFont = header->font();
    _titleWidth = QFontMetrics(_titleFont).horizontalAdvance(_title);
  }
  // The wider of title and longest cell, within bounds. The cast is needed because
  // sizeHintForColumn is protected in QTableView and public in its base class.
  const int needed = std::clamp(std::max(_titleWidth + kTitlePadding,
                                         static_cast<const QAbstractItemView*>(_table)->sizeHintForColumn(M::recognisedByColumn)),
                                kRecognisedNarrowest, kRecognisedWidest);
  int identifying = 0;
  int figures = 0;
  for (int column = 0; column < M::columnCount_; ++column) {
    if (column == M::recognisedByColumn) continue;
    const bool identifies = column == M::idColumn || column == M::logColumn || column == M::pileColumn;
    (identifies ? identifying : figures) += header->sectionSize(column);
  }
  const int available = _table->viewport()->width();
  // With 900 available, 300 for the identifying columns and 250 for the figures, a need of 500 is
  // met in full, as 600 is left beside the identifying ones; the sum of 1050 then scrolls
  // sideways. A need of 300 is raised by the next line to 350, so the table is filled. That second
  // step may go beyond the widest bound.
  int width = std::max(kRecognisedNarrowest, std::min(needed, available - identifying));
  width = std::max(width, available - identifying - figures);
  // An unchanged width is not set again, which spares a layout and lets repeated calls from the
  // viewport's resizing come to rest.
  if (header->sectionSize(M::recognisedByColumn) != width) header->resizeSection(M::recognisedByColumn, width);
  fitRows(width);
}

void UniqueLogList::fitRows(int recognisedWidth) {
  // Every row as tall as the longest recognition text needs, wrapped in its
  // column, and at least a glove's target.
  const int textWidth = StandoutLabel::textRectOf(QRect(0, 0, recognisedWidth, kRowPadding)).width();
  const QFontMetrics metrics(_table->font());
  int tallest = 0;
  for (int row = 0; row < _model->rowCount(); ++row) {
    const services::UniqueLog* log = _model->logAt(row);
    if (!log) continue;
    const QString text = StandoutLabel::textOf(*log);
    const int oneLine = metrics.height();
    // Measured the way StandoutLabel tests a wrapped text, in the same text width: a row lower
    // than this would make paintCell fall back to the ellipsis. A column with no room for text
    // counts as one line.
    const int height = textWidth > 0 && metrics.horizontalAdvance(text) > textWidth
                           ? metrics.boundingRect(QRect(0, 0, textWidth, 1 << 16), Qt::TextWordWrap, text).height()
                           : oneLine;
    tallest = std::max(tallest, height);
  }
  const int rowHeight = std::max(shared_theme::kMinimumTarget, tallest + kRowPadding);
  QHeaderView* rows = _table->verticalHeader();
  // Setting the default size resizes the existing rows and holds for later ones, so it is done
  // just when the height differs.
  if (rows->defaultSectionSize() != rowHeight) rows->setDefaultSectionSize(rowHeight);
}

void UniqueLogList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The widget already counts as visible during its show event, so fitColumns gets past its own
  // check.
  if (_fitWhenShown) fitColumns();
}

bool UniqueLogList::eventFilter(QObject* watched, QEvent* event) {
  // The event is looked at and then passed on, since the table still needs it for its own layout.
  if (watched == _table->viewport() && event->type() == QEvent::Resize) fitColumns();
  return QWidget::eventFilter(watched, event);
}

void UniqueLogList::showState(const services::UniqueLogsState& state) {
  if (_model->setState(state)) fitColumns();
  _gauge->setCounts(state.filteredLogsCount, static_cast<std::int64_t>(state.uniqueLogs.size()));
  // Signals from the switch are held back until the function ends, so copying in the state does
  // not pass for a change by the user.
  const QSignalBlocker quiet(_track);
  _track->setChecked(!state.positionTrackingPaused);
}

void UniqueLogList::headerTapped(int column) {
  // A column without a dimension cannot be sorted by: the stored order stays, and the indicator is
  // put back to it below.
  const auto dimension = UniqueLogListModel::dimensionOf(column);
  if (dimension) {
    // A tap on the sorted column turns the order round; another column starts ascending. This has
    // to precede the next line, as it compares with the column sorted until now.
    _sortAscending = column == _sortColumn ? !_sortAscending : true;
    _sortColumn = column;
  }
  // The header may have moved its indicator on the tap; it shows ours.
  _table->horizontalHeader()->setSortIndicator(_sortColumn,
                                               _sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  // The rows are not reordered here; they follow with the state the finder settles on.
  if (dimension && _finder) _finder->add(services::UniqueLogsSortEvent{*dimension, _sortAscending});
}

void UniqueLogList::trackToggled(bool on) {
  // The switch says tracking is on while the event says it is paused, hence the negation, as in
  // showState.
  if (_finder) _finder->add(services::UniqueLogsPositionTrackingPausedEvent{!on});
}

}  // namespace ui::workspace
