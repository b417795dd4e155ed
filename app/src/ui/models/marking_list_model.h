#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QString>

#include "shared_kernel/marking.h"

namespace ui::models {

// "yyyy-MM-dd HH:mm" of a time, in the zone it carries.
QString formatMarkingTime(const shared_kernel::DateTime& time);

// The markings of one object and sub-object, latest first. The display
// text is the tag; the accessible text is what a marking card shows, in its
// order (tag, "Pending" while unfinished, start time).
class MarkingListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  // Keeps the list given (shared, not copied).
  void setMarkings(shared_kernel::SharedMarkings markings);
  const std::vector<shared_kernel::Marking>& markings() const { return *_markings; }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  shared_kernel::SharedMarkings _markings = shared_kernel::shareMarkings();
};

}  // namespace ui::models
