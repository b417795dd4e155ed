#include "ui/pages/ink/ink_page.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QtGlobal>

#include "i18n/texts.h"
#include "services/printer/ink_cleaning.h"
#include "shared_theme/switch_button.h"

namespace ui {

using app_state::Int;

namespace {

ServiceAccessText* installedAccessText = nullptr;

QComboBox* makeNozzleList() {
  auto* list = new QComboBox;
  for (int nozzle = 0; nozzle <= 16; ++nozzle) list->addItem(QString::number(nozzle), nozzle);
  return list;
}

void showValue(QComboBox* list, Int value) {
  const QSignalBlocker blocker(list);
  list->setCurrentIndex(list->findData(static_cast<int>(value)));
}

Int chosen(QComboBox* list, int index) {
  const QVariant data = list->itemData(index);
  return data.isValid() ? data.toInt() : 0;
}

}  // namespace

ServiceAccessText& ServiceAccessText::instance() {
  if (!installedAccessText) qFatal("ServiceAccessText: none installed by the program");
  return *installedAccessText;
}

ServiceAccessText* installServiceAccessText(ServiceAccessText* text) {
  return std::exchange(installedAccessText, text);
}

InkPageViewModel InkPageViewModel::from(const app_state::AppState& state) {
  const auto& head = *state.printer->printhead;
  return {head.moveHead, head.nozzles, head.cleanOneTime, head.adjustNozzleOne, head.adjustNozzleTwo, head.adjust};
}

ServiceLoginViewModel ServiceLoginViewModel::from(const app_state::AppState& state) {
  return {state.persistenceState->passwordSuccess};
}

// ---------------------------------------------------------------- ServiceAccessDialog

ServiceAccessDialog::ServiceAccessDialog(bool loggedIn, ServiceAccessText& typed, QWidget* parent)
    : QDialog(parent), _field(new QLineEdit), _button(new QPushButton) {
  setModal(true);
  setWindowTitle(i18n::t("ink.password"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(i18n::t("ink.password"));
  layout->addWidget(title);
  _field->setEchoMode(QLineEdit::Password);
  _field->setText(typed.typed);
  layout->addWidget(_field);
  _button->setText(i18n::t(loggedIn ? "ink.logOut" : "ink.logIn"));
  _button->setDefault(true);
  layout->addWidget(_button, 0, Qt::AlignRight);
  connect(_field, &QLineEdit::textChanged, this, [&typed](const QString& text) { typed.typed = text; });
  connect(_button, &QPushButton::clicked, this, [this, &typed] {
    const QString text = _field->text();
    typed.typed.clear();
    _field->clear();
    emit submitted(text);
    accept();
  });
}

// ---------------------------------------------------------------- ServicePanel

ServicePanel::ServicePanel(app_state::Store& store, services::InkCleaning& cleaning, ServiceAccessCode code,
                           ServiceAccessText& typed, QWidget* parent)
    : QWidget(parent),
      _store(store),
      _code(std::move(code)),
      _typed(typed),
      _technician(new QPushButton),
      _panel(new QWidget),
      _continuous(new QPushButton),
      _sweep(new QPushButton),
      _adjustOne(makeNozzleList()),
      _adjustTwo(makeNozzleList()),
      _adjust(new QPushButton) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_technician, 0, Qt::AlignLeft);
  auto* panelLayout = new QVBoxLayout(_panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(_continuous, 0, Qt::AlignLeft);
  panelLayout->addWidget(_sweep, 0, Qt::AlignLeft);
  auto* pair = new QHBoxLayout;
  pair->addWidget(_adjustOne);
  pair->addWidget(_adjustTwo);
  pair->addStretch();
  panelLayout->addLayout(pair);
  panelLayout->addWidget(_adjust, 0, Qt::AlignLeft);
  layout->addWidget(_panel);

  // The panel follows the login only now and after each press of the dialog.
  _panel->setVisible(viewModelNow<ServiceLoginViewModel>(store, &ServiceLoginViewModel::from).loggedIn);

  connect(_technician, &QPushButton::clicked, this, [this] { openDialog(); });
  connect(_continuous, &QPushButton::clicked, this, [&cleaning] { cleaning.startContinuous(); });
  connect(_sweep, &QPushButton::clicked, this, [&cleaning] { cleaning.startSweep(); });
  connect(_adjustOne, &QComboBox::activated, this, [this](int index) {
    _store.dispatch(app_state::NozzlesToAdjustAction{chosen(_adjustOne, index), _model->fresh().adjustNozzleTwo});
  });
  connect(_adjustTwo, &QComboBox::activated, this, [this](int index) {
    _store.dispatch(app_state::NozzlesToAdjustAction{_model->fresh().adjustNozzleOne, chosen(_adjustTwo, index)});
  });
  connect(_adjust, &QPushButton::clicked, this, [this] {
    const auto model = _model->fresh();
    if (model.adjust) {
      _store.dispatch(app_state::AdjustNozzleAction{0});
    } else {
      _store.dispatch(app_state::NozzlesToAdjustAction{model.adjustNozzleOne, model.adjustNozzleTwo});
      _store.dispatch(app_state::AdjustNozzleAction{1});
    }
  });

  _model = connectViewModel<InkPageViewModel>(store, this, &InkPageViewModel::from,
                                              [this](const InkPageViewModel& model) { render(model); })
               ->rerenderOnLanguageChange();
  i18n::relabelOnLanguageChange(this, [this] {
    _technician->setText(i18n::t("ink.serviceTechnician"));
    _sweep->setText(i18n::t("ink.cleanOneToSixteen"));
  });
}

void ServicePanel::render(const InkPageViewModel& model) {
  _continuous->setText(i18n::t(model.cleanOneTime ? "ink.abortCleaning" : "ink.cleanEveryTwoSeconds"));
  _adjust->setText(i18n::t(model.adjust ? "ink.stopAdjust" : "ink.startAdjust"));
  showValue(_adjustOne, model.adjustNozzleOne);
  showValue(_adjustTwo, model.adjustNozzleTwo);
}

void ServicePanel::openDialog() {
  if (_dialog) return;
  _dialog = new ServiceAccessDialog(viewModelNow<ServiceLoginViewModel>(_store, &ServiceLoginViewModel::from).loggedIn,
                                    _typed, this);
  _dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(_dialog, &ServiceAccessDialog::submitted, this, [this](const QString& text) { submit(text); });
  connect(_dialog, &QDialog::finished, this, [this] { _dialog = nullptr; });
  _dialog->open();
}

void ServicePanel::submit(const QString& text) {
  _store.dispatch(app_state::PasswordSuccessAction{_code.accepts(text)});
  _panel->setVisible(viewModelNow<ServiceLoginViewModel>(_store, &ServiceLoginViewModel::from).loggedIn);
}

// ---------------------------------------------------------------- InkPage

InkPage::InkPage(app_state::Store& store, services::InkCleaning& cleaning, ServiceAccessCode code, ServiceAccessText& typed,
                 QWidget* parent)
    : QWidget(parent),
      _moveArm(new shared_theme::SwitchButton),
      _nozzles(makeNozzleList()),
      _nozzleLabel(new QLabel),
      _clean(new QPushButton),
      _service(new ServicePanel(store, cleaning, std::move(code), typed)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(_moveArm);
  auto* nozzleRow = new QHBoxLayout;
  nozzleRow->addWidget(_nozzles);
  _nozzleLabel->setObjectName(QStringLiteral("nozzleToCleanLabel"));
  nozzleRow->addWidget(_nozzleLabel);
  nozzleRow->addStretch();
  layout->addLayout(nozzleRow);
  layout->addWidget(_clean, 0, Qt::AlignLeft);
  layout->addSpacing(20);
  layout->addWidget(_service);
  layout->addStretch();

  _model = connectViewModel<InkPageViewModel>(store, this, &InkPageViewModel::from,
                                              [this](const InkPageViewModel& model) { render(model); });
  // Actions take the state as it is now, not as last drawn.
  connect(_moveArm, &QCheckBox::clicked, this, [this, &store] {
    store.dispatch(app_state::PrintHeadMoveHeadAction{_model->fresh().moveHead ? 0 : 1});
  });
  connect(_nozzles, &QComboBox::activated, this,
          [this, &store](int index) { store.dispatch(app_state::PrintHeadNozzleAction{chosen(_nozzles, index)}); });
  connect(_clean, &QPushButton::clicked, this, [this, &store] {
    const auto model = _model->fresh();
    store.dispatch(app_state::PrintHeadCleanNozzlesAction{{model.nozzles, model.moveHead ? 1 : 0}});
  });
  i18n::relabelOnLanguageChange(this, [this] {
    _moveArm->setText(i18n::t("ink.moveArmWhileCleaning"));
    _nozzleLabel->setText(i18n::t("ink.nozzleToClean"));
    _clean->setText(i18n::t("ink.cleanNozzles"));
  });
}

void InkPage::render(const InkPageViewModel& model) {
  _moveArm->setChecked(model.moveHead);
  showValue(_nozzles, model.nozzles);
}

}  // namespace ui
