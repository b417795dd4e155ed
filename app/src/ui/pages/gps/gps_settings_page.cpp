/*
 * Builds the GPS settings page from small widgets that share one GpsProvideScope. A choice in a
 * drop-down goes through the selection holders to the saved configuration and comes back as a
 * state change, which the widgets render. The connect button combines the connection state with
 * the port selection to decide its text and what a press does. Its errors, like the mirror panel's
 * save failures, travel up as signals to the page, which shows them in its message bars.
 */
#include "ui/pages/gps/gps_settings_page.h"

#include <algorithm>
#include <utility>

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/pages/gps/mirror_source_panel.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/view_model_connector.h"

namespace ui {
namespace {

using Kind = gps::SerialPortConnectionState::Kind;

// The item's own user data, under Qt::UserRole, already holds the port name, so the description
// needs a separate role.
constexpr int kDescriptionRole = Qt::UserRole + 1;

// The open list of the port drop-down shows each port's description (its
// name when it has none); the field keeps the name.
class PortDescriptionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // Replaces the text just for painting a list row; the item's text stays the port name, which is
  // what the closed field displays.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QString description = index.data(kDescriptionRole).toString();
    if (!description.isEmpty()) option->text = description;
  }
};

bool busy(const gps::SerialPortConnectionState& state) {
  return state.is(Kind::connected) || state.is(Kind::connecting);
}

// A label above a drop-down.
QLabel* fieldLabel() {
  auto* label = new QLabel;
  label->setObjectName(QStringLiteral("gpsFieldLabel"));
  return label;
}

}  // namespace

// ---------------------------------------------------------------- port drop-down

PortDropdownViewModel PortDropdownViewModel::from(const PortNameSelectionState& state) {
  // The selected name is checked against the list again because PortNameSelectionCubit publishes a
  // newly saved name without looking for it among the ports.
  PortDropdownViewModel model{state.portNames, std::nullopt};
  if (state.portName && std::any_of(state.portNames.begin(), state.portNames.end(),
                                    [&](const gps::PortInfo& p) { return p.name == *state.portName; })) {
    model.selected = state.portName;
  }
  return model;
}

PortSelectionDropdown::PortSelectionDropdown(GpsProvideScope& scope, bool disabled, QWidget* parent)
    : QWidget(parent), _label(fieldLabel()), _combo(new QComboBox) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(_label);
  column->addWidget(_combo);
  _combo->setObjectName(QStringLiteral("gpsPortDropdown"));
  _combo->setFixedWidth(300);
  _combo->setItemDelegate(new PortDescriptionDelegate(_combo));
  _combo->setEnabled(!disabled);
  auto& selection = scope.portNameSelection();
  // QComboBox emits activated for a user's choice, not for setCurrentIndex, so rendering a state
  // does not save it again.
  connect(_combo, &QComboBox::activated, this, [this, &selection](int index) {
    const QString name = _combo->itemData(index).toString();
    if (!name.isEmpty()) selection.setPortName(name.toStdString());
  });
  auto& strings = scope.strings();
  _label->setText(strings.current().selectPort);
  connect(&strings, &GpsStringsHolder::changed, this,
          [this](const GpsStrings& texts) { _label->setText(texts.selectPort); });
  connectViewModel<PortDropdownViewModel>(selection, this, &PortDropdownViewModel::from,
                                          [this](const PortDropdownViewModel& model) { render(model); });
}

void PortSelectionDropdown::render(const PortDropdownViewModel& model) {
  const QSignalBlocker blocker(_combo);
  // An unchanged port list keeps its entries and just moves the index. _built is needed for the
  // first render: an empty list would equal the empty _shown and count as already built.
  if (!_built || model.ports != _shown) {
    _built = true;
    ++_rebuilds;
    _shown = model.ports;
    _combo->clear();
    for (const auto& port : model.ports) {
      const QString name = QString::fromStdString(port.name);
      _combo->addItem(name, name);
      _combo->setItemData(_combo->count() - 1, QString::fromStdString(port.description), kDescriptionRole);
    }
  }
  // findData searches the names stored as user data. Index -1 leaves the field without a selection
  // when no listed port is chosen.
  _combo->setCurrentIndex(model.selected ? _combo->findData(QString::fromStdString(*model.selected)) : -1);
}

// ---------------------------------------------------------------- baud drop-down

