#include "ui/pages/collections/collection_editors.h"

#include <QFrame>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/texts.h"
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

// The list fills the rest of the page and scrolls.
QScrollArea* scrolling(ReorderableList* list) {
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(list);
  return area;
}

template <typename T>
void moveEntry(std::vector<T>& list, int from, int to) {
  if (from < 0 || to < 0 || static_cast<std::size_t>(from) >= list.size() || static_cast<std::size_t>(to) >= list.size()) {
    return;
  }
  T entry = std::move(list[static_cast<std::size_t>(from)]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(entry));
}

}  // namespace

// ---------------------------------------------------------------- contracts

ContractCollectionPage::ContractCollectionPage(app_state::Store& store, QWidget* parent)
    : QWidget(parent),
      _store(store),
      _entries(CollectionsViewModel::from(*store.state()).contractItems),
      _field(centredField()),
      _add(makeAddButton(palette(), 32)),
      _list(new ReorderableList) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(makeCard(_field, 9));
  layout->addWidget(_add, 0, Qt::AlignHCenter);
  layout->addWidget(scrolling(_list), 1);
  connect(_add, &QToolButton::clicked, this, [this] { add(); });
  connect(_list, &ReorderableList::dragFinished, this, [this](int from, int to) { move(from, to); });
  connect(_list, &ReorderableList::deleteRequested, this, [this](int row) { remove(row); });
  i18n::relabelOnLanguageChange(this, [this] { _field->setCaption(i18n::t("dashboard.contractNr")); });
  refresh();
}

void ContractCollectionPage::add() {
  const std::string text = _field->text().toStdString();
  _store.dispatch(app_state::AddContractItemsAction{text});
  _entries.push_back(text);
  refresh();
  _field->setText({});
}

void ContractCollectionPage::move(int from, int to) {
  const auto resolved = resolveMove(from, to);
  if (!resolved) return;
  moveEntry(_entries, resolved->first, resolved->second);
  refresh();
  _store.dispatch(app_state::MoveContractItemAction{resolved->first, resolved->second});
}

void ContractCollectionPage::remove(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= _entries.size()) return;
  _entries.erase(_entries.begin() + row);
  _store.dispatch(app_state::DeleteContractItemsAction{static_cast<Int>(row)});
  refresh();
}

void ContractCollectionPage::refresh() {
  std::vector<ListRow> rows;
  for (const auto& entry : _entries) rows.push_back({QString::fromStdString(entry)});
  // Rebuilt from the event loop: a delete button may still be in its click.
  QMetaObject::invokeMethod(this, [this, rows] { _list->setRows(rows); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- IDs

IdCollectionPage::IdCollectionPage(app_state::Store& store, QWidget* parent)
    : QWidget(parent),
      _store(store),
      _idField(centredField()),
      _subtitleField(centredField()),
      _add(makeAddButton(palette(), 32)),
      _list(new ReorderableList) {
  const auto saved = CollectionsViewModel::from(*store.state());
  for (std::size_t i = 0; i < saved.items.size(); ++i) {
    _ids.push_back(saved.items[i]);
    _subtitles.push_back(saved.subItemAt(i));
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(makeCard(_idField, 9));
  layout->addWidget(makeCard(_subtitleField, 9));
  layout->addWidget(_add, 0, Qt::AlignHCenter);
  layout->addWidget(scrolling(_list), 1);
  connect(_add, &QToolButton::clicked, this, [this] { add(); });
  connect(_list, &ReorderableList::dragFinished, this, [this](int from, int to) { move(from, to); });
  connect(_list, &ReorderableList::deleteRequested, this, [this](int row) { remove(row); });
  i18n::relabelOnLanguageChange(this, [this] {
    _idField->setCaption(i18n::t("dashboard.idNr"));
    _subtitleField->setCaption(i18n::t("dashboard.subTitle"));
  });
  refresh();
}

void IdCollectionPage::add() {
  const std::string id = _idField->text().toStdString();
  const std::string subtitle = _subtitleField->text().toStdString();
  _store.dispatch(app_state::AddItemsAction{id});
  _store.dispatch(app_state::AddSubItemsAction{subtitle});
  _ids.push_back(id);
  _subtitles.push_back(subtitle);
  refresh();
  _idField->setText({});
  _subtitleField->setText({});
}

void IdCollectionPage::move(int from, int to) {
  const auto resolved = resolveMove(from, to);
  if (!resolved) return;
  moveEntry(_ids, resolved->first, resolved->second);
  moveEntry(_subtitles, resolved->first, resolved->second);
  refresh();
  _store.dispatch(app_state::MoveItemAction{resolved->first, resolved->second});
}

void IdCollectionPage::remove(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= _ids.size()) return;
  _ids.erase(_ids.begin() + row);
  _subtitles.erase(_subtitles.begin() + row);
  _store.dispatch(app_state::DeleteItemsAction{static_cast<Int>(row)});
  _store.dispatch(app_state::DeleteSubItemsAction{static_cast<Int>(row)});
  refresh();
}

void IdCollectionPage::refresh() {
  std::vector<ListRow> rows;
  for (std::size_t i = 0; i < _ids.size(); ++i) {
    rows.push_back({QString::fromStdString(_ids[i]), QString::fromStdString(_subtitles[i])});
  }
  QMetaObject::invokeMethod(this, [this, rows] { _list->setRows(rows); }, Qt::QueuedConnection);
}

}  // namespace ui
