/*
 * Builds two editor pages around one loop: a button or list gesture becomes a store action, the
 * changed state is reduced to a view model, and render hands its rows to the list. The pages never
 * alter the list's rows directly after a gesture, so what is shown comes from the saved state.
 * Contracts are a single collection, while IDs and subtitles are two collections matched by
 * position.
 */
#include "ui/pages/collections/collection_editors.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/models/collection_list_model.h"
#include "ui/pages/collections/reorderable_list.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/pages/dashboard/dashboard_view_models.h"

namespace ui {

namespace {

using app_state::Int;

CountedTextField* centredField() {
  auto* field = new CountedTextField(40);
  field->setCentered(true);
  return field;
}

}  // namespace

ContractCollectionViewModel ContractCollectionViewModel::from(const app_state::AppState& state) {
  return {CollectionsViewModel::from(state).contractItems};
}

IdCollectionViewModel IdCollectionViewModel::from(const app_state::AppState& state) {
  const auto saved = CollectionsViewModel::from(state);
  IdCollectionViewModel model;
  // Walking the IDs and asking for a subtitle at each position keeps both vectors the same length,
  // which render relies on when it indexes them together.
  for (std::size_t i = 0; i < saved.items.size(); ++i) {
    model.ids.push_back(saved.items[i]);
    model.subtitles.push_back(saved.subItemAt(i));
  }
  return model;
}

// ---------------------------------------------------------------- contracts

ContractCollectionPage::ContractCollectionPage(app_state::Store& store, QWidget* parent)
    : QWidget(parent), _store(store), _field(centredField()), _add(makeAddButton(palette(), 32)), _list(new ReorderableList) {
  // The layout takes over the widgets that were created without a parent, so this page owns them.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(makeCard(_field, 9));
  layout->addWidget(_add, 0, Qt::AlignHCenter);
  layout->addWidget(_list, 1);
  connect(_add, &QToolButton::clicked, this, [this] { add(); });
  connect(_list, &ReorderableList::dragFinished, this, [this](int from, int to) { move(from, to); });
  connect(_list, &ReorderableList::deleteRequested, this, [this](int row) { remove(row); });
  i18n::relabelOnLanguageChange(this, [this] { _field->setCaption(i18n::t("dashboard.contractNr")); });
  // Connected last, because the callback renders into _list, which has to be in place by then.
  _model = connectViewModel<ContractCollectionViewModel>(
      store, this, &ContractCollectionViewModel::from,
      [this](const ContractCollectionViewModel& model) { render(model); });
}

void ContractCollectionPage::add() {
  _store.dispatch(app_state::AddContractItemsAction{_field->text().toStdString()});
  // Cleared after the dispatch, which still reads the field.
  _field->setText({});
}

void ContractCollectionPage::move(int from, int to) {
  // The list reports a gap between rows, while the action wants a final position. Dragging row 0
  // to gap 3 becomes a move from 0 to 2; a drop in place dispatches nothing.
  const auto resolved = resolveMove(from, to);
  if (!resolved) return;
  _store.dispatch(app_state::MoveContractItemAction{resolved->first, resolved->second});
}

void ContractCollectionPage::remove(int row) {
  // Checks the row against the current view model: with 3 entries, rows 0 to 2 pass. The sign is
  // tested before the cast to an unsigned type.
  if (row < 0 || static_cast<std::size_t>(row) >= entries().size()) return;
  _store.dispatch(app_state::DeleteContractItemsAction{static_cast<Int>(row)});
}

void ContractCollectionPage::render(const ContractCollectionViewModel& model) {
  std::vector<ListRow> rows;
  // Without a subtitle each entry is drawn as a card with one centred line.
  for (const auto& entry : model.entries) rows.push_back({QString::fromStdString(entry)});
  _list->rows()->setRows(std::move(rows));
}

// ---------------------------------------------------------------- IDs

IdCollectionPage::IdCollectionPage(app_state::Store& store, QWidget* parent)
    : QWidget(parent),
      _store(store),
      _idField(centredField()),
      _subtitleField(centredField()),
      _add(makeAddButton(palette(), 32)),
      _list(new ReorderableList) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(makeCard(_idField, 9));
  layout->addWidget(makeCard(_subtitleField, 9));
  layout->addWidget(_add, 0, Qt::AlignHCenter);
  layout->addWidget(_list, 1);
  connect(_add, &QToolButton::clicked, this, [this] { add(); });
  connect(_list, &ReorderableList::dragFinished, this, [this](int from, int to) { move(from, to); });
  connect(_list, &ReorderableList::deleteRequested, this, [this](int row) { remove(row); });
  // One callback sets both captions, so they switch language together.
  i18n::relabelOnLanguageChange(this, [this] {
    _idField->setCaption(i18n::t("dashboard.idNr"));
    _subtitleField->setCaption(i18n::t("dashboard.subTitle"));
  });
  _model = connectViewModel<IdCollectionViewModel>(store, this, &IdCollectionViewModel::from,
                                                   [this](const IdCollectionViewModel& model) { render(model); });
}

void IdCollectionPage::add() {
  _store.dispatch(app_state::AddItemsAction{_idField->text().toStdString()});
  // Sent even when the subtitle field is empty, since the pairing goes by position and a skipped
  // subtitle would shift the later ones onto other IDs.
  _store.dispatch(app_state::AddSubItemsAction{_subtitleField->text().toStdString()});
  _idField->setText({});
  _subtitleField->setText({});
}

void IdCollectionPage::move(int from, int to) {
  const auto resolved = resolveMove(from, to);
  if (!resolved) return;
  _store.dispatch(app_state::MoveItemAction{resolved->first, resolved->second});
}

void IdCollectionPage::remove(int row) {
  // Tested once, ahead of both actions: the first may already shorten ids(), and a second test
  // could then refuse the last row's subtitle.
  if (row < 0 || static_cast<std::size_t>(row) >= ids().size()) return;
  _store.dispatch(app_state::DeleteItemsAction{static_cast<Int>(row)});
  // Uses the same row as the ID's deletion, so the two collections lose the same position.
  _store.dispatch(app_state::DeleteSubItemsAction{static_cast<Int>(row)});
}

void IdCollectionPage::render(const IdCollectionViewModel& model) {
  std::vector<ListRow> rows;
  for (std::size_t i = 0; i < model.ids.size(); ++i) {
    // The subtitle is always set here, even to an empty text, so these cards keep their second
    // line.
    rows.push_back({QString::fromStdString(model.ids[i]), QString::fromStdString(model.subtitles[i])});
  }
  _list->rows()->setRows(std::move(rows));
}

}  // namespace ui
