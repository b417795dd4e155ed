#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "foundation/logger.h"
#include "foundation/timer.h"
#include "gps/mirror_ports.h"
#include "foundation/lifetime.h"

namespace gps {

struct PortInfo {
  std::string name;
  std::string description;  // the USB adapter's; empty when it gives none

  friend bool operator==(const PortInfo&, const PortInfo&) = default;
  std::string toString() const { return "PortInfo(name: " + name + ", description: " + description + ")"; }
};

// Lists the serial ports every second while enumeration runs. The latest
// list is replayed through ports(); every listing is published.
class PortEnumeratorRepository : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kInterval{1};

  explicit PortEnumeratorRepository(foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                                    MirrorPortsSource mirrorPorts = {},
                                    foundation::ConsoleWriter console = foundation::stdoutConsole(),
                                    QObject* parent = nullptr);
  ~PortEnumeratorRepository() override;

  const std::optional<std::vector<PortInfo>>& ports() const { return _ports; }

  // (Re)starts the 1 s listing; the first listing comes 1 s after the call.
  void startEnumeration();
  void stopEnumeration();
  bool isEnumerating() const { return _timer->isActive(); }

 signals:
  void portsChanged(const std::vector<gps::PortInfo>& ports);

 private:
  void list();

  MirrorPortsSource _mirrorPorts;
  foundation::ConsoleWriter _console;
  std::unique_ptr<foundation::Timer> _timer;
  std::optional<std::vector<PortInfo>> _ports;
  bool _listing = false;
  foundation::Lifetime _lifetime;
};

}  // namespace gps
