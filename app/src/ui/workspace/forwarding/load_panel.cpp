/*
 * Shows the driver's active load and runs the two flows that change it. The widgets are not
 * updated in place: a change of progress, chosen assortment, inputs or language discards the
 * panel's body and builds a new one from the service's state. The buttons launch the start and
 * unload coroutines detached, and these wait on dialogs and service calls without touching the
 * body's widgets. The panel can be destroyed during such a wait, so each flow first copies what it
 * needs into locals and checks guarded pointers afterwards.
 */
#include "ui/workspace/forwarding/load_panel.h"

#include <set>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "i18n/texts.h"
#include "services/gps/device_position.h"
#include "services/harvest_object/object_map_data.h"
#include "shared_theme/app_theme.h"
#include "ui/workspace/forwarding/forwarding_dialogs.h"
#include "ui/workspace/forwarding/forwarding_icons.h"

namespace ui::workspace::forwarding {

LoadPanel::LoadPanel(services::ForwardingService& service, services::ObjectMapData& feature,
                     services::DevicePosition& position, foundation::Logger* log, QWidget* parent)
    : QFrame(parent), _service(service), _feature(feature), _position(position), _log(log ? *log : foundation::logger()) {
  setObjectName("loadPanel");
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  connect(&_service, &services::ForwardingService::progressChanged, this, [this] { rebuild(); });
  connect(&_service, &services::ForwardingService::chosenAssortmentChanged, this, [this] { rebuild(); });
  i18n::relabelOnLanguageChange(this, [this] { rebuild(); });
}

void LoadPanel::setInputs(Inputs inputs) {
  // Equal inputs are skipped only once a body exists; without that second test, a first call with
  // default inputs could leave the panel empty.
  if (inputs == _inputs && _body) return;
  _inputs = std::move(inputs);
  rebuild();
}

QString LoadPanel::nameOf(const std::string& key) const {
  for (const auto& assortment : _inputs.assortments) {
    // An entry without a name does not end the search, so a key that is unknown and a key that is
    // known but unnamed both fall through to the same text.
    if (assortment.key == key && assortment.name) return QString::fromStdString(*assortment.name);
  }
  return i18n::t("assortment.unclassified");
}

void LoadPanel::rebuild() {
  // A click inside the old body can lead here (chip, chooseAssortment, chosenAssortmentChanged),
  // so its widgets must outlive the running handler. deleteLater leaves the deletion to the event
  // loop, and hiding takes the old body off the screen and out of the layout's reckoning until
  // then.
  if (_body) {
    _body->hide();
    _body->deleteLater();
  }
  // These point into the body just discarded. They are reset before either branch fills its own
  // share, so the accessors give null or an empty list for what is not shown.
  _newLoad = nullptr;
  _unload = nullptr;
  _chips.clear();
  _down.clear();
  _body = new QWidget(this);
  _column->addWidget(_body);
  const auto& c = shared_theme::AppTheme::current().colors();
  const auto& progress = _service.progress();
  if (!progress) {
    setStyleSheet(QString());
    auto* row = new QHBoxLayout(_body);
    row->setContentsMargins(0, 0, 0, 0);
    _newLoad = new QPushButton(icons::lorry(c.onPrimary), i18n::t("forwarding.newLoad"));
    _newLoad->setObjectName("newLoad");
    _newLoad->setIconSize(QSize(24, 24));
    _newLoad->setMinimumHeight(44);
    _newLoad->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 22px; "
                                           "padding: 0 18px; font-weight: bold; }"
                                           "QPushButton:disabled { background: %3; color: %4; }")
                                .arg(shared_theme::cssColor(c.primary), shared_theme::cssColor(c.onPrimary),
                                     shared_theme::cssColor(c.surfaceContainerHighest),
                                     shared_theme::cssColor(c.onSurfaceVariant)));
    // start() makes the same check again, as it can also be called without the button.
    _newLoad->setEnabled(_inputs.organizationId.has_value());
    row->addWidget(_newLoad);
    row->addStretch(1);
    connect(_newLoad, &QPushButton::clicked, this, [this] {
      auto starting = start();
      foundation::startDetached(std::move(starting), "forwarding: new load");
    });
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    _body->show();
    adjustSize();
    return;
  }
  _body->setObjectName("loadCard");
  _body->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the background on the card; a rule without it would also reach the
  // labels and buttons inside.
  _body->setStyleSheet(QStringLiteral("#loadCard { background: %1; border-radius: 12px; }")
                           .arg(shared_theme::cssColor(c.surfaceContainerHigh)));
  auto* row = new QHBoxLayout(_body);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  auto* lorry = new QLabel;
  lorry->setPixmap(icons::lorry(c.primary).pixmap(28, 28));
  row->addWidget(lorry, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(4);
  auto* title = new QLabel(i18n::t("forwarding.load"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  lines->addWidget(title);
  const auto onBoard = progress->onBoard();
  // Counts what is still on board, not the whole load: with three assortments of which two are put
  // down, the one left is treated as single.
  const bool single = onBoard.size() == 1;
  const auto& chosen = _service.chosenAssortment();
  for (const auto& entry : progress->assortments) {
    const QString name = nameOf(entry.key);
    if (entry.landingId) {
      auto* line = new QLabel(i18n::t("forwarding.assortmentDown", {name}));
      QFont struck = line->font();
      struck.setStrikeOut(true);
      line->setFont(struck);
      line->setStyleSheet(QStringLiteral("color: %1;").arg(shared_theme::cssColor(c.onSurfaceVariant)));
      line->setEnabled(false);
      lines->addWidget(line);
      _down.push_back(line);
      continue;
    }
    auto* chip = new QToolButton;
    chip->setText(i18n::t("forwarding.assortmentLine", {name, entry.logCount, oneDecimal(entry.volumeM3)}));
    chip->setToolTip(i18n::t("forwarding.activeHint"));
    chip->setCheckable(true);
    // setChecked does not emit clicked, so marking the chip here cannot call chooseAssortment and
    // start another rebuild.
    chip->setChecked(single || (chosen && *chosen == entry.key));
    chip->setMinimumHeight(shared_theme::kMinimumTarget);
    chip->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 2px 10px; }"
                                       "QToolButton:checked { background: %2; color: %3; border-color: %2; }")
                            .arg(shared_theme::cssColor(c.outline), shared_theme::cssColor(c.secondaryContainer),
                                 shared_theme::cssColor(c.onSecondaryContainer)));
    if (single) {
      // Not tappable: it stays selected.
      chip->setFocusPolicy(Qt::NoFocus);
      // A checkable button flips before it emits clicked, so the tap has already cleared the mark;
      // this sets it again and leaves the service's choice alone.
      connect(chip, &QToolButton::clicked, chip, [chip] { chip->setChecked(true); });
    } else {
      // Tapping the chosen chip unchecks it, so `on` is false and the choice is cleared. The key
      // is captured by value because `entry` ends with the loop step.
      connect(chip, &QToolButton::clicked, this, [this, key = entry.key](bool on) {
        _service.chooseAssortment(on ? std::optional(key) : std::nullopt);
      });
    }
    lines->addWidget(chip, 0, Qt::AlignLeft);
    _chips.push_back(chip);
  }
  row->addLayout(lines);
  _unload = new QPushButton(i18n::t("forwarding.unload"));
  _unload->setObjectName("unload");
  _unload->setMinimumHeight(44);
  _unload->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 22px; "
                                        "padding: 0 18px; font-weight: bold; }")
                             .arg(shared_theme::cssColor(c.primary), shared_theme::cssColor(c.onPrimary)));
  row->addWidget(_unload, 0, Qt::AlignVCenter);
  // Captures a copy of the progress on display, so the flow unloads the load the driver saw when
  // pressing, even if the service moves on meanwhile.
  connect(_unload, &QPushButton::clicked, this, [this, shown = *progress] {
    auto unloading = unload(shown);
    foundation::startDetached(std::move(unloading), "forwarding: unload");
  });
  _body->show();
  adjustSize();
}

