/*
 * Shows the bloc's settings as five sliders in a card that starts closed, and sends the operator's
 * changes back. The values go round in a loop: a finished change becomes an event for the bloc,
 * whose changed signal returns the settings through render to all sliders. A slider works in whole
 * positions and remembers in _committed the one last given or sent, so a change is reported when
 * it ends, not at each step, and a value set from outside is not reported at all. The specs, the
 * values in render and the sliders share the order of the Setting enum.
 */
#include "ui/workspace/unique_logs/distribution_settings.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "shared_theme/app_spacing.h"
#include "shared_theme/app_theme.h"
#include "ui/workspace/unique_logs/distribution_card.h"

namespace ui::workspace {
namespace {

constexpr int kLabelWidth = 140;
constexpr int kValueWidth = 36;
// As high as its handle: a glove's target.
constexpr int kSliderHeight = shared_theme::kMinimumTarget;
// The handle's disc as seen; a transparent ring round it makes the handle a
// glove's target.
constexpr int kDisc = 20;

// A thin track, filled in the primary colour up to the handle, and a round
// handle whose target is kMinimumTarget square.
QString sliderStyle() {
  const auto& c = shared_theme::AppTheme::current().colors();
  // The disc is the handle's content and the ring its border, so the two add up to the target.
  // Were the target 48, the ring would be (48 - 20) / 2 = 14 wide, and the handle would reach (48
  // - 4) / 2 = 22 beyond the groove above and below.
  const int ring = (shared_theme::kMinimumTarget - kDisc) / 2;
  const int groove = 4;
  return QStringLiteral(
             "QSlider::groove:horizontal { height: %1px; background: rgba(255, 255, 255, 90); border-radius: 2px; }\n"
             "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }\n"
             "QSlider::handle:horizontal { width: %3px; margin: -%4px 0; border: %5px solid transparent;"
             " border-radius: %6px; background: %2; background-clip: content; }\n"
             "QSlider::sub-page:horizontal:disabled { background: rgba(255, 255, 255, 120); }\n"
             "QSlider::handle:horizontal:disabled { background: rgb(190, 190, 190); }\n")
      .arg(groove)
      .arg(shared_theme::cssColor(c.primary))
      .arg(kDisc)
      .arg((shared_theme::kMinimumTarget - groove) / 2)
      .arg(ring)
      .arg(shared_theme::kMinimumTarget / 2);
}

struct SliderSpec {
  const char* label;
  double minimum;
  double maximum;
  // The number of steps, not of stops: 9 gives ten positions, 0 to 9.
  int divisions;
};

// Steps of 5 m, 5 minutes, 10 mm, 1 cm and 0.1.
constexpr SliderSpec kSpecs[UniqueLogDistributionSettings::settingCount] = {
    {"uniqueLog.radius", 5, 50, 9},
    {"uniqueLog.timeRange", 5, 60, 11},
    {"uniqueLog.diameterTolerance", 10, 100, 9},
    {"uniqueLog.lengthTolerance", 1, 20, 19},
    {"uniqueLog.uniqueThreshold", 0, 1, 10},
};

}  // namespace

// ---------------------------------------------------------------- DistributionSettingSlider

DistributionSettingSlider::DistributionSettingSlider(double minimum, double maximum, int divisions, QWidget* parent)
    : QWidget(parent),
      _minimum(minimum),
      _maximum(maximum),
      _divisions(std::max(1, divisions)),
      _label(new QLabel(this)),
      _valueLabel(new QLabel(this)),
      _slider(new QSlider(Qt::Horizontal, this)) {
  const QFont small = shared_theme::AppTheme::current().textStyle(shared_theme::TextStyle::bodySmall);
  _label->setFont(small);
  _label->setFixedWidth(kLabelWidth);
  _valueLabel->setFont(small);
  _valueLabel->setFixedWidth(kValueWidth);
  _valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  _slider->setRange(0, _divisions);
  _slider->setSingleStep(1);
  _slider->setPageStep(1);
  _slider->setFixedHeight(kSliderHeight);
  _slider->setStyleSheet(sliderStyle());
  // The filter sees a key before the slider acts on it, so _keyHeld is already set when the key's
  // valueChanged arrives.
  _slider->installEventFilter(this);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(_label);
  row->addWidget(_valueLabel);
  row->addStretch(1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(row);
  column->addWidget(_slider);

  connect(_slider, &QSlider::valueChanged, this, [this] {
    showValue();
    // A click on the groove or a wheel step ends its change at once; a
    // drag ends on release, keys when the last key is let go.
    if (!_slider->isSliderDown() && !_keyHeld) endChange();
  });
  // A drag that ends where it began sends nothing, as endChange compares with _committed.
  connect(_slider, &QSlider::sliderReleased, this, [this] { endChange(); });
  showValue();
}

void DistributionSettingSlider::setLabel(const QString& label) { _label->setText(label); }

int DistributionSettingSlider::positionOf(double value) const {
  // An empty or reversed range has the one position 0; this also keeps the division below from a
  // zero divisor.
  if (!(_maximum > _minimum)) return 0;
  const double t = (value - _minimum) / (_maximum - _minimum);
  // Snaps to the nearest step and clamps to the ends. On 5 to 50 in 9 steps, 27 gives 22 / 45 * 9
  // = 4.4, so position 4, and 70 gives 9.
  return std::clamp(static_cast<int>(std::lround(t * _divisions)), 0, _divisions);
}

double DistributionSettingSlider::valueAt(int position) const {
  // Position 4 of 9 on 5 to 50 is 5 + 45 * 4 / 9 = 25. Without the cast 4 / 9 would be an integer
  // 0. The constructor keeps _divisions at 1 or more.
  return _minimum + (_maximum - _minimum) * (static_cast<double>(position) / _divisions);
}

void DistributionSettingSlider::setValue(double value) {
  // A value that arrives in the middle of a drag or key press would pull the handle away, so it is
  // dropped, not kept for later.
  if (_slider->isSliderDown() || _keyHeld) return;
  // The snapped position becomes the base for the next change: a given 27 shows as 25 and is not
  // sent back as a change.
  _committed = positionOf(value);
  const QSignalBlocker quiet(_slider);
  _slider->setValue(_committed);
  // With the slider's signals blocked, valueChanged does not refresh the text, so it is done here.
  showValue();
}

double DistributionSettingSlider::value() const { return valueAt(_slider->value()); }

QString DistributionSettingSlider::shownText() const {
  const double v = value();
  // Whole values show no decimals, others one: 25 stays whole, 0.3 keeps its tenth.
  return i18n::decimal(v, std::floor(v) == v ? 0 : 1);
}

void DistributionSettingSlider::showValue() { _valueLabel->setText(shownText()); }

void DistributionSettingSlider::endChange() {
  // A disabled slider sends nothing; the next given value puts it back.
  if (!_slider->isEnabled()) return;
  const int position = _slider->value();
  if (position == _committed) return;
  // Stored before the signal goes out, since a receiver may call setValue during it, and the
  // position set there must not be overwritten.
  _committed = position;
  emit changeEnded(valueAt(position));
}

bool DistributionSettingSlider::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _slider) {
    if (event->type() == QEvent::KeyPress) {
      _keyHeld = true;
    } else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      // A held key repeats as pairs of release and press; those releases are skipped above, so
      // holding an arrow key sends one change, not one per step.
      _keyHeld = false;
      endChange();
    } else if (event->type() == QEvent::FocusOut || event->type() == QEvent::EnabledChange) {
      // A key let go elsewhere still ends the change.
      if (_keyHeld) {
        // When the slider has just been disabled, endChange sends nothing, but clearing the flag
        // lets setValue through again.
        _keyHeld = false;
        endChange();
      }
    }
  }
  // The filter only watches: the slider still gets its events.
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- UniqueLogDistributionSettings

