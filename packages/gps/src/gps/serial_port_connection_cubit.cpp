/*
 * Finds a rate at which a serial port yields a valid sentence, then reopens the port at that rate
 * and streams its input as lines. connect does all of this in one coroutine, with a fresh probe
 * for each rate and a separate provider for the lasting connection. disconnect can run while
 * connect is suspended; it advances _attempt, which connect compares after its awaits to see
 * whether it was stopped.
 */
#include "gps/serial_port_connection_cubit.h"

#include <algorithm>

#include "foundation/async.h"

namespace gps {

const std::vector<int> SerialPortConnectionCubit::kConnectionRates{4800, 9600, 19200, 38400, 57600, 115200};

SerialPortConnectionCubit::SerialPortConnectionCubit(foundation::TimerFactory& timers,
                                                     foundation::ConsoleWriter console, QObject* parent)
    : QObject(parent), _timers(timers), _console(std::move(console)) {}

// The lifetime ends first, so that a suspended connect finds its token dead before the providers
// close. Either pointer may be null, which closeInBackground ignores.
SerialPortConnectionCubit::~SerialPortConnectionCubit() {
  _lifetime.end();
  closeInBackground(std::move(_probe));
  closeInBackground(std::move(_provider));
}

std::vector<int> SerialPortConnectionCubit::rateOrder(std::optional<int> baudRate, bool tryOtherRates) {
  if (!baudRate) return kConnectionRates;
  std::vector<int> rates{*baudRate};
  if (tryOtherRates) {
    // Given 9600, the order becomes 9600, 4800, 19200, 38400, 57600, 115200. The given rate need
    // not be in the list.
    for (int rate : kConnectionRates) {
      if (rate != *baudRate) rates.push_back(rate);
    }
  }
  return rates;
}

void SerialPortConnectionCubit::publish(SerialPortConnectionState state) {
  if (_ended || state == _state) return;
  _state = std::move(state);
  emit changed(_state);
}

void SerialPortConnectionCubit::dropProbe() { closeInBackground(std::move(_probe)); }

QCoro::Task<> SerialPortConnectionCubit::connect(std::optional<int> baudRate, std::string portName,
                                                 bool tryOtherRates) {
  const auto alive = _lifetime.token();
  const std::uint64_t attempt = ++_attempt;
  _attempted = true;
  // Ended by a disconnect (or by this holder going away).
  auto stopped = [&] { return !alive || _attempt != attempt; };

  std::optional<int> found;
  for (int rate : rateOrder(baudRate, tryOtherRates)) {
    _probe = std::make_shared<Provider>();
    // disconnect empties _probe while this round is suspended, so the local copy keeps the
    // provider usable until the round ends.
    auto probe = _probe;
    publish(SerialPortConnectionState::connecting(rate, portName));
    std::optional<std::string> sentence;
    std::optional<std::string> failure;
    bool opened = false;
    try {
      opened = co_await probe->open(portName, rate);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (stopped()) co_return;
    if (opened) {
      sentence = co_await listenForSentence(*probe, _timers, kFirstSentenceWait, _lifetime);
      if (stopped()) co_return;
      _console(sentence ? "Gps: " + portName + " answered at " + std::to_string(rate) + ": " + *sentence
                        : "Gps: " + portName + " at " + std::to_string(rate) + " said nothing that parsed");
    } else if (failure) {
      _console("error: " + *failure);
    }
    // The port is closed before it is opened again (ports are opened
    // exclusively).
    co_await probe->close();
    if (stopped()) co_return;
    _probe.reset();
    if (sentence) {
      found = rate;
      break;
    }
  }

  // The previous connection's provider is let go here even when no rate was found. From now on
  // disconnect closes the new one.
  closeInBackground(std::exchange(_provider, std::make_shared<Provider>()));
  auto provider = _provider;
  if (!found) {
    publish(SerialPortConnectionState::failed(
        baudRate ? "Failed to receive data from port " + portName + " with baud rate " + std::to_string(*baudRate)
                 : "Failed to auto-detect baud rate for " + portName));
    co_return;
  }

  bool opened = false;
  bool failed = false;
  try {
    opened = co_await provider->open(portName, *found);
  } catch (const std::exception& e) {
    _console("error: " + std::string(e.what()));
    failed = true;
  }
  if (stopped()) co_return;
  // An open that throws ends in the closed state, one that merely returns false in the failed
  // state.
  if (failed) {
    closeInBackground(provider);
    publish(SerialPortConnectionState::closed());
    co_return;
  }
  if (!opened) {
    closeInBackground(provider);
    publish(SerialPortConnectionState::failed("Failed to open port"));
    co_return;
  }

  auto lines = std::make_shared<LineStream>();
  foundation::Waiter ended(_lifetime);
  QObject::connect(provider.get(), &foundation::SerialDataProvider::received, lines.get(),
                   [raw = lines.get()](const foundation::Bytes& chunk) { raw->feed(chunk); });
  QObject::connect(provider.get(), &foundation::SerialDataProvider::closed, ended.context(), [&ended, raw = lines.get()] {
    raw->finish();
    ended.finish();
  });
  // The input may have ended before the handlers were connected. Connected is then still
  // published, with disconnected following it.
  if (provider->isClosed()) ended.finish();
  publish(SerialPortConnectionState::connected(lines, *found, portName));
  co_await ended;
  if (!alive) co_return;
  // Also when the input ended before a single chunk arrived: the port is
  // gone, and the usual retries follow.
  if (_state.is(SerialPortConnectionState::Kind::connected) && _state.lines == lines) {
    // Left out after a disconnect, which has already published closed, and when the state belongs
    // to another connection's lines.
    publish(SerialPortConnectionState::disconnected());
  }
}

void SerialPortConnectionCubit::disconnect() {
  if (!_attempted) return;
  // Advanced before anything is closed, so that a connect woken by the closing already counts as
  // stopped.
  ++_attempt;
  if (_probe) dropProbe();
  if (_provider) foundation::startDetached(_provider->close(), "gps: close");
  publish(SerialPortConnectionState::closed());
}

void SerialPortConnectionCubit::close() {
  _console(foundation::currentStackTrace());
  disconnect();
  // Set after disconnect so that its closed state still goes out; publish drops everything later.
  _ended = true;
}

}  // namespace gps
