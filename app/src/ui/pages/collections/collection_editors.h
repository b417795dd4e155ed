#pragma once

#include <string>
#include <vector>

#include <QWidget>

#include "state/store.h"
#include "ui/view_model_connector.h"

class QToolButton;

namespace ui {

class CountedTextField;
class ReorderableList;

// What the contract collection editor lists: the saved contract numbers.
struct ContractCollectionViewModel {
  std::vector<std::string> entries{};

  bool operator==(const ContractCollectionViewModel&) const = default;
  static ContractCollectionViewModel from(const app_state::AppState& state);
};

// What the ID collection editor lists: the saved IDs, each with its
// subtitle ("" where a damaged saved state lacks it).
struct IdCollectionViewModel {
  std::vector<std::string> ids{};
  std::vector<std::string> subtitles{};

  bool operator==(const IdCollectionViewModel&) const = default;
  static IdCollectionViewModel from(const app_state::AppState& state);
};

// The contract collection editor: add, reorder and delete the saved
// contract numbers the dashboard offers. The list follows the saved
// collection; every change is an action.
class ContractCollectionPage : public QWidget {
  Q_OBJECT
 public:
  explicit ContractCollectionPage(app_state::Store& store, QWidget* parent = nullptr);

  CountedTextField* field() const { return _field; }
  QToolButton* addButton() const { return _add; }
  ReorderableList* list() const { return _list; }
  const std::vector<std::string>& entries() const { return _model->current().entries; }

 private:
  void add();
  void move(int from, int to);
  void remove(int row);
  void render(const ContractCollectionViewModel& model);

  app_state::Store& _store;
  CountedTextField* _field;
  QToolButton* _add;
  ReorderableList* _list;
  ViewModelConnector<ContractCollectionViewModel>* _model = nullptr;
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
  const std::vector<std::string>& ids() const { return _model->current().ids; }
  const std::vector<std::string>& subtitles() const { return _model->current().subtitles; }

 private:
  void add();
  void move(int from, int to);
  void remove(int row);
  void render(const IdCollectionViewModel& model);

  app_state::Store& _store;
  CountedTextField* _idField;
  CountedTextField* _subtitleField;
  QToolButton* _add;
  ReorderableList* _list;
  ViewModelConnector<IdCollectionViewModel>* _model = nullptr;
};

}  // namespace ui
