/*
 * Shows rows as painted cards and turns mouse gestures on them into signals, without moving or
 * deleting rows itself. The handle and bin are not widgets: layoutCard computes their rectangles,
 * and both the painting and the hit tests use it, so what is drawn is what can be pressed. A press
 * records a row in _dragging or _pressedDelete, moves update _dropGap, and the release clears that
 * state before it emits. Whoever listens changes the data and gives the model new rows.
 */
#include "ui/pages/collections/reorderable_list.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QStyleOptionToolButton>
#include <QStyledItemDelegate>

#include "ui/pages/common/page_widgets.h"

namespace ui {

// Takes a gap counted with the dragged row still in place and gives the position after its
// removal. From 1 to gap 3 yields (1, 2), since taking row 1 out shifts the later rows up; from 3
// to gap 1 stays (3, 1). Gaps 2 and 3 both leave row 2 where it is and yield nothing.
std::optional<std::pair<int, int>> resolveMove(int from, int to) {
  if (from < to) to -= 1;
  if (from == to) return std::nullopt;
  return std::make_pair(from, to);
}

namespace {

constexpr int kIconSize = 24;

// Where the parts of one card go inside the card's rectangle.
struct CardLayout {
  QRect handle;
  QRect remove;
  QRect texts;
};

int margin(const QWidget* widget) { return widget->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, widget); }

int horizontalSpacing(const QWidget* widget) {
  return widget->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
}

int verticalSpacing(const QWidget* widget) {
  return widget->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, widget);
}

// The delete button's size: a flat tool button around the bin icon.
QSize removeButtonSize(const QWidget* widget) {
  // No real button exists, so a style option describes one and the style tells how large it would
  // be.
  QStyleOptionToolButton option;
  option.initFrom(widget);
  option.iconSize = {kIconSize, kIconSize};
  option.toolButtonStyle = Qt::ToolButtonIconOnly;
  option.features = QStyleOptionToolButton::None;
  option.subControls = QStyle::SC_ToolButton;
  option.state |= QStyle::State_AutoRaise;
  return widget->style()->sizeFromContents(QStyle::CT_ToolButton, &option, {kIconSize, kIconSize}, widget);
}

CardLayout layoutCard(const QRect& card, const QWidget* widget) {
  const int m = margin(widget);
  const QRect inner = card.adjusted(m, m, -m, -m);
  const QSize button = removeButtonSize(widget);
  CardLayout layout;
  // Centred in the inner area. With a margin of 9, a card 44 high has an inner area from y 9 to 34
  // and centre 21, so the 24-pixel icon spans 10 to 33, one pixel clear at each end.
  layout.handle = QRect(inner.left() + 1, inner.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
  layout.remove = QRect(QPoint(inner.right() - button.width(), inner.center().y() - button.height() / 2 + 1), button);
  const int spacing = horizontalSpacing(widget);
  // QRect::right() is the last pixel inside the rectangle, hence the added 1 before the spacing.
  // The texts take the width left between handle and bin.
  layout.texts = QRect(QPoint(layout.handle.right() + 1 + spacing, inner.top()),
                       QPoint(layout.remove.left() - 1 - spacing, inner.bottom()));
  return layout;
}

// Paints a row as a card: the handle, the title over the subtitle (dimmed),
// and the bin.
class CardDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QWidget* widget = option.widget;
    const QFontMetrics metrics(option.font);
    int texts = metrics.height();
    // Validity decides, not content: an empty subtitle still reserves its line, and paint tests
    // the same thing.
    if (index.data(models::CollectionListModel::subtitleRole).isValid()) {
      texts += verticalSpacing(widget) + metrics.height();
    }
    // The tallest part sets the height. With a font height of 17, vertical spacing 6, margin 9 and
    // a button 30 high, one line gives 30 + 18 + 2 = 50, and two lines give 40 + 18 + 2 = 60.
    const int content = std::max({texts, kIconSize, removeButtonSize(widget).height()});
    // The frame and the labels' margins add a pixel above and below.
    return {option.rect.width(), content + 2 * margin(widget) + 2};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QWidget* widget = option.widget;
    const QPalette& palette = option.palette;
    // The view uses this painter for other rows too, so the font and pen set here are restored at
    // the end.
    painter->save();
    painter->fillRect(option.rect, palette.base());
    QStyleOptionFrame frame;
    frame.initFrom(widget);
    frame.rect = option.rect;
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    frame.state = QStyle::State_None;
    widget->style()->drawPrimitive(QStyle::PE_Frame, &frame, painter, widget);

    const CardLayout layout = layoutCard(option.rect, widget);
    icons::dragHandle(palette).paint(painter, layout.handle);
    // Shrinks the button's area to the icon's size. For a width of 31 it takes 3 off the left and
    // 4 off the right, leaving 24; the added 1 absorbs the odd pixel.
    icons::bin(palette).paint(painter, layout.remove.adjusted(
                                           (layout.remove.width() - kIconSize) / 2, (layout.remove.height() - kIconSize) / 2,
                                           -(layout.remove.width() - kIconSize + 1) / 2,
                                           -(layout.remove.height() - kIconSize + 1) / 2));

    const QString title = index.data(models::CollectionListModel::titleRole).toString();
    const QVariant subtitle = index.data(models::CollectionListModel::subtitleRole);
    const QFontMetrics metrics(option.font);
    painter->setFont(option.font);
    if (!subtitle.isValid()) {
      painter->setPen(palette.color(QPalette::WindowText));
      painter->drawText(layout.texts, Qt::AlignCenter, title);
    } else {
      const int spacing = verticalSpacing(widget);
      const int height = 2 * metrics.height() + spacing;
      // Centres both lines as one block: 40 pixels of text in an area 42 high starts 1 pixel down.
      const int top = layout.texts.top() + (layout.texts.height() - height) / 2;
      const QRect first(layout.texts.left(), top, layout.texts.width(), metrics.height());
      const QRect second(layout.texts.left(), top + metrics.height() + spacing, layout.texts.width(), metrics.height());
      painter->setPen(palette.color(QPalette::WindowText));
      painter->drawText(first, Qt::AlignCenter, title);
      painter->setPen(palette.color(QPalette::PlaceholderText));
      painter->drawText(second, Qt::AlignCenter, subtitle.toString());
    }
    painter->restore();
  }
};

}  // namespace

