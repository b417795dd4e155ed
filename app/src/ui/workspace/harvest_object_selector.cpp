/*
 * Shows a modal dialog in which the user picks a harvest object and, where it has sub-objects, one
 * of these or the entire object. load() fills the list model, view() derives the page to show from
 * the loading flag, the error, the selection and the model, and render() puts that page on screen.
 * Handlers change this state first and call render() afterwards. Each way out that the dialog's
 * own buttons and cards offer goes through finishWith(), which stores the answer that choose()
 * reads once the dialog has ended.
 */
#include "ui/workspace/harvest_object_selector.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "i18n/error_texts.h"
#include "i18n/texts.h"
#include "services/harvest_object/active_harvest_session.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/common/dialog_wait.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/workspace/harvest_object_list_model.h"
#include "ui/workspace/workspace_icons.h"

namespace ui::workspace {
namespace {

// Asked anew at each use, so painting takes its colours from the theme that is current then.
const shared_theme::ColorRoles& colours() { return shared_theme::AppTheme::current().colors(); }

QLabel* iconLabel(const QIcon& icon, int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(icon.pixmap(size, size));
  label->setFixedSize(size, size);
  return label;
}

QToolButton* iconButton(const QIcon& icon, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(icon);
  button->setIconSize(QSize(22, 22));
  button->setAutoRaise(true);
  // Neither a click nor Tab moves the keyboard focus to these buttons.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// A list row is 72 + 6 = 78 pixels high; the gap is the unpainted strip at the bottom of the row.
constexpr int kCardHeight = 72;
constexpr int kCardGap = 6;

// Where the card's "Select" button sits inside its card.
QRect selectButtonRect(const QRect& card, const QFontMetrics& metrics, const QString& text) {
  // The text gets 16 pixels on either side. A text 48 wide gives a button 80 wide, and with
  // card.right() at 500 it starts at 500 - 12 - 80 = 408.
  const int width = metrics.horizontalAdvance(text) + 32;
  return QRect(card.right() - 12 - width, card.center().y() - 17, width, 34);
}

}  // namespace

// ---- object cards ----

void HarvestObjectCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  const auto& c = colours();
  const auto& theme = shared_theme::AppTheme::current();
  // The view paints its rows with one painter, so pen, brush and font are put back by restore() at
  // the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect card = option.rect.adjusted(0, 0, 0, -kCardGap);
  const bool hovered = option.state & QStyle::State_MouseOver;
  painter->setPen(QPen(c.outlineVariant, 1));
  painter->setBrush(hovered ? c.surfaceContainerHighest : c.surfaceContainerHigh);
  // The half-pixel inset centres the one-pixel border on whole pixels; without it the antialiased
  // line would spread over two.
  painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

  // Avatar with the forest icon.
  const QRect avatar(card.left() + 12, card.center().y() - 20, 40, 40);
  painter->setPen(Qt::NoPen);
  painter->setBrush(c.primaryContainer);
  painter->drawEllipse(avatar);
  // The circle is 40 wide, and 9 off each side leaves 22 for the icon.
  icons::forest(c.onPrimaryContainer).paint(painter, avatar.adjusted(9, 9, -9, -9));

  // The count decides the card's form: with sub-objects it shows a chip and a chevron, because a
  // second step follows; without them it shows the "Select" button, because a click ends the
  // dialog.
  const int subObjects = index.data(HarvestObjectListModel::subObjectCountRole).toInt();
  const QString selectText = i18n::t("common.select");
  QFont buttonFont = theme.textStyle(shared_theme::TextStyle::labelLarge);
  const QRect button = selectButtonRect(card, QFontMetrics(buttonFont), selectText);
  // Text stops 8 pixels short of what stands at the right: the chevron starts at right - 36, hence
  // right - 44, and the button's left edge is measured from its translated text.
  const int textRight = subObjects > 0 ? card.right() - 44 : button.left() - 8;
  const int textLeft = avatar.right() + 14;

