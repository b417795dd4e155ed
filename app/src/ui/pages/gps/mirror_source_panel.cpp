/*
 * Shows the configured mirror on the GPS page and lets the operator change its source or open the
 * set-up dialog. The panel is in one of three states, loading, no mirror or mirror present, and
 * render() picks the part to show from the loading flag and the configuration. A chosen source is
 * written to the configuration file first and taken over only when that succeeds; a completed
 * set-up reads the file again. Loading, saving and set-up are coroutines that can outlast the
 * panel, so each checks that it still exists before touching it after a wait.
 */
#include "ui/pages/gps/mirror_source_panel.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "shared_theme/app_spacing.h"
#include "shared_theme/app_theme.h"
#include "ui/common/drawn_icon.h"
#include "ui/pages/common/page_widgets.h"

namespace ui {
namespace {

enum class PanelIcon { split, tool };

// A small line picture in `color`: one line forking into two (the mirror's
// copies), or a spanner.
QIcon panelIcon(PanelIcon kind, const QColor& color) {
  return drawnIcon(
      color,
      [kind](QPainter& painter, const QColor& c) {
        QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        if (kind == PanelIcon::split) {
          // Both curves start again from the fork at (8, 10), where the stem ends. The four short
          // lines put arrow heads on the branch ends at (17, 4) and (17, 16).
          QPainterPath path;
          path.moveTo(2, 10);
          path.lineTo(8, 10);
          path.moveTo(8, 10);
          path.cubicTo(11, 10, 12, 4, 17, 4);
          path.moveTo(8, 10);
          path.cubicTo(11, 10, 12, 16, 17, 16);
          painter.drawPath(path);
          painter.drawLine(QPointF(15, 2.5), QPointF(17, 4));
          painter.drawLine(QPointF(15, 5.5), QPointF(17, 4));
          painter.drawLine(QPointF(15, 14.5), QPointF(17, 16));
          painter.drawLine(QPointF(15, 17.5), QPointF(17, 16));
        } else {
          painter.drawLine(QPointF(4, 16), QPointF(11, 9));
          QPainterPath head;
          // The pen has to be moved to the start of the arc first, or arcTo would draw a line to
          // it from the origin. The arc covers 280 degrees from 210, which leaves an 80-degree gap
          // as the spanner's jaw.
          head.arcMoveTo(QRectF(9, 3, 8, 8), 210);
          head.arcTo(QRectF(9, 3, 8, 8), 210, 280);
          painter.drawPath(head);
        }
      },
      20, 2.0);
}

QString filledStyle() {
  const auto& c = shared_theme::AppTheme::current().colors();
  return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px; padding: 8px 18px; }"
                        "QPushButton:disabled { background: %3; color: %4; }")
      .arg(shared_theme::cssColor(c.primary), shared_theme::cssColor(c.onPrimary),
           shared_theme::cssColor(c.surfaceContainerHighest), shared_theme::cssColor(c.onSurfaceVariant));
}

QString outlinedStyle() {
  const auto& c = shared_theme::AppTheme::current().colors();
  return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 18px;"
                        " padding: 8px 18px; }"
                        "QPushButton:disabled { color: %3; }")
      .arg(shared_theme::cssColor(c.primary), shared_theme::cssColor(c.outline),
           shared_theme::cssColor(c.onSurfaceVariant));
}

}  // namespace

// The set removes duplicates and sorts by character, so COM10 comes before COM3. The configured
// source is in the list even when it is not plugged in, and both sides of each output are kept
// out. With source COM3, an output read at COM8, and COM3, COM8 and COM10 listed, the result is
// COM10, COM3.
std::vector<std::string> mirrorSourceChoices(const std::vector<gps::PortInfo>& listed,
                                             const gps::GpsMirrorConfig& config) {
  std::set<std::string> outputs;
  for (const auto& output : config.outputs) {
    outputs.insert(output.hubSide);
    outputs.insert(output.readSide);
  }
  std::set<std::string> names{config.sourcePort};
  for (const auto& port : listed) {
    if (!outputs.contains(port.name)) names.insert(port.name);
  }
  return {names.begin(), names.end()};
}

// The role depends on the output's position, hence the loop by index. Each output becomes "role:
// port", and three spaces separate the items.
QString mirrorOutputsText(const gps::GpsMirrorConfig& config, const GpsMirrorStrings& texts) {
  QStringList items;
  for (std::size_t i = 0; i < config.outputs.size(); ++i) {
    const QString role = config.roleOf(i) == gps::GpsMirrorRole::mapProgram ? texts.roleMap() : texts.roleApp();
    items << role + QStringLiteral(": ") + QString::fromStdString(config.outputs[i].readSide);
  }
  return items.join(QStringLiteral("   "));
}

