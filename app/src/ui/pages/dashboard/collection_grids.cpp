#include "ui/pages/dashboard/collection_grids.h"

#include <QGridLayout>
#include <QLayoutItem>
#include <QPushButton>

#include "ui/pages/dashboard/dashboard_view_models.h"
#include "ui/view_model_connector.h"

namespace ui {

namespace {

constexpr int kColumns = 3;
constexpr int kTile = 100;

QPushButton* makeTile(const QString& text) {
  auto* tile = new QPushButton(text);
  tile->setFixedSize(kTile, kTile);
  // A tap leaves the keyboard focus where it is, so a field being edited
  // is not committed by it.
  tile->setFocusPolicy(Qt::NoFocus);
  return tile;
}

QWidget* makeGridHost(QScrollArea* area, QGridLayout*& grid) {
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* host = new QWidget;
  grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  area->setWidget(host);
  return host;
}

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
}

QPushButton* ContractorGrid::tile(int index) const { return tileAt(_grid, index); }

void ContractorGrid::rebuild() {
  while (auto* item = _grid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    auto* button = makeTile(QString::fromStdString(_entries[i]));
    connect(button, &QPushButton::clicked, this, [this, i] { tap(i); });
    _grid->addWidget(button, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
  }
}

void ContractorGrid::tap(std::size_t index) {
  if (index >= _entries.size()) return;
  const std::string previous = viewModelNow<MarkingPanelViewModel>(_store, &MarkingPanelViewModel::from).contractor;
  const std::string chosen = _entries[index];
  _store.dispatch(app_state::SetMarkingContractorAction{chosen});
  _entries[index] = previous;
  // The tapped tile is replaced after this slot returns.
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
  _store.dispatch(app_state::UpdateContractItemsAction{static_cast<app_state::Int>(index), previous});
}

// ---------------------------------------------------------------- IdGrid

IdGrid::IdGrid(app_state::Store& store, QWidget* parent) : QScrollArea(parent) {
  const auto saved = viewModelNow<CollectionsViewModel>(store, &CollectionsViewModel::from);
  makeGridHost(this, _grid);
  setFixedHeight(230);
  for (std::size_t i = 0; i < saved.items.size(); ++i) {
    const QString text = QString::fromStdString(saved.items[i]) + QLatin1Char('\n') +
                         QString::fromStdString(saved.subItemAt(i));
    auto* button = makeTile(text);
    connect(button, &QPushButton::clicked, this,
            [&store, id = saved.items[i]] { store.dispatch(app_state::SetMarkingIdAction{id}); });
    _grid->addWidget(button, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
  }
}

QPushButton* IdGrid::tile(int index) const { return tileAt(_grid, index); }

}  // namespace ui
