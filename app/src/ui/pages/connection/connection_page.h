#pragma once

#include <QWidget>

#include "state/store.h"
#include "ui/pages/connection/connection_view_model.h"
#include "ui/view_model_connector.h"

class QComboBox;
class QLabel;
class QStackedWidget;

namespace ui {

class BusySpinner;
class ElidedLabel;

// The port selector: a drop-down of the listed ports, or a spinner with
// "Listing available ports..." while none are listed. Choosing a port
// dispatches ConnectionUserSelectedPortAction.
class PortSelector : public QWidget {
  Q_OBJECT
 public:
  explicit PortSelector(app_state::Store& store, QWidget* parent = nullptr);

  QComboBox* comboBox() const { return _combo; }
  // How many times the drop-down's entries were rebuilt.
  int rebuilds() const { return _rebuilds; }

 private:
  void render(const PortSelectorViewModel& model);

  app_state::Store& _store;
  QStackedWidget* _stack;
  QComboBox* _combo;
  QLabel* _listing;
  int _rebuilds = 0;
};

// The connection page: where the operator picks the printer's serial port
// and sees how the connection stands. It reads the connection slice and
// dispatches only ConnectionUserSelectedPortAction; the connection chain
// does the rest.
class ConnectionPage : public QWidget {
  Q_OBJECT
 public:
  explicit ConnectionPage(app_state::Store& store, QWidget* parent = nullptr);

  PortSelector* portSelector() const { return _selector; }
  // The status line as shown (full text, before any ellipsis).
  QString statusText() const;
  bool statusBusy() const;

 private:
  void render(const ConnectionStatusViewModel& model);

  PortSelector* _selector;
  BusySpinner* _spinner;
  ElidedLabel* _status;
};

}  // namespace ui