// Widgets made here without a parent get one when their layouts take them in. The texts and the
// first state are set before loading starts, so the panel is complete while it waits.
MirrorSourcePanel::MirrorSourcePanel(GpsProvideScope& scope, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _stack(new QWidget),
      _spinner(new BusySpinner(24)),
      _notSetUp(new QLabel),
      _setUpFilled(new QPushButton),
      _heading(makeHeading()),
      _help(makeNote()),
      _source(new QComboBox),
      _outputs(new QLabel),
      _setUpOutlined(new QPushButton),
      _savedNotice(new QLabel) {
  setObjectName(QStringLiteral("mirrorSourcePanel"));
  const auto& colors = shared_theme::AppTheme::current().colors();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_stack);
  // One of the three parts shows at a time; hidden ones take no room.
  auto* parts = new QVBoxLayout(_stack);
  parts->setContentsMargins(0, 0, 0, 0);

  // 0: loading
  auto* progress = new QWidget;
  auto* progressLayout = new QHBoxLayout(progress);
  progressLayout->setContentsMargins(0, 0, 0, 0);
  progressLayout->addWidget(_spinner);
  progressLayout->addStretch();
  // The order in which parts are pushed is the index showPart() takes: 0 for loading, 1 for no
  // mirror, 2 for the mirror. A new part must keep these positions.
  _parts.push_back(progress);

  // 1: no mirror set up
  auto* absent = new QWidget;
  auto* absentLayout = new QHBoxLayout(absent);
  absentLayout->setContentsMargins(0, 0, 0, 0);
  absentLayout->setSpacing(16);
  _notSetUp->setObjectName(QStringLiteral("mirrorNotSetUp"));
  _notSetUp->setWordWrap(true);
  _notSetUp->setStyleSheet(QStringLiteral("color: %1;").arg(shared_theme::cssColor(colors.onSurfaceVariant)));
  _setUpFilled->setObjectName(QStringLiteral("mirrorManageFilled"));
  _setUpFilled->setIcon(panelIcon(PanelIcon::split, colors.onPrimary));
  _setUpFilled->setStyleSheet(filledStyle());
  // Its own style sheet lifts the application's least button height.
  _setUpFilled->setMinimumHeight(shared_theme::kMinimumTarget);
  absentLayout->addWidget(_notSetUp, 1);
  absentLayout->addWidget(_setUpFilled);
  _parts.push_back(absent);

  // 2: the mirror's source and outputs
  auto* present = new QWidget;
  auto* presentLayout = new QVBoxLayout(present);
  presentLayout->setContentsMargins(0, 0, 0, 0);
  presentLayout->setSpacing(6);
  _help->setWordWrap(true);
  presentLayout->addWidget(_heading);
  presentLayout->addWidget(_help);
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  _source->setObjectName(QStringLiteral("mirrorSourceChoice"));
  _source->setMinimumWidth(200);
  _source->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  _outputs->setObjectName(QStringLiteral("mirrorOutputs"));
  _outputs->setWordWrap(true);
  _setUpOutlined->setObjectName(QStringLiteral("mirrorManageOutlined"));
  _setUpOutlined->setIcon(panelIcon(PanelIcon::tool, colors.primary));
  _setUpOutlined->setStyleSheet(outlinedStyle());
  _setUpOutlined->setMinimumHeight(shared_theme::kMinimumTarget);
  row->addWidget(_source);
  row->addWidget(_outputs, 1);
  row->addWidget(_setUpOutlined);
  presentLayout->addLayout(row);
  _savedNotice->setObjectName(QStringLiteral("mirrorSavedRestart"));
  _savedNotice->setWordWrap(true);
  _savedNotice->setStyleSheet(QStringLiteral("color: %1;").arg(shared_theme::cssColor(colors.primary)));
  presentLayout->addWidget(_savedNotice);
  _parts.push_back(present);
  for (auto* part : _parts) parts->addWidget(part);

  // Without a set-up function in the scope's services both buttons stay disabled; setUp() tests
  // for it again before calling.
  const bool canSetUp = static_cast<bool>(_scope.services().openMirrorSetup);
  _setUpFilled->setEnabled(canSetUp);
  _setUpOutlined->setEnabled(canSetUp);
  for (auto* button : {_setUpFilled, _setUpOutlined}) {
    connect(button, &QPushButton::clicked, this, [this] {
      // The flag is shared by saving and set-up, so a click during either is ignored and a second
      // dialog cannot open over the first.
      if (_busy) return;
      foundation::startDetached(setUp(), "GPS mirror panel: set-up");
    });
  }
  // `activated` is sent only when the user picks an entry, not when the code sets the index, so
  // refilling the list never starts a save.
  connect(_source, &QComboBox::activated, this, [this](int index) {
    if (!_config || index < 0) return;
    const std::string port = _source->itemText(index).toStdString();
    // Picking the source already configured writes nothing and brings up no restart notice.
    if (port == _config->sourcePort) return;
    foundation::startDetached(saveSource(port), "GPS mirror panel: save the source");
  });
  // Ports coming or going refresh the list at once; before a configuration is loaded fillChoices()
  // returns without doing anything.
  connect(&_scope.portEnumerator(), &gps::PortEnumeratorRepository::portsChanged, this, [this] { fillChoices(); });
  connect(&_scope.strings(), &GpsStringsHolder::changed, this, [this] { relabel(); });

  relabel();
  render();
  foundation::startDetached(load(true), "GPS mirror panel: load");
}

