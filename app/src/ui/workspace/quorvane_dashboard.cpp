/*
 * Builds the workspace page and switches its body between a spinner, a no-selection card and a
 * tabbed panel beside the map. Restoring, choosing and closing an object are coroutines that ask
 * the session service and pass the outcome to present(), which stores session and title and picks
 * the page. While _loading is set, present() stays on the spinner, so setLoading(false) has to
 * come before it. The tabs are built when an object is first shown and then kept, while the views
 * inside them are replaced when the object or sub-object changes.
 */
#include "ui/workspace/quorvane_dashboard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "i18n/error_texts.h"
#include "i18n/texts.h"
#include "services/harvest_object/active_harvest_session.h"
#include "services/preferences/lightweight_mode.h"
#include "shared_theme/app_theme.h"
#include "state/actions.h"
#include "state/store.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/pages/dashboard/manual_marking_panel.h"
#include "ui/workspace/harvest_object_selector.h"
#include "ui/workspace/id_marking_view.h"
#include "ui/workspace/workspace_icons.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/common/icon_button_name.h"

namespace ui::workspace {
namespace {

// Equal to kNarrowPanel, so the title area ends at the same x as the left panel while the first
// tab is open.
constexpr int kLeadingWidth = 250;
constexpr int kTabBarHeight = 48;
constexpr int kPanelAnimationMs = 250;

// An empty place of the page that a later feature fills.
QWidget* emptyPlace(const QString& name, QWidget* parent) {
  auto* place = new QWidget(parent);
  place->setObjectName(name);
  return place;
}

}  // namespace

// Builds the app bar and the first two body pages, then starts the restore. The panel with the
// tabs is left to ensureTabs(), so its members stay null until an object is shown.
QuorvaneDashboard::QuorvaneDashboard(const WorkspaceServices& services, QWidget* parent)
    : QWidget(parent), _services(services) {
  setObjectName(QStringLiteral("quorvaneDashboard"));
  const auto& theme = shared_theme::AppTheme::current();
  const auto& c = theme.colors();

  // App bar.
  auto* bar = new QFrame(this);
  bar->setProperty("role", "appBar");
  bar->setFixedHeight(52);
  _leading = new QWidget(bar);
  _leading->setFixedWidth(kLeadingWidth);
  _titleIcon = new QLabel(_leading);
  _titleIcon->setPixmap(icons::forest(c.primary).pixmap(20, 20));
  _titleIcon->setFixedSize(20, 20);
  _titleLabel = new ElidedLabel(_leading);
  _titleLabel->setObjectName(QStringLiteral("workspaceTitle"));
  _titleLabel->setFont(theme.textStyle(shared_theme::TextStyle::titleMedium));
  auto* leadingRow = new QHBoxLayout(_leading);
  leadingRow->setContentsMargins(16, 0, 0, 0);
  leadingRow->setSpacing(8);
  leadingRow->addWidget(_titleIcon);
  leadingRow->addWidget(_titleLabel, 1);
  _closeButton = new QToolButton(bar);
  _closeButton->setObjectName(QStringLiteral("closeObjectButton"));
  _closeButton->setIcon(icons::close(c.onSurface));
  _closeButton->setIconSize(QSize(22, 22));
  _closeButton->setAutoRaise(true);
  const WorkspaceSlots* places = _services.places;
  // A missing slot table and an unset slot are treated alike: an empty named widget takes the
  // place in the bar.
  QWidget* update = places && places->softwareUpdateButton ? places->softwareUpdateButton(bar)
                                                         : emptyPlace(QStringLiteral("softwareUpdatePlace"), bar);
  QWidget* database = places && places->databaseHandlerButton
                          ? places->databaseHandlerButton(bar)
                          : emptyPlace(QStringLiteral("databaseHandlerPlace"), bar);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(0, 0, 8, 0);
  barRow->addWidget(_leading);
  barRow->addStretch();
  barRow->addWidget(_closeButton);
  barRow->addWidget(update);
  barRow->addWidget(database);

  // Body.
  _body = new QStackedWidget(this);
  _loadingView = new QWidget(_body);
  {
    auto* column = new QVBoxLayout(_loadingView);
    column->addStretch();
    column->addWidget(new BusySpinner(36, _loadingView), 0, Qt::AlignCenter);
    column->addStretch();
  }
  _noSelection = new QWidget(_body);
  {
    auto* card = new QFrame(_noSelection);
    card->setProperty("role", "card");
    card->setObjectName(QStringLiteral("noSelectionCard"));
    QColor muted = c.primary;
    muted.setAlphaF(0.6);
    auto* icon = new QLabel(card);
    icon->setPixmap(icons::forestOutline(muted).pixmap(80, 80));
    _noneHeading = new QLabel(card);
    _noneHeading->setObjectName(QStringLiteral("noSelectionHeading"));
    QFont heading = theme.textStyle(shared_theme::TextStyle::titleLarge);
    heading.setBold(true);
    _noneHeading->setFont(heading);
    _noneHeading->setAlignment(Qt::AlignCenter);
    _noneLine = new QLabel(card);
    _noneLine->setAlignment(Qt::AlignCenter);
    _noneLine->setWordWrap(true);
    _noneLine->setProperty("role", "secondaryText");
    _selectButton = new QPushButton(card);
    _selectButton->setObjectName(QStringLiteral("selectObjectButton"));
    _selectButton->setIcon(icons::folder(c.onPrimary));
    _selectButton->setMinimumHeight(shared_theme::kMinimumTarget);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(12);
    column->addWidget(icon, 0, Qt::AlignCenter);
    column->addWidget(_noneHeading);
    column->addWidget(_noneLine);
    column->addSpacing(8);
    column->addWidget(_selectButton, 0, Qt::AlignCenter);
    auto* centre = new QVBoxLayout(_noSelection);
    centre->addStretch();
    centre->addWidget(card, 0, Qt::AlignCenter);
    centre->addStretch();
  }
  // Only these two pages exist at first; ensureTabs() adds _selectedView as the third.
  _body->addWidget(_loadingView);
  _body->addWidget(_noSelection);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar);
  column->addWidget(_body, 1);

