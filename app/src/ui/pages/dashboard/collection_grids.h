#pragma once

#include <string>
#include <vector>

#include <QScrollArea>
#include <QString>

#include "state/store.h"

class QGridLayout;
class QPushButton;

namespace ui {

// The dashboard's contract grid. It copies the saved contract list when it
// is made and shows its own copy; a tap on a tile makes the tile's number
// the current contractor and puts the previous contractor on the tile, in
// the saved list too.
class ContractorGrid : public QScrollArea {
  Q_OBJECT
 public:
  explicit ContractorGrid(app_state::Store& store, QWidget* parent = nullptr);

  const std::vector<std::string>& entries() const { return _entries; }
  QPushButton* tile(int index) const;

 private:
  void rebuild();
  void tap(std::size_t index);
  void markSelected();

  app_state::Store& _store;
  std::vector<std::string> _entries;
  QGridLayout* _grid;
};

// The dashboard's ID grid: each tile an ID with its subtitle; a tap makes the
// tile's ID the current marking ID.
class IdGrid : public QScrollArea {
  Q_OBJECT
 public:
  explicit IdGrid(app_state::Store& store, QWidget* parent = nullptr);

  QPushButton* tile(int index) const;

 private:
  QGridLayout* _grid;
  std::vector<QString> _ids;
};

}  // namespace ui
