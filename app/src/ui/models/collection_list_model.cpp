/*
 * Keeps a copy of the rows and answers a view's queries from it. setRows picks the mildest signal
 * that fits: none for equal rows, dataChanged for the same count, a reset otherwise.
 */
#include "ui/models/collection_list_model.h"

namespace ui::models {

CollectionListModel::CollectionListModel(QObject* parent) : QAbstractListModel(parent) {}

void CollectionListModel::setRows(std::vector<ListRow> rows) {
  // Two empty lists are equal and return here, so the dataChanged below has at least one row and
  // its last index is valid.
  if (rows == _rows) return;
  if (rows.size() != _rows.size()) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
    return;
  }
  _rows = std::move(rows);
  emit dataChanged(index(0), index(rowCount() - 1));
}

int CollectionListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant CollectionListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& row = _rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      // A present but empty subtitle still adds the line break; only a missing one gives the title
      // alone.
      return row.subtitle ? row.title + QLatin1Char('\n') + *row.subtitle : row.title;
    case titleRole:
      return row.title;
    case subtitleRole:
      return row.subtitle ? QVariant(*row.subtitle) : QVariant();
    default:
      return {};
  }
}

QHash<int, QByteArray> CollectionListModel::roleNames() const {
  // Starts from the base names so the standard roles stay available.
  auto names = QAbstractListModel::roleNames();
  names[titleRole] = "title";
  names[subtitleRole] = "subtitle";
  return names;
}

}  // namespace ui::models
