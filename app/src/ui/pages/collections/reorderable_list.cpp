#include "ui/pages/collections/reorderable_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/pages/common/page_widgets.h"

namespace ui {

std::optional<std::pair<int, int>> resolveMove(int from, int to) {
  if (from < to) to -= 1;
  if (from == to) return std::nullopt;
  return std::make_pair(from, to);
}

ReorderableList::ReorderableList(QWidget* parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
  _layout->setContentsMargins(4, 4, 4, 4);
  _layout->setSpacing(4);
  _layout->addStretch();
}

void ReorderableList::setRows(const std::vector<ListRow>& rows) {
  for (auto& row : _rows) delete row.card;
  _rows.clear();
  for (const auto& entry : rows) {
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(card);

    auto* handle = new QLabel;
    handle->setPixmap(icons::dragHandle(palette()).pixmap(24, 24));
    handle->setCursor(Qt::OpenHandCursor);
    handle->installEventFilter(this);
    layout->addWidget(handle);

    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(entry.title);
    title->setAlignment(Qt::AlignCenter);
    texts->addWidget(title);
    if (entry.subtitle) {
      auto* subtitle = new QLabel(*entry.subtitle);
      subtitle->setAlignment(Qt::AlignCenter);
      subtitle->setForegroundRole(QPalette::PlaceholderText);
      texts->addWidget(subtitle);
    }
    layout->addLayout(texts, 1);

    auto* remove = new QToolButton;
    remove->setIcon(icons::bin(palette()));
    remove->setIconSize({24, 24});
    remove->setAutoRaise(true);
    layout->addWidget(remove);
    const int index = static_cast<int>(_rows.size());
    connect(remove, &QToolButton::clicked, this, [this, index] { emit deleteRequested(index); });

    _layout->insertWidget(_layout->count() - 1, card);
    if (isVisible()) card->show();
    _rows.push_back({card, handle, remove, entry.title + (entry.subtitle ? QLatin1Char('\n') + *entry.subtitle : QString())});
  }
  _dragging = -1;
  _dropGap = -1;
  // Lay the new rows out now: a drag measures against their places.
  _layout->activate();
  update();
}

QWidget* ReorderableList::handle(int row) const { return _rows.at(static_cast<std::size_t>(row)).handle; }
QToolButton* ReorderableList::deleteButton(int row) const { return _rows.at(static_cast<std::size_t>(row)).remove; }
QString ReorderableList::rowText(int row) const { return _rows.at(static_cast<std::size_t>(row)).text; }

int ReorderableList::gapAt(int y) const {
  int gap = 0;
  for (const auto& row : _rows) {
    if (y > row.card->geometry().center().y()) ++gap;
  }
  return gap;
}

bool ReorderableList::eventFilter(QObject* watched, QEvent* event) {
  int row = -1;
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    if (_rows[i].handle == watched) row = static_cast<int>(i);
  }
  if (row < 0) return QWidget::eventFilter(watched, event);
  auto* handle = _rows[static_cast<std::size_t>(row)].handle;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        _dragging = row;
        _dropGap = row;
        handle->setCursor(Qt::ClosedHandCursor);
        return true;
      }
      break;
    case QEvent::MouseMove:
      if (_dragging >= 0) {
        _dropGap = gapAt(handle->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()).y());
        update();
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (_dragging >= 0) {
        const int from = _dragging;
        const int to = gapAt(handle->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()).y());
        _dragging = -1;
        _dropGap = -1;
        handle->setCursor(Qt::OpenHandCursor);
        update();
        emit dragFinished(from, to);
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void ReorderableList::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (_dragging < 0 || _dropGap < 0 || _rows.empty()) return;
  // The line where the dragged row will land.
  const int y = _dropGap < static_cast<int>(_rows.size())
                    ? _rows[static_cast<std::size_t>(_dropGap)].card->geometry().top() - 2
                    : _rows.back().card->geometry().bottom() + 2;
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
  painter.drawLine(0, y, width(), y);
}

}  // namespace ui
