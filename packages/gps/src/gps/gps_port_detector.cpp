#include "gps/gps_port_detector.h"

#include "foundation/async.h"
#include "gps/port_listening.h"

namespace gps {

const std::vector<int> GpsPortDetector::kDetectorRates{4800, 9600, 38400, 115200};

GpsPortDetector::GpsPortDetector(foundation::TimerFactory& timers, QObject* parent)
    : QObject(parent), _timers(timers) {}

GpsPortDetector::~GpsPortDetector() { _lifetime.end(); }

QCoro::Task<std::optional<GpsPortCandidate>> GpsPortDetector::detect(std::set<std::string> excluded, Log log,
                                                                     std::vector<std::string> candidates) {
  const auto alive = _lifetime.token();
  std::vector<std::string> usable;
  for (const auto& port : candidates) {
    if (excluded.contains(port)) {
      log("gps detect: skipping " + port + ", it is in use");
    } else {
      usable.push_back(port);
    }
  }
  for (int rate : kDetectorRates) {
    for (const auto& port : usable) {
      auto sentence = co_await probe(port, rate, log);
      if (!alive) co_return std::nullopt;
      if (sentence) {
        log("gps detect: " + port + " answered at " + std::to_string(rate) + ": " + *sentence);
        co_return GpsPortCandidate{port, rate, *sentence};
      }
      auto turn = foundation::yieldToEventLoop();
      co_await std::move(turn);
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

}  // namespace gps
