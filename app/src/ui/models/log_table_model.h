#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "shared_kernel/date_time.h"
#include "state/slices/log_state.h"

namespace ui::models {

// A log time as local date and time, "2024-03-05 07:08:09.123", with three
// more digits when the microseconds are not 0 ("…:09.123456").
QString formatLogTime(const shared_kernel::DateTime& time);

// The on-screen log as a table: one row per entry, oldest first, with the
// columns time, tag and message. Read only.
class LogTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { timeColumn = 0, tagColumn = 1, messageColumn = 2, columnCount_ = 3 };

  explicit LogTableModel(QObject* parent = nullptr);

  // Shows `entries`. Entries added at the end arrive as inserted rows, so a
  // view keeps its place; any other change resets the model.
  void setEntries(const std::vector<app_state::LogEntry>& entries);
  // Looks the column titles up again (after a language switch).
  void relabel();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<app_state::LogEntry> _entries;
  QString _titles[columnCount_];
};

}  // namespace ui::models
