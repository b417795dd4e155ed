#include "ui/pages/pairing/machine_pairing_page.h"

#include <QCoreApplication>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "foundation/async.h"
#include "i18n/error_texts.h"
#include "i18n/texts.h"
#include "services/process/replaying.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/common/dialog_wait.h"
#include "ui/pages/pairing/pairing_icons.h"
#include "ui/pages/pairing/pairing_key_field.h"

namespace ui {
namespace {

constexpr int kMaximumWidth = 460;
constexpr int kIconSize = 20;

QLabel* textLabel(QWidget* parent, const char* name, const char* role = nullptr) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  if (role) label->setProperty("role", role);
  return label;
}

void paintText(QLabel* label, PairingTone tone) {
  label->setStyleSheet(QStringLiteral("color: %1;").arg(shared_theme::cssColor(pairingColor(tone))));
}

void setIcon(QLabel* label, PairingIcon icon, PairingTone tone) {
  label->setPixmap(pairingIcon(icon, pairingColor(tone), kIconSize).pixmap(kIconSize, kIconSize));
}

// Shows the text of a failure's code, or hides the label without one.
void showFailure(QLabel* label, const std::optional<std::string>& code) {
  if (code && *code == services::kUnpairStopped) {
    label->setText(i18n::t("pairing.unpairStopped"));
  } else {
    label->setText(code ? i18n::errorText(*code) : QString());
  }
  label->setVisible(code.has_value());
}

}  // namespace

// ---- the form ----

PairingForm::PairingForm(PairingServices services, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _heading(textLabel(this, "heading", "title")),
      _body(textLabel(this, "body", "secondaryText")),
      _numberLabel(textLabel(this, "machineNumberLabel")),
      _number(new QLineEdit(this)),
      _numberHelp(textLabel(this, "machineNumberHelp", "secondaryText")),
      _key(new PairingKeyField([this] { startPairing(); }, this)),
      _error(textLabel(this, "error")),
      _pair(new QPushButton(this)) {
  _number->setObjectName("machineNumber");
  _number->setPlaceholderText(QStringLiteral("2340"));
  _number->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  _numberLabel->setBuddy(_number);
  _pair->setObjectName("pairButton");
  paintText(_error, PairingTone::error);
  _error->hide();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_heading);
  column->addWidget(_body);
  column->addSpacing(shared_theme::AppTheme::current().spacing().spacing5);
  column->addWidget(_numberLabel);
  column->addWidget(_number);
  column->addWidget(_numberHelp);
  column->addWidget(_key);
  column->addWidget(_error);
  column->addWidget(_pair);

  connect(_number, &QLineEdit::returnPressed, this, [this] { startPairing(); });
  connect(_pair, &QPushButton::clicked, this, [this] { startPairing(); });
  i18n::relabelOnLanguageChange(this, [this] {
    _heading->setText(i18n::t("pairing.notPaired"));
    _body->setText(i18n::t("pairing.notPairedBody"));
    _numberLabel->setText(i18n::t("pairing.machineNumber"));
    _numberHelp->setText(i18n::t("pairing.machineNumberHelp"));
    _pair->setText(i18n::t("pairing.pairMachine"));
    render(_services.pairing.current());
  });
  services::follow(_services.pairing, this, [this](const services::PairingState& state) { render(state); });
}

void PairingForm::startPairing() {
  if (_services.pairing.current().busy()) return;
  foundation::startDetached(
      _services.pairing.pair(_number->text().toStdString(), _key->editor()->text().toStdString()), "pairing");
}

void PairingForm::render(const services::PairingState& state) {
  const bool busy = state.signingIn;
  _number->setEnabled(!busy);
  _key->setFieldEnabled(!busy);
  _pair->setEnabled(!busy);
  _pair->setIcon(pairingIcon(busy ? PairingIcon::progress : PairingIcon::link, pairingColor(PairingTone::onPrimary)));
  showFailure(_error, state.failureOf(services::PairingOperation::signIn));
}

// ---- the sync status ----