  connect(_selectButton, &QPushButton::clicked, this, [this] {
    foundation::startDetached(openSelectionDialog(), "QuorvaneDashboard: select", &_services.log);
  });
  connect(_closeButton, &QToolButton::clicked, this, [this] {
    foundation::startDetached(clearSelection(), "QuorvaneDashboard: close", &_services.log);
  });
  i18n::relabelOnLanguageChange(this, [this] { relabel(); });
  setLoading(true);
  // Without a session this hides the icon, title and close button. Since _loading is set, it stops
  // at the spinner, so the no-selection card does not flash up before the restore has ended.
  present(std::nullopt, std::nullopt);
  // Comes last because a QCoro task starts running at the call, not at a later turn of the event
  // loop: the widgets that present() reaches must already exist.
  foundation::startDetached(loadSavedSelection(), "QuorvaneDashboard: restore", &_services.log);
}

QuorvaneDashboard::~QuorvaneDashboard() = default;

// Loading outranks the session: while a new choice is being saved, _session can still hold the
// previous object, yet the view reported is loading.
QuorvaneDashboard::View QuorvaneDashboard::view() const {
  if (_loading) return View::loading;
  return _session ? View::selected : View::noSelection;
}

QString QuorvaneDashboard::title() const { return _title.value_or(QString()); }

// Sets the texts that depend on the language. It can run before the tabs exist, hence the check;
// ensureTabs() calls it again, as the second tab is added with an empty text.
void QuorvaneDashboard::relabel() {
  _noneHeading->setText(i18n::t("harvestObject.noneSelected"));
  _noneLine->setText(i18n::t("harvestObject.selectPrompt"));
  _selectButton->setText(i18n::t("harvestObject.select"));
  nameIconButton(*_closeButton, i18n::t("harvestObject.close"));
  if (_tabs) {
    // The first tab's label is the product's name, not translated.
    _tabs->setTabText(0, QStringLiteral("Quorvane"));
    _tabs->setTabText(1, i18n::t("marking.manual"));
  }
}