  QFont nameFont = theme.textStyle(shared_theme::TextStyle::bodyLarge);
  nameFont.setWeight(QFont::DemiBold);
  painter->setFont(nameFont);
  painter->setPen(c.onSurface);
  const QRect nameRect(textLeft, card.top() + 10, textRight - textLeft, 22);
  painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(nameFont).elidedText(index.data(HarvestObjectListModel::nameRole).toString(),
                                                      Qt::ElideRight, nameRect.width()));
  QFont small = theme.textStyle(shared_theme::TextStyle::bodySmall);
  painter->setFont(small);
  painter->setPen(c.onSurfaceVariant);
  const QString contract = index.data(HarvestObjectListModel::contractRole).toString();
  const int contractWidth = QFontMetrics(small).horizontalAdvance(contract);
  // Two spare pixels keep a contract number that fits from being elided. One 80 wide gets a box of
  // 82, unless the room up to textRight is smaller.
  const QRect contractRect(textLeft, nameRect.bottom() + 4, std::min(contractWidth + 2, textRight - textLeft), 20);
  painter->drawText(contractRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(contract, Qt::ElideRight, contractRect.width()));

  if (subObjects > 0) {
    // The info chip with the count, then the chevron.
    const QString count = i18n::t("harvestObject.subObjectCount", {subObjects});
    // The 30 extra pixels hold the tree icon and the margins: the text starts 24 in and ends 4
    // before the right edge, which leaves 2 to spare.
    const int chipWidth = QFontMetrics(small).horizontalAdvance(count) + 30;
    const int chipLeft = contractRect.right() + 12;
    // A chip that would reach textRight is left out whole, not shortened; the chevron is still
    // drawn.
    if (chipLeft + chipWidth < textRight) {
      const QRect chip(chipLeft, contractRect.top(), chipWidth, 20);
      painter->setPen(Qt::NoPen);
      painter->setBrush(c.secondaryContainer);
      painter->drawRoundedRect(chip, 10, 10);
      icons::tree(c.onSecondaryContainer).paint(painter, QRect(chip.left() + 6, chip.top() + 3, 14, 14));
      painter->setPen(c.onSecondaryContainer);
      painter->drawText(chip.adjusted(24, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, count);
    }
    icons::chevron(c.onSurfaceVariant).paint(painter, QRect(card.right() - 36, card.center().y() - 12, 24, 24));
  } else {
    // The button is only painted and takes no clicks of its own. The list reports a click anywhere
    // in the row, and that selects the object.
    painter->setPen(Qt::NoPen);
    painter->setBrush(c.primary);
    painter->drawRoundedRect(button, 17, 17);
    painter->setFont(buttonFont);
    painter->setPen(c.onPrimary);
    painter->drawText(button, Qt::AlignCenter, selectText);
  }
  painter->restore();
}

QSize HarvestObjectCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The gap is part of the row height, and paint() takes it off again to get the card.
  return QSize(option.rect.width(), kCardHeight + kCardGap);
}

// ---- sub-object tiles ----

SubObjectTile::SubObjectTile(const QString& title, const QString& subtitle, bool entire, QWidget* parent)
    : QFrame(parent) {
  // The style sheet in setChosen() selects by this name, so its border and background stay off the
  // labels inside the tile.
  setObjectName(QStringLiteral("subObjectTile"));
  setCursor(Qt::PointingHandCursor);
  const auto& theme = shared_theme::AppTheme::current();
  _avatar = new QLabel(this);
  _avatar->setFixedSize(36, 36);
  _avatar->setAlignment(Qt::AlignCenter);
  // Kept as a property so that setChosen() can pick the forest or the tree icon each time it
  // redraws the avatar.
  _avatar->setProperty("entire", entire);
  _title = new QLabel(title, this);
  _title->setFont(theme.textStyle(shared_theme::TextStyle::bodyLarge));
  auto* sub = new QLabel(subtitle, this);
  sub->setProperty("role", "secondaryText");
  // relabel() finds the label by this name to renew the sub-object count.
  sub->setObjectName(QStringLiteral("subtitle"));
  _check = iconLabel(icons::checkCircle(theme.colors().primary), 22, this);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(_title);
  texts->addWidget(sub);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->addWidget(_avatar);
  row->addSpacing(8);
  row->addLayout(texts, 1);
  row->addWidget(_check);
  // Gives the tile its first colours, icon and frame. It works on the avatar, title and check
  // mark, so it has to come after they are made.
  setChosen(false);
}

