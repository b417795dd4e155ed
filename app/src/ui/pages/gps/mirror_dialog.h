#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include "foundation/timer.h"
#include "gps/gps.h"
#include "gps/mirror/virtual_pairs.h"
#include "gps/mirror_config.h"
#include "services/gps/gps_mirror_setup.h"
#include "ui/pages/gps/mirror_dialog_model.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace platform {
class SerialPortLibrary;
}

namespace ui {

// What the set-up dialog and its run use from the program.
struct MirrorDialogServices {
  gps::Gps* gps = nullptr;
  // The run's waits: 5 s for the GPS to let go of its port, 120 s for the
  // detection, 10 minutes for the set-up program (the administrator prompt
  // included).
  foundation::TimerFactory* timers = &foundation::TimerFactory::system();
  // Runs the set-up program with a plan (runMirrorSetup with the program
  // beside this one and the machine's elevation).
  std::function<QCoro::Task<services::MirrorSetupResult>(gps::PortPlan)> runSetup;
  // The set-up program's path, named when it is missing.
  std::string setupProgram;
  // The loading: the mirror file, the installed pairs, the listed ports.
  std::function<QCoro::Task<std::optional<gps::GpsMirrorConfig>>()> loadConfig;
  std::function<gps::InstalledPairs()> readPairs;
  std::function<QCoro::Task<std::vector<std::string>>()> listPorts;
  // The part of the screen the dialog keeps inside; none: the available
  // area of the screen it is on.
  std::function<QRect()> screenArea;

  // The program's own: runMirrorSetup through pkexec, the machine's files,
  // the ports the serial-port library lists (none without the library)
  // and the virtual ports of installed pairs.
  static MirrorDialogServices forProgram(gps::Gps& gps, platform::SerialPortLibrary* portLibrary);
};

// The dialog where the operator arranges the virtual port pairs and the GPS
// mirror, and applies them through the set-up program. Modal; Escape and
// closing do nothing while a run goes on.
class MirrorSetupDialog : public QDialog {
  Q_OBJECT

 public:
  // The gap the dialog keeps from the screen's edges.
  static constexpr int kScreenMargin = 12;
  static constexpr std::chrono::milliseconds kDisconnectWait{5000};
  static constexpr std::chrono::milliseconds kDetectionLimit{120000};
  // How long the run waits for the set-up program; after that the dialog
  // says so and no longer waits (the program may still end later).
  static constexpr std::chrono::minutes kSetupLimit{10};

  MirrorSetupDialog(MirrorDialogServices services, QWidget* parent = nullptr);
  ~MirrorSetupDialog() override;

  const MirrorDialogModel& model() const { return _model; }
  // True after Close in the phase done.
  bool succeeded() const { return _succeeded; }

  // Starts the loading; shown() waits for it in tests.
  QCoro::Task<> load();

 signals:
  // After every rebuild of the screen.
  void rebuilt();

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void rebuild();
  // Bounds the dialog's height by the screen (its content scrolls) and
  // moves it the least to lie wholly on the screen.
  void fitScreen();
  void edit(const std::function<void()>& change);
  void apply();
  QWidget* buildRow(std::size_t index);
  // The run's log under a toggle, open after a failure.
  void addDetails(QVBoxLayout* column);
  static QCoro::Task<> run(QPointer<MirrorSetupDialog> dialog, MirrorDialogServices services);
  static QCoro::Task<> runSteps(QPointer<MirrorSetupDialog> dialog, MirrorDialogServices services);
  static void reconnect(gps::Gps& gps);

  MirrorDialogServices _services;
  MirrorDialogModel _model;
  bool _succeeded = false;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  QPushButton* _cancel = nullptr;
  QPushButton* _apply = nullptr;
  QPushButton* _close = nullptr;
  bool _detailsOpen = false;
};

// Shows the dialog over `parent` and ends when it closes: true when it was
// closed with Close after a successful run.
QCoro::Task<bool> showMirrorSetupDialog(QWidget* parent, MirrorDialogServices services);

}  // namespace ui