// Clearing the flag does not change the page: the spinner stays until the present() call that
// follows picks the next one.
void QuorvaneDashboard::setLoading(bool loading) {
  _loading = loading;
  if (loading) _body->setCurrentWidget(_loadingView);
}

// The one place where _session and _title change, so that the app bar and the body agree with
// them.
void QuorvaneDashboard::present(std::optional<shared_kernel::HarvestObjectSession> session,
                             std::optional<QString> title) {
  _session = std::move(session);
  // A title without a session is dropped, so title() is empty whenever no object is shown.
  _title = _session ? std::move(title) : std::nullopt;
  _titleIcon->setVisible(_session.has_value());
  _titleLabel->setVisible(_session.has_value());
  _titleLabel->setFullText(_title.value_or(QString()));
  _closeButton->setVisible(_session.has_value());
  if (_loading) {
    _body->setCurrentWidget(_loadingView);
    return;
  }
  // The tabs and the last object's views are not destroyed here, only covered by the card.
  if (!_session) {
    _body->setCurrentWidget(_noSelection);
    return;
  }
  // The order matters: rebuildSessionViews() puts its widgets into _idMarkingPlace and _mapPlace,
  // which ensureTabs() creates on its first run.
  ensureTabs();
  rebuildSessionViews();
  _body->setCurrentWidget(_selectedView);
}

// Does its work once; _selectedView doubles as the mark that it has been done.
void QuorvaneDashboard::ensureTabs() {
  if (_selectedView) return;
  const auto& theme = shared_theme::AppTheme::current();
  const auto& c = theme.colors();
  // Lightweight mode as it is now decides for the life of the tabs.
  _animated = !services::LightweightMode::on();
  _selectedView = new QWidget(_body);
  _leftPanel = new QWidget(_selectedView);
  _leftPanel->setObjectName(QStringLiteral("workspacePanel"));
  _leftPanel->setFixedWidth(kNarrowPanel);
  _tabs = new QTabBar(_leftPanel);
  _tabs->setObjectName(QStringLiteral("workspaceTabs"));
  _tabs->setFixedHeight(kTabBarHeight);
  _tabs->setExpanding(false);
  _tabs->setUsesScrollButtons(true);
  _tabs->setDrawBase(false);
  _tabs->setIconSize(QSize(18, 18));
  _tabs->addTab(icons::print(c.onSurface), QStringLiteral("Quorvane"));
  _tabs->addTab(icons::hand(c.onSurface), QString());
  // arg() replaces both occurrences of %1, so the selected tab's text and underline get the same
  // colour.
  _tabs->setStyleSheet(QStringLiteral("QTabBar { border: none; } QTabBar::tab { padding: 8px 3px; min-height: 26px; margin-right: 4px; "
                                      "font-size: 12px; font-weight: 500; border: none; border-bottom: 2px solid "
                                      "transparent; background: transparent; }"
                                      "QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; }")
                           .arg(shared_theme::cssColor(QColor(0xff, 0x98, 0x00))));
  _tabContents = new QStackedWidget(_leftPanel);
  _idMarkingPlace = new QWidget(_tabContents);
  auto* idColumn = new QVBoxLayout(_idMarkingPlace);
  idColumn->setContentsMargins(0, 0, 0, 0);
  _manual = new ManualMarkingPanel(_services.store, 16, _tabContents);
  // The pages go in the same order as the tabs, because the tab index is used directly as the page
  // index.
  _tabContents->addWidget(_idMarkingPlace);
  _tabContents->addWidget(_manual);
  auto* panelColumn = new QVBoxLayout(_leftPanel);
  panelColumn->setContentsMargins(0, 0, 0, 0);
  panelColumn->setSpacing(0);
  panelColumn->addWidget(_tabs, 0, Qt::AlignLeft);
  panelColumn->addWidget(_tabContents, 1);
  _mapPlace = new QWidget(_selectedView);
  _mapPlace->setObjectName(QStringLiteral("mapCardPlace"));
  auto* mapColumn = new QVBoxLayout(_mapPlace);
  mapColumn->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout(_selectedView);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(_leftPanel);
  row->addWidget(_mapPlace, 1);
  _body->addWidget(_selectedView);

  _panelAnimation = new QVariantAnimation(this);
  _panelAnimation->setDuration(_animated ? kPanelAnimationMs : 0);
  _panelAnimation->setEasingCurve(QEasingCurve::OutCubic);
  // The panel has a fixed width, so every animation step sets it anew; the map place, which has
  // the stretch, takes up the difference.
  connect(_panelAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { _leftPanel->setFixedWidth(value.toInt()); });
  // Connected only after both tabs are in: QTabBar makes the first added tab current and emits
  // currentChanged for it, which would otherwise start a resize and dispatch a marking mode during
  // the build.
  connect(_tabs, &QTabBar::currentChanged, this, [this](int index) {
    _tabContents->setCurrentIndex(index);
    resizePanel(index);
    applyMarkingMode();
  });
  relabel();
}

