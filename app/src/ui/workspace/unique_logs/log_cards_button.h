#pragma once

#include <functional>

#include <QAbstractButton>

#include "services/preferences/layer_filter_preference.h"
#include "shared_theme/app_spacing.h"

namespace ui::workspace {

// The small dark button that switches the log cards: a label outline for
// the modes by the piles (and off), a row of columns for the cards along the
// bottom; white while cards show, with their count at the lower right,
// dimmed when off. A tap hands the next mode to the choose function; the
// owner shows the chosen mode with setMode.
class LogCardsButton : public QAbstractButton {
  Q_OBJECT

 public:
  using Choose = std::function<void(services::LogCards mode)>;

  // A glove's target.
  static constexpr int kSize = shared_theme::kMinimumTarget;

  LogCardsButton(services::LogCards mode, Choose choose, QWidget* parent = nullptr);

  void setMode(services::LogCards mode);
  services::LogCards mode() const { return _mode; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void relabel();
  void updateElevation();

  services::LogCards _mode;
  Choose _choose;
};

}  // namespace ui::workspace
