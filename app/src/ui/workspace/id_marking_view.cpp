/*
 * Shows a drawn tree disc on which the operator edits the first row of a marking text beside its
 * tag, and under it a list of markings that can be deleted. Both texts live in TextHolder objects:
 * a change to a holder flows into its input field, while typing is written to the holder and sent
 * to ObjectMarking, whose answer becomes the new tag. The list is refilled when the service
 * signals markingsChanged. Waiting work runs in detached coroutines, which check through a
 * QPointer that their widget still exists before touching it again.
 */
#include "ui/workspace/id_marking_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "i18n/texts.h"
#include "services/harvest_object/object_marking.h"
#include "shared_theme/app_theme.h"
#include "ui/models/marking_list_model.h"
#include "ui/pages/common/dialog_wait.h"
#include "ui/workspace/workspace_icons.h"
#include "ui/shell/widgets/message_bars.h"

namespace ui::workspace {
namespace {

// The wood of the disc and the ink of the rows.
const QColor kBark(0x6d, 0x4c, 0x41);
const QColor kWood(0xd7, 0xb9, 0x8e);
// Lies behind editable fields only; a read-only field stays transparent, so the wood shows
// through.
const QColor kFieldBack(0xe8, 0xd3, 0xb0);

const shared_theme::ColorRoles& colours() { return shared_theme::AppTheme::current().colors(); }

// Does nothing when no message bars are found for the widget, so callers also write the failure to
// the log.
void showError(QWidget* widget, const QString& text) {
  if (auto* bars = ui::shell::MessageBars::of(widget)) {
    bars->show(ui::shell::MessageBar{text, ui::shell::MessageKind::error, ui::shell::MessageBar::kDefaultDuration});
  }
}

}  // namespace

void TextHolder::set(const QString& text) {
  // An unchanged text emits nothing, so setting the same value twice, or echoing a field's own
  // edit, ends here.
  if (text == _text) return;
  _text = text;
  emit changed(_text);
}

// ---- PixelInputField ----

void SkewedLineEdit::paintEvent(QPaintEvent*) {
  // The base class paint is not called: background, text and caret all come from here, so that
  // they share one slant.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Slanted around the bottom-left corner.
  QTransform shear;
  // The last transform added is applied to a point first: up by the height, sheared, then back
  // down. A point at y moves sideways by kShear * (y - height()), so the bottom edge stays where
  // it is.
  shear.translate(0, height());
  shear.shear(kShear, 0);
  shear.translate(0, -height());
  p.setTransform(shear);
  const QRect area = rect();
  if (!isReadOnly()) {
    p.setPen(Qt::NoPen);
    p.setBrush(kFieldBack);
    p.drawRoundedRect(QRectF(area).adjusted(0, 2, -8, -2), 4, 4);
  }
  const QFontMetrics metrics(font());
  const int left = 8;
  // Centres the line of text vertically. With height 44, ascent 28 and descent 8 the baseline is
  // (44 + 28 - 8) / 2 = 32, so the glyphs span 4 to 40 around the middle at 22.
  const int baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
  p.setPen(Qt::black);
  p.setFont(font());
  p.drawText(QPoint(left, baseline), text());
  if (hasFocus() && !isReadOnly()) {
    // The caret stands after the width of the text before the cursor, counted from the same left
    // inset at which the text is drawn.
    const int x = left + metrics.horizontalAdvance(text().left(cursorPosition()));
    p.setPen(QPen(kBark, 2));
    p.drawLine(QPointF(x + 1, height() / 2.0 - 10), QPointF(x + 1, height() / 2.0 + 10));
  }
}

PixelInputField::PixelInputField(const QString& label, TextHolder* outside,
                                 std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent) {
  _label = new QLabel(label, this);
  QFont labelFont = _label->font();
  labelFont.setItalic(true);
  labelFont.setPixelSize(11);
  _label->setFont(labelFont);
  _label->setStyleSheet(QStringLiteral("color: %1;").arg(shared_theme::cssColor(kBark)));
  // The sheared row leans right at its top; the label follows it.
  _label->setIndent(10);
  _edit = new SkewedLineEdit(this);
  QFont printer(QString::fromLatin1(kPrinterFontFamily));
  printer.setPixelSize(30);
  printer.setWeight(QFont::Thin);
  printer.setItalic(true);
  _edit->setFont(printer);
  _edit->setFrame(false);
  _edit->setFixedHeight(44);
  QPalette palette = _edit->palette();
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
  // An empty onChanged is what makes a field read-only: it is then disabled too and gets no field
  // background.
  const bool editable = static_cast<bool>(onChanged);
  palette.setColor(QPalette::Base, editable ? kFieldBack : QColor(Qt::transparent));
  palette.setColor(QPalette::Disabled, QPalette::Base, QColor(Qt::transparent));
  _edit->setPalette(palette);
  _edit->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  if (editable) {
    // Edits by the operator only; texts set from outside are not handed back.
    connect(_edit, &QLineEdit::textEdited, this, [onChanged](const QString& text) { onChanged(text); });
  } else {
    _edit->setReadOnly(true);
    _edit->setEnabled(false);
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_label);
  column->addWidget(_edit);
  // Must come last, because it fills _edit at once from the holder.
  setOutside(outside);
}

void PixelInputField::setLabel(const QString& label) { _label->setText(label); }

// Switches the field to another holder. The old connection is dropped first, otherwise the field
// would go on following both. A null holder is allowed and blanks the field.
void PixelInputField::setOutside(TextHolder* outside) {
  disconnect(_following);
  _outside = outside;
  if (outside) _following = connect(outside, &TextHolder::changed, this, [this] { follow(); });
  follow();
}

void PixelInputField::follow() {
  const QString outside = _outside ? _outside->current() : QString();
  // While the operator types, the holder already carries the same text, so returning here keeps
  // the cursor in place. Without it, each keystroke in the middle of the text would throw the
  // cursor to the end.
  if (outside == _edit->text()) return;
  _edit->setText(outside);
  _edit->setCursorPosition(static_cast<int>(outside.size()));
}

// ---- TreeContainer ----

TreeContainer::TreeContainer(QWidget* upper, QWidget* lower, QWidget* parent) : QWidget(parent) {
  setFixedSize(kSize, kSize);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kRing + 28, kRing + 6, kRing + 12, kRing + 6);
  column->setSpacing(0);
  column->addStretch();
  column->addWidget(upper, 0, Qt::AlignLeft);
  column->addSpacing(10);
  column->addWidget(lower, 0, Qt::AlignLeft);
  column->addStretch();
  // The layout margins add up to (kRing + 28) + (kRing + 12) = 2 * kRing + 40, so this limit is
  // exactly the width left between them. Change both together.
  upper->setMaximumWidth(kSize - 2 * kRing - 40);
  lower->setMaximumWidth(kSize - 2 * kRing - 40);
}

void TreeContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBark);
  p.drawEllipse(QRectF(0, 0, kSize, kSize));
  // The wood is painted over the full bark disc and inset by kRing, which leaves a bark rim of
  // that thickness.
  p.setBrush(kWood);
  p.drawEllipse(QRectF(kRing, kRing, kSize - 2 * kRing, kSize - 2 * kRing));
  // A few year rings.
  p.setBrush(Qt::NoBrush);
  QColor ring = kBark;
  ring.setAlpha(40);
  p.setPen(QPen(ring, 1));
  // Radii run 20, 36, 52 and so on, and stop before the inner edge of the bark rim.
  for (int r = 20; r < kSize / 2 - kRing; r += 16) p.drawEllipse(QPointF(kSize / 2.0, kSize / 2.0), r, r);
}

// ---- MarkingList ----

namespace {
constexpr int kMarkingCardHeight = 44;
constexpr int kMarkingGap = 6;

// Adds 5 pixels on either side of the text and centres a height of 20 on centreY. The metrics must
// belong to the font the painter uses. A text 30 wide at left 8 gives a chip 40 wide whose right()
// is 47.
QRect chipRect(const QFontMetrics& metrics, const QString& text, int left, int centreY) {
  return QRect(left, centreY - 10, metrics.horizontalAdvance(text) + 10, 20);
}
}  // namespace

