#pragma once

#include <memory>
#include <vector>

#include <QAbstractListModel>
#include <QString>

#include "services/harvest_object/active_harvest_session.h"

namespace ui::workspace {

// The mirrored harvest objects, each with its sub-objects, and the search
// over them: an object passes when its name, contract number or object user
// id contains the query, letter case ignored. The query is taken as typed
// (blanks included); an empty query lets every object pass. The order stays
// the stored one.
class HarvestObjectFilter {
 public:
  HarvestObjectFilter() = default;
  explicit HarvestObjectFilter(std::vector<services::HarvestObjectWithSubObjects> objects);

  const std::vector<services::HarvestObjectWithSubObjects>& objects() const { return *_objects; }
  // The positions in objects() of those the query lets pass.
  std::vector<int> matching(const QString& query) const;

 private:
  struct Folded {
    QString name, contract, userId;
  };
  std::shared_ptr<const std::vector<services::HarvestObjectWithSubObjects>> _objects =
      std::make_shared<const std::vector<services::HarvestObjectWithSubObjects>>();
  std::vector<Folded> _folded;
};

// The object step's list: one row per object the query lets pass.
class HarvestObjectListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { nameRole = Qt::UserRole + 1, contractRole, subObjectCountRole, objectIdRole };

  using QAbstractListModel::QAbstractListModel;

  void setObjects(std::vector<services::HarvestObjectWithSubObjects> objects);
  void setQuery(const QString& query);
  const QString& query() const { return _query; }

  const services::HarvestObjectWithSubObjects& objectAt(int row) const;
  bool hasObjects() const { return !_filter.objects().empty(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  HarvestObjectFilter _filter;
  QString _query;
  std::vector<int> _rows;
};

}  // namespace ui::workspace