QString SubObjectTile::title() const { return _title->text(); }

void SubObjectTile::setChosen(bool chosen) {
  _chosen = chosen;
  const auto& c = colours();
  const bool entire = _avatar->property("entire").toBool();
  const QColor avatarBack = chosen ? c.primary : c.secondaryContainer;
  const QColor avatarFore = chosen ? c.onPrimary : c.onSecondaryContainer;
  // A radius of 18 on the 36-pixel label makes it a circle.
  _avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;").arg(shared_theme::cssColor(avatarBack)));
  _avatar->setPixmap((entire ? icons::forest(avatarFore) : icons::tree(avatarFore)).pixmap(20, 20));
  QFont f = _title->font();
  f.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
  _title->setFont(f);
  _check->setVisible(chosen);
  QColor tint = c.primary;
  // An alpha of 36 out of 255 lets about 14 percent of the primary colour through as the chosen
  // tile's background.
  tint.setAlpha(36);
  setStyleSheet(chosen ? QStringLiteral("#subObjectTile { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(shared_theme::cssColor(tint), shared_theme::cssColor(c.primary))
                       : QStringLiteral("#subObjectTile { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(shared_theme::cssColor(c.surfaceContainerHigh),
                                  shared_theme::cssColor(c.outlineVariant)));
}

void SubObjectTile::mouseReleaseEvent(QMouseEvent* event) {
  // Counts as a click only when the left button is released inside the tile, so dragging off it
  // before letting go cancels.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QFrame::mouseReleaseEvent(event);
}

// ---- the dialog ----

HarvestObjectSelectorDialog::HarvestObjectSelectorDialog(services::ActiveHarvestSession& session,
                                                         QWidget* parent)
    : QDialog(parent), _session(session) {
  setObjectName(QStringLiteral("harvestObjectSelector"));
  setModal(true);
  setMaximumSize(kMaxWidth, kMaxHeight);
  resize(kMaxWidth, kMaxHeight);
  const auto& theme = shared_theme::AppTheme::current();
  const auto& c = theme.colors();

  // Header.
  _back = iconButton(icons::back(c.onSurface), this);
  _back->setObjectName(QStringLiteral("backButton"));
  _headIcon = new QLabel(this);
  _headIcon->setFixedSize(24, 24);
  _title = new QLabel(this);
  _title->setObjectName(QStringLiteral("selectorTitle"));
  _title->setFont(theme.textStyle(shared_theme::TextStyle::titleMedium));
  _subtitle = new QLabel(this);
  _subtitle->setProperty("role", "secondaryText");
  _subtitle->setFont(theme.textStyle(shared_theme::TextStyle::bodySmall));
  _close = iconButton(icons::close(c.onSurface), this);
  _close->setObjectName(QStringLiteral("closeButton"));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(_title);
  titles->addWidget(_subtitle);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(12, 10, 8, 10);
  header->addWidget(_back);
  header->addSpacing(4);
  header->addWidget(_headIcon);
  header->addSpacing(8);
  header->addLayout(titles, 1);
  header->addWidget(_close);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setProperty("role", "divider");

  _search = new QLineEdit(this);
  _search->setObjectName(QStringLiteral("searchField"));
  _search->addAction(icons::search(c.onSurfaceVariant), QLineEdit::LeadingPosition);
  _search->setClearButtonEnabled(true);
  // The content has to exist before the next call, which puts it in the layout, connects its
  // buttons and list, and starts the load.
  buildContent();
  layOutAndConnect(header, divider);
}

// Builds one page for each state view() can return and adds them all to the stack. Texts that
// depend on the language are left blank here and filled in by relabel().
void HarvestObjectSelectorDialog::buildContent() {
  const auto& theme = shared_theme::AppTheme::current();
  const auto& c = theme.colors();
  // Content.
  _content = new QStackedWidget(this);
  _loadingView = new QWidget(_content);
  {
    auto* column = new QVBoxLayout(_loadingView);
    column->addStretch();
    column->addWidget(new BusySpinner(32, _loadingView), 0, Qt::AlignCenter);
    column->addStretch();
  }
  _errorView = new QWidget(_content);
  {
    _errorHeading = new QLabel(_errorView);
    _errorHeading->setAlignment(Qt::AlignCenter);
    _errorHeading->setFont(theme.textStyle(shared_theme::TextStyle::titleMedium));
    _errorText = new QLabel(_errorView);
    _errorText->setObjectName(QStringLiteral("errorText"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    _errorText->setProperty("role", "secondaryText");
    _retry = new QPushButton(_errorView);
    _retry->setObjectName(QStringLiteral("retryButton"));
    _retry->setIcon(icons::refresh(c.onSecondaryContainer));
    _retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                              .arg(shared_theme::cssColor(c.secondaryContainer),
                                   shared_theme::cssColor(c.onSecondaryContainer)));
    auto* column = new QVBoxLayout(_errorView);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch();
    column->addWidget(iconLabel(icons::error(c.error), 48, _errorView), 0, Qt::AlignCenter);
    column->addWidget(_errorHeading);
    column->addWidget(_errorText);
    column->addSpacing(12);
    column->addWidget(_retry, 0, Qt::AlignCenter);
    column->addStretch();
  }
  _emptyView = new QWidget(_content);
  {
    _emptyHeading = new QLabel(_emptyView);
    _emptyHeading->setObjectName(QStringLiteral("emptyHeading"));
    _emptyHeading->setAlignment(Qt::AlignCenter);
    _emptyHeading->setFont(theme.textStyle(shared_theme::TextStyle::titleMedium));
    _emptyHint = new QLabel(_emptyView);
    _emptyHint->setAlignment(Qt::AlignCenter);
    _emptyHint->setProperty("role", "secondaryText");
    QColor muted = c.primary;
    muted.setAlphaF(0.6);
    auto* column = new QVBoxLayout(_emptyView);
    column->addStretch();
    column->addWidget(iconLabel(icons::forestOutline(muted), 64, _emptyView), 0, Qt::AlignCenter);
    column->addWidget(_emptyHeading);
    column->addWidget(_emptyHint);
    column->addStretch();
  }
  _model = new HarvestObjectListModel(this);
  _list = new QListView(_content);
  _list->setObjectName(QStringLiteral("objectList"));
  _list->setModel(_model);
  _list->setItemDelegate(new HarvestObjectCardDelegate(_list));
  // Holds because sizeHint() gives each row the same height, and it spares the view from measuring
  // rows one by one.
  _list->setUniformItemSizes(true);
  // Has the view told of pointer moves while no button is held, for the hover colour in paint().
  _list->setMouseTracking(true);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A click acts at once and leaves no row marked; clicked() is still emitted without a selection.
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  _noResults = new QLabel(_content);
  _noResults->setObjectName(QStringLiteral("noResults"));
  _noResults->setAlignment(Qt::AlignCenter);
  _noResults->setWordWrap(true);
  _subObjectView = new QScrollArea(_content);
  {
    auto* area = static_cast<QScrollArea*>(_subObjectView);
    area->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the width of the area, so the tiles fill it and only the height
    // scrolls.
    area->setWidgetResizable(true);
    auto* inner = new QWidget(area);
    // The inner widget becomes the layout's parentWidget(), which buildSubObjectTiles() uses as
    // the parent of new tiles.
    _tileColumn = new QVBoxLayout(inner);
    _tileColumn->setContentsMargins(0, 0, 0, 0);
    _tileColumn->setSpacing(6);
    area->setWidget(inner);
  }
  // render() can switch only to pages that are in the stack, so a new page must be added to this
  // list too.
  for (QWidget* view : {_loadingView, _errorView, _emptyView, static_cast<QWidget*>(_list),
                        static_cast<QWidget*>(_noResults), _subObjectView}) {
    _content->addWidget(view);
  }
}

// Puts header, search field, pages and footer together, connects the controls and starts the first
// load. The page stack takes the spare height, so the footer stays at the bottom.
void HarvestObjectSelectorDialog::layOutAndConnect(QHBoxLayout* header, QFrame* divider) {
  const auto& c = shared_theme::AppTheme::current().colors();
  // Footer of the sub-object step.
  _footer = new QWidget(this);
  {
    auto* line = new QFrame(_footer);
    line->setFrameShape(QFrame::HLine);
    line->setProperty("role", "divider");
    _cancel = new QPushButton(_footer);
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _cancel->setProperty("role", "textButton");
    _confirm = new QPushButton(_footer);
    _confirm->setObjectName(QStringLiteral("confirmButton"));
    _confirm->setIcon(icons::check(c.onPrimary));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 8, 16, 12);
    buttons->addStretch();
    buttons->addWidget(_cancel);
    buttons->addWidget(_confirm);
    auto* column = new QVBoxLayout(_footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(line);
    column->addLayout(buttons);
  }

  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 8, 16, 8);
  body->addWidget(_search);
  body->addWidget(_content, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(header);
  column->addWidget(divider);
  column->addLayout(body, 1);
  column->addWidget(_footer);

  connect(_close, &QToolButton::clicked, this, [this] { finishWith(std::nullopt); });
  connect(_back, &QToolButton::clicked, this, &HarvestObjectSelectorDialog::goBack);
  connect(_cancel, &QPushButton::clicked, this, [this] { finishWith(std::nullopt); });
  connect(_confirm, &QPushButton::clicked, this, &HarvestObjectSelectorDialog::confirmSelection);
  connect(_retry, &QPushButton::clicked, this, [this] {
    // Flag and error change before render(), so the spinner replaces the error page before the new
    // load starts.
    _loading = true;
    _error.reset();
    render();
    foundation::startDetached(load(), "HarvestObjectSelectorDialog: load");
  });
  connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The model is searched first, because render() chooses between the list and the "no results"
    // page by its row count.
    _model->setQuery(text);
    render();
  });
  connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { selectObject(index.row()); });
  i18n::relabelOnLanguageChange(this, [this] { relabel(); });
  // Comes last: if load() finishes without having to wait, it calls render() right here, which
  // needs all the widgets.
  foundation::startDetached(load(), "HarvestObjectSelectorDialog: load");
}