// Tab 0 gets the narrow panel (250), the other tab the wide one (330).
void QuorvaneDashboard::resizePanel(int index) {
  const int target = index == 0 ? kNarrowPanel : kWidePanel;
  _panelAnimation->stop();
  if (!_animated) {
    _leftPanel->setFixedWidth(target);
    return;
  }
  // Starting from the width at this moment avoids a jump when the tab is switched during an
  // animation: stopped at 300 on the way to 330, the panel shrinks from 300 to 250.
  _panelAnimation->setStartValue(_leftPanel->width());
  _panelAnimation->setEndValue(target);
  _panelAnimation->start();
}

// Needs a session and the places made by ensureTabs(); present() sees to both before the call.
void QuorvaneDashboard::rebuildSessionViews() {
  const auto& session = *_session;
  // Object 12 with sub-object 7 gives "12:7", and without a sub-object "12:", so the whole object
  // and its parts have different keys.
  const QString key = QStringLiteral("%1:%2").arg(session.harvestObjectId.id).arg(
      session.harvestSubObjectId ? QString::number(session.harvestSubObjectId->id) : QString());
  // The pointer is checked as well as the key, since _idMarking becomes null by itself if the view
  // is destroyed elsewhere.
  if (key == _viewKey && _idMarking) return;
  _viewKey = key;
  // Another object or sub-object gets fresh views.
  delete _idMarking.data();
  _idMarking = new IdMarkingView(_services, session, _idMarkingPlace);
  _idMarkingPlace->layout()->addWidget(_idMarking);
  delete _mapCard.data();
  const WorkspaceSlots* places = _services.places;
  _mapCard = places && places->mapCard ? places->mapCard(session.harvestObjectId, session.harvestSubObjectId, _mapPlace)
                                     : emptyPlace(QStringLiteral("mapCard"), _mapPlace);
  _mapPlace->layout()->addWidget(_mapCard);
}

// Dispatches true for the first tab and false for the second. Without a session or tabs it leaves
// the store's marking mode as it is.
void QuorvaneDashboard::applyMarkingMode() {
  if (!_session || !_tabs) return;
  _services.store.dispatch(app_state::SetMarkingModeAction{_tabs->currentIndex() == 0});
}

QCoro::Task<> QuorvaneDashboard::applyMarkingModeSoon() {
  // After the frame that shows the object, and only while the page is there.
  QPointer<QuorvaneDashboard> self(this);
  auto frame = foundation::yieldToEventLoop();
  co_await std::move(frame);
  // The session and the current tab are read now, not before the wait: an object closed meanwhile
  // dispatches nothing, and a tab switched meanwhile counts.
  if (self) self->applyMarkingMode();
}

// Takes the session by value so that the coroutine frame holds its own copy across the wait. An
// empty optional means that no title was found, which the callers treat differently from each
// other: a restore then shows no object, a fresh choice shows it untitled.
QCoro::Task<std::optional<QString>> QuorvaneDashboard::titleOf(shared_kernel::HarvestObjectSession session) {
  auto lookup = _services.session.titleOf(std::move(session));
  auto found = co_await std::move(lookup);
  if (!found) co_return std::nullopt;
  co_return QString::fromStdString(*found);
}