// Takes the whole item rectangle, gap included, and removes the gap itself; passing an already
// shortened card would shift the button. For an item 50 high, h is 44 and the button starts 7
// below the top. Painting, clicks and tooltips share this, so the icon and its hit area stay
// together.
QRect MarkingCardDelegate::deleteButtonRect(const QRect& card) {
  const int h = card.height() - kMarkingGap;
  return QRect(card.right() - 2 - 30, card.top() + (h - 30) / 2, 30, 30);
}

void MarkingCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cast needs the view to sit directly on a MarkingListModel; a proxy model in between would
  // make it invalid.
  const auto* model = static_cast<const models::MarkingListModel*>(index.model());
  const auto& marking = model->markings()[static_cast<std::size_t>(index.row())];
  const auto& c = colours();
  const auto& theme = shared_theme::AppTheme::current();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect card = option.rect.adjusted(0, 0, 0, -kMarkingGap);
  painter->setPen(QPen(c.outlineVariant, 1));
  painter->setBrush(c.surfaceContainerHigh);
  painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  QFont small = theme.textStyle(shared_theme::TextStyle::labelMedium);
  small.setPixelSize(11);
  painter->setFont(small);
  const QFontMetrics metrics(small);
  int x = card.left() + 8;
  const int centre = card.center().y();
  const QString tag = QString::fromStdString(marking.markingRow2);
  QRect chip = chipRect(metrics, tag, x, centre);
  painter->setPen(Qt::NoPen);
  painter->setBrush(c.primaryContainer);
  painter->drawRoundedRect(chip, 8, 8);
  painter->setPen(c.onPrimaryContainer);
  painter->drawText(chip, Qt::AlignCenter, tag);
  x = chip.right() + 6;
  // A marking without a completion time gets a second chip, and the time text moves right to make
  // room.
  if (!marking.markingCompletedAt) {
    const QString pending = i18n::t("marking.pending");
    chip = chipRect(metrics, pending, x, centre);
    painter->setPen(Qt::NoPen);
    painter->setBrush(c.tertiaryContainer);
    painter->drawRoundedRect(chip, 8, 8);
    painter->setPen(c.onTertiaryContainer);
    painter->drawText(chip, Qt::AlignCenter, pending);
    x = chip.right() + 6;
  }
  painter->setFont(small);
  painter->setPen(c.onSurfaceVariant);
  const QRect bin = deleteButtonRect(option.rect);
  painter->drawText(QRect(x, card.top(), bin.left() - x - 4, card.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    models::formatMarkingTime(marking.markingInitiatedAt));
  // The icon is kept between paints and made again only when it is missing or the theme's colour
  // has changed.
  if (_bin.isNull() || _binColour != c.onSurfaceVariant) {
    _bin = icons::bin(c.onSurfaceVariant);
    _binColour = c.onSurfaceVariant;
  }
  // Seven pixels off each side of the 30 pixel button leave a 16 pixel icon.
  _bin.paint(painter, bin.adjusted(7, 7, -7, -7));
  painter->restore();
}

QSize MarkingCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The gap is part of the item height, 44 + 6 = 50, and paint() leaves it free below the card.
  // The same height for every row is what lets the list use uniform item sizes.
  return QSize(option.rect.width(), kMarkingCardHeight + kMarkingGap);
}