HarvestObjectSelectorDialog::~HarvestObjectSelectorDialog() = default;

QCoro::Task<std::optional<HarvestObjectChoice>> HarvestObjectSelectorDialog::choose(
    services::ActiveHarvestSession& session, QWidget* parent) {
  // The pointer turns null if the dialog is destroyed during the wait, for example along with its
  // parent; the answer is then none.
  QPointer<HarvestObjectSelectorDialog> dialog = new HarvestObjectSelectorDialog(session, parent);
  // The dialog must outlive its closing, because the result is read from it afterwards;
  // deleteLater() below then disposes it.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  auto answering = openAndWaitDismissible(dialog);
  co_await std::move(answering);
  if (!dialog) co_return std::nullopt;
  std::optional<HarvestObjectChoice> result = dialog->result();
  dialog->deleteLater();
  co_return result;
}

QCoro::Task<> HarvestObjectSelectorDialog::load() {
  // The dialog may be gone when the coroutine resumes. Up to the check after the wait, only locals
  // are touched, and the outcome is held in them.
  QPointer<HarvestObjectSelectorDialog> self(this);
  // Each load takes the next number, and only the latest one may change the dialog. If one load
  // took 5 and another then took 6, the first sees 5 != 6 on resuming and drops its result.
  const int generation = ++_generation;
  // The mirror as it is now; later changes do not reach the open dialog.
  auto waiting = _session.mirroredObjects();
  std::optional<std::vector<services::HarvestObjectWithSubObjects>> objects;
  std::optional<QString> error;
  try {
    objects = co_await std::move(waiting);
  } catch (const std::exception& e) {
    // The failure's own message (paths, SQL) goes to the log only.
    foundation::logger().w("harvest object selector: the objects could not be read", std::string(e.what()));
    // The user gets the text that i18n gives for the exception, shown on the error page with the
    // retry button.
    error = i18n::errorText(e);
  }
  // The pointer is tested first, since _generation is itself a member of the dialog.
  if (!self || generation != _generation) co_return;
  _loading = false;
  if (error) {
    _error = error;
  } else {
    _error.reset();
    // Text already in the search field still applies, as the model keeps its query across new
    // objects.
    _model->setObjects(std::move(*objects));
  }
  render();
}