BaudRateDropdown::BaudRateDropdown(GpsProvideScope& scope, bool disabled, QWidget* parent)
    : QWidget(parent), _label(fieldLabel()), _combo(new QComboBox) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(_label);
  column->addWidget(_combo);
  _combo->setObjectName(QStringLiteral("gpsBaudDropdown"));
  _combo->setMinimumWidth(140);
  _combo->setEnabled(!disabled);
  auto& holder = scope.baudRate();
  connect(_combo, &QComboBox::activated, this, [this, &holder](int index) {
    const QVariant value = _combo->itemData(index);
    // The automatic entry carries an invalid QVariant, which becomes nullopt here and so removes
    // the saved rate.
    holder.setBaudRate(value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt);
  });
  auto& strings = scope.strings();
  // The automatic entry has a translated text, so a language switch makes all entries afresh.
  // Clearing them loses the current index, hence the render at the end.
  auto relabel = [this, &holder](const GpsStrings& texts) {
    _label->setText(texts.baudRate);
    const QSignalBlocker blocker(_combo);
    _combo->clear();
    _combo->addItem(texts.autoRate, QVariant());
    for (const int rate : holder.current().rates) _combo->addItem(QString::number(rate), rate);
    render(holder.current());
  };
  relabel(strings.current());
  connect(&strings, &GpsStringsHolder::changed, this, relabel);
  connect(&holder, &BaudRateCubit::changed, this, [this](const BaudRateState& state) { render(state); });
}

void BaudRateDropdown::render(const BaudRateState& state) {
  const QSignalBlocker blocker(_combo);
  // Index 0 is the automatic entry, so with the default rates 9600 is found at index 2. A saved
  // rate that is not offered gives -1 and shows no selection.
  _combo->setCurrentIndex(state.baudRate ? _combo->findData(*state.baudRate) : 0);
}

// ---------------------------------------------------------------- config panel

ConfigPanel::ConfigPanel(GpsProvideScope& scope, QWidget* parent) : QWidget(parent) {
  const bool disabled = busy(scope.connection().current());
  // Made without a parent; adding it to the row's layout below makes this panel its parent.
  _port = new PortSelectionDropdown(scope, disabled);
  _baud = new BaudRateDropdown(scope, disabled);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  row->addWidget(_port);
  row->addWidget(_baud);
  connectViewModel<bool>(
      scope.connection(), this, [](const gps::SerialPortConnectionState& state) { return busy(state); },
      [this](bool disable) {
        _port->comboBox()->setEnabled(!disable);
        _baud->comboBox()->setEnabled(!disable);
      });
}

// ---------------------------------------------------------------- connect button

ConnectButtonViewModel ConnectButtonViewModel::from(const gps::SerialPortConnectionState& connection,
                                                    const PortNameSelectionState& selection) {
  ConnectButtonViewModel model;
  if (connection.is(Kind::connected)) {
    model.mode = Mode::disconnect;
    model.enabled = true;
  } else if (connection.is(Kind::connecting)) {
    // The button stays enabled while connecting so that a press can end the attempt. Port and rate
    // enter the model in this mode alone: a move from 4800 to 9600 makes the models differ and
    // refreshes the tooltip.
    model.mode = Mode::connecting;
    model.enabled = true;
    model.port = connection.portName;
    model.baudRate = connection.baudRate;
  } else {
    // Every other state lands here, an error included, so a failed attempt can be repeated as long
    // as the selected port is still listed.
    model.mode = Mode::connect;
    model.enabled = PortDropdownViewModel::from(selection).selected.has_value();
  }
  return model;
}

ConnectButton::ConnectButton(GpsProvideScope& scope, QWidget* parent)
    : QPushButton(parent), _scope(scope), _spinner(new BusySpinner(16)) {
  setObjectName(QStringLiteral("gpsConnectButton"));
  setMinimumWidth(180);
  // The ring turns at the button's left end, in the button's text colour.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 0, 0);
  row->addWidget(_spinner, 0, Qt::AlignVCenter);
  row->addStretch();
  QPalette ring = _spinner->palette();
  ring.setColor(QPalette::Highlight, shared_theme::AppTheme::current().colors().onPrimary);
  _spinner->setPalette(ring);
  // Clicks on the ring pass through to the button beneath it.
  _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto update = [this] {
    auto next = ConnectButtonViewModel::from(_scope.connection().current(), _scope.portNameSelection().current());
    // The default model, connect and disabled, can equal the first real one. _rendered makes sure
    // that the texts are still set that first time.
    if (_rendered && next == _model) return;
    _rendered = true;
    _model = std::move(next);
    render();
  };
  update();
  connect(&scope.connection(), &gps::SerialPortConnectionCubit::changed, this,
          [this, update](const gps::SerialPortConnectionState& state) {
            // The button is brought up to date before the error is told, so slots of
            // connectionFailed find it in its new mode.
            update();
            onConnection(state);
          });
  connect(&scope.portNameSelection(), &PortNameSelectionCubit::changed, this, update);
  // Calls render directly, because a language switch leaves the model equal and update would
  // return early.
  connect(&scope.strings(), &GpsStringsHolder::changed, this, [this] { render(); });
  connect(this, &QPushButton::clicked, this, &ConnectButton::press);
}

QString ConnectButton::shownText() const { return text(); }
// isHidden reflects the spinner's own setting. isVisible would also be false whenever the page
// around it is not shown.
bool ConnectButton::spinning() const { return !_spinner->isHidden(); }

