#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "gps/mirror_config.h"
#include "gps/port_enumerator_repository.h"
#include "ui/pages/gps/gps_provide_scope.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace ui {

class BusySpinner;

// The names the source drop-down offers: the listed ports without any
// output's hub or read side, with the current source always; each once,
// in plain text order.
std::vector<std::string> mirrorSourceChoices(const std::vector<gps::PortInfo>& listed,
                                             const gps::GpsMirrorConfig& config);

// The outputs as the panel lists them: role, ": " and read side, three
// spaces apart, in file order.
QString mirrorOutputsText(const gps::GpsMirrorConfig& config, const GpsMirrorStrings& texts);

// The panel at the top of the GPS page: the GPS mirror's source port and
// outputs from its file, a choice that moves the source to another port
// (saved in the file; the mirror takes it up after a restart) and the
// button that opens the set-up of ports and mirror. Without a usable file
// it says the mirror is not set up. It reads the file when it is made and
// again after a set-up that succeeded.
class MirrorSourcePanel : public QWidget {
  Q_OBJECT
 public:
  explicit MirrorSourcePanel(GpsProvideScope& scope, QWidget* parent = nullptr);

  bool loading() const { return _loading; }
  bool saved() const { return _saved; }
  const std::optional<gps::GpsMirrorConfig>& config() const { return _config; }

  QComboBox* sourceChoice() const { return _source; }
  QPushButton* manageButton() const;
  QLabel* notSetUpLabel() const { return _notSetUp; }
  QLabel* outputsLabel() const { return _outputs; }
  QLabel* savedLabel() const { return _savedNotice; }

 signals:
  // The new source could not be saved; the text to show the operator.
  void saveFailed(const QString& message);
  // A load, a save or a set-up has finished and its result is shown.
  void settled();

 private:
  QCoro::Task<> load(bool showProgress);
  QCoro::Task<> saveSource(std::string port);
  QCoro::Task<> setUp();
  void render();
  void showPart(int index);
  void relabel();
  void fillChoices();

  GpsProvideScope& _scope;
  std::optional<gps::GpsMirrorConfig> _config;
  bool _loading = true;
  bool _saved = false;
  bool _busy = false;

  QWidget* _stack;
  std::vector<QWidget*> _parts;
  BusySpinner* _spinner;
  QLabel* _notSetUp;
  QPushButton* _setUpFilled;
  QLabel* _heading;
  QLabel* _help;
  QComboBox* _source;
  QLabel* _outputs;
  QPushButton* _setUpOutlined;
  QLabel* _savedNotice;
};

}  // namespace ui