SyncStatus::SyncStatus(services::HarvestSync& sync, services::MachinePairing& pairing, QWidget* parent)
    : QWidget(parent),
      _heading(textLabel(this, "syncHeading")),
      _icon(new QLabel(this)),
      _text(textLabel(this, "syncText")),
      _syncNow(new QPushButton(this)) {
  _icon->setObjectName("syncIcon");
  _syncNow->setObjectName("syncNow");
  _syncNow->setProperty("role", "textButton");
  // A text button's padding alone leaves it short of a glove's target in a
  // smaller font.
  _syncNow->setMinimumHeight(shared_theme::kMinimumTarget);
  _heading->setFont(shared_theme::AppTheme::current().textStyle(shared_theme::TextStyle::labelLarge));

  auto* line = new QHBoxLayout();
  line->addWidget(_icon);
  line->addWidget(_text, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_heading);
  column->addLayout(line);
  column->addWidget(_syncNow, 0, Qt::AlignLeft);

  connect(_syncNow, &QPushButton::clicked, this,
          [&pairing] { foundation::startDetached(pairing.syncNow(), "HarvestSync"); });
  i18n::relabelOnLanguageChange(this, [this, &sync] {
    _heading->setText(i18n::t("pairing.harvestData"));
    _syncNow->setText(i18n::t("pairing.syncNow"));
    _syncNow->setIcon(pairingIcon(PairingIcon::refresh, pairingColor(PairingTone::primary)));
    _shown.reset();
    render(SyncStatusView::from(sync.current()));
  });
  services::follow(sync, this,
                   [this](const services::HarvestSyncState& state) { render(SyncStatusView::from(state)); });
}

void SyncStatus::render(const SyncStatusView& view) {
  if (_shown == view) return;
  _shown = view;
  setIcon(_icon, view.icon, view.tone);
  _text->setText(view.text);
  _syncNow->setEnabled(view.syncNowEnabled);
}

// ---- the paired view ----

