#include "ui/workspace/id_marking_view.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolTip>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "foundation/preferences.h"
#include "i18n/texts.h"
#include "local_db/app_database.h"
#include "quorvane_api/quorvane_client.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/common/dialog_wait.h"
#include "ui/workspace/workspace_icons.h"
#include "ui/shell/widgets/message_bars.h"

namespace ui::workspace {
namespace {

// The wood of the disc and the ink of the rows.
const QColor kBark(0x6d, 0x4c, 0x41);
const QColor kWood(0xd7, 0xb9, 0x8e);
const QColor kFieldBack(0xe8, 0xd3, 0xb0);

const shared_theme::ColorRoles& colours() { return shared_theme::AppTheme::current().colors(); }

void showError(QWidget* widget, const QString& text) {
  if (auto* bars = ui::shell::MessageBars::of(widget)) {
    bars->show(ui::shell::MessageBar{text, ui::shell::MessageKind::error, ui::shell::MessageBar::kDefaultDuration});
  }
}

// The pair drawn for a harvest-object session, kept beside the marking-text
// stream for as long as the stream lives. The view is built anew with its
// page (a visit to the settings to switch the language, any navigation); a
// view built again for the same object and row 1 takes the kept tag instead
// of drawing a new one. The keeper follows every pair published while its
// session is the last one a view started for, the printer chain's next pair
// after a print included, so a printed pair is never taken up again.
class KeptMarkingText : public QObject {
 public:
  static KeptMarkingText& of(local_db::MarkingTextSubject& stream) {
    for (QObject* child : stream.children()) {
      if (auto* kept = dynamic_cast<KeptMarkingText*>(child)) return *kept;
    }
    return *new KeptMarkingText(stream);
  }

  // From now on, the pairs published belong to `session`; a pair kept for
  // another session is dropped.
  void follow(const std::string& session) {
    if (session == _session) return;
    _session = session;
    _pair.reset();
  }

  // The kept tag of `session` drawn with `row1`, if any.
  std::optional<std::string> tagFor(const std::string& session, const std::string& row1) const {
    if (session != _session || !_pair || _pair->row1 != row1 || _pair->tag.empty()) return std::nullopt;
    return _pair->tag;
  }

 private:
  explicit KeptMarkingText(local_db::MarkingTextSubject& stream) : QObject(&stream) {
    connect(&stream, &local_db::MarkingTextSubject::published, this,
            [this, &stream](const local_db::OptionalMarkingText& text) {
              // An announcement overtaken by a newer pair is not the latest.
              if (text && stream.latest() == std::optional(text)) _pair = *text;
            });
  }

  std::string _session;
  std::optional<local_db::MarkingText> _pair;
};

}  // namespace

void TextHolder::set(const QString& text) {
  if (text == _text) return;
  _text = text;
  emit changed(_text);
}

// ---- PixelInputField ----

void SkewedLineEdit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Slanted around the bottom-left corner.
  QTransform shear;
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
  const int baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
  p.setPen(Qt::black);
  p.setFont(font());
  p.drawText(QPoint(left, baseline), text());
  if (hasFocus() && !isReadOnly()) {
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
  setOutside(outside);
}

void PixelInputField::setLabel(const QString& label) { _label->setText(label); }

void PixelInputField::setOutside(TextHolder* outside) {
  disconnect(_following);
  _outside = outside;
  if (outside) _following = connect(outside, &TextHolder::changed, this, [this] { follow(); });
  follow();
}

void PixelInputField::follow() {
  const QString outside = _outside ? _outside->current() : QString();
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
  upper->setMaximumWidth(kSize - 2 * kRing - 40);
  lower->setMaximumWidth(kSize - 2 * kRing - 40);
}

void TreeContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBark);
  p.drawEllipse(QRectF(0, 0, kSize, kSize));
  p.setBrush(kWood);
  p.drawEllipse(QRectF(kRing, kRing, kSize - 2 * kRing, kSize - 2 * kRing));
  // A few year rings.
  p.setBrush(Qt::NoBrush);
  QColor ring = kBark;
  ring.setAlpha(40);
  p.setPen(QPen(ring, 1));
  for (int r = 20; r < kSize / 2 - kRing; r += 16) p.drawEllipse(QPointF(kSize / 2.0, kSize / 2.0), r, r);
}

// ---- MarkingList ----

void MarkingListModel::setMarkings(std::vector<shared_kernel::Marking> markings) {
  beginResetModel();
  _markings = std::move(markings);
  endResetModel();
}

int MarkingListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_markings.size());
}

QVariant MarkingListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& marking = _markings[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return QString::fromStdString(marking.markingRow2);
  if (role == Qt::AccessibleTextRole) {
    // What the card shows, in its order.
    QStringList parts{QString::fromStdString(marking.markingRow2)};
    if (!marking.markingCompletedAt) parts << i18n::t("marking.pending");
    parts << formatMarkingTime(marking.markingInitiatedAt);
    return parts.join(QStringLiteral(" | "));
  }
  return {};
}

