#pragma once

#include <optional>
#include <string>

#include <QObject>

#include "foundation/logger.h"
#include "gps/port_preferences.h"

namespace gps {

// The GPS port and baud rate last chosen or found, kept in the preference
// store under "portName" and "baudRate" (no rate saved means automatic).
// Every read and write goes to the store; the latest values are replayed
// through the getters, changes through the signals.
class PortConfigRepository : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kPortNameKey = "portName";
  static constexpr const char* kBaudRateKey = "baudRate";

  explicit PortConfigRepository(PortPreferences& store,
                                foundation::ConsoleWriter console = foundation::stdoutConsole(),
                                QObject* parent = nullptr);

  const std::optional<std::string>& portName() const { return _portName; }
  const std::optional<int>& baudRate() const { return _baudRate; }

  // Read the store; none when the key is absent or the read fails.
  std::optional<std::string> getPortName();
  std::optional<int> getBaudRate();
  // Write, then publish; a failed write publishes nothing.
  void savePortName(const std::string& name);
  void saveBaudRate(std::optional<int> rate);

 signals:
  void portNameChanged(const std::optional<std::string>& name);
  void baudRateChanged(const std::optional<int>& rate);

 private:
  PortPreferences& _store;
  foundation::ConsoleWriter _console;
  std::optional<std::string> _portName;
  std::optional<int> _baudRate;
};

}  // namespace gps
