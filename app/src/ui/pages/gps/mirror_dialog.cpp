/*
 * Builds the mirror set-up dialog from its model and opens it as an awaitable task. The model
 * holds the choices and the phase; rebuild() throws away the scrolled content and makes it anew
 * from the model, then sizes the dialog and sets the buttons. Operator input goes through edit(),
 * which changes the model and rebuilds, so the widgets keep hardly any state of their own. load()
 * fills the model after the dialog has opened, and apply() starts the set-up run as a detached
 * task. Since the dialog can be deleted while a task is suspended, the tasks hold it through a
 * QPointer.
 */
#include "ui/pages/gps/mirror_dialog.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "foundation/waiter.h"
#include "i18n/texts.h"
#include "platform/serial_port_library.h"
#include "shared_theme/app_spacing.h"
#include "shared_theme/app_theme.h"
#include "ui/common/icon_button_name.h"

namespace ui {

namespace {

// Takes the key without its group: t("addPair") looks up "gps.mirror.addPair". The text is looked
// up at each call, so a rebuild after a language switch shows the new language.
QString t(const char* key, const i18n::Args& args = {}) { return i18n::t(QString("gps.mirror.") + key, args); }

const shared_theme::AppTheme& theme() { return shared_theme::AppTheme::current(); }

// Without a valid colour no style sheet is set, and the label keeps the colour it inherits. The
// sheet ends with a semicolon so that a caller can append further properties.
QLabel* label(const QString& text, QWidget* parent, const QColor& color = {}, bool small = false) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  if (small) l->setFont(theme().textStyle(shared_theme::TextStyle::bodySmall));
  if (color.isValid()) l->setStyleSheet("color: " + shared_theme::cssColor(color) + ";");
  return l;
}

// The rows of an open drop-down, each a glove's target high.
class TargetRows : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Only the height is raised: expandedTo takes the larger value of each dimension, and the width
  // of 0 leaves the base hint's width as it is.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, shared_theme::kMinimumTarget));
  }
};

// A text button a glove hits.
QPushButton* textButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("role", "textButton");
  button->setMinimumHeight(shared_theme::kMinimumTarget);
  return button;
}

// A drop-down whose disabled choices are greyed and cannot be picked.
QComboBox* choice(const std::vector<MirrorOption>& options, const std::optional<std::string>& value, QWidget* parent) {
  // The item model and the delegate are children of the combo box and go with it when a rebuild
  // discards the content. The index is set before the caller connects anything, and callers listen
  // to activated, which Qt sends for the user's picks only, so building a drop-down never counts
  // as an edit.
  auto* combo = new QComboBox(parent);
  auto* items = new QStandardItemModel(combo);
  for (const auto& option : options) {
    auto* item = new QStandardItem(option.label);
    item->setEnabled(option.enabled);
    items->appendRow(item);
  }
  combo->setModel(items);
  combo->setItemDelegate(new TargetRows(combo));
  combo->setCurrentIndex(static_cast<int>(shownOption(options, value)));
  return combo;
}

}  // namespace

// Only pointers to the GPS and the port library are kept, so both must outlive the services and
// the tasks started from them.
MirrorDialogServices MirrorDialogServices::forProgram(gps::Gps& gps, platform::SerialPortLibrary* portLibrary) {
  MirrorDialogServices services;
  services.gps = &gps;
  services.setupProgram = services::mirrorSetupProgram();
  // The captured program path lives in the function object, not in the coroutine's frame, so the
  // function object has to stay alive until the task ends. The elevation is a local of the
  // coroutine and therefore lasts through the awaited run.
  services.runSetup = [program = services.setupProgram](gps::PortPlan plan) -> QCoro::Task<services::MirrorSetupResult> {
    auto elevation = services::makeElevation("pkexec");
    auto run = services::runMirrorSetup(std::move(plan), program, *elevation);
    co_return co_await std::move(run);
  };
  services.loadConfig = [] { return gps::GpsMirrorConfig::load(); };
  services.readPairs = [] { return gps::readInstalledPairs(); };
  services.listPorts = [portLibrary]() -> QCoro::Task<std::vector<std::string>> {
    std::vector<std::string> ports;
    if (portLibrary) {
      auto listing = portLibrary->listPorts();
      ports = co_await std::move(listing);
    }
    // The virtual ports are worked out from the ports found so far, once, before the first of them
    // is appended. Without a library the list passed in is empty.
    for (auto& name : gps::virtualPortsToList(ports)) ports.push_back(std::move(name));
    co_return ports;
  };
  return services;
}

