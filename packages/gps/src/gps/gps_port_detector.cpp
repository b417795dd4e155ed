#include "gps/gps_port_detector.h"

#include <QTimer>

#include "foundation/async.h"
#include "foundation/waiter.h"
#include "gps/port_listening.h"

namespace gps {

const std::vector<int> GpsPortDetector::kDetectorRates{4800, 9600, 38400, 115200};

GpsPortDetector::GpsPortDetector(foundation::TimerFactory& timers, QObject* parent)
    : QObject(parent), _timers(timers) {}

GpsPortDetector::~GpsPortDetector() { _lifetime.end(); }

QCoro::Task<std::optional<GpsPortCandidate>> GpsPortDetector::detect(std::set<std::string> excluded, Log log,
                                                                     std::vector<std::string> candidates,
                                                                     InUse inUseNow) {
  const auto alive = _lifetime.token();
  std::vector<std::string> usable;
  for (const auto& port : candidates) {
    if (excluded.contains(port)) {
      log("gps detect: skipping " + port + ", it is in use");
    } else {
      usable.push_back(port);
    }
  }
  // Ports taken by another part while the detection runs.
  std::set<std::string> taken;
  const auto takenNow = [&](const std::string& port) {
    if (taken.contains(port)) return true;
    if (!inUseNow || !inUseNow().contains(port)) return false;
    log("gps detect: skipping " + port + ", it is in use");
    taken.insert(port);
    return true;
  };
  for (int rate : kDetectorRates) {
    for (const auto& port : usable) {
      if (takenNow(port)) continue;
      auto sentence = co_await probe(port, rate, log);
      if (!alive) co_return std::nullopt;
      if (sentence) {
        log("gps detect: " + port + " answered at " + std::to_string(rate) + ": " + *sentence);
        co_return GpsPortCandidate{port, rate, *sentence};
      }
      // What is queued runs before the next probe. The wait is tied to the
      // detector, so a detector that goes meanwhile ends it at once instead
      // of leaving it for a turn of the event loop that may never come.
      foundation::Waiter turn(alive);
      QTimer::singleShot(0, turn.context(), [&turn] { turn.finishNow(); });
      co_await turn;
      if (!alive) co_return std::nullopt;
    }
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> GpsPortDetector::probe(std::string port, int baudRate, Log log) {
  const auto alive = _lifetime.token();
  const std::string where = port + " at " + std::to_string(baudRate);
  log("gps detect: trying " + where);
  auto provider = std::make_shared<Provider>();
  _probing = Probing{port, provider, log};
  // Whatever way the probe ends, it no longer holds the port.
  struct Done {
    GpsPortDetector* detector;
    foundation::Lifetime::Token alive;
    ~Done() {
      if (alive) detector->_probing.reset();
    }
  } done{this, alive};
  const OpenOutcome open = co_await openWithin(provider, port, baudRate, _timers, kOpenLimit, _lifetime);
  if (!alive) co_return std::nullopt;
  if (open.timedOut) {
    log("gps detect: " + where + " did not open in time");
    co_return std::nullopt;
  }
  if (open.failure) {
    log("gps detect: " + where + ": " + *open.failure);
    closeInBackground(provider);
    co_return std::nullopt;
  }
  if (!open.opened) {
    closeInBackground(provider);
    co_return std::nullopt;
  }
  auto sentence = co_await listenForSentence(*provider, _timers, kListenTime, _lifetime);
  if (!alive) {
    closeInBackground(provider);
    co_return std::nullopt;
  }
  co_await provider->close();
  if (!alive) co_return std::nullopt;
  co_return sentence;
}

void GpsPortDetector::release(const std::string& port) {
  if (!_probing || _probing->port != port) return;
  const Probing probing = *std::exchange(_probing, std::nullopt);
  auto provider = probing.provider.lock();
  if (!provider || provider->isClosed()) return;
  if (probing.log) probing.log("gps detect: leaving " + port + ", it is in use now");
  // Closing runs to its end at once: the port is free when this returns. The
  // probe's listening ends with the provider's input.
  foundation::startDetached(provider->close(), "gps detect: release");
}

}  // namespace gps
