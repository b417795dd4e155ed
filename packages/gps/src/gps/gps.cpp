/*
 * Runs the receiver link from the port list to the published position. The first list leads to a
 * connect to the saved port or, when that is not listed, to a detection whose find is saved and
 * opened. Connection states then drive the retry timer, the enumeration and the line feed; lines
 * go through the parser to the current position and from there to the track log. Retries share one
 * schedule, which a standing connection or a newly seen port starts over. Connects and detections
 * run detached, so their outcome comes back through signals and members, not to the caller.
 */
#include "gps/gps.h"

#include <algorithm>

#include "foundation/async.h"

namespace gps {

using Kind = SerialPortConnectionState::Kind;

// Objects are built first and wired afterwards. Qt calls the slots of one signal in the order they
// were connected, so on a new connection the parser is reset and fed before onConnectionState runs
// and the rate is saved.
Gps::Gps(PortsInUse portsInUse, Collaborators c, QObject* parent)
    : QObject(parent), _portsInUse(std::move(portsInUse)), _mirrorPorts(c.mirrorPorts), _console(c.console) {
  _console("gps init");
  _connection = std::make_unique<SerialPortConnectionCubit>(c.timers, _console);
  _config = std::make_unique<PortConfigRepository>(c.preferences, _console);
  _enumerator = std::make_unique<PortEnumeratorRepository>(c.timers, _mirrorPorts, _console);
  _enumerator->startEnumeration();
  _currentPosition = std::make_unique<CurrentPositionCubit>();
  _trackLog = std::make_unique<TrackLogCubit>();
  _parser = std::make_unique<NmeaParserCubit>(c.clock, c.timers);
  _detector = std::make_unique<GpsPortDetector>(c.timers);
  _reconnectTimer = c.timers.createTimer();
  _reconnectTimer->setSingleShot(true);
  connect(_reconnectTimer.get(), &foundation::Timer::timeout, this, &Gps::reconnectNow);

  // The start decision waits for the first port list (the saved port name
  // and rate are read by then).
  connect(_enumerator.get(), &PortEnumeratorRepository::portsChanged, this, [this] {
    if (_started) return;
    _started = true;
    startDecision();
  });

  // Line feed: a new connection's lines go to the parser; nothing heard
  // before it may be published as the current fix.
  connect(_connection.get(), &SerialPortConnectionCubit::changed, this,
          [this](const SerialPortConnectionState& state) {
            if (!state.is(Kind::connected) || !state.lines) return;
            _parser->resetRecords();
            auto* lines = state.lines.get();
            connect(lines, &LineStream::line, _parser.get(),
                    [this](std::string_view line) { _parser->parseNmeaData(line); });
            connect(lines, &LineStream::error, this, [this](const std::string& message) {
              _console("Gps: ignoring bad data from the port: " + message);
            });
            // The end of the stream clears the position, so an old fix does not stay on show. The
            // empty position is not added to the track.
            connect(lines, &LineStream::finished, this, [this] { _currentPosition->setPosition(std::nullopt); });
          });
  connect(_parser.get(), &NmeaParserCubit::changed, this, &Gps::onParserState);
  connect(_connection.get(), &SerialPortConnectionCubit::changed, this, &Gps::onConnectionState);
  connect(_enumerator.get(), &PortEnumeratorRepository::portsChanged, this, &Gps::onPortList);
  connect(_connection.get(), &SerialPortConnectionCubit::changed, this,
          [this](const SerialPortConnectionState& state) {
            if (state.is(Kind::connected)) _config->saveBaudRate(state.baudRate);
          });
  connect(_connection.get(), &SerialPortConnectionCubit::changed, this,
          [this](const SerialPortConnectionState& state) {
            _console("state: " + std::string(state.kindName()));
            if (state.is(Kind::connected)) {
              _console("stopEnumeration");
              _enumerator->stopEnumeration();
            } else {
              _console("startEnumeration");
              // Every state but connected keeps the port list running, closed and connecting
              // included; onPortList needs it to notice a new port.
              _enumerator->startEnumeration();
            }
          });
  connect(_parser.get(), &NmeaParserCubit::changed, this, [this](const NmeaParserState& state) {
    // Other parser states leave the last position standing.
    if (state.kind == NmeaParserState::Kind::validPosition) _currentPosition->setPosition(state.position);
  });
  connect(_currentPosition.get(), &CurrentPositionCubit::changed, this,
          [this](const CurrentPositionState& state) {
            if (state.position) _trackLog->addPosition(*state.position);
          });
}

Gps::~Gps() {
  // Comes first: taking down the detector can resume a waiting detectPort, which must find its
  // token ended and leave the members alone.
  _lifetime.end();
  // The holders go before the connection's line stream can reach them.
  _reconnectTimer->stop();
  _connection.reset();
  _detector.reset();
}

std::set<std::string> Gps::portsInUse() const {
  std::set<std::string> ports = _portsInUse ? _portsInUse() : std::set<std::string>{};
  if (_printerPort) ports.insert(*_printerPort);
  return ports;
}

void Gps::setPrinterPort(std::optional<std::string> port) {
  // Stored before the release, because a detection that goes on afterwards asks portsInUse() again
  // and must find this port there.
  _printerPort = std::move(port);
  if (_printerPort && _detector) _detector->release(*_printerPort);
}

// Taken once, when a detection starts; during the run only portsInUse() is asked again.
std::set<std::string> Gps::excludedPorts() const {
  std::set<std::string> excluded = portsInUse();
  if (_mirrorPorts) {
    if (auto mirror = _mirrorPorts()) {
      excluded.insert(mirror->sourcePort);
      excluded.insert(mirror->hubPorts.begin(), mirror->hubPorts.end());
    }
  }
  return excluded;
}

bool Gps::isListed(const std::string& port) const {
  const auto& ports = _enumerator->ports();
  return ports && std::any_of(ports->begin(), ports->end(), [&](const PortInfo& p) { return p.name == port; });
}

bool Gps::connectionBusy() const {
  // Closed by the operator, or a connection under way or standing: no retry.
  const auto& state = _connection->current();
  return state.is(Kind::closed) || state.is(Kind::connecting) || state.is(Kind::connected);
}

std::vector<std::string> Gps::listedNames() const {
  std::vector<std::string> names;
  if (const auto& ports = _enumerator->ports()) {
    for (const auto& p : *ports) names.push_back(p.name);
  }
  return names;
}

void Gps::startConnect(std::optional<int> baudRate, const std::string& port, bool tryOtherRates) {
  foundation::startDetached(_connection->connect(baudRate, port, tryOtherRates), "Gps: connect");
}

void Gps::startDecision() {
  const auto& name = _config->portName();
  if (name && isListed(*name)) {
    _console("Gps: connect to port: " + *name);
    startConnect(_config->baudRate(), *name, true);
    return;
  }
  foundation::startDetached(detectPort(listedNames()), "Gps: detection");
}

void Gps::onConnectionState(const SerialPortConnectionState& state) {
  switch (state.kind) {
    case Kind::connected:
      _reconnectTimer->stop();
      // The next loss then begins with the first delay again.
      _schedule.reset();
      break;
    case Kind::closed:
      _reconnectTimer->stop();
      break;
    case Kind::error:
      // Only an error before the first detection starts one. Later errors go to the timed retry,
      // so a found port that fails to open cannot set off detection after detection.
      if (!_detectionHasRun) {
        _console("Gps: " + state.error + " - looking for another port");
        foundation::startDetached(detectPort(listedNames()), "Gps: detection");
      } else {
        scheduleReconnect();
      }
      break;
    case Kind::disconnected:
      scheduleReconnect();
      break;
    case Kind::connecting:
    case Kind::initial:
      break;
  }
}

// `candidates` is taken by value because the coroutine outlives the call that started it.
QCoro::Task<> Gps::detectPort(std::vector<std::string> candidates) {
  const auto alive = _lifetime.token();
  // Both flags are set before the first wait, so a port list or an error arriving meanwhile
  // already sees them.
  _detectionHasRun = true;
  _detecting = true;
  std::optional<GpsPortCandidate> candidate;
  std::optional<std::string> failure;
  try {
    // The printer's port is asked again before every probe: the operator
    // may choose it while the detection runs.
    GpsPortDetector::InUse inUseNow = [this] { return portsInUse(); };
    auto detecting = _detector->detect(excludedPorts(), _console, std::move(candidates), std::move(inUseNow));
    candidate = co_await std::move(detecting);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // This object may be gone after the wait; no member may be touched before this check, on the
  // failure path either.
  if (!alive) co_return;
  _detecting = false;
  if (failure) {
    _console("Gps: port detection failed: " + *failure);
    scheduleReconnect();
    co_return;
  }
  if (!candidate) {
    _console("Gps: no port answered with NMEA");
    scheduleReconnect();
    co_return;
  }
  // Saved before connecting, since the retries read port and rate from `_config`: if this connect
  // fails, they ask the found port.
  _config->savePortName(candidate->portName);
  _config->saveBaudRate(candidate->baudRate);
  startConnect(candidate->baudRate, candidate->portName, true);
}

// Replaces a pending retry with the next delay of the schedule. Without a saved port no delay is
// used up; once the schedule has run out, the timer stays off until the schedule is reset.
void Gps::scheduleReconnect() {
  _reconnectTimer->stop();
  const auto& port = _config->portName();
  if (!port) return;
  const auto delay = _schedule.next();
  if (!delay) {
    _console("Gps: " + *port +
             " is still silent - not asking again until a port appears or the app is restarted");
    return;
  }
  _console("Gps: asking " + *port + " again in " + std::to_string(delay->count()) + " s");
  _reconnectTimer->start(*delay);
}

void Gps::reconnectNow() {
  // Checked again here because a connect or detection may have begun since the timer was started.
  if (connectionBusy() || _detecting) return;
  const auto port = _config->portName();
  if (!port) return;
  if (isListed(*port)) {
    // A retry keeps to the saved rate, unlike the first connect, which may try others.
    startConnect(_config->baudRate(), *port, false);
    return;
  }
  _console("Gps: " + *port + " is not on the machine right now");
  scheduleReconnect();
}

void Gps::onPortList(const std::vector<PortInfo>& ports) {
  std::set<std::string> names;
  for (const auto& p : ports) names.insert(p.name);
  // The first list is only the baseline. After that, going from {A} to {A, B} restarts the
  // schedule, while {A, B} to {B} does not; a port that left and came back counts as new.
  if (_previousPorts) {
    const bool newPort =
        std::any_of(names.begin(), names.end(), [&](const std::string& n) { return !_previousPorts->contains(n); });
    if (newPort && !connectionBusy() && !_detecting) {
      _schedule.reset();
      scheduleReconnect();
    }
  }
  // Kept even when no retry was due, so a port that appeared during a connection is not taken for
  // new later.
  _previousPorts = std::move(names);
}

void Gps::onParserState(const NmeaParserState& state) {
  // Only the kind is compared, so a new message while still waiting for a fix is not written.
  if (_lastWrittenFixState == state.kind) return;
  _lastWrittenFixState = state.kind;
  switch (state.kind) {
    case NmeaParserState::Kind::validPosition:
      _console("Gps: position fixed");
      break;
    case NmeaParserState::Kind::waitingForFix: {
      std::string message = state.message;
      std::replace(message.begin(), message.end(), '\n', ' ');
      _console("Gps: waiting for a fix - " + message);
      break;
    }
    case NmeaParserState::Kind::error:
      _console("Gps: " + state.message);
      break;
    case NmeaParserState::Kind::initial:
      _console("Gps: no data from the receiver");
      break;
  }
}

}  // namespace gps
