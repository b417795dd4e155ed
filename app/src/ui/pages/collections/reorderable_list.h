#pragma once

#include <optional>
#include <utility>

#include <QListView>
#include <QRect>
#include <QString>

#include "ui/models/collection_list_model.h"

namespace ui {

// Where a finished drag puts a row: `to` counts in the list as it stood
// before the move (the dragged row still in place), so a row dragged below
// itself lands one place higher. None when the row stays where it is.
std::optional<std::pair<int, int>> resolveMove(int from, int to);

using models::ListRow;

// A list of cards over a CollectionListModel, each with a drag handle at its
// start, its text in the middle and a delete button at its end. A drag
// starts on the handle at once (no long press); the list itself changes
// nothing, it reports.
class ReorderableList : public QListView {
  Q_OBJECT
 public:
  explicit ReorderableList(QWidget* parent = nullptr);

  // The rows shown; the list shows whatever its model holds.
  models::CollectionListModel* rows() const { return _rows; }

  int rowCount() const;
  QString rowText(int row) const;
  // Where a row's drag handle and delete button are, in viewport coordinates.
  QRect handleRect(int row) const;
  QRect deleteRect(int row) const;

 signals:
  // A drag of row `from` ended at gap `to` (0 = above the first row,
  // rowCount() = below the last).
  void dragFinished(int from, int to);
  void deleteRequested(int row);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int gapAt(int y) const;
  int rowAt(const QPoint& position, QRect (ReorderableList::*part)(int) const) const;
  void endDrag();

  models::CollectionListModel* _rows;
  int _dragging = -1;
  int _dropGap = -1;
  int _pressedDelete = -1;
};

}  // namespace ui