PairedView::PairedView(PairingServices services, const services::MachineAccount& account, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _view(PairedAccountView::from(account)),
      _headingIcon(new QLabel(this)),
      _headingText(textLabel(this, "paired", "title")),
      _error(textLabel(this, "error")),
      _unpairing(textLabel(this, "unpairing")),
      _stopWaiting(new QPushButton(this)),
      _unpair(new QPushButton(this)) {
  _headingIcon->setObjectName("pairedIcon");
  auto* accountLabel = textLabel(this, "accountLabel", "secondaryText");
  auto* accountValue = textLabel(this, "account");
  auto* typeLabel = textLabel(this, "typeLabel", "secondaryText");
  auto* typeValue = textLabel(this, "type");
  accountValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setProperty("role", "divider");
  _unpair->setObjectName("unpair");
  _unpair->setIcon(pairingIcon(PairingIcon::linkOff, pairingColor(PairingTone::onPrimary)));
  paintText(_error, PairingTone::error);
  _error->hide();
  _unpairing->hide();
  _stopWaiting->setObjectName("stopWaiting");
  _stopWaiting->setProperty("role", "textButton");
  _stopWaiting->setMinimumHeight(shared_theme::kMinimumTarget);
  _stopWaiting->hide();

  auto* head = new QHBoxLayout();
  head->addWidget(_headingIcon);
  head->addWidget(_headingText, 1);
  auto* facts = new QGridLayout();
  facts->addWidget(accountLabel, 0, 0);
  facts->addWidget(accountValue, 0, 1);
  facts->addWidget(typeLabel, 1, 0);
  facts->addWidget(typeValue, 1, 1);
  facts->setColumnStretch(1, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(head);
  column->addLayout(facts);
  column->addWidget(divider);
  column->addWidget(new SyncStatus(services.sync, services.pairing, this));
  column->addSpacing(shared_theme::AppTheme::current().spacing().spacing5);
  column->addWidget(_error);
  column->addWidget(_unpairing);
  auto* actions = new QHBoxLayout();
  actions->addWidget(_unpair);
  actions->addWidget(_stopWaiting);
  actions->addStretch(1);
  column->addLayout(actions);

  connect(_unpair, &QPushButton::clicked, this, [this] {
    if (!_services.pairing.current().busy()) foundation::startDetached(unpair(), "pairing");
  });
  connect(_stopWaiting, &QPushButton::clicked, this, [this] { _services.pairing.stopWaiting(); });
  i18n::relabelOnLanguageChange(this, [=, this] {
    _heading.reset();
    renderHeading(_services.sync.current());
    accountLabel->setText(i18n::t("pairing.account"));
    typeLabel->setText(i18n::t("pairing.type"));
    _unpair->setText(i18n::t("pairing.unpair"));
    _stopWaiting->setText(i18n::t("pairing.stopWaiting"));
    _view.type = machineTypeText(account.type);
    accountValue->setText(_view.account);
    typeValue->setText(_view.type);
    render(_services.pairing.current());
  });
  services::follow(_services.pairing, this, [this](const services::PairingState& state) { render(state); });
  services::follow(_services.sync, this,
                   [this](const services::HarvestSyncState& state) { renderHeading(state); });
}

void PairedView::renderHeading(const services::HarvestSyncState& state) {
  if (state.phase != services::HarvestSyncPhase::syncing) _settled = state;
  const PairedHeadingView view = PairedHeadingView::from(_settled);
  if (_heading == view) return;
  _heading = view;
  setIcon(_headingIcon, view.icon, view.tone);
  _headingText->setText(view.text);
}

void PairedView::render(const services::PairingState& state) {
  _unpair->setEnabled(!state.busy());
  _unpairing->setText(state.signingOut ? i18n::t(state.waitingForConnection ? "pairing.waitingForConnection"
                                                                              : "pairing.signingOut")
                                       : QString());
  _unpairing->setVisible(state.signingOut);
  _stopWaiting->setVisible(state.waitingForConnection);
  showFailure(_error, state.failureOf(services::PairingOperation::signOut));
}

QCoro::Task<> PairedView::unpair() {
  QPointer<PairedView> self(this);
  // What stays behind unsent, said in the question.
  QString body = i18n::t("pairing.unpairBody");
  try {
    auto counting = _services.pairing.unsentRecords();
    const std::int64_t unsent = co_await std::move(counting);
    if (!self) co_return;
    body += QStringLiteral("\n\n") + (unsent > 0 ? i18n::tn("pairing.unpairWaiting", unsent)
                                                   : i18n::t("pairing.unpairNothingWaiting"));
  } catch (const std::exception&) {
    if (!self) co_return;  // the question goes without the count
  }
  // Opened, not run in a nested loop; closed any other way it answers no.
  QPointer<QMessageBox> dialog = new QMessageBox(QMessageBox::Question, i18n::t("pairing.unpairTitle"), body,
                                                 QMessageBox::NoButton, this);
  dialog->setObjectName("unpairDialog");
  dialog->addButton(i18n::t("common.cancel"), QMessageBox::RejectRole);
  QPushButton* yes = dialog->addButton(i18n::t("pairing.unpair"), QMessageBox::AcceptRole);
  auto answering = openAndWait(dialog);
  co_await std::move(answering);
  if (!self || !dialog) co_return;
  const bool confirmed = dialog->clickedButton() == yes;
  dialog->deleteLater();
  if (!confirmed) co_return;

  // The pairing outlives the view, which goes when the account does.
  auto unpairing = _services.pairing.unpair();
  co_await std::move(unpairing);
}

// ---- the panel and the page ----

MachinePairingView::MachinePairingView(PairingServices services, QWidget* parent)
    : QWidget(parent), _services(services) {
  auto* content = new QWidget(this);
  content->setMaximumWidth(kMaximumWidth);
  _column = new QVBoxLayout(content);
  _column->setContentsMargins(shared_theme::AppTheme::current().spacing().padding1);
  auto* centre = new QHBoxLayout();
  centre->addStretch(1);
  centre->addWidget(content, 100);
  centre->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addStretch(1);
  outer->addLayout(centre);
  outer->addStretch(1);
  services::follow(services.session, this,
                   [this](const services::MachineSession::Account& account) { showAccount(account); });
}

void MachinePairingView::showAccount(const services::MachineSession::Account& account) {
  if (_shown && *_shown == account) return;
  _shown = account;
  if (_body) {
    // Possibly the widget whose coroutine published the account: it goes
    // once control is back in the event loop.
    _body->hide();
    _column->removeWidget(_body);
    _body->deleteLater();
  }
  if (account) {
    _body = new PairedView(_services, *account, this);
  } else {
    _body = new PairingForm(_services, this);
  }
  _column->addWidget(_body);
  _body->show();
}

MachinePairingPage::MachinePairingPage(PairingServices services, QWidget* parent)
    : QWidget(parent), _view(new MachinePairingView(services, this)) {
  auto* title = textLabel(this, "pageTitle", "title");
  auto* column = new QVBoxLayout(this);
  column->addWidget(title);
  column->addWidget(_view, 1);
  i18n::relabelOnLanguageChange(this, [title] { title->setText(i18n::t("pairing.title")); });
}

}  // namespace ui
