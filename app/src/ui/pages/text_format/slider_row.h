#pragma once

#include <functional>

#include <QWidget>

#include "ui/pages/text_format/text_format_view_model.h"

class QLabel;
class QSlider;

namespace ui {

// A setting row: a title, a second line, and at its right a slider with the
// value it shows. The slider snaps to the scale's stops; while it is dragged
// the value follows it and nothing is sent; when the drag ends (or a key or
// a click on the track moves it) `onChanged` gets the new value.
class SliderRow : public QWidget {
  Q_OBJECT
 public:
  using Format = std::function<QString(int)>;

  SliderRow(SliderScale scale, std::function<void(int)> onChanged, Format format = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSecondLine(const QString& text);
  // A new range; the shown value is clamped to it.
  void setScale(SliderScale scale);
  // The state's value, clamped to the range; ignored while being dragged.
  void setValue(int value);

  int shownValue() const { return _shown; }
  QString shownText() const;
  QSlider* slider() const { return _slider; }
  const SliderScale& scale() const { return _scale; }

 private:
  void show(int value);

  SliderScale _scale;
  std::function<void(int)> _onChanged;
  Format _format;
  int _shown = 0;
  QLabel* _title;
  QLabel* _second;
  QSlider* _slider;
  QLabel* _value;
};

}  // namespace ui
