#pragma once

#include <string>
#include <vector>

#include <QWidget>

#include "state/store.h"

class QToolButton;

namespace ui {

class CountedTextField;
class ReorderableList;

// The contract collection editor: add, reorder and delete the saved
// contract numbers the dashboard offers. The page copies the saved list when
// it is made and keeps its copy in step with every action it dispatches.
class ContractCollectionPage : public QWidget {
  Q_OBJECT
 public:
  explicit ContractCollectionPage(app_state::Store& store, QWidget* parent = nullptr);

  CountedTextField* field() const { return _field; }
  QToolButton* addButton() const { return _add; }
  ReorderableList* list() const { return _list; }
  const std::vector<std::string>& entries() const { return _entries; }

 private:
  void add();
  void move(int from, int to);
  void remove(int row);
  void refresh();

  app_state::Store& _store;
  std::vector<std::string> _entries;
  CountedTextField* _field;
  QToolButton* _add;
  ReorderableList* _list;
};

// The ID collection editor: IDs with their subtitles, which always go in
// pairs (added, moved and deleted together).
class IdCollectionPage : public QWidget {
  Q_OBJECT
 public:
  explicit IdCollectionPage(app_state::Store& store, QWidget* parent = nullptr);

  CountedTextField* idField() const { return _idField; }
  CountedTextField* subtitleField() const { return _subtitleField; }
  QToolButton* addButton() const { return _add; }
  ReorderableList* list() const { return _list; }
  const std::vector<std::string>& ids() const { return _ids; }
  const std::vector<std::string>& subtitles() const { return _subtitles; }

 private:
  void add();
  void move(int from, int to);
  void remove(int row);
  void refresh();

  app_state::Store& _store;
  std::vector<std::string> _ids;
  std::vector<std::string> _subtitles;
  CountedTextField* _idField;
  CountedTextField* _subtitleField;
  QToolButton* _add;
  ReorderableList* _list;
};

}  // namespace ui