QCoro::Task<> QuorvaneDashboard::loadSavedSelection() {
  QPointer<QuorvaneDashboard> self(this);
  std::optional<shared_kernel::HarvestObjectSession> session;
  std::optional<QString> title;
  try {
    auto reading = _services.session.restore();
    session = co_await std::move(reading);
    // The page may have been destroyed during the wait, so self is tested before titleOf() is
    // called on it.
    if (self && session) {
      auto naming = titleOf(*session);
      title = co_await std::move(naming);
    }
  } catch (const std::exception&) {
    // Any failure of the restore ends in the no-selection view.
    session.reset();
  }
  if (!self) co_return;
  // An object no longer mirrored is not shown; its session stays open.
  if (!title) session.reset();
  setLoading(false);
  present(session, title);
  if (session) foundation::startDetached(applyMarkingModeSoon(), "QuorvaneDashboard: marking mode");
  emit settled();
}

// Runs the dialog, saves the choice as the open session and shows it. A cancelled dialog returns
// before anything changes, so the current view stays and settled() is not emitted.
QCoro::Task<> QuorvaneDashboard::openSelectionDialog() {
  QPointer<QuorvaneDashboard> self(this);
  auto choosing = HarvestObjectSelectorDialog::choose(_services.session, this);
  const std::optional<HarvestObjectChoice> choice = co_await std::move(choosing);
  if (!self || !choice) co_return;
  // Set only once there is a choice, so the spinner does not replace the page behind the open
  // dialog.
  setLoading(true);
  std::optional<shared_kernel::HarvestObjectSession> saved;
  std::optional<QString> failure;
  try {
    std::optional<shared_kernel::HarvestSubObjectId> sub;
    if (choice->subObjectId) sub = shared_kernel::HarvestSubObjectId{*choice->subObjectId};
    auto saving = _services.session.select(shared_kernel::HarvestObjectId{choice->objectId}, sub);
    saved = co_await std::move(saving);
  } catch (const std::exception& e) {
    _services.log.w(std::string("QuorvaneDashboard: selecting harvest object ") + std::to_string(choice->objectId) +
                    " failed: " + e.what());
    // Being signed out takes precedence over the error itself, as that is what the operator can
    // act on.
    failure = _services.session.signedIn() ? i18n::errorText(e) : i18n::t("harvestObject.signedOut");
  }
  std::optional<QString> title;
  if (saved) {
    auto naming = titleOf(*saved);
    title = co_await std::move(naming);
  }
  if (!self) co_return;
  setLoading(false);
  if (!saved) {
    present(std::nullopt, std::nullopt);
    // If no message bars are found for this page, the failure appears only in the log.
    if (auto* bars = ui::shell::MessageBars::of(this)) {
      bars->show(ui::shell::MessageBar{*failure, ui::shell::MessageKind::error, ui::shell::MessageBar::kDefaultDuration});
    }
    emit settled();
    co_return;
  }
  // Without a mirrored row the object is shown all the same, without a title.
  present(saved, title);
  foundation::startDetached(applyMarkingModeSoon(), "QuorvaneDashboard: marking mode");
  emit settled();
}

// Ends the stored session first and changes the page only when that has succeeded, so the page
// does not look closed while the session is still open. After a failure settled() is not emitted.
QCoro::Task<> QuorvaneDashboard::clearSelection() {
  QPointer<QuorvaneDashboard> self(this);
  try {
    auto ending = _services.session.end();
    co_await std::move(ending);
  } catch (const std::exception& e) {
    // The session stays shown.
    _services.log.w(std::string("QuorvaneDashboard: closing the harvest object failed: ") + e.what());
    co_return;
  }
  if (!self) co_return;
  present(std::nullopt, std::nullopt);
  emit settled();
}

}  // namespace ui::workspace
