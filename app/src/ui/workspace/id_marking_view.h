#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "shared_kernel/harvest_object.h"
#include "shared_kernel/marking.h"
#include "ui/workspace/workspace_services.h"

class QLabel;
class QListView;
#include <QMessageBox>
class QStackedWidget;

namespace services {
class ObjectMarking;
}
namespace ui::models {
class MarkingListModel;
}

namespace ui::workspace {

// The printer's font family, carried with the program.
inline constexpr const char* kPrinterFontFamily = "quarnel";

// A text that others follow: current() and changed(text), emitted only when
// the text differs.
class TextHolder : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const QString& current() const { return _text; }
  void set(const QString& text);

 signals:
  void changed(const QString& text);

 private:
  QString _text;
};

// The line edit of a PixelInputField: its text in the printer's font, the
// whole field drawn slanted around its bottom-left corner.
class SkewedLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  // How far the top edge leans right per pixel of height.
  static constexpr double kShear = -0.18;
  using QLineEdit::QLineEdit;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One row of the marking in the printer's font under its label. It shows
// and follows an outside text; with a change callback it is editable (each
// edit by the operator is handed over), without one it is read-only.
class PixelInputField : public QWidget {
  Q_OBJECT
 public:
  PixelInputField(const QString& label, TextHolder* outside, std::function<void(const QString&)> onChanged,
                  QWidget* parent = nullptr);

  QLineEdit* edit() const { return _edit; }
  QLabel* label() const { return _label; }
  void setLabel(const QString& label);
  // Follows another outside text from now on.
  void setOutside(TextHolder* outside);

 private:
  // Takes the outside text unless the field already shows it (so typing
  // keeps the caret where it is).
  void follow();

  QLabel* _label;
  SkewedLineEdit* _edit;
  QPointer<TextHolder> _outside;
  QMetaObject::Connection _following;
};

// A tree's cross-section: a brown disc with a lighter face, the upper field
// above the lower one inside it.
class TreeContainer : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 170;
  static constexpr int kRing = 5;
  TreeContainer(QWidget* upper, QWidget* lower, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Paints one marking card (tag chip, "Pending" while unfinished, start time,
// delete button) and reports a press of its delete button.
class MarkingCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static QRect deleteButtonRect(const QRect& card);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 signals:
  void deleteRequested(int row);

 private:
  // The delete button's icon in the colour it was last painted in, kept: an
  // icon made anew at each paint would leave a new entry in the toolkit's
  // pixmap cache each time.
  mutable QIcon _bin;
  mutable QColor _binColour;
};

// The markings already made on the object and sub-object, with delete
// (after a confirmation).
class MarkingList : public QWidget {
  Q_OBJECT
 public:
  MarkingList(services::ObjectMarking& marking, foundation::Logger& log, QWidget* parent = nullptr);
  ~MarkingList() override;

  const std::vector<shared_kernel::Marking>& markings() const;
  QListView* list() const { return _list; }
  QLabel* emptyLabel() const { return _empty; }
  // The open delete confirmation, if any.
  QMessageBox* confirmation() const { return _confirmation; }

 signals:
  void markingsChanged();

 private:
  QCoro::Task<> confirmDelete(shared_kernel::Marking marking);
  void render();

  services::ObjectMarking& _marking;
  foundation::Logger& _log;
  models::MarkingListModel* _model;
  QStackedWidget* _stack;
  QLabel* _empty;
  QListView* _list;
  QPointer<QMessageBox> _confirmation;
};

// The first tab of the workspace: the two rows the next unique-log print
// puts on a log (row 1, editable, and the tag drawn so that the pair is new
// for the object), published as the marking text, and the markings made.
class IdMarkingView : public QWidget {
  Q_OBJECT
 public:
  IdMarkingView(const WorkspaceServices& services, const shared_kernel::HarvestObjectSession& session,
                QWidget* parent = nullptr);
  ~IdMarkingView() override;

  PixelInputField* row1Field() const { return _row1Field; }
  PixelInputField* tagField() const { return _tagField; }
  MarkingList* markingList() const { return _list; }

 signals:
  // The start has published its first pair, or ended without one.
  void started();

 private:
  QCoro::Task<> start();
  QCoro::Task<> editRow1(QString text);
  void fail(const std::string& what, const std::exception& error, const QString& shown);

  WorkspaceServices _services;
  shared_kernel::HarvestObjectSession _session;
  services::ObjectMarking* _marking;
  TextHolder* _row1;
  TextHolder* _tag;
  PixelInputField* _row1Field;
  PixelInputField* _tagField;
  MarkingList* _list;
};

}  // namespace ui::workspace
