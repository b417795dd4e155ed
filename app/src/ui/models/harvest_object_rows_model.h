#pragma once

#include <vector>

#include <QAbstractListModel>

#include "services/harvest_object/harvest_object_values.h"

namespace ui::models {

// The rows of the HPR page's object list: one per mirrored harvest object,
// in the mirror's order, showing the object name over the object's user id.
// The rows only show: they take no selection.
class HarvestObjectRowsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { nameRole = Qt::UserRole + 1, userIdRole };

  explicit HarvestObjectRowsModel(QObject* parent = nullptr);

  // Shows `objects`: rows whose text changed in place are reported as
  // changed, any change of the number of rows resets the model.
  void setObjects(const std::vector<services::HarvestObjectWithSubObjects>& objects);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  struct Row {
    QString name;
    QString userId;

    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> _rows;
};

}  // namespace ui::models
