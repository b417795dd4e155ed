/*
 * Shows the text format settings from the store and sends the operator's changes back as actions.
 * The constructor builds the controls first and then the connector, which hands each model to
 * render(); render() sets the controls and ends in relabel(), which also runs on a language
 * change. Setting a control from the model dispatches nothing, because the rows block their
 * slider's signals and the list and switches react only to the operator. _moreOpen is the one
 * value the page changes itself ahead of the store.
 */
#include "ui/pages/text_format/text_format_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "shared_theme/switch_button.h"
#include "state/contractor_logo.h"
#include "ui/pages/text_format/slider_row.h"

namespace ui {

using app_state::Int;

namespace {

// Used only for the standard value shown under the step row; it sets nothing.
constexpr int kStandardStepMs = 1000;
// Goes only into the limit text under the pixel row. The slider's real end comes from
// pixelScale(), so a change of the limit concerns both.
constexpr int kPixelGap = 300;

}  // namespace

TextFormatPage::TextFormatPage(app_state::Store& store, QWidget* parent) : QWidget(parent) {
  // Turns a function that makes an action from an int into the callback a SliderRow wants. `make`
  // is copied into the callback, but the store is held by reference and must outlive the page.
  const auto send = [&store](auto make) { return [&store, make](int value) { store.dispatch(make(value)); }; };
  _bold = new SliderRow(boldScale(), send([](int v) { return app_state::SetBoldLevelAction{v}; }));
  _space = new SliderRow(spaceScale(), send([](int v) { return app_state::SetSpaceWidthAction{v}; }));
  _tilt = new SliderRow(tiltScale(), send([](int v) { return app_state::SetTiltHeadAction{v}; }));
  _column = new SliderRow(columnScale(), send([](int v) { return app_state::SetColumnWidthAction{v}; }));
  // 2300 stands in as the column width until render() sets the scale from the model.
  _pixel = new SliderRow(pixelScale(2300), send([](int v) { return app_state::SetPixelWidthAction{v}; }));
  // This row and the next send the same action, each filling its own field and leaving the other
  // empty: a step of 2000 goes out as {2000, nullopt}, a count of 4 as {nullopt, 4}.
  _step = new SliderRow(
      moveHeadStepScale(),
      send([](int v) { return app_state::PersistenceSetMoveHeadMultipleAction{Int{v}, std::nullopt}; }),
      &secondsText);
  _count = new SliderRow(
      moveHeadCountScale(),
      send([](int v) { return app_state::PersistenceSetMoveHeadMultipleAction{std::nullopt, Int{v}}; }));

  // The logo list: "None", then the built-in logos by name.
  _logoTitle = new QLabel;
  QFont titleFont = _logoTitle->font();
  titleFont.setBold(true);
  _logoTitle->setFont(titleFont);
  _logo = new QComboBox;
  _logo->setMinimumWidth(200);
  // Row 0 has empty data, so choosing it dispatches an empty logo name. Its text is blank here
  // because relabel() fills it in the current language.
  _logo->addItem(QString(), QString());
  for (const auto& logo : app_state::ContractorLogo::all()) {
    const QString name = QString::fromStdString(logo.name);
    _logo->addItem(name, name);
  }
  // activated comes only from the operator's choice, not from setCurrentIndex(), so render()
  // cannot dispatch a logo. The name is read from the item's data and not from its text, which is
  // translated for row 0.
  connect(_logo, &QComboBox::activated, this, [this, &store](int index) {
    store.dispatch(app_state::SetMarkingLogoAction{_logo->itemData(index).toString().toStdString()});
  });
  auto* logoRow = new QWidget;
  auto* logoLayout = new QHBoxLayout(logoRow);
  logoLayout->addWidget(_logoTitle, 1);
  logoLayout->addWidget(_logo);

  // More settings behind a button; whether they are open is saved.
  _more = new QPushButton;
  connect(_more, &QPushButton::clicked, this, [this, &store] {
    // The panel and the button's text change at once, without waiting for the store. The action is
    // built from the model's fresh() value instead of _moreOpen, and the next render() replaces
    // _moreOpen with the model's value. _model is assigned further down, before a click can
    // arrive.
    _moreOpen = !_moreOpen;
    _morePanel->setVisible(_moreOpen);
    relabel();
    store.dispatch(app_state::ShowMoreSettingsAction{!_model->fresh().showMoreSettings});
  });
  _morePanel = new QWidget;
  auto* moreLayout = new QVBoxLayout(_morePanel);
  moreLayout->setContentsMargins(0, 0, 0, 0);
  auto* switches = new QHBoxLayout;
  _autoIncrease = new shared_theme::SwitchButton;
  _pressureSensor = new shared_theme::SwitchButton;
  switches->addWidget(_autoIncrease);
  switches->addStretch();
  switches->addWidget(_pressureSensor);
  moreLayout->addLayout(switches);
  moreLayout->addWidget(_step);
  moreLayout->addWidget(_count);
  // clicked is not emitted by the setChecked() calls in render(), so showing a stored value does
  // not send it again.
  connect(_autoIncrease, &QCheckBox::clicked, this,
          [&store](bool on) { store.dispatch(app_state::PersistenceSetAutoIncrementAction{on}); });
  connect(_pressureSensor, &QCheckBox::clicked, this,
          [&store](bool on) { store.dispatch(app_state::ChangePressureSensorActiveAction{on}); });

  auto* list = new QWidget;
  auto* listLayout = new QVBoxLayout(list);
  // The rows were made without a parent. The layout makes them children of `list`, which goes to
  // the scroll area and so to the page, which deletes them with itself.
  for (QWidget* row : std::initializer_list<QWidget*>{_bold, _space, _tilt, _column, _pixel, logoRow}) {
    listLayout->addWidget(row);
  }
  listLayout->addWidget(_more, 0, Qt::AlignLeft);
  listLayout->addWidget(_morePanel);
  listLayout->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(list);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);

