#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QPushButton>
#include <QWidget>

#include "gps/port_enumerator_repository.h"
#include "gps/serial_port_connection_state.h"
#include "ui/pages/gps/gps_provide_scope.h"

class QComboBox;
class QLabel;

namespace ui {

class BusySpinner;
class MirrorSourcePanel;
namespace shell {
class MessageBars;
}

// What the port drop-down shows: the listed ports and the selected one
// (none when the chosen name is not listed).
struct PortDropdownViewModel {
  std::vector<gps::PortInfo> ports;
  std::optional<std::string> selected;

  static PortDropdownViewModel from(const PortNameSelectionState& state);
  friend bool operator==(const PortDropdownViewModel&, const PortDropdownViewModel&) = default;
};

// The GPS port drop-down, 300 pixels wide: one entry a listed port (its
// name in the field, its description in the open list). Choosing saves the
// name; it does not connect.
class PortSelectionDropdown : public QWidget {
  Q_OBJECT
 public:
  PortSelectionDropdown(GpsProvideScope& scope, bool disabled, QWidget* parent = nullptr);

  QComboBox* comboBox() const { return _combo; }
  QLabel* label() const { return _label; }
  // How many times the entries were made afresh.
  int rebuilds() const { return _rebuilds; }

 private:
  void render(const PortDropdownViewModel& model);

  QLabel* _label;
  QComboBox* _combo;
  std::vector<gps::PortInfo> _shown;
  bool _built = false;
  int _rebuilds = 0;
};

// The GPS baud-rate drop-down: "Auto" (none) and the offered rates.
class BaudRateDropdown : public QWidget {
  Q_OBJECT
 public:
  BaudRateDropdown(GpsProvideScope& scope, bool disabled, QWidget* parent = nullptr);

  QComboBox* comboBox() const { return _combo; }
  QLabel* label() const { return _label; }

 private:
  void render(const BaudRateState& state);

  QLabel* _label;
  QComboBox* _combo;
};

// The two drop-downs, disabled while the GPS is connected or connecting.
class ConfigPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ConfigPanel(GpsProvideScope& scope, QWidget* parent = nullptr);

  PortSelectionDropdown* portDropdown() const { return _port; }
  BaudRateDropdown* baudDropdown() const { return _baud; }

 private:
  PortSelectionDropdown* _port;
  BaudRateDropdown* _baud;
};

// What the connect button shows and does.
struct ConnectButtonViewModel {
  enum class Mode { connect, connecting, disconnect };
  Mode mode = Mode::connect;
  bool enabled = false;
  // Connecting: the port and rate being tried.
  std::string port;
  int baudRate = 0;

  static ConnectButtonViewModel from(const gps::SerialPortConnectionState& connection,
                                     const PortNameSelectionState& selection);
  friend bool operator==(const ConnectButtonViewModel&, const ConnectButtonViewModel&) = default;
};

// Connect (with the selected port and rate, trying the other rates),
// Connecting (with a turning ring; pressing ends the earlier connection) or
// Disconnect, after the connection state. Tells each connection error once:
// the same error again, without a press of Connect or a connection between,
// is not told again.
class ConnectButton : public QPushButton {
  Q_OBJECT
 public:
  explicit ConnectButton(GpsProvideScope& scope, QWidget* parent = nullptr);

  QString shownText() const;
  bool spinning() const;
  const ConnectButtonViewModel& model() const { return _model; }

 signals:
  // The connection ended in an error to show.
  void connectionFailed(const QString& error);

 private:
  void render();
  void press();
  void onConnection(const gps::SerialPortConnectionState& state);

  GpsProvideScope& _scope;
  BusySpinner* _spinner;
  ConnectButtonViewModel _model;
  bool _rendered = false;
  std::optional<std::string> _lastErrorShown;
};

// The configuration panel and the connect button side by side.
class ConnectionPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ConnectionPanel(GpsProvideScope& scope, QWidget* parent = nullptr);

  ConfigPanel* configPanel() const { return _config; }
  ConnectButton* connectButton() const { return _button; }

 private:
  ConfigPanel* _config;
  ConnectButton* _button;
};

// The GPS settings page ("/gps" and the settings page's GPS tab): the
// mirror's source panel, a divider, the connection panel and the
// current-position map below; connection errors show in a red bar along
// its bottom for 3 s.
class GpsSettingsPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kErrorBarDuration{3000};

  GpsSettingsPage(GpsPageServices services, QWidget* parent = nullptr);

  GpsProvideScope& scope() const { return *_scope; }
  MirrorSourcePanel* mirrorPanel() const { return _mirror; }
  ConnectionPanel* connectionPanel() const { return _connection; }
  shell::MessageBars* messageBars() const { return _bars; }
  // The place of the current-position map; holds the map when one is made.
  QWidget* mapPlace() const { return _mapPlace; }

 private:
  GpsProvideScope* _scope;
  MirrorSourcePanel* _mirror;
  ConnectionPanel* _connection;
  QWidget* _mapPlace;
  shell::MessageBars* _bars;
};

}  // namespace ui