bool MarkingCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Acts on release of the left button over the bin and reports the event as handled; other
    // events go on to the base class.
    if (mouse->button() == Qt::LeftButton && deleteButtonRect(option.rect).contains(mouse->position().toPoint())) {
      emit deleteRequested(index.row());
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool MarkingCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (event->type() == QEvent::ToolTip && deleteButtonRect(option.rect).contains(event->pos())) {
    QToolTip::showText(event->globalPos(), i18n::t("common.delete"), view);
    return true;
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

MarkingList::MarkingList(services::ObjectMarking& marking, foundation::Logger& log, QWidget* parent)
    : QWidget(parent), _marking(marking), _log(log) {
  setObjectName(QStringLiteral("markingList"));
  _model = new models::MarkingListModel(this);
  _stack = new QStackedWidget(this);
  _empty = new QLabel(_stack);
  _empty->setObjectName(QStringLiteral("noMarkings"));
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setProperty("role", "secondaryText");
  _list = new QListView(_stack);
  _list->setObjectName(QStringLiteral("markings"));
  _list->setModel(_model);
  auto* delegate = new MarkingCardDelegate(_list);
  _list->setItemDelegate(delegate);
  _list->setUniformItemSizes(true);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  _stack->addWidget(_empty);
  _stack->addWidget(_list);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_stack);

  connect(delegate, &MarkingCardDelegate::deleteRequested, this, [this](int row) {
    // The row number comes from the view's index, so it is checked against the model before it is
    // used to read the list.
    if (row < 0 || row >= _model->rowCount()) return;
    foundation::startDetached(confirmDelete(_model->markings()[static_cast<std::size_t>(row)]),
                              "MarkingList: delete", &_log);
  });
  // The model and the visible page are updated before the signal is passed on, so a listener that
  // calls markings() gets the new list.
  connect(&_marking, &services::ObjectMarking::markingsChanged, this, [this] {
    _model->setMarkings(_marking.sharedMarkings());
    render();
    emit markingsChanged();
  });
  i18n::relabelOnLanguageChange(this, [this] {
    _empty->setText(i18n::t("marking.none"));
    // The delegate looks up the pending text while painting, so a repaint is enough to translate
    // the cards.
    _list->viewport()->update();
  });
  render();
}

MarkingList::~MarkingList() = default;

const std::vector<shared_kernel::Marking>& MarkingList::markings() const { return _model->markings(); }

// The cast gives both branches of the conditional the common type QWidget*.
void MarkingList::render() { _stack->setCurrentWidget(_model->rowCount() == 0 ? _empty : static_cast<QWidget*>(_list)); }

// The marking is taken by value because the model may be refilled while the dialog is open; a
// reference into its list could then dangle.
QCoro::Task<> MarkingList::confirmDelete(shared_kernel::Marking marking) {
  QPointer<MarkingList> self(this);
  // Only one question is open at a time; a further delete request is dropped.
  if (_confirmation) co_return;
  QPointer<QMessageBox> dialog = new QMessageBox(
      QMessageBox::NoIcon, i18n::t("marking.deleteTitle"),
      // A fixed text, not translated.
      QStringLiteral("Remove \"%1 - %2\"?")
          .arg(QString::fromStdString(marking.markingRow1), QString::fromStdString(marking.markingRow2)),
      QMessageBox::NoButton, this);
  dialog->setObjectName(QStringLiteral("deleteMarkingDialog"));
  QPushButton* no = dialog->addButton(i18n::t("common.cancel"), QMessageBox::RejectRole);
  no->setProperty("role", "textButton");
  QPushButton* yes = dialog->addButton(i18n::t("common.delete"), QMessageBox::AcceptRole);
  yes->setObjectName(QStringLiteral("confirmDelete"));
  const auto& c = colours();
  yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                         .arg(shared_theme::cssColor(c.error), shared_theme::cssColor(c.onError)));
  _confirmation = dialog;
  auto answering = openAndWait(dialog);
  co_await std::move(answering);
  // The dialog is a child of this list, so both may have been destroyed during the wait.
  if (!self || !dialog) co_return;
  // Dismissing counts as no.
  const bool confirmed = dialog->result() == QMessageBox::Accepted || dialog->clickedButton() == yes;
  // Deletion goes ahead only if the delete button itself was clicked; cancel and Escape both end
  // without it.
  const bool yesClicked = dialog->clickedButton() == yes && confirmed;
  dialog->deleteLater();
  if (!yesClicked) co_return;
  // Fetched before the next wait, so that a failure can still be logged when the list is gone by
  // then; after that, no member may be read without checking self.
  foundation::Logger& log = _log;
  std::optional<std::string> failure;
  try {
    auto deleting = _marking.deleteMarking(marking);
    co_await std::move(deleting);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    log.w("MarkingList: deleting marking " + marking.id.id + " failed: " + *failure);
    if (self) showError(this, i18n::t("marking.deleteFailed"));
  }
}

