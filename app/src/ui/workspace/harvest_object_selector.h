#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDialog>
#include <QStyledItemDelegate>
#include <qcoro/qcorotask.h>

#include "services/harvest_object/active_harvest_session.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ui::workspace {

class HarvestObjectListModel;

// What the operator chose: a harvest object, and one of its sub-objects or
// none for the entire object.
struct HarvestObjectChoice {
  std::int64_t objectId = 0;
  std::optional<std::int64_t> subObjectId;
  friend bool operator==(const HarvestObjectChoice&, const HarvestObjectChoice&) = default;
};

// Paints one object card of the object step: avatar, name, contract number,
// the sub-object count, and a chevron (with sub-objects) or a "Select"
// button (without). A click anywhere on the card chooses it.
class HarvestObjectCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One tile of the sub-object step; a click chooses it.
class SubObjectTile : public QFrame {
  Q_OBJECT
 public:
  SubObjectTile(const QString& title, const QString& subtitle, bool entire, QWidget* parent = nullptr);
  void setChosen(bool chosen);
  bool chosen() const { return _chosen; }
  QString title() const;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool _chosen = false;
  QLabel* _avatar;
  QLabel* _title;
  QLabel* _check;
};

// The modal dialog in which the operator picks the harvest object (and
// optionally a sub-object) the machine works on. It lists the objects of the
// local mirror as they were when it opened, searchable, and gives the ids of
// the choice; it saves nothing itself. Opened with open(); choose() awaits
// it and gives none when it was closed any other way than by a choice.
class HarvestObjectSelectorDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 520;
  static constexpr int kMaxHeight = 640;

  HarvestObjectSelectorDialog(services::ActiveHarvestSession& session, QWidget* parent = nullptr);
  ~HarvestObjectSelectorDialog() override;

  // Opens a dialog over `parent` and completes when it closes.
  static QCoro::Task<std::optional<HarvestObjectChoice>> choose(services::ActiveHarvestSession& session,
                                                                QWidget* parent);

  const std::optional<HarvestObjectChoice>& result() const { return _result; }

  // What is on screen, for tests and screenshots.
  enum class View { loading, error, empty, objects, noResults, subObjects };
  View view() const;
  QLineEdit* searchField() const { return _search; }
  QListView* objectList() const { return _list; }
  HarvestObjectListModel* model() const { return _model; }
  QLabel* titleLabel() const { return _title; }
  QLabel* messageLabel() const { return _noResults; }
  QLabel* errorText() const { return _errorText; }
  QPushButton* retryButton() const { return _retry; }
  QPushButton* confirmButton() const { return _confirm; }
  QPushButton* cancelButton() const { return _cancel; }
  QToolButton* backButton() const { return _back; }
  QToolButton* closeButton() const { return _close; }
  const std::vector<SubObjectTile*>& subObjectTiles() const { return _tiles; }

  // The dialog's own steps, as the buttons run them.
  void selectObject(int row);
  void goBack();
  void confirmSelection();

 private:
  QCoro::Task<> load();
  // The views of the content stack: loading, error, empty, the list, no
  // results and the sub-object tiles.
  void buildContent();
  // The footer, the dialog's layout and what its controls do.
  void layOutAndConnect(QHBoxLayout* header, QFrame* divider);
  void render();
  void relabel();
  void buildSubObjectTiles();
  void finishWith(std::optional<HarvestObjectChoice> result);

  services::ActiveHarvestSession& _session;
  std::optional<QString> _error;
  bool _loading = true;
  std::optional<services::HarvestObjectWithSubObjects> _selected;
  std::optional<std::int64_t> _chosenSubObject;
  std::optional<HarvestObjectChoice> _result;
  int _generation = 0;

  QToolButton* _back;
  QLabel* _headIcon;
  QLabel* _title;
  QLabel* _subtitle;
  QToolButton* _close;
  QLineEdit* _search;
  QStackedWidget* _content;
  QWidget* _loadingView;
  QWidget* _errorView;
  QLabel* _errorHeading;
  QLabel* _errorText;
  QPushButton* _retry;
  QWidget* _emptyView;
  QLabel* _emptyHeading;
  QLabel* _emptyHint;
  QListView* _list;
  HarvestObjectListModel* _model;
  QLabel* _noResults;
  QWidget* _subObjectView;
  QVBoxLayout* _tileColumn;
  std::vector<SubObjectTile*> _tiles;
  QWidget* _footer;
  QPushButton* _cancel;
  QPushButton* _confirm;
};

}  // namespace ui::workspace
