#pragma once

#include <QWidget>

#include "state/store.h"
#include "ui/pages/text_format/text_format_view_model.h"
#include "ui/view_model_connector.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ui {

class SliderRow;

// The text format page: bold level, space width, tilt, column and pixel
// width, the contractor logo, and behind "Show More Settings" the
// auto-increase and pressure-sensor switches and the two move-head values.
// Every change goes out as an action when the operator lets go.
class TextFormatPage : public QWidget {
  Q_OBJECT
 public:
  explicit TextFormatPage(app_state::Store& store, QWidget* parent = nullptr);

  SliderRow* boldRow() const { return _bold; }
  SliderRow* spaceRow() const { return _space; }
  SliderRow* tiltRow() const { return _tilt; }
  SliderRow* columnRow() const { return _column; }
  SliderRow* pixelRow() const { return _pixel; }
  QComboBox* logoList() const { return _logo; }
  QPushButton* moreButton() const { return _more; }
  QWidget* morePanel() const { return _morePanel; }
  QCheckBox* autoIncreaseSwitch() const { return _autoIncrease; }
  QCheckBox* pressureSensorSwitch() const { return _pressureSensor; }
  SliderRow* stepRow() const { return _step; }
  SliderRow* countRow() const { return _count; }

 private:
  void render(const TextFormatViewModel& model);
  void relabel();

  SliderRow* _bold;
  SliderRow* _space;
  SliderRow* _tilt;
  SliderRow* _column;
  SliderRow* _pixel;
  QLabel* _logoTitle;
  QComboBox* _logo;
  QPushButton* _more;
  QWidget* _morePanel;
  QCheckBox* _autoIncrease;
  QCheckBox* _pressureSensor;
  SliderRow* _step;
  SliderRow* _count;
  bool _moreOpen = false;
  ViewModelConnector<TextFormatViewModel>* _model = nullptr;
};

}  // namespace ui