// The order of the tests is the rule: loading hides an older error, an error hides the selection,
// and a selected object hides the list. "Empty" means that there are no objects at all, "no
// results" that the query lets none pass.
HarvestObjectSelectorDialog::View HarvestObjectSelectorDialog::view() const {
  if (_loading) return View::loading;
  if (_error) return View::error;
  if (_selected) return View::subObjects;
  if (!_model->hasObjects()) return View::empty;
  return _model->rowCount() == 0 ? View::noResults : View::objects;
}

// Brings the widgets in line with the state and changes none of that state, so it can be called
// after each change, also twice in a row.
void HarvestObjectSelectorDialog::render() {
  const auto& c = colours();
  const View shown = view();
  const bool subStep = shown == View::subObjects;
  _back->setVisible(subStep);
  _subtitle->setVisible(subStep);
  _headIcon->setPixmap((subStep ? icons::tree(c.primary) : icons::forest(c.primary)).pixmap(24, 24));
  // There is nothing to search while loading, after an error, without objects or in the sub-object
  // step. With no results the field stays, so that the query can be changed.
  _search->setVisible(shown == View::objects || shown == View::noResults);
  _footer->setVisible(subStep);
  switch (shown) {
    case View::loading: _content->setCurrentWidget(_loadingView); break;
    case View::error: _content->setCurrentWidget(_errorView); break;
    case View::empty: _content->setCurrentWidget(_emptyView); break;
    case View::objects: _content->setCurrentWidget(_list); break;
    case View::noResults: _content->setCurrentWidget(_noResults); break;
    case View::subObjects: _content->setCurrentWidget(_subObjectView); break;
  }
  for (SubObjectTile* tile : _tiles) {
    // The tile for the entire object carries no id property and yields none here, which equals
    // _chosenSubObject while no sub-object is chosen. So exactly that tile is marked at first.
    const std::optional<std::int64_t> id =
        tile->property("subObjectId").isValid() ? std::optional<std::int64_t>(tile->property("subObjectId").toLongLong())
                                                : std::nullopt;
    tile->setChosen(id == _chosenSubObject);
  }
  relabel();
}

