#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

class QVBoxLayout;
class QToolButton;

namespace ui {

// Where a finished drag puts a row: `to` counts in the list as it stood
// before the move (the dragged row still in place), so a row dragged below
// itself lands one place higher. None when the row stays where it is.
std::optional<std::pair<int, int>> resolveMove(int from, int to);

// One row of a ReorderableList: a title and an optional second line.
struct ListRow {
  QString title;
  std::optional<QString> subtitle{};
};

// A list of cards, each with a drag handle at its start, its text in the
// middle and a delete button at its end. A drag starts on the handle at
// once (no long press); the list itself changes nothing, it reports.
class ReorderableList : public QWidget {
  Q_OBJECT
 public:
  explicit ReorderableList(QWidget* parent = nullptr);

  void setRows(const std::vector<ListRow>& rows);
  int rowCount() const { return static_cast<int>(_rows.size()); }
  QWidget* handle(int row) const;
  QToolButton* deleteButton(int row) const;
  QString rowText(int row) const;

 signals:
  // A drag of row `from` ended at gap `to` (0 = above the first row,
  // rowCount() = below the last).
  void dragFinished(int from, int to);
  void deleteRequested(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int gapAt(int y) const;

  struct Row {
    QWidget* card;
    QWidget* handle;
    QToolButton* remove;
    QString text;
  };
  QVBoxLayout* _layout;
  std::vector<Row> _rows;
  int _dragging = -1;
  int _dropGap = -1;
};

}  // namespace ui