UniqueLogDistributionSettings::UniqueLogDistributionSettings(services::UniqueLogDistributionBloc& bloc,
                                                             QWidget* parent)
    : QWidget(parent), _bloc(&bloc) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  for (int i = 0; i < settingCount; ++i) {
    const auto& spec = kSpecs[i];
    auto* slider = new DistributionSettingSlider(spec.minimum, spec.maximum, spec.divisions, content);
    connect(slider, &DistributionSettingSlider::changeEnded, this,
            [this, i](double value) { send(static_cast<Setting>(i), value); });
    column->addWidget(slider);
    _sliders[i] = slider;
  }
  _card = new DistributionCard(content, false, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_card);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  i18n::relabelOnLanguageChange(this, [this] { relabel(); });
  // The signal tells only of later changes, so the present state is drawn once here.
  render(bloc.current());
  connect(&bloc, &services::UniqueLogDistributionBloc::changed, this,
          [this](const services::UniqueLogDistributionState& state) { render(state); });
}

void UniqueLogDistributionSettings::relabel() {
  _card->setTitle(i18n::t("uniqueLog.settings"));
  for (int i = 0; i < settingCount; ++i) _sliders[i]->setLabel(i18n::t(kSpecs[i].label));
}

void UniqueLogDistributionSettings::render(const services::UniqueLogDistributionState& state) {
  const auto& s = state.settings;
  const double values[settingCount] = {static_cast<double>(s.radius), static_cast<double>(s.timeRange),
                                       static_cast<double>(s.diameterTolerance),
                                       static_cast<double>(s.lengthTolerance), s.uniqueLogsThreshold};
  for (int i = 0; i < settingCount; ++i) {
    // Disabling comes before the value: it ends a held key, which would otherwise make setValue
    // drop the value.
    _sliders[i]->setEnabled(!state.computing);
    _sliders[i]->setValue(values[i]);
  }
  _card->setBusy(state.computing);
}

void UniqueLogDistributionSettings::send(Setting setting, double value) {
  if (!_bloc) return;
  // The slider's value is computed in floating point and may fall just short of a whole number;
  // rounding keeps it from losing a unit.
  const auto whole = [value] { return static_cast<std::int64_t>(std::llround(value)); };
  services::DistributionSettings::Changes changes;
  switch (setting) {
    case radius:
      changes.radius = whole();
      break;
    case timeRange:
      changes.timeRange = whole();
      break;
    case diameterTolerance:
      changes.diameterTolerance = whole();
      break;
    case lengthTolerance:
      changes.lengthTolerance = whole();
      break;
    case uniqueThreshold:
      changes.uniqueLogsThreshold = value;
      break;
    // The count is no setting, so nothing is sent for it.
    case settingCount:
      return;
  }
  // The one changed field is laid over the bloc's current settings, not over what the other
  // sliders show.
  _bloc->add(services::UniqueLogDistributionSettingsChangedEvent{_bloc->current().settings.copyWith(changes)});
}

}  // namespace ui::workspace