ReorderableList::ReorderableList(QWidget* parent) : QListView(parent), _rows(new models::CollectionListModel(this)) {
  setModel(_rows);
  setItemDelegate(new CardDelegate(this));
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(false);
  // Selection, editing and focus are all off, which leaves the handle and the bin as the parts a
  // press acts on.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::NoFocus);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setResizeMode(QListView::Adjust);
  // 4 px between the cards and around them, as the cards of a layout.
  setSpacing(2);
  setViewportMargins(2, 2, 2, 2);
  // Without tracking, moves arrive only while a button is held, and the open hand would not appear
  // on hover.
  setMouseTracking(true);
  // A reset (the rows follow the state) ends a drag under way.
  connect(_rows, &QAbstractItemModel::modelReset, this, [this] { endDrag(); });
}

int ReorderableList::rowCount() const { return _rows->rowCount(); }

QString ReorderableList::rowText(int row) const { return _rows->index(row).data().toString(); }

// In viewport coordinates like the mouse positions, so it moves with scrolling.
QRect ReorderableList::handleRect(int row) const { return layoutCard(visualRect(_rows->index(row)), this).handle; }

QRect ReorderableList::deleteRect(int row) const { return layoutCard(visualRect(_rows->index(row)), this).remove; }

// Counts the rows whose centre lies above y. The result runs from 0, before the first row, to
// rowCount(), after the last.
int ReorderableList::gapAt(int y) const {
  int gap = 0;
  for (int row = 0; row < rowCount(); ++row) {
    if (y > visualRect(_rows->index(row)).center().y()) ++gap;
  }
  return gap;
}

// Finds the card under the pointer, then tests only the part chosen by the member pointer; a
// position between cards or elsewhere on one gives -1.
int ReorderableList::rowAt(const QPoint& position, QRect (ReorderableList::*part)(int) const) const {
  const int row = indexAt(position).row();
  return row >= 0 && (this->*part)(row).contains(position) ? row : -1;
}

// Also runs on a model reset, when the remembered row numbers may no longer name the same rows.
void ReorderableList::endDrag() {
  _dragging = -1;
  _dropGap = -1;
  _pressedDelete = -1;
  viewport()->unsetCursor();
  viewport()->update();
}

void ReorderableList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint position = event->position().toPoint();
    if (const int row = rowAt(position, &ReorderableList::handleRect); row >= 0) {
      _dragging = row;
      // Starts at the row's own gap, so the drop line appears there until the pointer moves.
      _dropGap = row;
      viewport()->setCursor(Qt::ClosedHandCursor);
      event->accept();
      return;
    }
    if (const int row = rowAt(position, &ReorderableList::deleteRect); row >= 0) {
      _pressedDelete = row;
      event->accept();
      return;
    }
  }
  QListView::mousePressEvent(event);
}

void ReorderableList::mouseMoveEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  // A drag takes over every move, so the hover cursor below does not replace the closed hand.
  if (_dragging >= 0) {
    _dropGap = gapAt(position.y());
    viewport()->update();
    event->accept();
    return;
  }
  // The handle shows that it can be taken.
  if (rowAt(position, &ReorderableList::handleRect) >= 0) {
    viewport()->setCursor(Qt::OpenHandCursor);
  } else {
    viewport()->unsetCursor();
  }
  QListView::mouseMoveEvent(event);
}

void ReorderableList::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  if (_dragging >= 0) {
    // Copied first, because endDrag sets _dragging back to -1. The drag ends before the signal, so
    // a listener that changes the rows at once finds no drag under way.
    const int from = _dragging;
    // A click on the handle without moving gives the row's own gap or the next one, and
    // resolveMove treats both as no move.
    const int to = gapAt(position.y());
    endDrag();
    emit dragFinished(from, to);
    event->accept();
    return;
  }
  if (_pressedDelete >= 0) {
    const int row = _pressedDelete;
    _pressedDelete = -1;
    event->accept();
    // Deletes only when the release is on the same bin as the press; sliding off it cancels.
    if (rowAt(position, &ReorderableList::deleteRect) == row) emit deleteRequested(row);
    return;
  }
  QListView::mouseReleaseEvent(event);
}

void ReorderableList::paintEvent(QPaintEvent* event) {
  // The cards are painted first, so the line lies over them, and the base class is done with the
  // viewport before a second painter opens on it.
  QListView::paintEvent(event);
  if (_dragging < 0 || _dropGap < 0 || rowCount() == 0) return;
  // The line where the dragged row will land.
  const int y = _dropGap < rowCount() ? visualRect(_rows->index(_dropGap)).top() - 2
                                      : visualRect(_rows->index(rowCount() - 1)).bottom() + 2;
  QPainter painter(viewport());
  painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
  painter.drawLine(0, y, viewport()->width(), y);
}

}  // namespace ui
