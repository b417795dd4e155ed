#pragma once

#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include "services/unique_logs/unique_logs_bloc.h"
#include "ui/workspace/unique_logs/gauge_bar.h"
#include "ui/workspace/unique_logs/unique_log_list_model.h"

namespace shared_theme {
class SwitchButton;
}

namespace ui::workspace {

// The sheet of the object map card: the finder's unique logs as a table
// filling the width and, in a column 200 wide on the right, the "Track
// Position" switch, the gauge of how many nearby logs are unique and the
// caption. Rebuilt from every state of the finder; it keeps nothing of its
// own but the table's sort indicator.
//
// A tap on a sortable column header sends UniqueLogsSortEvent (the column
// already sorted flips its direction, another one starts ascending); the
// switch sends UniqueLogsPositionTrackingPausedEvent (off pauses).
class UniqueLogList : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSideWidth = 200;
  // Widths of the figure columns: their title and the sort mark, within
  // these bounds.
  static constexpr int kNarrowest = 44;
  static constexpr int kWidest = 110;
  static constexpr int kTitlePadding = 36;
  // "Recognised by" takes what its cells need within these bounds, less
  // when the columns that identify a log would not all be in view (its
  // text then wraps and the rows grow), and the rest of the width when the
  // table is wider than its columns.
  static constexpr int kRecognisedNarrowest = 120;
  static constexpr int kRecognisedWidest = 320;
  // Above and below a row's wrapped text together.
  static constexpr int kRowPadding = 8;
  // The columns from the left: those that identify a log (rank, log,
  // "Recognised by", pile) first and always in view at the left edge; the
  // figures after them, scrolled to when the table is narrow.
  static constexpr UniqueLogListModel::Column kColumnOrder[] = {
      UniqueLogListModel::idColumn,     UniqueLogListModel::logColumn,  UniqueLogListModel::recognisedByColumn,
      UniqueLogListModel::pileColumn,   UniqueLogListModel::lengthColumn, UniqueLogListModel::buttColumn,
      UniqueLogListModel::midColumn,    UniqueLogListModel::topColumn};

  UniqueLogList(services::UniqueLogsBloc& finder, UniqueLogPileLookup pileOf, QWidget* parent = nullptr);
  ~UniqueLogList() override;

  QTableView* table() const { return _table; }
  UniqueLogListModel* model() const { return _model; }
  shared_theme::SwitchButton* trackSwitch() const { return _track; }
  GaugeBar* gauge() const { return _gauge; }

  // The sort indicator: "Recognised by", descending, when the list is made.
  int sortColumn() const { return _sortColumn; }
  bool sortAscending() const { return _sortAscending; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showState(const services::UniqueLogsState& state);
  void headerTapped(int column);
  void trackToggled(bool on);
  void relabel();
  // Gives "Recognised by" its width for the table's present width; out of
  // sight (the sheet holding the list collapsed), when the list is shown.
  void fitColumns();
  // Makes the rows as tall as the wrapped recognition texts need in a
  // column `recognisedWidth` wide, at least kMinimumTarget.
  void fitRows(int recognisedWidth);
  bool eventFilter(QObject* watched, QEvent* event) override;

  QPointer<services::UniqueLogsBloc> _finder;
  UniqueLogListModel* _model = nullptr;
  QTableView* _table = nullptr;
  shared_theme::SwitchButton* _track = nullptr;
  QLabel* _trackLabel = nullptr;
  GaugeBar* _gauge = nullptr;
  QLabel* _caption = nullptr;
  int _sortColumn = UniqueLogListModel::recognisedByColumn;
  bool _sortAscending = false;
  bool _fitWhenShown = false;
  // The width "Recognised by" needs for its title, by font and title.
  QFont _titleFont;
  QString _title;
  int _titleWidth = 0;
};

}  // namespace ui::workspace
