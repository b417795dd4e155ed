/*
 * Turns harvest objects into pairs of display strings and serves them to a view. Each call of
 * setObjects builds the complete list first and compares it with the rows held, so only a visible
 * difference sends a signal.
 */
#include "ui/models/harvest_object_rows_model.h"

namespace ui::models {

HarvestObjectRowsModel::HarvestObjectRowsModel(QObject* parent) : QAbstractListModel(parent) {}

void HarvestObjectRowsModel::setObjects(const std::vector<services::HarvestObjectWithSubObjects>& objects) {
  std::vector<Row> rows;
  rows.reserve(objects.size());
  // Only the name and the user id are taken, so a change elsewhere in an object, such as in its
  // sub-objects, leaves the rows equal and the view untouched.
  for (const auto& object : objects) {
    rows.push_back(Row{QString::fromStdString(object.harvestObject.objectName),
                       QString::fromStdString(object.harvestObject.objectUserId)});
  }
  if (rows == _rows) return;
  if (rows.size() != _rows.size()) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
    return;
  }
  _rows = std::move(rows);
  // Reached only with equal, non-zero counts, since two empty lists compare equal above. With 3
  // rows, rows 0 to 2 are reported.
  emit dataChanged(index(0), index(rowCount() - 1));
}

int HarvestObjectRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant HarvestObjectRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& row = _rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return row.name + QLatin1Char('\n') + row.userId;
    case nameRole:
      return row.name;
    case userIdRole:
      return row.userId;
    default:
      return {};
  }
}

Qt::ItemFlags HarvestObjectRowsModel::flags(const QModelIndex& index) const {
  // Enabled without the selectable flag, so rows are drawn as normal but cannot be selected.
  return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QHash<int, QByteArray> HarvestObjectRowsModel::roleNames() const {
  auto names = QAbstractListModel::roleNames();
  names[nameRole] = "name";
  names[userIdRole] = "userId";
  return names;
}

}  // namespace ui::models