// ---- IdMarkingView ----

IdMarkingView::IdMarkingView(const WorkspaceServices& services, const shared_kernel::HarvestObjectSession& session,
                             QWidget* parent)
    : QWidget(parent), _services(services), _session(session) {
  setObjectName(QStringLiteral("idMarkingView"));
  // Withdraws the marking text of an earlier object: nothing is published
  // until this object's pair is drawn.
  _marking = new services::ObjectMarking(services.marking, session, this);
  // These holders are the single source of the shown texts: code sets a holder, never the field.
  _row1 = new TextHolder(this);
  _tag = new TextHolder(this);
  _row1Field = new PixelInputField(QString(), _row1, [this](const QString& text) {
    // The holder is set first, so it already has the new row while the tag for it is awaited.
    _row1->set(text);
    foundation::startDetached(editRow1(text), "IdMarkingView: row 1", &_services.log);
  }, this);
  _row1Field->setObjectName(QStringLiteral("row1Field"));
  // Without a callback the field is read-only; the tag changes only through its holder.
  _tagField = new PixelInputField(QString(), _tag, nullptr, this);
  _tagField->setObjectName(QStringLiteral("tagField"));
  auto* tree = new TreeContainer(_row1Field, _tagField, this);
  _list = new MarkingList(*_marking, _services.log, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 10, 4, 4);
  column->setSpacing(12);
  column->addWidget(tree, 0, Qt::AlignHCenter);
  column->addWidget(_list, 1);
  i18n::relabelOnLanguageChange(this, [this] {
    _row1Field->setLabel(i18n::t("marking.objectId"));
    _tagField->setLabel(i18n::t("marking.tag"));
  });
  connect(_marking, &services::ObjectMarking::published, this, [this](const shared_kernel::MarkingText& pair) {
    _row1->set(QString::fromStdString(pair.row1));
    _tag->set(QString::fromStdString(pair.tag));
  });
  // Queued so that the constructor returns first and the creator can connect to started(). If the
  // view is destroyed before its turn, Qt discards the call.
  QMetaObject::invokeMethod(
      this, [this] { foundation::startDetached(start(), "IdMarkingView: start", &_services.log); },
      Qt::QueuedConnection);
}

IdMarkingView::~IdMarkingView() = default;

// Reads members of the view, so a coroutine must check its QPointer before calling this.
void IdMarkingView::fail(const std::string& what, const std::exception& error, const QString& shown) {
  _services.log.w("IdMarkingView: " + what + " for harvest object " + std::to_string(_session.harvestObjectId.id) +
                  ": " + error.what());
  showError(this, shown);
}

QCoro::Task<> IdMarkingView::start() {
  QPointer<IdMarkingView> self(this);
  std::optional<shared_kernel::MarkingText> pair;
  try {
    auto starting = _marking->start();
    pair = co_await std::move(starting);
  } catch (const std::exception& e) {
    if (self) {
      fail("no tag drawn", e, i18n::t("marking.noFreeTag"));
      // started() is emitted after a failure as well, so whoever waits for it is not left hanging;
      // it is skipped only when the view is gone.
      emit started();
    }
    co_return;
  }
  if (!self) co_return;
  // Without a pair both texts stay as they are. If the published signal has already set the same
  // pair, the holders ignore the repetition.
  if (pair) {
    _row1->set(QString::fromStdString(pair->row1));
    _tag->set(QString::fromStdString(pair->tag));
  }
  emit started();
}

// Takes the text by value, since the coroutine outlives the edit signal that supplied it.
QCoro::Task<> IdMarkingView::editRow1(QString text) {
  QPointer<IdMarkingView> self(this);
  std::optional<std::string> next;
  try {
    auto editing = _marking->editRow1(text.toStdString(), _tag->current().toStdString());
    next = co_await std::move(editing);
  } catch (const std::exception& e) {
    if (self) fail("no tag drawn", e, i18n::t("marking.noFreeTag"));
    co_return;
  }
  // An empty answer leaves the current tag in place.
  if (self && next) _tag->set(QString::fromStdString(*next));
}

}  // namespace ui::workspace
