#pragma once

#include <QWidget>

#include "ui/pages/settings/settings_services.h"

class QCheckBox;
class QLabel;

namespace ui {

// The lightweight tab: one switch that follows the process-wide lightweight
// flag and sets it.
class LightweightSettings : public QWidget {
  Q_OBJECT
 public:
  explicit LightweightSettings(LightweightModeAccess& mode, QWidget* parent = nullptr);

  QCheckBox* toggle() const { return _toggle; }

 private:
  QCoro::Task<> change(bool enabled);
  void sync();

  LightweightModeAccess& _mode;
  QCheckBox* _toggle;
};

}  // namespace ui