QCoro::Task<> LoadPanel::start() {
  const FlowCount counting(_flows);
  QPointer<LoadPanel> self(this);
  if (!_inputs.organizationId) co_return;
  // Members must not be read after the first co_await, when `this` may be gone. The inputs and the
  // callback are therefore copied, and the references are bound to the services themselves, not to
  // the panel.
  const Inputs inputs = _inputs;
  auto& feature = _feature;
  auto& log = _log;
  const LoadStarted loadStarted = _loadStarted;
  // The window owns the dialog and may take it down during the wait, hence the guarded pointer. In
  // that case no keys are read and the flow ends below.
  QPointer<QDialog> dialog = new StartLoadDialog(inputs.assortments, window());
  auto asking = openAndWait(dialog);
  const bool accepted = co_await std::move(asking);
  std::vector<std::string> keys;
  if (dialog) {
    keys = static_cast<StartLoadDialog*>(dialog.data())->chosen().keys();
    dialog->deleteLater();
  }
  if (!accepted || keys.empty()) co_return;
  try {
    auto starting = feature.startLoad(keys, inputs.harvestObjectId, inputs.harvestSubObjectId, *inputs.organizationId);
    co_await std::move(starting);
  } catch (const std::exception& e) {
    showFailure(self, "forwarding.startFailed", e, "starting a load", log);
    co_return;
  }
  // The load has been started whether or not the panel still exists; only the callback depends on
  // it.
  if (self && loadStarted) loadStarted(keys);
}