void ConnectButton::render() {
  const auto& texts = _scope.strings().current();
  setEnabled(_model.enabled);
  _spinner->setVisible(_model.mode == ConnectButtonViewModel::Mode::connecting);
  switch (_model.mode) {
    case ConnectButtonViewModel::Mode::connect:
      setText(texts.connect);
      setToolTip({});
      break;
    case ConnectButtonViewModel::Mode::connecting:
      setText(texts.connecting);
      // Like the parser status's tooltips, this line has no translation.
      setToolTip(QStringLiteral("Connecting to %1 at %2 baud").arg(QString::fromStdString(_model.port)).arg(_model.baudRate));
      break;
    case ConnectButtonViewModel::Mode::disconnect:
      setText(texts.disconnect);
      setToolTip({});
      break;
  }
}

// Acts on the model last rendered, so a press does what the button's text says. Both connecting
// and disconnect lead to a disconnect.
void ConnectButton::press() {
  if (_model.mode != ConnectButtonViewModel::Mode::connect) {
    _scope.connection().disconnect();
    return;
  }
  const auto selected = PortDropdownViewModel::from(_scope.portNameSelection().current()).selected;
  if (!selected) return;
  // A new attempt may fail with the same text as the last one; forgetting that text lets the
  // failure be shown again.
  _lastErrorShown.reset();
  auto task = _scope.connection().connect(_scope.baudRate().current().baudRate, *selected, true);
  // The press does not wait for the task. Progress and failure reach the button through the
  // connection's changed signal.
  foundation::startDetached(std::move(task), "GPS settings: connect to " + *selected);
}

// Errors "A", "A", "B", "A" are told as "A", "B", "A", because just the latest one is remembered.
// A connection in between clears it, so the same error is then told anew.
void ConnectButton::onConnection(const gps::SerialPortConnectionState& state) {
  if (state.is(Kind::connected)) _lastErrorShown.reset();
  if (!state.is(Kind::error) || _lastErrorShown == state.error) return;
  _lastErrorShown = state.error;
  emit connectionFailed(QString::fromStdString(state.error));
}

// ---------------------------------------------------------------- connection panel

ConnectionPanel::ConnectionPanel(GpsProvideScope& scope, QWidget* parent)
    : QWidget(parent), _config(new ConfigPanel(scope)), _button(new ConnectButton(scope)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  row->addWidget(_config);
  // Bottom alignment sets the button level with the drop-downs rather than with the labels above
  // them.
  row->addWidget(_button, 0, Qt::AlignBottom);
  row->addStretch();
}

// ---------------------------------------------------------------- page

GpsSettingsPage::GpsSettingsPage(GpsPageServices services, QWidget* parent)
    : QWidget(parent), _scope(new GpsProvideScope(std::move(services), this)) {
  setObjectName(QStringLiteral("gpsSettingsPage"));
  // The panels take the scope by reference, so it has to exist first; the initialiser list makes
  // it as a child of the page.
  _mirror = new MirrorSourcePanel(*_scope);
  _connection = new ConnectionPanel(*_scope);
  _mapPlace = new QWidget;
  _mapPlace->setObjectName(QStringLiteral("currentPositionMapPlace"));
  _mapPlace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* mapLayout = new QVBoxLayout(_mapPlace);
  mapLayout->setContentsMargins(0, 0, 0, 0);
  // The current-position map fills the rest of the page when the program
  // has one to make; until then its place stays empty.
  if (const auto& makeMap = _scope->services().currentPositionMap) {
    // The factory may return null, as it does when the program has no device position; the place
    // then stays empty but keeps its room.
    if (QWidget* map = makeMap(*_scope, _mapPlace)) mapLayout->addWidget(map);
  }
  _bars = new shell::MessageBars(_scope->services().timers, this);
  // The page's bars tell failures only: their text in the colour on red.
  _bars->setStyleSheet(QStringLiteral("QLabel { color: %1; }")
                           .arg(shared_theme::cssColor(shared_theme::AppTheme::current().colors().onError)));

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setObjectName(QStringLiteral("gpsDivider"));

  auto* content = new QVBoxLayout;
  content->setContentsMargins(24, 16, 24, 16);
  content->setSpacing(16);
  content->addWidget(_mirror);
  content->addWidget(divider);
  content->addWidget(_connection);
  // The stretch factor gives the map place the height that the panels above do not need.
  content->addWidget(_mapPlace, 1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(content, 1);
  // Added to the outer column, which has no margins, so the bars span the page's full width below
  // the padded content.
  column->addWidget(_bars);

  // Both kinds of failure share the same bars but not the same duration: connection errors use the
  // page's own, save failures the bar's default.
  connect(_connection->connectButton(), &ConnectButton::connectionFailed, this, [this](const QString& error) {
    _bars->show(shell::MessageBar{error, shell::MessageKind::error, kErrorBarDuration});
  });
  connect(_mirror, &MirrorSourcePanel::saveFailed, this, [this](const QString& message) {
    _bars->show(shell::MessageBar{message, shell::MessageKind::error, shell::MessageBar::kDefaultDuration});
  });
}

}  // namespace ui
