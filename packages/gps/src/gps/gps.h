#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"
#include "gps/gps_port_detector.h"
#include "gps/mirror_ports.h"
#include "gps/nmea_parser_cubit.h"
#include "gps/port_config_repository.h"
#include "gps/port_enumerator_repository.h"
#include "gps/position_holders.h"
#include "gps/serial_port_connection_cubit.h"
#include "foundation/lifetime.h"

namespace gps {

// The one GPS service: finds and opens the receiver on its own (the saved
// port when present, else a detection over the listed ports), retries a
// lost or silent port on a fixed schedule, and publishes the machine's
// current position and track. Its diagnostic lines go to the console.
class Gps : public QObject {
  Q_OBJECT

 public:
  using PortsInUse = std::function<std::set<std::string>()>;

  struct Collaborators {
    PortPreferences& preferences;
    // The mirror's ports; none (or an empty function) when no mirror is set up.
    MirrorPortsSource mirrorPorts = {};
    foundation::Clock& clock = foundation::Clock::system();
    foundation::TimerFactory& timers = foundation::TimerFactory::system();
    foundation::ConsoleWriter console = foundation::stdoutConsole();
  };

  // `portsInUse` tells which ports other parts of the system use (the
  // printer's saved port). Starts at once; never fails.
  Gps(PortsInUse portsInUse, Collaborators collaborators, QObject* parent = nullptr);
  ~Gps() override;

  // The given function's ports plus the port the printer currently has open
  // or is opening.
  std::set<std::string> portsInUse() const;
  // The port the printer link has open or is opening (none when it has
  // none); detection never probes it, and a probe that holds it when it is
  // told lets it go at once.
  void setPrinterPort(std::optional<std::string> port);

  SerialPortConnectionCubit& serialPortConnectionCubit() { return *_connection; }
  PortConfigRepository& portConfigRepository() { return *_config; }
  PortEnumeratorRepository& portEnumeratorRepository() { return *_enumerator; }
  CurrentPositionCubit& currentPositionCubit() { return *_currentPosition; }
  TrackLogCubit& trackLogCubit() { return *_trackLog; }
  NmeaParserCubit& nmeaParserCubit() { return *_parser; }
  GpsPortDetector& portDetector() { return *_detector; }

  bool isDetecting() const { return _detecting; }

 private:
  void startDecision();
  void onConnectionState(const SerialPortConnectionState& state);
  void onPortList(const std::vector<PortInfo>& ports);
  void onParserState(const NmeaParserState& state);
  QCoro::Task<> detectPort(std::vector<std::string> candidates);
  void scheduleReconnect();
  void reconnectNow();
  void startConnect(std::optional<int> baudRate, const std::string& port, bool tryOtherRates);
  bool isListed(const std::string& port) const;
  std::vector<std::string> listedNames() const;
  bool connectionBusy() const;
  // The ports detection leaves alone now: those in use and the mirror's.
  std::set<std::string> excludedPorts() const;

  PortsInUse _portsInUse;
  std::optional<std::string> _printerPort;
  MirrorPortsSource _mirrorPorts;
  foundation::ConsoleWriter _console;

  std::unique_ptr<SerialPortConnectionCubit> _connection;
  std::unique_ptr<PortConfigRepository> _config;
  std::unique_ptr<PortEnumeratorRepository> _enumerator;
  std::unique_ptr<CurrentPositionCubit> _currentPosition;
  std::unique_ptr<TrackLogCubit> _trackLog;
  std::unique_ptr<NmeaParserCubit> _parser;
  std::unique_ptr<GpsPortDetector> _detector;

  ReconnectSchedule _schedule;
  std::unique_ptr<foundation::Timer> _reconnectTimer;
  bool _started = false;
  bool _detectionHasRun = false;
  bool _detecting = false;
  std::optional<std::set<std::string>> _previousPorts;
  // The kind of fix state last written: the log tells changes of the fix
  // state, not each fix or each sentence while waiting for one.
  std::optional<NmeaParserState::Kind> _lastWrittenFixState;
  foundation::Lifetime _lifetime;
};

}  // namespace gps
