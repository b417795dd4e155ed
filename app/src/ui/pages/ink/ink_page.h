#pragma once

#include <QDialog>
#include <QWidget>

#include "state/store.h"
#include "ui/pages/ink/service_access_code.h"
#include "ui/view_model_connector.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace services {
class InkCleaning;
}

namespace ui {


// What the ink page shows of the print head.
struct InkPageViewModel {
  bool moveHead = false;
  app_state::Int nozzles = 0;
  bool cleanOneTime = false;
  app_state::Int adjustNozzleOne = 0;
  app_state::Int adjustNozzleTwo = 0;
  bool adjust = false;

  bool operator==(const InkPageViewModel&) const = default;
  static InkPageViewModel from(const app_state::AppState& state);
};

// Whether a service technician is logged in.
struct ServiceLoginViewModel {
  bool loggedIn = false;

  bool operator==(const ServiceLoginViewModel&) const = default;
  static ServiceLoginViewModel from(const app_state::AppState& state);
};

// The access field's text, shared by every opening of the dialog on any page
// while the program runs: the composition root's (ui::ProcessWideUi). With
// none installed `instance()` stops the program with a message.
struct ServiceAccessText {
  QString typed;

  static ServiceAccessText& instance();
};

// Makes `text` (may be none) the one ServiceAccessText::instance() returns
// and returns the one it replaces. Only the composition root calls this
// (ui::ProcessWideUi).
ServiceAccessText* installServiceAccessText(ServiceAccessText* text);

// The service technician's access dialog: one obscured field and one button
// ("Log in", or "Log out" when a technician was logged in as it opened).
// The field's text is shared by every opening and emptied by each press.
class ServiceAccessDialog : public QDialog {
  Q_OBJECT
 public:
  // `typed` is the field's text shared by every opening.
  ServiceAccessDialog(bool loggedIn, ServiceAccessText& typed, QWidget* parent = nullptr);

  QLineEdit* field() const { return _field; }
  QPushButton* button() const { return _button; }

 signals:
  // The button was pressed with this text.
  void submitted(const QString& text);

 private:
  QLineEdit* _field;
  QPushButton* _button;
};

// The "Service Technician" button and, while a technician is logged in, the
// service panel: continuous cleaning, the sixteen-nozzle sweep and the
// nozzle adjustment.
class ServicePanel : public QWidget {
  Q_OBJECT
 public:
  ServicePanel(app_state::Store& store, services::InkCleaning& cleaning, ServiceAccessCode code,
               ServiceAccessText& typed, QWidget* parent = nullptr);

  QPushButton* technicianButton() const { return _technician; }
  QWidget* panel() const { return _panel; }
  QPushButton* continuousButton() const { return _continuous; }
  QPushButton* sweepButton() const { return _sweep; }
  QComboBox* adjustOne() const { return _adjustOne; }
  QComboBox* adjustTwo() const { return _adjustTwo; }
  QPushButton* adjustButton() const { return _adjust; }
  // The dialog while it is open.
  ServiceAccessDialog* dialog() const { return _dialog; }
  void openDialog();

 private:
  void render(const InkPageViewModel& model);
  void submit(const QString& text);

  app_state::Store& _store;
  ServiceAccessCode _code;
  ServiceAccessText& _typed;
  QPushButton* _technician;
  QWidget* _panel;
  QPushButton* _continuous;
  QPushButton* _sweep;
  QComboBox* _adjustOne;
  QComboBox* _adjustTwo;
  QPushButton* _adjust;
  ServiceAccessDialog* _dialog = nullptr;
  ViewModelConnector<InkPageViewModel>* _model = nullptr;
};

// The ink page: clean the nozzles with or without moving the arm, and the
// service technician's panel. Every control dispatches print-head actions;
// the timed runs go through the application's services::InkCleaning.
class InkPage : public QWidget {
  Q_OBJECT
 public:
  InkPage(app_state::Store& store, services::InkCleaning& cleaning, ServiceAccessCode code, ServiceAccessText& typed,
          QWidget* parent = nullptr);

  QCheckBox* moveArmSwitch() const { return _moveArm; }
  QComboBox* nozzleList() const { return _nozzles; }
  // The label beside the nozzle list, saying that 0 cleans them all.
  QLabel* nozzleLabel() const { return _nozzleLabel; }
  QPushButton* cleanButton() const { return _clean; }
  ServicePanel* service() const { return _service; }

 private:
  void render(const InkPageViewModel& model);

  QCheckBox* _moveArm;
  QComboBox* _nozzles;
  QLabel* _nozzleLabel;
  QPushButton* _clean;
  ServicePanel* _service;
  ViewModelConnector<InkPageViewModel>* _model = nullptr;
};

}  // namespace ui
