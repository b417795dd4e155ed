#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "services/unique_logs/unique_logs_bloc.h"
#include "shared_kernel/geo.h"

namespace ui::workspace {

// The centre of the estimated pile that most likely holds a unique log, or
// none.
using UniqueLogPileLookup = std::function<std::optional<shared_kernel::LatLng>(const services::UniqueLog&)>;

// The unique logs of a finder state as a table, in the state's order (the
// held log first): rank, log key, length, the three diameters, what the log
// is recognised by, and the distance to its pile. Read only; the rows are
// never sorted here: the finder sorts them.
class UniqueLogListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    idColumn = 0,
    logColumn,
    lengthColumn,
    buttColumn,
    midColumn,
    topColumn,
    recognisedByColumn,
    pileColumn,
    columnCount_
  };
  // Rows ranked 1 to 4: the logs the map layer and the log cards show.
  static constexpr int kRanked = 4;

  explicit UniqueLogListModel(UniqueLogPileLookup pileOf = nullptr, QObject* parent = nullptr);

  // Shows the state's unique logs; distances to piles are measured from its
  // current location. True when the rows were laid anew (other logs); the
  // same logs only update their distances.
  bool setState(const services::UniqueLogsState& state);
  const std::vector<services::UniqueLog>& logs() const { return _logs; }
  // The log of a row; none outside the rows.
  const services::UniqueLog* logAt(int row) const;
  // Looks the column titles up again (after a language switch).
  void relabel();

  // The sort dimension behind a column; none for the rank and pile columns.
  static std::optional<services::UniqueLogsSortDimension> dimensionOf(int column);
  // The column showing a dimension; none for `distance`.
  static std::optional<int> columnOf(services::UniqueLogsSortDimension dimension);
  // Whole metres from `location` to `pile` (halves away from zero) and
  // " m"; "—" when either is missing.
  static QString pileText(const std::optional<shared_kernel::LatLng>& pile,
                          const std::optional<shared_kernel::LatLng>& location);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  UniqueLogPileLookup _pileOf;
  std::vector<services::UniqueLog> _logs;
  // The pile cell of each row, worked out once per state.
  std::vector<QString> _pileTexts;
  QString _titles[columnCount_];
  QString _recognisedByHint;
  QString _pileHint;
};

}  // namespace ui::workspace
