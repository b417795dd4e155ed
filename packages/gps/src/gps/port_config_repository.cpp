/*
 * Keeps a port name and baud rate in memory beside a preference store. The constructor loads both,
 * later reads leave the kept values alone, and a save updates them and signals only after the
 * store took the write. A std::exception from the store ends here as a console message.
 */
#include "gps/port_config_repository.h"

namespace gps {

PortConfigRepository::PortConfigRepository(PortPreferences& store, foundation::ConsoleWriter console,
                                           QObject* parent)
    : QObject(parent), _store(store), _console(std::move(console)) {
  // Loaded in the body, after _console is set, because a failing read reports through it.
  _portName = getPortName();
  _baudRate = getBaudRate();
}

std::optional<std::string> PortConfigRepository::getPortName() {
  try {
    return _store.getString(kPortNameKey);
  } catch (const std::exception& e) {
    _console(std::string("portConfigRepository: error getting portName: ") + e.what());
    return std::nullopt;
  }
}

std::optional<int> PortConfigRepository::getBaudRate() {
  try {
    return _store.getInt(kBaudRateKey);
  } catch (const std::exception& e) {
    _console(std::string("portConfigRepository: error getting baudRate: ") + e.what());
    return std::nullopt;
  }
}

void PortConfigRepository::savePortName(const std::string& name) {
  try {
    _store.setString(kPortNameKey, name);
  } catch (const std::exception& e) {
    _console(std::string("portConfigRepository: error saving portName: ") + e.what());
    return;
  }
  _portName = name;
  emit portNameChanged(_portName);
}

void PortConfigRepository::saveBaudRate(std::optional<int> rate) {
  try {
    if (rate) {
      _store.setInt(kBaudRateKey, *rate);
    } else {
      // Automatic is stored as an absent key, which getBaudRate later reads as none.
      _store.remove(kBaudRateKey);
    }
  } catch (const std::exception& e) {
    _console(std::string("portConfigRepository: error saving baudRate: ") + e.what());
    return;
  }
  _baudRate = rate;
  emit baudRateChanged(_baudRate);
}

}  // namespace gps
