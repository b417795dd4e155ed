#pragma once

#include <QPointer>
#include <QWidget>

#include "services/unique_logs/unique_log_distribution.h"

class QLabel;
class QSlider;

namespace ui::workspace {

class DistributionCard;

// One setting of the distribution: its label and the value shown on a row,
// under it a slider from `minimum` to `maximum` in `divisions` equal steps.
// While the slider is dragged only the shown value changes; when the drag
// (or a keyboard change) ends, changeEnded carries the final value. A
// change that ends where the slider was given its value sends nothing.
class DistributionSettingSlider : public QWidget {
  Q_OBJECT

 public:
  DistributionSettingSlider(double minimum, double maximum, int divisions, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  // The given value (moved to the nearest step); ignored while dragging.
  void setValue(double value);
  // The value shown: the slider's step.
  double value() const;
  // Whole values without decimals ("10"), others with one ("0.5").
  QString shownText() const;
  // The value a slider position stands for.
  double valueAt(int position) const;

  QSlider* slider() const { return _slider; }
  QLabel* label() const { return _label; }
  QLabel* valueLabel() const { return _valueLabel; }

 signals:
  void changeEnded(double value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int positionOf(double value) const;
  void showValue();
  void endChange();

  double _minimum;
  double _maximum;
  int _divisions;
  QLabel* _label;
  QLabel* _valueLabel;
  QSlider* _slider;
  // The position of the value last given or sent.
  int _committed = 0;
  bool _keyHeld = false;
};

// The distribution settings card: the radius, time range, diameter and
// length tolerances and the unique threshold of the distribution, each on a
// slider. It follows the holder's states; while a computation runs the
// sliders take no input and a spinner turns in the title row. A slider's
// end of change sends the holder the current settings with only that
// slider's setting replaced (rounded to whole numbers; the threshold as it
// is).
class UniqueLogDistributionSettings : public QWidget {
  Q_OBJECT

 public:
  enum Setting { radius, timeRange, diameterTolerance, lengthTolerance, uniqueThreshold, settingCount };

  explicit UniqueLogDistributionSettings(services::UniqueLogDistributionBloc& bloc, QWidget* parent = nullptr);

  DistributionCard* card() const { return _card; }
  DistributionSettingSlider* slider(Setting setting) const { return _sliders[setting]; }

 private:
  void render(const services::UniqueLogDistributionState& state);
  void relabel();
  void send(Setting setting, double value);

  QPointer<services::UniqueLogDistributionBloc> _bloc;
  DistributionCard* _card;
  DistributionSettingSlider* _sliders[settingCount] = {};
};

}  // namespace ui::workspace