void HarvestObjectSelectorDialog::relabel() {
  const bool subStep = _selected.has_value();
  _title->setText(subStep ? i18n::t("harvestObject.selectSubObject") : i18n::t("harvestObject.selectObject"));
  _subtitle->setText(subStep ? QString::fromStdString(_selected->harvestObject.objectName) : QString());
  _back->setToolTip(i18n::t("harvestObject.back"));
  _search->setPlaceholderText(i18n::t("harvestObject.search"));
  _errorHeading->setText(i18n::t("harvestObject.loadFailed"));
  _errorText->setText(_error.value_or(QString()));
  _retry->setText(i18n::t("common.retry"));
  _emptyHeading->setText(i18n::t("harvestObject.none"));
  _emptyHint->setText(i18n::t("harvestObject.importHint"));
  // A fixed text, not translated.
  _noResults->setText(QStringLiteral("No results for \"%1\"").arg(_model->query()));
  _cancel->setText(i18n::t("common.cancel"));
  _confirm->setText(_chosenSubObject ? i18n::t("harvestObject.selectSubObject") : i18n::t("harvestObject.select"));
  // The tiles can still be missing while an object is selected: selectObject() clears the search
  // before it builds them, and that can lead here. The first tile is the one for the entire
  // object, whose subtitle is the count.
  if (_selected && !_tiles.empty()) {
    const int count = static_cast<int>(_selected->subObjects.size());
    auto* entire = _tiles.front();
    entire->findChild<QLabel*>(QStringLiteral("subtitle"))->setText(i18n::tn("harvestObject.subObjects", count));
  }
  // The cards' "Select" and count texts are looked up while painting, so they change only with a
  // repaint.
  _list->viewport()->update();
}