QCoro::Task<> LoadPanel::unload(services::LoadProgress progress) {
  const FlowCount counting(_flows);
  QPointer<LoadPanel> self(this);
  auto& feature = _feature;
  auto& log = _log;
  auto& devicePosition = _position;
  const Review review = _review;
  std::vector<std::string> keys;
  // Only assortments still on board can be put down. A single one needs no question, so the dialog
  // below is opened from two upwards.
  for (const auto& entry : progress.onBoard()) keys.push_back(entry.key);
  if (keys.empty()) co_return;
  if (keys.size() > 1) {
    QPointer<QDialog> dialog = new DropWhichDialog(keys, [this](const std::string& key) { return nameOf(key); }, window());
    auto asking = openAndWait(dialog);
    const bool accepted = co_await std::move(asking);
    // Cleared before the dialog is read, so that a dialog destroyed while open leaves no keys
    // instead of all of them.
    keys.clear();
    if (dialog) {
      keys = static_cast<DropWhichDialog*>(dialog.data())->chosen().keys();
      dialog->deleteLater();
    }
    if (!accepted || keys.empty()) co_return;
  }
  // nameOf, _host and window() below need a living panel. This is the last use of its members: the
  // names are gathered now because the drop needs them much later.
  if (!self || !self->isVisible()) co_return;
  std::vector<std::string> names;
  for (const auto& key : keys) names.push_back(nameOf(key).toStdString());
  // From here on the host carries the flow, for the dialog as well as for failure messages, so the
  // panel may disappear during the review.
  QPointer<QWidget> host = _host ? _host.data() : window();
  if (review) {
    auto reviewing = review(keys);
    const bool goOn = co_await std::move(reviewing);
    if (!goOn) co_return;
  }
  std::vector<services::Landing> landings;
  try {
    auto reading = feature.getLandings(progress.load.harvestObjectId);
    landings = co_await std::move(reading);
  } catch (const std::exception& e) {
    showFailure(host, "forwarding.unloadFailed", e, "reading the landings", log);
    co_return;
  }
  std::optional<shared_kernel::LatLng> position;
  // Read once, after the review and the landings, so the fix is recent. The same position orders
  // the dialog's content and is recorded with the drop.
  if (const auto& fix = devicePosition.current()) position = shared_kernel::LatLng{fix->latitude, fix->longitude};
  if (!host || !host->isVisible()) co_return;
  QPointer<QDialog> dialog = new UnloadDialog(nearbyLandings(landings, position, landingLabel()), position.has_value(), host);
  auto asking = openAndWait(dialog);
  const bool accepted = co_await std::move(asking);
  std::optional<UnloadChoice> choice;
  if (dialog) {
    choice = static_cast<UnloadDialog*>(dialog.data())->choice();
    dialog->deleteLater();
  }
  if (!accepted || !choice) co_return;
  std::optional<double> latitude, longitude;
  // Coordinates are recorded only when no landing was chosen. With neither a landing nor a fix,
  // the drop goes out with all three left empty.
  if (!choice->landingId && position) {
    latitude = position->latitude;
    longitude = position->longitude;
  }
  try {
    // Mind the argument order: latitude and longitude stand on either side of the load. The set
    // holds the keys sorted, while `names` follows the order in which they were chosen.
    auto dropping = feature.dropAssortments(std::set<std::string>(keys.begin(), keys.end()), names,
                                            choice->landingId, latitude, progress.load, longitude);
    co_await std::move(dropping);
  } catch (const std::exception& e) {
    showFailure(host, "forwarding.unloadFailed", e, "recording the unload", log);
  }
}

}  // namespace ui::workspace::forwarding