// The choice follows the configuration alone, so while the first load runs this is the filled
// button, although its part is hidden.
QPushButton* MirrorSourcePanel::manageButton() const { return _config ? _setUpOutlined : _setUpFilled; }

QCoro::Task<> MirrorSourcePanel::load(bool showProgress) {
  // The pointer turns null if the panel is destroyed during the wait. After the co_await no member
  // may be used before it has been tested.
  QPointer<MirrorSourcePanel> self(this);
  if (showProgress) {
    _loading = true;
    render();
  }
  auto loading = gps::GpsMirrorConfig::load();
  auto config = co_await std::move(loading);
  if (!self) co_return;
  _config = std::move(config);
  _loading = false;
  render();
  emit settled();
}

// The configuration must be present, which the combo box handler checks before starting this. The
// port is taken by value because the caller's string is gone by the time the coroutine resumes.
QCoro::Task<> MirrorSourcePanel::saveSource(std::string port) {
  QPointer<MirrorSourcePanel> self(this);
  // The change is made on a copy, so a failed save leaves the panel's configuration as it was.
  gps::GpsMirrorConfig next = *_config;
  next.sourcePort = std::move(port);
  const std::string path = gps::GpsMirrorConfig::defaultPath();
  std::optional<std::string> failure;
  _busy = true;
  try {
    auto saving = next.save(path);
    co_await std::move(saving);
  } catch (const std::exception& e) {
    // Only the message is kept here. The failure is handled below, once it is known that the panel
    // still exists.
    failure = e.what();
  }
  if (!self) co_return;
  _busy = false;
  if (failure) {
    // The choice goes back to the source as it is.
    fillChoices();
    emit saveFailed(
        _scope.strings().current().mirror.couldNotSave(QString::fromStdString(path), QString::fromStdString(*failure)));
  } else {
    _config = std::move(next);
    _saved = true;
    // With `_saved` set, rendering also brings up the notice about restarting.
    render();
  }
  emit settled();
}

QCoro::Task<> MirrorSourcePanel::setUp() {
  QPointer<MirrorSourcePanel> self(this);
  // The reference into the services is used only before the wait, so it need not outlive it.
  const auto& open = _scope.services().openMirrorSetup;
  if (!open) co_return;
  _busy = true;
  auto dialog = open(this);
  const bool done = co_await std::move(dialog);
  if (!self) co_return;
  _busy = false;
  // A dialog that reports false leaves the shown configuration and the restart notice untouched.
  if (!done) co_return;
  // The notice is cleared before the reload because load() renders at its end. The reload shows no
  // spinner, so the old content stays up until the new configuration is there.
  _saved = false;
  auto reload = load(false);
  co_await std::move(reload);
}

void MirrorSourcePanel::relabel() {
  const auto& texts = _scope.strings().current().mirror;
  _notSetUp->setText(texts.notSetUp());
  _setUpFilled->setText(texts.manage());
  _setUpOutlined->setText(texts.manage());
  _heading->setText(texts.panelSourceHeading());
  _help->setText(texts.panelSourceHelp());
  _savedNotice->setText(texts.savedRestart());
  // The outputs line contains translated role names and is built again on a change of language.
  // Without a configuration there is nothing to build; render() fills it in later.
  if (_config) _outputs->setText(mirrorOutputsText(*_config, texts));
}

void MirrorSourcePanel::fillChoices() {
  if (!_config) return;
  const auto& listed = _scope.portEnumerator().ports();
  // The enumerator may not have a list yet; the configured source is then the only choice.
  const auto names = mirrorSourceChoices(listed ? *listed : std::vector<gps::PortInfo>{}, *_config);
  // Clearing and filling would otherwise send index change signals for each intermediate state.
  const QSignalBlocker blocker(_source);
  _source->clear();
  for (const auto& name : names) _source->addItem(QString::fromStdString(name));
  // clear() dropped the selection, so it is set again from the configuration. The entry is found
  // because mirrorSourceChoices() includes the source in every list.
  _source->setCurrentIndex(_source->findText(QString::fromStdString(_config->sourcePort), Qt::MatchExactly));
}

void MirrorSourcePanel::showPart(int index) {
  for (int i = 0; i < static_cast<int>(_parts.size()); ++i) _parts[static_cast<std::size_t>(i)]->setVisible(i == index);
}

// Loading is tested first, since during the first load the configuration is empty as well and the
// panel would claim that no mirror is set up.
void MirrorSourcePanel::render() {
  if (_loading) {
    showPart(0);
    return;
  }
  if (!_config) {
    showPart(1);
    return;
  }
  showPart(2);
  fillChoices();
  _outputs->setText(mirrorOutputsText(*_config, _scope.strings().current().mirror));
  _savedNotice->setVisible(_saved);
}

}  // namespace ui
