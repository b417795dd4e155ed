/*
 * Shows the current marking, font and ink state and sends the operator's changes back as store
 * actions. State comes in through view models, which render() and sync() put into the widgets;
 * input goes out through the field callbacks and the click handlers. Each text field keeps a flag
 * for uncommitted typing, and that flag decides whether the state or the operator's text wins.
 * Typed text is committed when the field loses the focus or when the store's edits in progress are
 * asked for it.
 */
#include "ui/pages/dashboard/manual_marking_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "shared_theme/app_spacing.h"
#include "shared_theme/app_theme.h"
#include "shared_theme/switch_button.h"
#include "state/contractor_logo.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/common/icon_button_name.h"

namespace ui {

namespace {

// The font is taken by value, so the caller's font keeps its size and the copy keeps its family
// and weight.
QFont withPixelSize(QFont font, int pixels) {
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

// ---------------------------------------------------------------- MarkingField

MarkingField::MarkingField(std::function<void(const QString&)> commit, QWidget* parent)
    : QWidget(parent), _field(new CountedTextField(40, this)), _commit(std::move(commit)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_field);
  _field->setEditFont(withPixelSize(_field->edit()->font(), 30));
  // The line edit receives the focus events, not this widget. The filter brings them to
  // eventFilter().
  _field->edit()->installEventFilter(this);
  // Enter drops the focus, which commits.
  connect(_field->edit(), &QLineEdit::returnPressed, _field->edit(), [edit = _field->edit()] { edit->clearFocus(); });
  // textEdited comes only from the operator's input, not from setText() on the line edit. With
  // textChanged, a value set by the program would count as typed and block later updates.
  connect(_field->edit(), &QLineEdit::textEdited, this, [this] { _typed = true; });
}

// If the operator has typed 12 and the state changes to 8, the field keeps 12 until it is
// committed. An untouched field shows 8 at once.
void MarkingField::sync(const QString& value) {
  // A field that only has the focus shows the state's value (the ID a print
  // increased, a tile tapped), which is what a print takes.
  if (_typed || _field->text() == value) return;
  _field->setText(value);
}

void MarkingField::commit() {
  // Cleared before the callback runs: if the resulting state change comes back through sync(), the
  // field can take the value the state then holds.
  _typed = false;
  _commit(_field->text());
}

void MarkingField::commitTyped() {
  if (_typed) commit();
}

bool MarkingField::eventFilter(QObject* watched, QEvent* event) {
  // Commits even when nothing was typed, which sends the text already shown. The event is then
  // passed on, so the line edit still does its own focus handling.
  if (watched == _field->edit() && event->type() == QEvent::FocusOut) commit();
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- FontSelector

FontSelector::FontSelector(app_state::Store& store, QWidget* parent) : QWidget(parent), _group(new QButtonGroup(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // Static, so the relabel callback, which captures only `this`, can still read it after the
  // constructor has returned.
  static const char* const keys[] = {"textFormat.small", "textFormat.medium", "textFormat.large"};
  // The position is the button's id in the group, the font value in the state and the argument of
  // the action, all counted from 1.
  for (int position = 1; position <= 3; ++position) {
    auto* button = new QPushButton;
    // A button group is exclusive by default, so checking one size releases the other.
    button->setCheckable(true);
    button->setProperty("role", "toggle");
    button->setMinimumSize(80, shared_theme::kMinimumTarget);
    button->setFocusPolicy(Qt::NoFocus);
    _group->addButton(button, position);
    layout->addWidget(button);
  }
  layout->addSpacing(20);
  layout->addStretch();
  // The selection comes from the state once, when first shown; afterwards
  // only taps change it.
  const auto font = viewModelNow<FontViewModel>(store, &FontViewModel::from).font;
  // A font value outside 1 to 3, such as 0, has no button and leaves all three unchecked.
  if (auto* current = _group->button(static_cast<int>(font))) current->setChecked(true);
  // idClicked follows clicks, not setChecked(), so the initial selection above dispatches nothing.
  connect(_group, &QButtonGroup::idClicked, this,
          [&store](int position) { store.dispatch(app_state::SetFontAction{position}); });
  i18n::relabelOnLanguageChange(this, [this] {
    for (int position = 1; position <= 3; ++position) _group->button(position)->setText(i18n::t(keys[position - 1]));
  });
}

// ---------------------------------------------------------------- InkIndicator

InkIndicator::InkIndicator(app_state::Store& store, QWidget* parent)
    : QWidget(parent), _bar(new LevelBar), _reset(new QToolButton) {
  // The reset button stands over the right end of the bar, a glove's
  // target high, on a ground of its own: the fill runs under it, and its
  // mark is drawn for the page's surfaces, not for the fill's accent colour.
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_bar, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(_reset, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
  // The empty second column takes the spare width. The shared cell thus stays as wide as the bar,
  // and the right-aligned button stays at the bar's end.
  layout->setColumnStretch(1, 1);
  _reset->setIcon(icons::reset(palette()));
  _reset->setIconSize(QSize(28, 28));
  _reset->setFixedSize(shared_theme::kMinimumTarget, shared_theme::kMinimumTarget);
  _reset->setFocusPolicy(Qt::NoFocus);
  const shared_theme::ColorRoles& colours = shared_theme::AppTheme::current().colors();
  _reset->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(shared_theme::cssColor(colours.surfaceContainerHigh),
                                 shared_theme::cssColor(colours.outlineVariant)));
  // The two widgets overlap, and the one higher in the stacking order is drawn on top and gets the
  // taps.
  _reset->raise();
  connect(_reset, &QToolButton::clicked, this,
          [&store] { store.dispatch(app_state::PersistenceClearPrintCountAction{}); });
  // The bar's text is translated and formatted inside render(), so a new language needs a render
  // even when the model has not changed.
  connectViewModel<InkViewModel>(store, this, &InkViewModel::from, [this](const InkViewModel& model) { render(model); })
      ->rerenderOnLanguageChange();
  i18n::relabelOnLanguageChange(this, [this] { nameIconButton(*_reset, i18n::t("dashboard.reset")); });
}

void InkIndicator::render(const InkViewModel& model) {
  const BarReading reading =
      model.pressureSensorActive ? inkPressureReading(model.inkPressure) : inkLevelReading(model);
  // Starts from the widget's own font each time, so the smaller size of the pressure text is gone
  // when the level is shown again.
  QFont font = this->font();
  if (model.pressureSensorActive) font.setPixelSize(20);
  _bar->setFont(font);
  _bar->setLevel(reading.fraction, reading.text);
  // The button clears the print count, which has no part in the pressure reading.
  _reset->setVisible(!model.pressureSensorActive);
}

// ---------------------------------------------------------------- ManualMarkingPanel

ManualMarkingPanel::ManualMarkingPanel(app_state::Store& store, int topGap, QWidget* parent)
    : QWidget(parent),
      _contract(new MarkingField(
          [&store](const QString& text) { store.dispatch(app_state::SetMarkingContractorAction{text.toStdString()}); })),
      _id(new MarkingField(
          [&store](const QString& text) { store.dispatch(app_state::SetMarkingIdAction{text.toStdString()}); })),
      _logoColumn(new QWidget),
      _logoPicture(new QLabel),
      _logoSwitch(new shared_theme::SwitchButton),
      _font(new FontSelector(store)),
      _ink(new InkIndicator(store)) {
  // The child widgets were made without a parent. Adding them to the layouts below makes them
  // descendants of the panel, which then owns them.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addSpacing(topGap);

  // The logo column: picture, switch and "Print logo".
  _logoColumn->setFixedWidth(100);
  auto* logoLayout = new QVBoxLayout(_logoColumn);
  logoLayout->setContentsMargins(0, 0, 0, 0);
  _logoPicture->setFixedSize(64, 64);
  _logoPicture->setScaledContents(true);
  logoLayout->addWidget(_logoPicture, 0, Qt::AlignHCenter);
  logoLayout->addWidget(_logoSwitch, 0, Qt::AlignHCenter);
  auto* printLogo = new QLabel;
  printLogo->setFont(withPixelSize(printLogo->font(), 12));
  printLogo->setAlignment(Qt::AlignHCenter);
  printLogo->setWordWrap(true);
  logoLayout->addWidget(printLogo);
  logoLayout->addStretch();
  _logoSwitch->setFocusPolicy(Qt::NoFocus);
  // Uses clicked and not toggled: setChecked() in render() would emit toggled and send the state's
  // own value back as an action.
  connect(_logoSwitch, &QCheckBox::clicked, this,
          [&store](bool on) { store.dispatch(app_state::SetActiveLogoAction{on}); });

  auto* fieldsRow = new QHBoxLayout;
  fieldsRow->addWidget(_logoColumn);
  auto* fields = new QVBoxLayout;
  fields->addWidget(_contract);
  fields->addWidget(_id);
  // The fields take the width the logo column leaves, and the whole row while that column is
  // hidden.
  fieldsRow->addLayout(fields, 1);
  layout->addLayout(fieldsRow);

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  layout->addWidget(divider);
  auto* fontHeading = new QLabel;
  layout->addWidget(fontHeading);
  layout->addWidget(_font);
  layout->addSpacing(20);
  auto* inkHeading = new QLabel;
  layout->addWidget(inkHeading);
  layout->addWidget(_ink);
  layout->addStretch();

  i18n::relabelOnLanguageChange(this, [=, this] {
    _contract->field()->setCaption(i18n::t("dashboard.contractNr"));
    _id->field()->setCaption(i18n::t("dashboard.idNr"));
    printLogo->setText(i18n::t("dashboard.printLogo"));
    fontHeading->setText(i18n::t("dashboard.fontSize"));
    inkHeading->setText(i18n::t("dashboard.inkLevel"));
  });
  connectViewModel<MarkingPanelViewModel>(store, this, &MarkingPanelViewModel::from,
                                          [this](const MarkingPanelViewModel& model) { render(model); });
  // A print key pressed while a field holds typed text prints that text.
  store.editsInProgress().add(_contract, [field = _contract] { field->commitTyped(); });
  // commitTyped() does nothing for a field without typed text, so asking both fields dispatches
  // only what was really edited.
  store.editsInProgress().add(_id, [field = _id] { field->commitTyped(); });
}

// Runs with the whole model, so a changed ID also syncs the contract field. Text being typed there
// survives because sync() leaves such a field alone.
void ManualMarkingPanel::render(const MarkingPanelViewModel& model) {
  _contract->sync(QString::fromStdString(model.contractor));
  _id->sync(QString::fromStdString(model.id));
  const auto& logo = app_state::ContractorLogo::byName(model.logoName);
  _logoColumn->setVisible(!logo.isEmpty());
  // Without a logo the picture and the switch keep their last values, unseen in the hidden column.
  // The next logo sets both again.
  if (!logo.isEmpty()) {
    // The prefix ":/" makes the asset path a Qt resource path: "a/b.png" is looked up as
    // ":/a/b.png".
    _logoPicture->setPixmap(QIcon(QStringLiteral(":/") + QString::fromStdString(logo.assetPath)).pixmap(64, 64));
    _logoSwitch->setChecked(model.activeLogo);
  }
}

}  // namespace ui