MirrorSetupDialog::MirrorSetupDialog(MirrorDialogServices services, QWidget* parent)
    : QDialog(parent), _services(std::move(services)) {
  setObjectName("mirrorSetupDialog");
  setModal(true);
  setWindowTitle(t("dialogTitle"));
  auto* column = new QVBoxLayout(this);
  auto* title = new QLabel(t("dialogTitle"), this);
  title->setObjectName("title");
  title->setFont(theme().textStyle(shared_theme::TextStyle::titleLarge));
  column->addWidget(title);
  _scroll = new QScrollArea(this);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setMinimumWidth(700);
  column->addWidget(_scroll, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  _cancel = textButton(i18n::t("common.cancel"), this);
  _cancel->setObjectName("cancel");
  _apply = new QPushButton(this);
  _apply->setObjectName("apply");
  _apply->setDefault(true);
  _apply->setMinimumHeight(shared_theme::kMinimumTarget);
  _close = new QPushButton(i18n::t("common.close"), this);
  _close->setObjectName("close");
  _close->setMinimumHeight(shared_theme::kMinimumTarget);
  buttons->addWidget(_cancel);
  buttons->addWidget(_apply);
  buttons->addWidget(_close);
  column->addLayout(buttons);
  // The same two phases that disable the button in rebuild() are checked again here, because
  // done() does not pass through the guard in reject().
  connect(_cancel, &QPushButton::clicked, this, [this] {
    if (_model.phase != MirrorPhase::loading && _model.phase != MirrorPhase::running) done(QDialog::Rejected);
  });
  connect(_apply, &QPushButton::clicked, this, &MirrorSetupDialog::apply);
  connect(_close, &QPushButton::clicked, this, [this] {
    // Must be set before done(): that call emits finished, and showMirrorSetupDialog() reads
    // succeeded() in its handler.
    _succeeded = true;
    done(QDialog::Accepted);
  });
  i18n::relabelOnLanguageChange(this, [this] {
    setWindowTitle(t("dialogTitle"));
    rebuild();
  });
  // Gives the dialog its content and button states before load() has run.
  rebuild();
}

MirrorSetupDialog::~MirrorSetupDialog() = default;

// Each co_await may resume after the dialog was deleted, so self is checked before a member is
// touched again. The results are gathered in locals and handed to the model together at the end. A
// service that is not set leaves its part empty: no config, no pairs or no ports.
QCoro::Task<> MirrorSetupDialog::load() {
  QPointer<MirrorSetupDialog> self(this);
  std::optional<gps::GpsMirrorConfig> config;
  if (_services.loadConfig) {
    auto loading = _services.loadConfig();
    config = co_await std::move(loading);
    if (!self) co_return;
  }
  gps::InstalledPairs installed = _services.readPairs ? _services.readPairs() : gps::InstalledPairs{};
  std::vector<std::string> ports;
  if (_services.listPorts) {
    auto listing = _services.listPorts();
    ports = co_await std::move(listing);
    if (!self) co_return;
  }
  std::optional<std::string> connected;
  if (_services.gps) {
    const auto& state = _services.gps->serialPortConnectionCubit().current();
    // The port name counts only in the state connected; in other states the model is given no
    // connected port.
    if (state.is(gps::SerialPortConnectionState::Kind::connected)) connected = state.portName;
    for (const auto& port : _services.gps->portsInUse()) _model.printerPorts.insert(gps::portDisplayName(port));
  }
  // Linux keeps no reserved numbers.
  _model.loaded(std::move(config), std::move(installed), {}, std::move(ports), std::move(connected));
  rebuild();
}

// Escape arrives here, and so does the window's close button by way of QDialog::closeEvent().
// Returning without calling the base class keeps the dialog open while it loads or runs.
void MirrorSetupDialog::reject() {
  if (_model.phase == MirrorPhase::running || _model.phase == MirrorPhase::loading) return;
  QDialog::reject();
}

void MirrorSetupDialog::closeEvent(QCloseEvent* event) {
  // A run is stopped here already. During loading the event goes on to the base class, which calls
  // reject() and ignores the event if the dialog is still visible.
  if (_model.phase == MirrorPhase::running) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// The one way in for the operator's changes to the model. The check also covers a signal that
// arrives after the phase has changed. The rebuild replaces the very widget whose signal is being
// handled, so that widget must not be used after this call.
void MirrorSetupDialog::edit(const std::function<void()>& change) {
  if (!_model.editable()) return;
  change();
  rebuild();
}

// Serves both Apply and Retry, which are one button. The run gets a weak pointer and its own copy
// of the services, so it does not depend on the dialog's members staying alive.
void MirrorSetupDialog::apply() {
  if (!_model.canApply()) return;
  auto task = run(QPointer<MirrorSetupDialog>(this), _services);
  foundation::startDetached(std::move(task), "gps mirror: set-up run");
}

// Makes the widgets of one row, named after its position: row 0 has "row0.nameA", "row0.nameB" and
// "row0.role". The handlers capture the index rather than the row reference, since an edit may
// change the vector. The index stays right because edit() rebuilds the rows after a change.
QWidget* MirrorSetupDialog::buildRow(std::size_t index) {
  const auto& row = _model.rows[index];
  const QString prefix = QString("row%1.").arg(index);
  const bool editable = _model.editable();
  auto* block = new QFrame(_content);
  block->setObjectName(prefix + "block");
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 4, 0, 4);
  auto* first = new QHBoxLayout;
  auto* name = label(MirrorDialogModel::rowLabel(row), block);
  name->setMinimumWidth(64);
  name->setWordWrap(false);
  first->addWidget(name);
  // A removed row shows its installed names struck out with an Undo button and returns early, so
  // it offers no drop-downs. The names are looked up in the installed pairs by the row's index; if
  // none matches, they are empty.
  if (row.removed) {
    const auto* pair = [&]() -> const gps::Com0comPair* {
      for (const auto& p : _model.pairs)
        if (row.index && p.index == *row.index) return &p;
      return nullptr;
    }();
    auto* struck = label(t("willBeRemoved", {QString::fromStdString(pair ? pair->a : ""),
                                             QString::fromStdString(pair ? pair->b : "")}),
                         block, theme().colors().onSurfaceVariant);
    struck->setObjectName(prefix + "removed");
    QFont font = struck->font();
    font.setStrikeOut(true);
    struck->setFont(font);
    first->addWidget(struck, 1);
    auto* undo = textButton(t("undo"), block);
    undo->setObjectName(prefix + "undo");
    undo->setEnabled(editable);
    connect(undo, &QPushButton::clicked, this, [this, index] { edit([this, index] { _model.undoRemove(index); }); });
    first->addWidget(undo);
    column->addLayout(first);
    return block;
  }
  auto endChoice = [&](MirrorEnd end) {
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    box->addWidget(label(t(end == MirrorEnd::a ? "aSideLabel" : "bSideLabel"), block, theme().colors().onSurfaceVariant,
                         true));
    const auto options = _model.nameOptions(index, end);
    auto* combo = choice(options, row.name(end), block);
    combo->setObjectName(prefix + (end == MirrorEnd::a ? "nameA" : "nameB"));
    combo->setEnabled(editable);
    combo->setMinimumWidth(200);
    // The handler keeps its own copy of the options, so a position always refers to the list this
    // drop-down was filled from: position 2 means options[2].value. An index outside that list,
    // such as -1, is ignored.
    connect(combo, &QComboBox::activated, this, [this, index, end, options](int chosen) {
      if (chosen < 0 || static_cast<std::size_t>(chosen) >= options.size()) return;
      const auto value = options[static_cast<std::size_t>(chosen)].value;
      edit([this, index, end, value] { _model.setName(index, end, value); });
    });
    box->addWidget(combo);
    return box;
  };
  first->addLayout(endChoice(MirrorEnd::a));
  auto* swap = new QLabel(QString::fromUtf8("⟷"), block);
  swap->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
  first->addWidget(swap);
  first->addLayout(endChoice(MirrorEnd::b));
  auto* remove = new QToolButton(block);
  remove->setObjectName(prefix + "remove");
  remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  nameIconButton(*remove, t("removePair"));
  remove->setAutoRaise(true);
  remove->setEnabled(editable);
  connect(remove, &QToolButton::clicked, this, [this, index] { edit([this, index] { _model.removeRow(index); }); });
  first->addWidget(remove, 0, Qt::AlignBottom);
  first->addStretch(1);
  column->addLayout(first);

  auto* second = new QHBoxLayout;
  second->addSpacing(name->minimumWidth() + column->spacing());
  second->addWidget(label(t("roleLabel"), block, theme().colors().onSurfaceVariant, true));
  std::vector<MirrorOption> roles;
  // The position picked is cast straight to MirrorRole below, so the roles must be listed in the
  // order of their enum values, starting at 0. A role added to the enum needs its place here too.
  for (auto role : {MirrorRole::none, MirrorRole::map, MirrorRole::app})
    roles.push_back({std::to_string(static_cast<int>(role)), MirrorDialogModel::roleName(role), true});
  auto* roleChoice = choice(roles, std::to_string(static_cast<int>(row.role)), block);
  roleChoice->setObjectName(prefix + "role");
  roleChoice->setEnabled(editable);
  roleChoice->setMinimumWidth(200);
  connect(roleChoice, &QComboBox::activated, this, [this, index](int chosen) {
    edit([this, index, chosen] { _model.setRole(index, static_cast<MirrorRole>(chosen)); });
  });
  second->addWidget(roleChoice);
  second->addStretch(1);
  column->addLayout(second);
  return block;
}

void MirrorSetupDialog::rebuild() {
  // The old content is hidden at once but deleted later, because rebuild() often runs inside a
  // signal handler of one of its widgets; deleting it here would destroy the sender during its own
  // signal. On the first call there is nothing to take.
  if (auto* old = _scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  _content = new QWidget;
  _content->setObjectName("content");
  _content->setMaximumWidth(680);
  auto* column = new QVBoxLayout(_content);
  const auto& colors = theme().colors();
  const bool editable = _model.editable();

  if (_model.phase == MirrorPhase::loading) {
    auto* busy = new QProgressBar(_content);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    column->addWidget(busy);
  } else {
    // The driver's problem codes belong to the Windows form; Linux has no
    // driver and never sets one.
    if (_model.driverProblem) {
      auto* warning = label(*_model.driverProblem == 52
                                ? t("driverSignatureRefused")
                                : t("driverNotRunning", {*_model.driverProblem}),
                            _content, colors.onErrorContainer);
      // setStyleSheet() replaces the whole sheet, so the text colour that label() set is read back
      // and the background appended to it.
      warning->setStyleSheet(warning->styleSheet() + "background: " + shared_theme::cssColor(colors.errorContainer) +
                             "; padding: 8px; border-radius: 8px;");
      column->addWidget(warning);
    }
    column->addWidget(label(t("intro"), _content, colors.onSurfaceVariant, true));
    auto* heading = new QHBoxLayout;
    auto* pairsHeading = label(t("pairsHeadingLinux"), _content);
    pairsHeading->setFont(theme().textStyle(shared_theme::TextStyle::titleMedium));
    heading->addWidget(pairsHeading, 1);
    auto* add = textButton(QStringLiteral("+  ") + t("addPair"), _content);
    add->setObjectName("addPair");
    add->setEnabled(editable);
    connect(add, &QPushButton::clicked, this, [this] { edit([this] { _model.addPair(); }); });
    heading->addWidget(add);
    column->addLayout(heading);
    if (_model.rows.empty()) column->addWidget(label(t("noPairs"), _content));
    for (std::size_t i = 0; i < _model.rows.size(); ++i) column->addWidget(buildRow(i));

    auto* mirrorHeading = label(t("mirrorHeading"), _content);
    mirrorHeading->setFont(theme().textStyle(shared_theme::TextStyle::titleMedium));
    column->addWidget(mirrorHeading);
    if (_model.willMirror()) {
      auto* line = new QHBoxLayout;
      line->addWidget(label(t("sourceLabel"), _content));
      const auto options = _model.sourceOptions();
      auto* source = choice(options, _model.source, _content);
      source->setObjectName("source");
      source->setEnabled(editable);
      source->setMinimumWidth(260);
      source->setMaxVisibleItems(12);
      connect(source, &QComboBox::activated, this, [this, options](int chosen) {
        if (chosen < 0 || static_cast<std::size_t>(chosen) >= options.size()) return;
        const auto value = options[static_cast<std::size_t>(chosen)].value;
        edit([this, value] { _model.setSource(value); });
      });
      line->addWidget(source, 1);
      column->addLayout(line);
    } else {
      column->addWidget(label(t("noRoles"), _content));
    }

    const auto changes = _model.changes();
    const auto warnings = _model.warnings();
    const auto problems = _model.problems();
    // The heading appears only when at least one of the three lists has an entry. Changes and
    // warnings share the warning colour, problems use the error colour.
    if (!changes.isEmpty() || !warnings.isEmpty() || !problems.isEmpty()) {
      auto* changesHeading = label(t("changesHeading"), _content);
      changesHeading->setFont(theme().textStyle(shared_theme::TextStyle::titleMedium));
      column->addWidget(changesHeading);
      const QColor orange = colors.warning;
      for (const auto& change : changes) {
        auto* l = label(QString::fromUtf8("•  ") + change, _content, orange);
        l->setObjectName("change");
        column->addWidget(l);
      }
      for (const auto& warning : warnings) {
        auto* l = label(QString::fromUtf8("⚠  ") + warning, _content, orange);
        l->setObjectName("warning");
        column->addWidget(l);
      }
      for (const auto& problem : problems) {
        auto* l = label(QString::fromUtf8("•  ") + problem, _content, colors.error);
        l->setObjectName("problem");
        column->addWidget(l);
      }
    }
    if (!_model.status.isEmpty()) {
      auto* line = new QHBoxLayout;
      if (_model.phase == MirrorPhase::running) {
        auto* busy = new QProgressBar(_content);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(24, 8);
        line->addWidget(busy);
      }
      // While choosing or running the colour stays invalid, which makes label() leave the normal
      // text colour.
      const QColor color = _model.phase == MirrorPhase::done     ? colors.success
                           : _model.phase == MirrorPhase::failed ? colors.error
                                                                 : QColor();
      auto* status = label(_model.status, _content, color);
      status->setObjectName("status");
      line->addWidget(status, 1);
      column->addLayout(line);
      // In the phase choosing the view is not scrolled, so an edit does not jump to the end
      // because of a status line.
      if (_model.phase != MirrorPhase::choosing) {
        // The status line and the log under it are what the operator watches
        // during and after a run: they stand at the end.
        QMetaObject::invokeMethod(
            status, [scroll = QPointer<QScrollArea>(_scroll)] {
              // Runs from the event loop because the scroll bar's range does not yet cover the new
              // content while it is being built. The status label is the receiver, so the call is
              // dropped if the label has been deleted by then.
              if (scroll) scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            },
            Qt::QueuedConnection);
      }
    }
    addDetails(column);
  }
  column->addStretch(1);
  // The scroll area takes ownership of the content, which until now had no parent. It is set once
  // its layout is filled, and before fitScreen(), which measures it.
  _scroll->setWidget(_content);
  fitScreen();

  // In the phase done, Close stands alone; otherwise Cancel and Apply are shown, and Apply reads
  // Retry after a failure.
  const bool done = _model.phase == MirrorPhase::done;
  _close->setVisible(done);
  _cancel->setVisible(!done);
  _apply->setVisible(!done);
  _cancel->setEnabled(_model.phase != MirrorPhase::loading && _model.phase != MirrorPhase::running);
  _apply->setText(_model.phase == MirrorPhase::failed ? i18n::t("common.retry") : t("apply"));
  _apply->setEnabled(_model.canApply());
  // Sent last, so a listener finds the content, size and buttons already in their new state.
  emit rebuilt();
}

void MirrorSetupDialog::fitScreen() {
  // The area comes from the service, else from the dialog's screen, else it is 1024 by 768. The
  // margin of 12 on each side turns that last one into 1000 by 744.
  QRect area = _services.screenArea ? _services.screenArea() : QRect();
  if (area.isEmpty()) area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  area.adjust(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
  // The window's frame (none before it shows, or on a screen without one).
  const QRect frame = frameGeometry();
  const QRect inner = geometry();
  const int frameHeight = isVisible() ? std::max(0, frame.height() - inner.height()) : 0;
  const int frameWidth = isVisible() ? std::max(0, frame.width() - inner.width()) : 0;
  const int room = std::max(0, area.height() - frameHeight);
  // The dialog is as high as what it shows, within the screen: only what
  // does not fit scrolls, and the buttons stay under it. The sizes are
  // worked out afresh: the layout still holds those of the content shown
  // before.
  _scroll->updateGeometry();
  // The chrome is what the dialog needs besides the scroll area. With a hint of 500 of which the
  // scroll area takes 380, it is 120; in a room of 744 the content then gets up to 624. Content
  // 300 high is shown whole, content 900 high scrolls within 624. The inner max keeps the upper
  // bound of the clamp from falling below its lower one.
  const int chrome = sizeHint().height() - std::max(_scroll->sizeHint().height(), _scroll->minimumHeight());
  _scroll->setMinimumHeight(std::clamp(_content->sizeHint().height(), 0, std::max(0, room - chrome)));
  setMaximumHeight(std::max(minimumSizeHint().height(), room));
  // A dialog not yet shown only gets its limits; resizing and moving apply to one already on the
  // screen.
  if (!isVisible()) return;
  adjustSize();
  // Grown where it stood, it may reach past the screen's edge: moved the
  // least to lie on the screen.
  const QSize outer(width() + frameWidth, height() + frameHeight);
  // QRect::right() is the last pixel inside, hence the + 1. With an area from 12 to 1011 and an
  // outer width of 724, a dialog at 400 moves to 288. If it is wider than the area, the outer max
  // wins and its left edge stays visible. The frame is counted because pos() of a window includes
  // it.
  const int left = std::max(area.left(), std::min(pos().x(), area.right() + 1 - outer.width()));
  const int top = std::max(area.top(), std::min(pos().y(), area.bottom() + 1 - outer.height()));
  if (QPoint(left, top) != pos()) move(left, top);
}

void MirrorSetupDialog::addDetails(QVBoxLayout* column) {
  if (!_model.details.isEmpty()) {
    auto* toggle = new QToolButton(_content);
    toggle->setObjectName("detailsToggle");
    toggle->setText(t("details"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setCheckable(true);
    // A failure opens the log even if the operator never did. The toggle is set before its signal
    // is connected, so this forced opening is not stored in _detailsOpen, which carries the
    // operator's own choice over to the next rebuild.
    const bool open = _detailsOpen || _model.phase == MirrorPhase::failed;
    toggle->setChecked(open);
    toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    column->addWidget(toggle);
    auto* details = new QTextEdit(_content);
    details->setObjectName("details");
    details->setReadOnly(true);
    details->setPlainText(_model.details);
    QFont mono("monospace");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    details->setFont(mono);
    details->setMaximumHeight(240);
    details->setVisible(open);
    connect(toggle, &QToolButton::toggled, this, [this, toggle, details](bool on) {
      _detailsOpen = on;
      toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
      details->setVisible(on);
    });
    column->addWidget(details);
  }
}

// The dialog deletes itself on closing, so the result is copied out in the finished handler, while
// it still exists, and not after the wait. Both handlers are connected before open(), so no close
// can be missed.
QCoro::Task<bool> showMirrorSetupDialog(QWidget* parent, MirrorDialogServices services) {
  QPointer<MirrorSetupDialog> dialog = new MirrorSetupDialog(std::move(services), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  foundation::Waiter closed;
  bool succeeded = false;
  MirrorSetupDialog* shown = dialog.data();
  QObject::connect(dialog, &QDialog::finished, closed.context(), [&closed, &succeeded, shown] {
    succeeded = shown->succeeded();
    closed.finish();
  });
  // Deleting a dialog without closing it, for instance together with its parent, does not emit
  // finished. This connection ends the wait in that case, and the result stays false.
  QObject::connect(dialog, &QObject::destroyed, closed.context(), [&closed] { closed.finish(); });
  dialog->open();
  // Loading starts once the dialog is open, so the operator sees it while the ports are listed. It
  // runs detached, and load() stops by itself if the dialog goes away.
  auto loading = dialog->load();
  foundation::startDetached(std::move(loading), "gps mirror: dialog loading");
  co_await closed;
  co_return succeeded;
}

}  // namespace ui
