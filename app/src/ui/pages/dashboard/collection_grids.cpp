/*
 * Builds two scrolling three-column grids of tiles from the saved collections and turns each tap
 * into store actions. Both grids copy the collections once in their constructor, fill a layout
 * made by a shared helper and then connect to the store to redraw the selection. The contract grid
 * changes its own copy on a tap and rebuilds its tiles later from the event loop, while the ID
 * grid keeps the tiles it was made with. The layout has to exist before tiles are added or looked
 * up, and the store has to outlive both grids, which hold it by reference.
 */
#include "ui/pages/dashboard/collection_grids.h"

#include <QGridLayout>
#include <QLayoutItem>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "shared_theme/app_theme.h"
#include "ui/pages/dashboard/dashboard_view_models.h"
#include "ui/view_model_connector.h"

namespace ui {

namespace {

// Adding a tile and finding it again both derive the cell from this number, so the two stay in
// step when it changes.
constexpr int kColumns = 3;
constexpr int kTile = 100;

// A square tile of a grid. Each line of its text is cut with an ellipsis
// where it does not fit; the whole text stays the button's text.
class GridTile : public QPushButton {
 public:
  explicit GridTile(const QString& text) : QPushButton(text) {
    setProperty("role", "tile");
    // The three columns share the grid's width, whether a scroll bar takes
    // part of it or not.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(kTile);
    // A tap leaves the keyboard focus where it is, so a field being edited
    // is not committed by it.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(text);
  }
  // With the Ignored policy the width here is only a hint. The zero minimum width below lets a
  // column get narrower than a long text, which paintEvent() then cuts.
  QSize sizeHint() const override { return {kTile, kTile}; }
  QSize minimumSizeHint() const override { return {0, kTile}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws only the button's ground and frame. The text is drawn below, line by line,
    // because each line is cut on its own.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect box = rect().adjusted(6, 4, -6, -4);
    const QStringList lines = text().split(QLatin1Char('\n'));
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = metrics.height();
    // Centres the block of lines. In a tile 100 high the box runs from 4 to 95 and its centre
    // rounds down to 49, hence the + 1. Two lines of 20 then start at 50 - 20 = 30 and end at 70.
    int y = box.center().y() + 1 - static_cast<int>(lines.size()) * lineHeight / 2;
    painter.setPen(palette().color(QPalette::ButtonText));
    for (const QString& line : lines) {
      painter.drawText(QRect(box.left(), y, box.width(), lineHeight), Qt::AlignCenter,
                       metrics.elidedText(line, Qt::ElideRight, box.width()));
      y += lineHeight;
    }
  }
};

QPushButton* makeTile(const QString& text) { return new GridTile(text); }

// Hands the new layout out through `grid`. The scroll area takes ownership of the host widget and
// the host owns the layout, so callers delete neither.
QWidget* makeGridHost(QScrollArea* area, QGridLayout*& grid) {
  // The host follows the viewport's width, which the three columns then divide. Otherwise it would
  // keep a size of its own.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The card around the grid draws the frame.
  area->setFrameShape(QFrame::NoFrame);
  auto* host = new QWidget;
  grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->setAlignment(Qt::AlignTop);
  // Equal stretch also holds the place of empty columns, so a single tile takes a third of the
  // width and not all of it.
  for (int column = 0; column < kColumns; ++column) grid->setColumnStretch(column, 1);
  area->setWidget(host);
  return host;
}

// The reverse of the placing in the grids: index 4 is row 1, column 1. An index past the last tile
// finds no item and gives null.
QPushButton* tileAt(QGridLayout* grid, int index) {
  auto* item = grid->itemAtPosition(index / kColumns, index % kColumns);
  return item ? qobject_cast<QPushButton*>(item->widget()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- ContractorGrid

ContractorGrid::ContractorGrid(app_state::Store& store, QWidget* parent)
    : QScrollArea(parent), _store(store), _entries(viewModelNow<CollectionsViewModel>(store, &CollectionsViewModel::from).contractItems) {
  makeGridHost(this, _grid);
  setFixedHeight(kTile);
  rebuild();
  // The tile showing the current contract number is drawn selected.
  connectViewModel<std::string>(
      store, this, [](const app_state::AppState& state) { return MarkingPanelViewModel::from(state).contractor; },
      [this](const std::string&) { markSelected(); });
}

// Reads the contractor from the store instead of taking it as an argument, so rebuild() can call
// it for new tiles as well. Equal numbers on several tiles are all selected.
void ContractorGrid::markSelected() {
  const QString current =
      QString::fromStdString(viewModelNow<MarkingPanelViewModel>(_store, &MarkingPanelViewModel::from).contractor);
  for (int i = 0; i < static_cast<int>(_entries.size()); ++i) {
    // A swap made while no contractor was set leaves an empty tile. Without the isEmpty() check
    // that tile would be drawn selected.
    if (auto* button = tile(i)) shared_theme::setSelected(button, !current.isEmpty() && button->text() == current);
  }
}

QPushButton* ContractorGrid::tile(int index) const { return tileAt(_grid, index); }

// Deletes every tile, so it must not run inside a tile's own click handler.
void ContractorGrid::rebuild() {
  while (auto* item = _grid->takeAt(0)) {
    // A layout item does not own its widget, so both are deleted, the widget first while the item
    // still leads to it.
    delete item->widget();
    delete item;
  }
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    auto* button = makeTile(QString::fromStdString(_entries[i]));
    connect(button, &QPushButton::clicked, this, [this, i] { tap(i); });
    _grid->addWidget(button, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
  }
  markSelected();
}

// Swaps the tile with the current contractor. With entries A, B and current C, a tap on B makes B
// current and leaves A, C. A tap on the tile that is already current changes neither.
void ContractorGrid::tap(std::size_t index) {
  if (index >= _entries.size()) return;
  // Read before the dispatch below, which replaces this value in the state.
  const std::string previous = viewModelNow<MarkingPanelViewModel>(_store, &MarkingPanelViewModel::from).contractor;
  const std::string chosen = _entries[index];
  _store.dispatch(app_state::SetMarkingContractorAction{chosen});
  _entries[index] = previous;
  // The tapped tile is replaced after this slot returns.
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
  // The grid swaps in place and never reorders, so its index is also the one in the saved list it
  // was copied from.
  _store.dispatch(app_state::UpdateContractItemsAction{static_cast<app_state::Int>(index), previous});
}

// ---------------------------------------------------------------- IdGrid

IdGrid::IdGrid(app_state::Store& store, QWidget* parent) : QScrollArea(parent) {
  const auto saved = viewModelNow<CollectionsViewModel>(store, &CollectionsViewModel::from);
  makeGridHost(this, _grid);
  // Two full rows of tiles and 30 pixels of a third.
  setFixedHeight(230);
  _ids.reserve(saved.items.size());
  for (std::size_t i = 0; i < saved.items.size(); ++i) {
    // The bare IDs are kept apart because a tile's text also holds the subtitle and could not be
    // compared with the current ID.
    _ids.push_back(QString::fromStdString(saved.items[i]));
    // An empty subtitle still leaves a second, blank line, so the ID stands at the same height on
    // each tile.
    const QString text = QString::fromStdString(saved.items[i]) + QLatin1Char('\n') +
                         QString::fromStdString(saved.subItemAt(i));
    auto* button = makeTile(text);
    connect(button, &QPushButton::clicked, this,
            [&store, id = saved.items[i]] { store.dispatch(app_state::SetMarkingIdAction{id}); });
    _grid->addWidget(button, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
  }
  // The tiles of the current ID are drawn selected.
  connectViewModel<std::string>(
      store, this, [](const app_state::AppState& state) { return MarkingPanelViewModel::from(state).id; },
      [this](const std::string& id) {
        const QString current = QString::fromStdString(id);
        for (int i = 0; i < static_cast<int>(_ids.size()); ++i) {
          if (auto* button = tile(i)) shared_theme::setSelected(button, !current.isEmpty() && _ids[i] == current);
        }
      });
}

QPushButton* IdGrid::tile(int index) const { return tileAt(_grid, index); }

}  // namespace ui
