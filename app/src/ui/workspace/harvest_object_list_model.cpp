/*
 * Searches harvest objects by lower-cased text and shows the hits as list rows. The filter keeps
 * the lowered texts at the same positions as the objects, and the model's _rows holds the
 * positions that matched. A view row therefore goes through _rows to the object: with _rows {0,
 * 3}, row 1 is the object at position 3. New objects or a new query make _rows stale, so both
 * setters recompute it inside a model reset.
 */
#include "ui/workspace/harvest_object_list_model.h"

namespace ui::workspace {

HarvestObjectFilter::HarvestObjectFilter(std::vector<services::HarvestObjectWithSubObjects> objects)
    : _objects(std::make_shared<const std::vector<services::HarvestObjectWithSubObjects>>(std::move(objects))) {
  // Lowered once here, so a search does not convert the texts again at each keystroke.
  _folded.reserve(_objects->size());
  for (const auto& item : *_objects) {
    const auto& object = item.harvestObject;
    _folded.push_back(Folded{QString::fromStdString(object.objectName).toLower(),
                             QString::fromStdString(object.contractNumber).toLower(),
                             QString::fromStdString(object.objectUserId).toLower()});
  }
}

std::vector<int> HarvestObjectFilter::matching(const QString& query) const {
  std::vector<int> rows;
  rows.reserve(_folded.size());
  if (query.isEmpty()) {
    for (int i = 0; i < static_cast<int>(_folded.size()); ++i) rows.push_back(i);
    return rows;
  }
  const QString folded = query.toLower();
  for (int i = 0; i < static_cast<int>(_folded.size()); ++i) {
    const Folded& f = _folded[i];
    if (f.name.contains(folded) || f.contract.contains(folded) || f.userId.contains(folded)) rows.push_back(i);
  }
  return rows;
}

void HarvestObjectListModel::setObjects(std::vector<services::HarvestObjectWithSubObjects> objects) {
  beginResetModel();
  _filter = HarvestObjectFilter(std::move(objects));
  // The query typed so far stays in force for the new objects.
  _rows = _filter.matching(_query);
  endResetModel();
}

void HarvestObjectListModel::setQuery(const QString& query) {
  // An unchanged query is skipped only while rows show; with none, the search and reset run again.
  if (query == _query && !_rows.empty()) return;
  beginResetModel();
  _query = query;
  _rows = _filter.matching(_query);
  endResetModel();
}

// Both lookups use at(), so a row outside the list throws std::out_of_range.
const services::HarvestObjectWithSubObjects& HarvestObjectListModel::objectAt(int row) const {
  return _filter.objects().at(static_cast<std::size_t>(_rows.at(static_cast<std::size_t>(row))));
}

int HarvestObjectListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant HarvestObjectListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& item = objectAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case nameRole:
      return QString::fromStdString(item.harvestObject.objectName);
    case contractRole:
      return QString::fromStdString(item.harvestObject.contractNumber);
    case subObjectCountRole:
      return static_cast<int>(item.subObjects.size());
    case objectIdRole:
      return QVariant::fromValue<qint64>(item.harvestObject.id);
    default:
      return {};
  }
}

}  // namespace ui::workspace
