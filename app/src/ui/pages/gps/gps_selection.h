#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "gps/port_config_repository.h"
#include "gps/port_enumerator_repository.h"

namespace ui {

struct PortNameSelectionState {
  std::optional<std::string> portName;
  std::vector<gps::PortInfo> portNames;

  friend bool operator==(const PortNameSelectionState&, const PortNameSelectionState&) = default;
  // "PortNameSelectionState(portName: ..., portNames: [...])".
  std::string toString() const;
};

// The GPS port chosen on the settings page, with the ports listed now. A
// new list keeps the name when a port of that name is in it, else clears
// it; a newly saved name is published with the current list.
class PortNameSelectionCubit : public QObject {
  Q_OBJECT

 public:
  PortNameSelectionCubit(gps::PortConfigRepository& config, gps::PortEnumeratorRepository& enumerator,
                         QObject* parent = nullptr);

  const PortNameSelectionState& current() const { return _state; }
  // Saves the name; the state follows from the saved name.
  void setPortName(const std::string& name);

 signals:
  void changed(const ui::PortNameSelectionState& state);

 private:
  void onList(const std::vector<gps::PortInfo>& ports);
  void onName(const std::optional<std::string>& name);
  void publish(PortNameSelectionState state);

  gps::PortConfigRepository& _config;
  PortNameSelectionState _state;
};

struct BaudRateState {
  // None: automatic.
  std::optional<int> baudRate;
  std::vector<int> rates{4800, 9600, 19200, 38400, 57600, 115200};

  friend bool operator==(const BaudRateState&, const BaudRateState&) = default;
};

// The GPS baud rate chosen on the settings page: the saved rate (none for
// automatic), including a rate the GPS component saved after it found it.
class BaudRateCubit : public QObject {
  Q_OBJECT

 public:
  explicit BaudRateCubit(gps::PortConfigRepository& config, QObject* parent = nullptr);

  const BaudRateState& current() const { return _state; }
  // Saves the rate; none removes the saved one. The state follows.
  void setBaudRate(std::optional<int> rate);

 signals:
  void changed(const ui::BaudRateState& state);

 private:
  void publish(BaudRateState state);

  gps::PortConfigRepository& _config;
  BaudRateState _state;
};

}  // namespace ui
