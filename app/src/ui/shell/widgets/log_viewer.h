#pragma once

#include <QDialog>
#include <QString>

#include "shared_kernel/date_time.h"
#include "state/store.h"
#include "ui/models/log_table_model.h"

class QTableView;

namespace ui::shell {

// A log time as local date and time, "2024-03-05 07:08:09.123", with three
// more digits when the microseconds are not 0 ("…:09.123456").
using models::formatLogTime;

// The on-screen log: one row per entry (time, tag, message), oldest first,
// opened scrolled to the newest; follows the log while open through a
// LogTableModel fed from the log slice. Only its OK
// button (or Escape) closes it.
class LogViewer : public QDialog {
  Q_OBJECT

 public:
  LogViewer(app_state::Store& store, QWidget* parent = nullptr);

  QTableView* table() const { return _table; }
  models::LogTableModel* rows() const { return _rows; }

 private:
  void showEntries(const app_state::LogStatePtr& log);

  models::LogTableModel* _rows;
  QTableView* _table;
};

// Opens the log viewer over `parent`; it deletes itself when closed.
LogViewer* showLog(app_state::Store& store, QWidget* parent);

}  // namespace ui::shell
