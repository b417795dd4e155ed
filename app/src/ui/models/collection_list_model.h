#pragma once

#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QString>

namespace ui::models {

// One row of a collection list: a title and an optional second line.
struct ListRow {
  QString title;
  std::optional<QString> subtitle{};

  friend bool operator==(const ListRow&, const ListRow&) = default;
};

// The rows of a collection editor's list (the contract numbers, or the IDs
// with their subtitles), in the collection's order. The display text is the
// title and, when there is one, the subtitle on a second line. Read only:
// the list reports drags and deletes, the page dispatches them, and the
// rows follow the state.
class CollectionListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { titleRole = Qt::UserRole + 1, subtitleRole };

  explicit CollectionListModel(QObject* parent = nullptr);

  // Shows `rows`: rows whose text changed in place are reported as changed,
  // any change of the number of rows resets the model.
  void setRows(std::vector<ListRow> rows);
  const std::vector<ListRow>& rows() const { return _rows; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  std::vector<ListRow> _rows;
};

}  // namespace ui::models
