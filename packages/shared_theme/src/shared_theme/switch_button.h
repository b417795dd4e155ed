#pragma once

#include <QCheckBox>

namespace shared_theme {

// A check box drawn as a switch: a rounded track with a round knob, the knob
// at the right end and the track in the primary colour while checked. The
// text, when there is one, stands right of the track. Anywhere on the widget
// toggles it, and it is at least kMinimumTarget high (the theme's style
// sheet makes the mark under the track as high, so that the toolkit tells
// the accessibility bus of a target of that height too).
class SwitchButton : public QCheckBox {
 public:
  explicit SwitchButton(QWidget* parent = nullptr);
  explicit SwitchButton(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The track's size and the gap between track and text.
  static constexpr int kTrackWidth = 44;
  static constexpr int kTrackHeight = 24;
  static constexpr int kGap = 10;

  // Where the track is drawn inside the widget.
  QRect trackRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

}  // namespace shared_theme