void HarvestObjectSelectorDialog::buildSubObjectTiles() {
  // Taking an item out of the layout and deleting it does not delete its widget, so the tiles are
  // released separately here. The loop below also removes the stretch at the end.
  for (SubObjectTile* tile : _tiles) tile->deleteLater();
  _tiles.clear();
  while (_tileColumn->count() > 0) delete _tileColumn->takeAt(0);
  // goBack() clears the selection first and so uses this method only to remove the tiles.
  if (!_selected) return;
  const int count = static_cast<int>(_selected->subObjects.size());
  auto* entire = new SubObjectTile(i18n::t("harvestObject.entire"), i18n::tn("harvestObject.subObjects", count), true,
                                   _tileColumn->parentWidget());
  connect(entire, &SubObjectTile::clicked, this, [this] {
    _chosenSubObject.reset();
    render();
  });
  _tiles.push_back(entire);
  _tileColumn->addWidget(entire);
  for (const auto& sub : _selected->subObjects) {
    auto* tile = new SubObjectTile(QString::fromStdString(sub.subObjectName), QString::fromStdString(sub.subObjectUserId),
                                   false, _tileColumn->parentWidget());
    // Ties the tile to its sub-object; render() compares this id with the chosen one.
    tile->setProperty("subObjectId", QVariant::fromValue<qlonglong>(sub.id));
    // The id is captured by value, because the loop's reference no longer exists when the click
    // comes.
    connect(tile, &SubObjectTile::clicked, this, [this, id = sub.id] {
      _chosenSubObject = id;
      render();
    });
    _tiles.push_back(tile);
    _tileColumn->addWidget(tile);
  }
  // Takes up the height left over, so that a few tiles stay together at the top.
  _tileColumn->addStretch();
}

void HarvestObjectSelectorDialog::selectObject(int row) {
  if (row < 0 || row >= _model->rowCount()) return;
  // A copy, so the selection does not depend on the model's rows, which change when the search is
  // cleared below.
  const services::HarvestObjectWithSubObjects object = _model->objectAt(row);
  // With nothing further to choose, the click is the final answer and the sub-object step is
  // skipped.
  if (object.subObjects.empty()) {
    finishWith(HarvestObjectChoice{object.harvestObject.id, std::nullopt});
    return;
  }
  _selected = object;
  _chosenSubObject.reset();
  // Clearing a typed text runs the textChanged handler at once, which calls render(). As _selected
  // is already set, that shows the sub-object step and not the full list for a moment.
  _search->clear();
  buildSubObjectTiles();
  render();
}

void HarvestObjectSelectorDialog::goBack() {
  // Without a selected object there is no step to return to, so going back ends the dialog without
  // a choice.
  if (!_selected) {
    finishWith(std::nullopt);
    return;
  }
  _selected.reset();
  _chosenSubObject.reset();
  buildSubObjectTiles();
  _search->clear();
  // textChanged is not emitted when the field was already blank, so the query is also reset
  // directly and the list shows all objects again.
  _model->setQuery(QString());
  render();
}

void HarvestObjectSelectorDialog::confirmSelection() {
  if (!_selected) return;
  // A missing sub-object id stands for the entire object, which is also the answer when the user
  // confirms without touching a tile.
  finishWith(HarvestObjectChoice{_selected->harvestObject.id, _chosenSubObject});
}

void HarvestObjectSelectorDialog::finishWith(std::optional<HarvestObjectChoice> result) {
  // Stored before accept() or reject(), since these end the dialog and choose() reads the result
  // after that.
  _result = std::move(result);
  if (_result) {
    accept();
  } else {
    reject();
  }
}

}  // namespace ui::workspace
