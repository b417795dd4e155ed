/*
 * Couples a slider, whose positions are stop numbers, with the value each stop stands for. The
 * operator's moves arrive through valueChanged and sliderReleased and leave through _onChanged.
 * setScale() and setValue() work the other way with the slider's signals blocked, so a value from
 * the state is not sent back. Both ways end in show(), which keeps _shown, the text and the
 * tooltip together.
 */
#include "ui/pages/text_format/slider_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace ui {

SliderRow::SliderRow(SliderScale scale, std::function<void(int)> onChanged, Format format, QWidget* parent)
    : QWidget(parent),
      _scale(scale),
      _onChanged(std::move(onChanged)),
      _format(std::move(format)),
      _title(new QLabel),
      _second(new QLabel),
      _slider(new QSlider(Qt::Horizontal)),
      _value(new QLabel) {
  auto* layout = new QHBoxLayout(this);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  QFont titleFont = _title->font();
  titleFont.setBold(true);
  _title->setFont(titleFont);
  _title->setWordWrap(true);
  _second->setWordWrap(true);
  _second->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(_title);
  texts->addWidget(_second);
  layout->addLayout(texts, 1);
  _slider->setFixedWidth(300);
  _slider->setPageStep(1);
  _slider->setSingleStep(1);
  _slider->setTickPosition(QSlider::NoTicks);
  layout->addWidget(_slider);
  _value->setMinimumWidth(56);
  _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(_value);

  connect(_slider, &QSlider::valueChanged, this, [this](int position) {
    show(_scale.valueAt(position));
    // A key or a click on the track moves the slider without holding it down, so it is sent at
    // once.
    if (!_slider->isSliderDown()) _onChanged(_shown);
  });
  // Sends the final value of a drag, even when the handle ends where it began.
  connect(_slider, &QSlider::sliderReleased, this, [this] {
    show(_scale.valueAt(_slider->value()));
    _onChanged(_shown);
  });
  setScale(scale);
}

void SliderRow::setTitle(const QString& title) { _title->setText(title); }
void SliderRow::setSecondLine(const QString& text) { _second->setText(text); }

void SliderRow::setScale(SliderScale scale) {
  _scale = scale;
  // A new range can move the position by itself; unblocked, that would send a value nobody chose.
  const QSignalBlocker blocker(_slider);
  // A scale with 0 divisions still gets the range 0 to 1.
  _slider->setRange(0, std::max(1, scale.divisions));
  _slider->setValue(scale.stopFor(_shown));
  show(scale.clamp(_shown));
}

void SliderRow::setValue(int value) {
  // The value is dropped, not kept for later; the release then sends the operator's own.
  if (_slider->isSliderDown()) return;
  const QSignalBlocker blocker(_slider);
  _slider->setValue(_scale.stopFor(value));
  show(_scale.clamp(value));
}

QString SliderRow::shownText() const { return _value->text(); }

void SliderRow::show(int value) {
  _shown = value;
  const QString text = _format ? _format(value) : QString::number(value);
  _value->setText(text);
  _slider->setToolTip(text);
}

}  // namespace ui
