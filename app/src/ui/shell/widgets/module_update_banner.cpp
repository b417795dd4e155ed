/*
 * Shows the progress of a module firmware update as a card and turns its buttons into calls on
 * that update. Each state announced by ModuleFirmwareUpdate::changed goes to the view, which keeps
 * a copy and draws icon, texts and buttons from it alone; a language switch draws the same copy
 * again. Presses come back as signals: one dismisses the offer, one acknowledges the result, and
 * the start signal opens a confirmation first. Only an accepted confirmation starts the update.
 */
#include "ui/shell/widgets/module_update_banner.h"

#include <cmath>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "i18n/texts.h"
#include "ui/shell/shell_style.h"

namespace ui::shell {

using communication::ModuleUpdateStage;
using communication::ModuleUpdateState;

QString ModuleUpdateBannerView::offeredVersion(const ModuleUpdateState& state) {
  return state.firmware ? QString::number(state.firmware->version) : QStringLiteral("?");
}

// Rounds and does not clamp: 0.426 gives 43, and 0.996 already gives 100, so the title can read
// 100 before the progress reaches 1.
int ModuleUpdateBannerView::percent(double progress) { return static_cast<int>(std::lround(progress * 100.0)); }

ModuleUpdateBannerView::ModuleUpdateBannerView(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("moduleUpdateBanner"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  _icon = new QLabel(this);
  row->addWidget(_icon);
  row->addSpacing(12);
  auto* texts = new QVBoxLayout();
  _title = new QLabel(this);
  QFont titleFont = _title->font();
  titleFont.setBold(true);
  _title->setFont(titleFont);
  _title->setWordWrap(true);
  _hint = new QLabel(this);
  _hint->setWordWrap(true);
  texts->addWidget(_title);
  texts->addWidget(_hint);
  row->addLayout(texts, 1);
  // Buttons stand in the row in the order of these calls. Each brings its own gap of 8 because the
  // row's spacing is 0.
  auto button = [this, row](const QString& name, bool filled) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setDefault(filled);
    b->setFlat(!filled);
    row->addSpacing(8);
    row->addWidget(b);
    return b;
  };
  _notNow = button(QStringLiteral("notNow"), false);
  _update = button(QStringLiteral("update"), true);
  _retry = button(QStringLiteral("retry"), true);
  _close = button(QStringLiteral("close"), false);
  column->addLayout(row);
  _progress = new QProgressBar(this);
  _progress->setRange(0, 1000);
  _progress->setTextVisible(false);
  column->addSpacing(8);
  column->addWidget(_progress);
  connect(_notNow, &QPushButton::clicked, this, &ModuleUpdateBannerView::notNowPressed);
  connect(_update, &QPushButton::clicked, this, &ModuleUpdateBannerView::startRequested);
  // A retry sends the same signal as a first start, so it passes through the same confirmation.
  connect(_retry, &QPushButton::clicked, this, &ModuleUpdateBannerView::startRequested);
  connect(_close, &QPushButton::clicked, this, &ModuleUpdateBannerView::closePressed);
  i18n::relabelOnLanguageChange(this, [this] { render(); });
  // An explicit hide keeps the empty card from appearing along with its parent; render shows it
  // once there is a stage to show.
  hide();
}

void ModuleUpdateBannerView::setState(const std::optional<ModuleUpdateState>& state) {
  // Kept as a copy because a language switch renders again without a new state arriving.
  _state = state;
  render();
}

QString ModuleUpdateBannerView::title() const { return _title->text(); }
// isHidden is true only when the label itself was hidden, so the hint can be read even while the
// card or its window is not on screen.
QString ModuleUpdateBannerView::hint() const { return _hint->isHidden() ? QString() : _hint->text(); }

void ModuleUpdateBannerView::render() {
  if (!_state || _state->stage == ModuleUpdateStage::none) {
    // Returns before touching the labels, so title() still gives the last text while the card is
    // hidden.
    hide();
    return;
  }
  const auto& state = *_state;
  const QString version = offeredVersion(state);
  const QString from = state.from ? QString::number(*state.from) : QStringLiteral("?");
  IconKind icon = IconKind::update;
  _iconIsError = false;
  QString title, hint;
  // All start as false and each stage sets only what it shows, so nothing from the stage before
  // stays on the card.
  bool notNow = false, update = false, retry = false, close = false, progress = false;
  switch (state.stage) {
    case ModuleUpdateStage::offered:
      // A module in the bootloader gets the error colour, a title without the installed version
      // and no way to decline: only the update button remains.
      _iconIsError = state.inBootloader;
      title = state.inBootloader ? i18n::t("moduleUpdate.offeredBootloader", {version})
                                 : i18n::t("moduleUpdate.offered", {version, from});
      hint = i18n::t("moduleUpdate.hint");
      notNow = !state.inBootloader;
      update = true;
      break;
    case ModuleUpdateStage::loading:
      icon = IconKind::download;
      title = i18n::t("moduleUpdate.loading", {percent(state.progress)});
      hint = i18n::t("moduleUpdate.loadingHint");
      progress = true;
      break;
    case ModuleUpdateStage::done:
      icon = IconKind::check;
      title = i18n::t("moduleUpdate.done", {version});
      close = true;
      break;
    case ModuleUpdateStage::failed:
      icon = IconKind::error;
      _iconIsError = true;
      title = i18n::t("moduleUpdate.failed");
      retry = true;
      break;
    // Already handled by the return at the top; the case only completes the switch.
    case ModuleUpdateStage::none:
      break;
  }
  const auto colors = ShellColors::current();
  // The flag picks the colour, not the icon kind: an offer in the bootloader keeps the update icon
  // but in the error colour.
  _icon->setPixmap(shellIcon(icon, _iconIsError ? colors.error : colors.primary).pixmap(24, 24));
  _title->setText(title);
  _hint->setText(hint);
  _hint->setVisible(!hint.isEmpty());
  _notNow->setText(i18n::t("moduleUpdate.notNow"));
  _update->setText(i18n::t("moduleUpdate.update"));
  _retry->setText(i18n::t("moduleUpdate.retry"));
  _close->setText(i18n::t("moduleUpdate.close"));
  _notNow->setVisible(notNow);
  _update->setVisible(update);
  _retry->setVisible(retry);
  _close->setVisible(close);
  _progress->setVisible(progress);
  // In thousandths, so the bar moves in finer steps than the title: 0.4256 sets 426 here while the
  // title says 43.
  _progress->setValue(static_cast<int>(std::lround(state.progress * 1000.0)));
  show();
}

ModuleUpdateConfirmDialog::ModuleUpdateConfirmDialog(const QString& version, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("moduleUpdateConfirm"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  _text = new QLabel(this);
  _text->setWordWrap(true);
  column->addWidget(_text);
  auto* buttons = new QDialogButtonBox(this);
  // Both buttons are made without a text; the relabel callback below fills them in, together with
  // the title and the body.
  _cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  _confirm = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
  _confirm->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  // The version is captured by value because the callback runs again at later language switches,
  // when the constructor's reference may no longer be valid.
  i18n::relabelOnLanguageChange(this, [this, version] {
    setWindowTitle(i18n::t("moduleUpdate.confirmTitle"));
    _text->setText(i18n::t("moduleUpdate.confirmBody", {version}));
    _cancel->setText(i18n::t("moduleUpdate.cancel"));
    _confirm->setText(i18n::t("moduleUpdate.confirm"));
  });
}

QString ModuleUpdateConfirmDialog::text() const { return _text->text(); }

ModuleUpdateBanner::ModuleUpdateBanner(communication::ModuleFirmwareUpdate& update, QWidget* parent)
    : QWidget(parent), _update(update) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _view = new ModuleUpdateBannerView(this);
  column->addWidget(_view);
  // The signal tells only of later changes, so the state held now is drawn here.
  _view->setState(update.current());
  connect(&update, &communication::ModuleFirmwareUpdate::changed, this,
          [this](const ModuleUpdateState& state) { _view->setState(state); });
  connect(_view, &ModuleUpdateBannerView::notNowPressed, this, [this] { _update.dismiss(); });
  connect(_view, &ModuleUpdateBannerView::closePressed, this, [this] { _update.acknowledge(); });
  connect(_view, &ModuleUpdateBannerView::startRequested, this, &ModuleUpdateBanner::confirmAndStart);
}

void ModuleUpdateBanner::confirmAndStart() {
  // The pointer clears itself when the dialog is deleted, which happens on close. A second press
  // while the question is open does nothing, and a press after it closed asks again.
  if (_confirmation) return;
  auto* dialog = new ModuleUpdateConfirmDialog(ModuleUpdateBannerView::offeredVersion(_update.current()), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  _confirmation = dialog;
  // Reports every way the dialog can end; cancelling or pressing Escape gives Rejected and leaves
  // the update alone.
  connect(dialog, &QDialog::finished, this, [this](int result) {
    if (result == QDialog::Accepted) foundation::startDetached(_update.start(), "ModuleUpdateBanner: update");
  });
  // Returns at once instead of waiting for the answer, which is why the result is taken from the
  // finished signal.
  dialog->open();
}

}  // namespace ui::shell
