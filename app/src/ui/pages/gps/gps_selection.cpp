/*
 * Keeps the port and baud-rate selections in step with the repositories. A setter only saves to
 * the repository; the state changes when the repository's signal comes back, passes through
 * publish, and goes out as changed if it differs.
 */
#include "ui/pages/gps/gps_selection.h"

#include <algorithm>
#include <utility>

namespace ui {

std::string PortNameSelectionState::toString() const {
  std::string list = "[";
  for (std::size_t i = 0; i < portNames.size(); ++i) list += (i ? ", " : "") + portNames[i].toString();
  list += "]";
  return "PortNameSelectionState(portName: " + portName.value_or("null") + ", portNames: " + list + ")";
}

PortNameSelectionCubit::PortNameSelectionCubit(gps::PortConfigRepository& config,
                                               gps::PortEnumeratorRepository& enumerator, QObject* parent)
    : QObject(parent), _config(config) {
  // The latest values first, then every new one.
  if (config.portName()) onName(config.portName());
  // The list comes after the name so that onList can check it: a saved name missing from the ports
  // ends up cleared.
  if (enumerator.ports()) onList(*enumerator.ports());
  connect(&enumerator, &gps::PortEnumeratorRepository::portsChanged, this,
          [this](const std::vector<gps::PortInfo>& ports) { onList(ports); });
  connect(&config, &gps::PortConfigRepository::portNameChanged, this,
          [this](const std::optional<std::string>& name) { onName(name); });
}

void PortNameSelectionCubit::setPortName(const std::string& name) { _config.savePortName(name); }

// With "A" selected, the list [B] clears the name. A later [A, B] does not restore it; that takes
// a new name from the repository.
void PortNameSelectionCubit::onList(const std::vector<gps::PortInfo>& ports) {
  std::optional<std::string> name;
  if (_state.portName && std::any_of(ports.begin(), ports.end(),
                                     [&](const gps::PortInfo& p) { return p.name == *_state.portName; })) {
    name = _state.portName;
  }
  publish({std::move(name), ports});
}

void PortNameSelectionCubit::onName(const std::optional<std::string>& name) { publish({name, _state.portNames}); }

void PortNameSelectionCubit::publish(PortNameSelectionState state) {
  if (state == _state) return;
  // Stored before the signal, so slots that call current() see the new state.
  _state = std::move(state);
  emit changed(_state);
}

BaudRateCubit::BaudRateCubit(gps::PortConfigRepository& config, QObject* parent) : QObject(parent), _config(config) {
  _state.baudRate = config.baudRate();
  connect(&config, &gps::PortConfigRepository::baudRateChanged, this, [this](const std::optional<int>& rate) {
    // Starting from the current state keeps the offered rates.
    BaudRateState next = _state;
    next.baudRate = rate;
    publish(std::move(next));
  });
}

void BaudRateCubit::setBaudRate(std::optional<int> rate) { _config.saveBaudRate(rate); }

void BaudRateCubit::publish(BaudRateState state) {
  if (state == _state) return;
  _state = std::move(state);
  emit changed(_state);
}

}  // namespace ui