QString formatMarkingTime(const shared_kernel::DateTime& time) {
  const QDateTime instant = QDateTime::fromMSecsSinceEpoch(time.microsecondsSinceEpoch() / 1000,
                                                           time.isUtc() ? QTimeZone::utc() : QTimeZone::systemTimeZone());
  return instant.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

namespace {
constexpr int kMarkingCardHeight = 44;
constexpr int kMarkingGap = 6;

QRect chipRect(const QFontMetrics& metrics, const QString& text, int left, int centreY) {
  return QRect(left, centreY - 10, metrics.horizontalAdvance(text) + 10, 20);
}
}  // namespace

QRect MarkingCardDelegate::deleteButtonRect(const QRect& card) {
  const int h = card.height() - kMarkingGap;
  return QRect(card.right() - 2 - 30, card.top() + (h - 30) / 2, 30, 30);
}

void MarkingCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const MarkingListModel*>(index.model());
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
                    formatMarkingTime(marking.markingInitiatedAt));
  icons::bin(c.onSurfaceVariant).paint(painter, bin.adjusted(7, 7, -7, -7));
  painter->restore();
}

QSize MarkingCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kMarkingCardHeight + kMarkingGap);
}

bool MarkingCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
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

MarkingList::MarkingList(const WorkspaceServices& services, const shared_kernel::HarvestObjectSession& session,
                         QWidget* parent)
    : QWidget(parent), _services(services) {
  setObjectName(QStringLiteral("markingList"));
  _model = new MarkingListModel(this);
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
    if (row < 0 || row >= _model->rowCount()) return;
    foundation::startDetached(confirmDelete(_model->markings()[static_cast<std::size_t>(row)]),
                              "MarkingList: delete", &_services.log);
  });
  _watch = _services.client.controlMeasurement.watchMarkingsForObject(session.harvestObjectId,
                                                                      session.harvestSubObjectId);
  connect(_watch.get(), &local_db::QueryWatchBase::changed, this, [this] {
    if (_watch->value()) _model->setMarkings(*_watch->value());
    render();
    emit markingsChanged();
  });
  // A failing stream shows no markings.
  connect(_watch.get(), &local_db::QueryWatchBase::failed, this, [this] {
    _model->setMarkings({});
    render();
    emit markingsChanged();
  });
  i18n::relabelOnLanguageChange(this, [this] {
    _empty->setText(i18n::t("marking.none"));
    _list->viewport()->update();
  });
  render();
}

MarkingList::~MarkingList() = default;

void MarkingList::render() { _stack->setCurrentWidget(_model->rowCount() == 0 ? _empty : static_cast<QWidget*>(_list)); }

QCoro::Task<> MarkingList::confirmDelete(shared_kernel::Marking marking) {
  QPointer<MarkingList> self(this);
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
  if (!self || !dialog) co_return;
  // Dismissing counts as no.
  const bool confirmed = dialog->result() == QMessageBox::Accepted || dialog->clickedButton() == yes;
  const bool yesClicked = dialog->clickedButton() == yes && confirmed;
  dialog->deleteLater();
  if (!yesClicked) co_return;
  const auto& shown = _model->markings();
  if (std::find_if(shown.begin(), shown.end(), [&](const auto& m) { return m.id == marking.id; }) == shown.end()) {
    co_return;
  }
  std::optional<std::string> failure;
  try {
    auto deleting = _services.client.controlMeasurement.deleteMarking(marking.id);
    co_await std::move(deleting);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    _services.log.w("MarkingList: deleting marking " + marking.id.id + " failed: " + *failure);
    if (self) showError(this, i18n::t("marking.deleteFailed"));
  }
}

// ---- IdMarkingView ----

IdMarkingView::IdMarkingView(const WorkspaceServices& services, const shared_kernel::HarvestObjectSession& session,
                             QWidget* parent)
    : QWidget(parent), _services(services), _session(session) {
  setObjectName(QStringLiteral("idMarkingView"));
  _row1 = new TextHolder(this);
  _tag = new TextHolder(this);
  _row1Field = new PixelInputField(QString(), _row1, [this](const QString& text) {
    _row1->set(text);
    foundation::startDetached(editRow1(text), "IdMarkingView: row 1", &_services.log);
  }, this);
  _row1Field->setObjectName(QStringLiteral("row1Field"));
  _tagField = new PixelInputField(QString(), _tag, nullptr, this);
  _tagField->setObjectName(QStringLiteral("tagField"));
  auto* tree = new TreeContainer(_row1Field, _tagField, this);
  _list = new MarkingList(services, session, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 10, 4, 4);
  column->setSpacing(12);
  column->addWidget(tree, 0, Qt::AlignHCenter);
  column->addWidget(_list, 1);
  i18n::relabelOnLanguageChange(this, [this] {
    _row1Field->setLabel(i18n::t("marking.objectId"));
    _tagField->setLabel(i18n::t("marking.tag"));
  });
  // The marking text of an earlier object must not be printed against this
  // one: nothing is published until this object's pair is drawn.
  _services.client.controlMeasurement.markingTextStream().publish(std::nullopt);
  QPointer<IdMarkingView> self(this);
  QMetaObject::invokeMethod(
      this, [this] { foundation::startDetached(start(), "IdMarkingView: start", &_services.log); },
      Qt::QueuedConnection);
}