  // render() and relabel() write to nearly every control, so the connector and the language hook
  // come after all of them are built.
  _model = connectViewModel<TextFormatViewModel>(store, this, &TextFormatViewModel::from,
                                                 [this](const TextFormatViewModel& model) { render(model); });
  i18n::relabelOnLanguageChange(this, [this] { relabel(); });
}

void TextFormatPage::relabel() {
  // The standard values below are text for the operator only; no slider is set from them.
  const auto standard = [](Int value) { return i18n::t("textFormat.standardValue", {value}); };
  _bold->setTitle(i18n::t("textFormat.boldLevel"));
  _bold->setSecondLine(standard(1));
  _space->setTitle(i18n::t("textFormat.spaceWidth"));
  _space->setSecondLine(standard(3));
  _tilt->setTitle(i18n::t("textFormat.tiltedText"));
  _tilt->setSecondLine(standard(2));
  _column->setTitle(i18n::t("textFormat.columnWidth"));
  _column->setSecondLine(standard(2300));
  _pixel->setTitle(i18n::t("textFormat.pixelWidth"));
  _pixel->setSecondLine(standard(800) + QLatin1Char('\n') + i18n::t("textFormat.pixelWidthLimit", {kPixelGap}));
  _logoTitle->setText(i18n::t("textFormat.contractorLogo"));
  // Only row 0 is translated; the other rows keep the logos' own names.
  _logo->setItemText(0, i18n::t("textFormat.noLogo"));
  // The text depends on _moreOpen, so whatever changes that flag has to call relabel() afterwards.
  _more->setText(i18n::t(_moreOpen ? "textFormat.hideMore" : "textFormat.showMore"));
  _autoIncrease->setText(i18n::t("textFormat.autoIncreaseId"));
  _pressureSensor->setText(i18n::t("textFormat.barPressureSensor"));
  _step->setTitle(i18n::t("textFormat.moveHeadStepTime"));
  // Uses the same secondsText() as the step slider, so the standard and the shown value read
  // alike.
  _step->setSecondLine(i18n::t("textFormat.standardValue", {secondsText(kStandardStepMs)}));
  _count->setTitle(i18n::t("textFormat.moveHeadCount"));
  _count->setSecondLine(standard(3));
}

void TextFormatPage::render(const TextFormatViewModel& model) {
  _bold->setValue(static_cast<int>(model.boldLevel));
  _space->setValue(static_cast<int>(model.spaceWidth));
  _tilt->setValue(static_cast<int>(model.tiltHead));
  _column->setValue(static_cast<int>(model.columnWidth));
  // Narrowing the column lowers the pixel slider's end at once.
  _pixel->setScale(pixelScale(static_cast<int>(model.columnWidth)));
  // Must follow setScale(): setValue() clamps to the scale in force, so a pixel width that only a
  // wider column allows would be cut to the old end.
  _pixel->setValue(static_cast<int>(model.pixelWidth));
  {
    const QSignalBlocker blocker(_logo);
    const auto& logo = app_state::ContractorLogo::byName(model.logoName);
    // findData() gives -1 for a name that is not in the list. The max() below turns that into 0,
    // so the list shows "None" and not a blank field.
    const int index = logo.isEmpty() ? 0 : _logo->findData(QString::fromStdString(logo.name));
    _logo->setCurrentIndex(std::max(0, index));
  }
  _moreOpen = model.showMoreSettings;
  _morePanel->setVisible(_moreOpen);
  _autoIncrease->setChecked(model.autoIncrementId);
  _pressureSensor->setChecked(model.pressureSensorActive);
  _step->setValue(static_cast<int>(model.moveHeadStepMs));
  _count->setValue(static_cast<int>(model.moveHeadCount));
  // Comes last because the button's text needs the _moreOpen just taken from the model.
  relabel();
}

}  // namespace ui