IdMarkingView::~IdMarkingView() = default;

std::string IdMarkingView::row1Key(const shared_kernel::HarvestObjectSession& session) {
  std::string key = "markingRow1:" + std::to_string(session.harvestObjectId.id) + ":";
  if (session.harvestSubObjectId) key += std::to_string(session.harvestSubObjectId->id);
  return key;
}

QString IdMarkingView::defaultRow1(const QString& objectUserId) {
  return objectUserId.size() <= 4 ? objectUserId : objectUserId.right(4);
}

std::optional<std::string> IdMarkingView::loadRow1Override() {
  try {
    auto stored = _services.preferences.getString(row1Key(_session));
    if (stored && !stored->empty()) return stored;
  } catch (const std::exception&) {
    // An unreadable store gives the default.
  }
  return std::nullopt;
}

void IdMarkingView::saveRow1Override(const std::string& row1) {
  try {
    if (!row1.empty() && QString::fromStdString(row1) != _defaultRow1) {
      _services.preferences.setString(row1Key(_session), row1);
    } else {
      _services.preferences.remove(row1Key(_session));
    }
  } catch (const std::exception&) {
    // The override is a convenience; a store that cannot be written is ignored.
  }
}

void IdMarkingView::fail(const std::string& what, const std::exception& error, const QString& shown) {
  _services.log.w("IdMarkingView: " + what + " for harvest object " + std::to_string(_session.harvestObjectId.id) +
                  ": " + error.what());
  showError(this, shown);
}

QCoro::Task<> IdMarkingView::start() {
  QPointer<IdMarkingView> self(this);
  auto& marking = _services.client.controlMeasurement;
  auto lookup = _services.client.organization.getCachedHarvestObject(
      _session.harvestObjectId.id,
      _session.harvestSubObjectId ? std::optional<std::int64_t>(_session.harvestSubObjectId->id) : std::nullopt);
  auto found = co_await std::move(lookup);
  if (!self) co_return;
  if (!found) {
    emit started();
    co_return;
  }
  _defaultRow1 = defaultRow1(QString::fromStdString(found->first.objectUserId));
  const std::string row1 = loadRow1Override().value_or(_defaultRow1.toStdString());
  const int edits = _edits;
  KeptMarkingText& kept = KeptMarkingText::of(marking.markingTextStream());
  const std::string session = row1Key(_session);
  kept.follow(session);
  std::string tag;
  try {
    if (auto keptTag = kept.tagFor(session, row1)) {
      tag = *keptTag;
    } else {
      auto drawing = marking.nextTagForHarvestObject(_session.harvestObjectId, _session.harvestSubObjectId, row1);
      tag = co_await std::move(drawing);
    }
  } catch (const std::exception& e) {
    if (self) {
      fail("no tag drawn", e, i18n::t("marking.noFreeTag"));
      emit started();
    }
    co_return;
  }
  if (!self) co_return;
  // A row 1 typed meanwhile has published its own pair.
  if (edits == _edits) {
    marking.setMarkingText(row1, tag);
    _row1->set(QString::fromStdString(row1));
    _tag->set(QString::fromStdString(tag));
  }
  if (!_following) {
    _following = true;
    connect(&marking.markingTextStream(), &local_db::MarkingTextSubject::published, this,
            [this, &marking](const local_db::OptionalMarkingText& text) {
              // Announcements come after the publishing call; one overtaken
              // by a newer pair (an echo of a row 1 typed meanwhile) would
              // put old text under the operator's caret.
              if (!text || marking.markingTextStream().latest() != std::optional(text)) return;
              _row1->set(QString::fromStdString(text->row1));
              _tag->set(QString::fromStdString(text->tag));
            });
  }
  emit started();
}

QCoro::Task<> IdMarkingView::editRow1(QString text) {
  QPointer<IdMarkingView> self(this);
  const int edit = ++_edits;
  const std::string row1 = text.toStdString();
  saveRow1Override(row1);
  const std::string tag = _tag->current().toStdString();
  if (tag.empty()) co_return;
  auto& marking = _services.client.controlMeasurement;
  const auto& made = _list->markings();
  const bool used = std::any_of(made.begin(), made.end(), [&](const shared_kernel::Marking& m) {
    return m.markingRow1 == row1 && m.markingRow2 == tag;
  });
  if (!used) {
    marking.setMarkingText(row1, tag);
    co_return;
  }
  // The pair is on a log already: the edited row 1 gets a tag of its own.
  std::string next;
  try {
    auto drawing = marking.nextTagForHarvestObject(_session.harvestObjectId, _session.harvestSubObjectId, row1);
    next = co_await std::move(drawing);
  } catch (const std::exception& e) {
    if (self) fail("no tag drawn", e, i18n::t("marking.noFreeTag"));
    co_return;
  }
  if (!self || edit != _edits) co_return;
  marking.setMarkingText(row1, next);
  _tag->set(QString::fromStdString(next));
}

}  // namespace ui::workspace
